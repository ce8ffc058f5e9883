#!/usr/bin/env bash
# Installs what is missing, builds and starts Tavolin in the current directory. The build is
# configured only when build/ is new or a CMakeLists.txt changed since, and a start with nothing
# to build says nothing.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build"
PACKAGES_ONLY=1 "$here/scripts/setup.sh"

needs_configure() {
    [ -f "$build/CMakeCache.txt" ] && [ -f "$build/build.ninja" ] || return 0
    [ -n "$(find "$here" \( -path "$here/build*" -o -path "$here/.git" \) -prune -o \
        -name CMakeLists.txt -newer "$build/build.ninja" -print -quit)" ]
}

if needs_configure; then
    # CMake's errors and warnings go to stderr; its report of what it found is shown only when
    # the step fails.
    report="$(mktemp)"
    trap 'rm -f "$report"' EXIT
    if ! cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
        > "$report"; then
        cat "$report" >&2
        exit 1
    fi
fi
# Only the program is built. A dry run first, so that a build with nothing to do says nothing;
# one with work shows its progress, warnings and errors.
if [ "$(cmake --build "$build" --target tavolin -- -n 2>&1)" != "ninja: no work to do." ]; then
    cmake --build "$build" --target tavolin -j "$(nproc)"
fi
exec "$build/src/app/tavolin" "$@"
