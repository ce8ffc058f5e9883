#!/usr/bin/env bash
# The long local fuzz run: `scripts/fuzz-long.sh TARGET [WORKERS] [EXECUTIONS]` runs WORKERS
# processes of one target (default 4), sharing one corpus, until EXECUTIONS inputs (default
# 10,000,000) have run between them, and prints a summary: executions, crashes, hangs, running
# out of memory, sanitizer reports and broken invariants. Uses the targets scripts/fuzz.sh built
# in build-fuzz/ (or FUZZ_BUILD_DIR); everything it finds stays in its long/TARGET/.
set -euo pipefail
cd "$(dirname "$0")/.."
target="$1"
workers="${2:-4}"
total="${3:-10000000}"

build="${FUZZ_BUILD_DIR:-build-fuzz}"
binary="$build/fuzz/$target"
if [ ! -x "$binary" ]; then
    echo "$binary is missing: run scripts/fuzz.sh first" >&2
    exit 2
fi
out="$build/long/$target"
rm -rf "$out"
mkdir -p "$out/corpus"
dictionary=()
if [ -f "fuzz/$target.dict" ]; then
    dictionary=(-dict="fuzz/$target.dict")
fi
each=$(((total + workers - 1) / workers))
start=$(date +%s)
for worker in $(seq 1 "$workers"); do
    nice -n 19 "$binary" "${dictionary[@]}" -runs="$each" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -seed=$((1000 + worker)) -artifact_prefix="$out/" \
        "$out/corpus" "fuzz/corpus/$target" > "$out/worker$worker.log" 2>&1 &
done
wait || true
end=$(date +%s)

count() { find "$out" -maxdepth 1 -name "$1-*" | wc -l; }
sum() { grep -h "$1" "$out"/worker*.log | awk "$2" || true; }
{
    echo "target $target, $workers workers, $((end - start)) s"
    echo "executions $(sum '^stat::number_of_executed_units' '{s += $2} END {print s + 0}')"
    echo "crashes $(count crash)"
    echo "hangs $(count timeout)"
    echo "out of memory $(count oom)"
    echo "sanitizer reports $(grep -h -c -E '^==[0-9]+==ERROR|runtime error' "$out"/worker*.log |
        awk '{s += $1} END {print s + 0}')"
    echo "invariants broken $(grep -h -c 'invariant broken' "$out"/worker*.log |
        awk '{s += $1} END {print s + 0}')"
    echo "corpus $(find "$out/corpus" -type f | wc -l) inputs"
} | tee "$out/summary"
