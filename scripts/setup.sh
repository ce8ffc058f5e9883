#!/usr/bin/env bash
# Installs what the build needs and is missing, then configures and builds into build/.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-serialport-dev libgl-dev
          libbenchmark-dev libxcb-damage0-dev fonts-dejavu-core libtelnet-dev openssl libsodium-dev libre2-dev qtkeychain-qt6-dev
          libsecret-1-0 gnome-keyring dbus
          xvfb openbox xdotool x11-utils
          desktop-file-utils appstream lintian man-db groff dpkg-dev file python3
          clang-14 libclang-rt-14-dev clang-format-14)
missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if ((${#missing[@]})); then
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "${missing[@]}"
fi

# PACKAGES_ONLY=1 stops here, for a caller that configures and builds on its own.
if [ -n "${PACKAGES_ONLY:-}" ]; then
    exit 0
fi

# BUILD_DIR and CMAKE_OPTIONS choose another build, such as the sanitizer build of test.sh.
build_dir="${BUILD_DIR:-build}"
read -r -a options <<< "${CMAKE_OPTIONS:-}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "${options[@]}"
cmake --build "$build_dir" -j "$(nproc)"
