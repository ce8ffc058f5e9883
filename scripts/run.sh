#!/usr/bin/env bash
# Installs what is missing, builds and starts Tavolin in the current directory. The build is
# configured only when build/ is new or a CMakeLists.txt changed since, and building says
# nothing unless something needs saying (a warning, an error).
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
# Ninja's --quiet still reports a build with nothing to do.
cmake --build "$build" -j "$(nproc)" -- --quiet | sed '/^ninja: no work to do\.$/d'
exec "$build/src/app/tavolin" "$@"
