#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for SECONDS seconds
# (default 30) from its seed corpus. New inputs go to a scratch corpus, so the checked-in seeds
# stay as they are; a crash, hang or sanitizer report leaves its input in build-fuzz/findings/
# and fails the run. Run `scripts/fuzz.sh 600 fuzz_settings` for a longer run of one target.
# TAVOLIN_WERROR=ON builds them with warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
shift || true

werror="-DTAVOLIN_WERROR=${TAVOLIN_WERROR:-OFF}"
CC=clang-14 CXX=clang++-14 BUILD_DIR=build-fuzz \
    CMAKE_OPTIONS="-DTAVOLIN_FUZZ=ON -DTAVOLIN_BUILD_TESTS=OFF -DTAVOLIN_BUILD_BENCH=OFF $werror" \
    scripts/setup.sh

targets=("$@")
if ((${#targets[@]} == 0)); then
    for corpus in fuzz/corpus/*/; do
        targets+=("$(basename "$corpus")")
    done
fi

mkdir -p build-fuzz/findings
failed=0
for target in "${targets[@]}"; do
    scratch="$(mktemp -d)"
    echo "== $target: ${seconds} s"
    status=0
    # A target's dictionary holds the words its parser compares inside Qt, out of the fuzzer's sight.
    dictionary=()
    if [ -f "fuzz/$target.dict" ]; then
        dictionary=(-dict="fuzz/$target.dict")
    fi
    "build-fuzz/fuzz/$target" "${dictionary[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$target-" \
        "$scratch" "fuzz/corpus/$target" > "build-fuzz/findings/$target.log" 2>&1 || status=$?
    grep -E '^(stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY|Test unit written)' \
        "build-fuzz/findings/$target.log" || true
    if [ "$status" -ne 0 ]; then
        tail -n 40 "build-fuzz/findings/$target.log"
        echo "$target FAILED"
        failed=1
    fi
    rm -rf "$scratch"
done
exit "$failed"
