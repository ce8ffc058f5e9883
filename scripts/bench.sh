#!/usr/bin/env bash
# Builds the benchmarks and runs every case once; the last lines are one table of all figures.
# Arguments go to the benchmark program, such as --benchmark_filter=chunk or
# --benchmark_repetitions=3.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build}"
if [ ! -f "$build_dir/build.ninja" ]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}"
fi
cmake --build "$build_dir" --target bench_receive bench_feed
exec "$build_dir/bench/bench_receive" "$@"
