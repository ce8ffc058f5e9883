#!/usr/bin/env bash
# Builds the benchmarks and runs every case once; the last lines are one table of all figures.
# Arguments go to the benchmark program, such as --benchmark_filter=chunk or
# --benchmark_repetitions=3; --x11 runs only the cases under a real X server, --no-x11 all but
# those.
set -euo pipefail
cd "$(dirname "$0")/.."

# The cases under X start their own Xvfb; without it they are skipped with that reason.
if ! command -v Xvfb >/dev/null; then
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
    if "${sudo[@]}" apt-get update -q && DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q xvfb; then
        :
    else
        echo "bench.sh: xvfb could not be installed; the cases under X will be skipped" >&2
    fi
fi
build_dir="${BUILD_DIR:-build}"
if [ ! -f "$build_dir/build.ninja" ]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}"
fi
cmake --build "$build_dir" --target bench_receive bench_feed
exec "$build_dir/bench/bench_receive" "$@"
