#!/usr/bin/env bash
# Builds the Debian package with CPack, installs it with dpkg into a scratch root and checks
# its fields, its files and what lintian says of it.
# Usage: check_deb_package.sh BUILD_DIR FILE_LIST SCRATCH_DIR DESKTOP_ID VERSION
set -euo pipefail
export LC_ALL=C.UTF-8
build=$1 list=$2 scratch=$3 id=$4 version=$5
source "$(dirname "$0")/installed_tree.sh"

rm -rf "$scratch"
mkdir -p "$scratch"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; exit 1; }
package=$scratch/out/tavolin_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$package" ]; then
    echo "cpack made no $package:" >&2
    ls "$scratch/out" >&2
    exit 1
fi

field() { dpkg-deb --field "$package" "$1"; }
[ "$(field Package)" = tavolin ] && [ "$(field Version)" = "$version" ] ||
    { echo "package $(field Package) $(field Version)" >&2; exit 1; }
# dpkg-shlibdeps found the libraries the program links, with their versions.
depends=$(field Depends)
for library in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6; do
    if [[ ", $depends," != *", $library ("* ]]; then
        echo "Depends lacks $library: $depends" >&2
        exit 1
    fi
done

# A real install into an empty dpkg database; the libraries are not in that root, so only
# the dependency check is forced. dpkg insists on finding ldconfig, which users' PATH lacks.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status"
PATH=$PATH:/usr/sbin:/sbin dpkg --root="$root" --log=/dev/null --force-depends --force-not-root -i "$package" \
    >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log" >&2; exit 1; }
dpkg --root="$root" -s tavolin | grep -qx 'Status: install ok installed'
outside=$(dpkg --root="$root" -L tavolin | grep -v -x -e '/\.' -e '/usr' -e '/usr/.*' || true)
if [ -n "$outside" ]; then
    echo "the package installs outside /usr: $outside" >&2
    exit 1
fi
expect_files "$root/usr" "$list"
if [[ $(file -b "$root/usr/bin/tavolin") != *", stripped"* ]]; then
    echo "the packaged program is not stripped" >&2
    exit 1
fi
check_installed_program "$root/usr" "$root" "$id" "$version"

# Errors fail the test; warnings and notes are shown for whoever reads the log.
lintian --fail-on error --display-info "$package" 2> >(grep -v 'running with root privileges' >&2)
echo "package: $(basename "$package"), Depends: $depends"
