#!/usr/bin/env bash
# Installs what is missing, checks the layout of the C++ files, then builds and runs every test:
# once in the normal build, and once more built with AddressSanitizer and
# UndefinedBehaviorSanitizer, where any report fails the test; then every fuzz target for a while.
# Every build turns warnings into errors.
set -euo pipefail
cd "$(dirname "$0")/.."
PACKAGES_ONLY=1 scripts/setup.sh
scripts/check-format.sh
export TAVOLIN_WERROR=ON
CMAKE_OPTIONS="-DTAVOLIN_WERROR=ON" scripts/setup.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"

BUILD_DIR=build-sanitize CMAKE_OPTIONS="-DTAVOLIN_SANITIZE=ON -DTAVOLIN_BUILD_BENCH=OFF -DTAVOLIN_WERROR=ON" \
    scripts/setup.sh
# The packaging checks look at files, not at running code, so they run only once.
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1" \
    ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)" --label-exclude packaging

# Every parser's fuzz target for a bounded time from its seed corpus.
scripts/fuzz.sh "${FUZZ_SECONDS:-30}"
