#!/usr/bin/env bash
# Installs the build as a distribution would (prefix /usr under a scratch DESTDIR) and checks
# that exactly the expected files arrive and that the desktop's tools accept them.
# Usage: check_install_tree.sh BUILD_DIR FILE_LIST SCRATCH_DIR DESKTOP_ID VERSION
set -euo pipefail
export LC_ALL=C.UTF-8
build=$1 list=$2 root=$3 id=$4 version=$5
source "$(dirname "$0")/installed_tree.sh"

rm -rf "$root"
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
expect_files "$root/usr" "$list"
if [ "$(find "$root" -mindepth 1 -maxdepth 1 -printf '%P\n')" != usr ]; then
    echo "the install wrote outside its prefix:" >&2
    ls "$root" >&2
    exit 1
fi
check_installed_program "$root/usr" "$root" "$id" "$version"
echo "install tree: $(wc -l < "$list") files, all in place and valid"
