#!/usr/bin/env bash
# The manual page, the newest metainfo release and the package changelog name the version the
# build has.
# Usage: check_versions.sh SOURCE_DIR DESKTOP_ID VERSION
set -euo pipefail
source_dir=$1 id=$2 version=$3
status=0
expect() {
    if [ "$2" != "$3" ]; then
        echo "$1 names version '$2', the build is $3" >&2
        status=1
    fi
}
expect docs/tavolin.6 "$(sed -n 's/^\.TH TAVOLIN 6 [^ ]* "Tavolin \([^"]*\)".*/\1/p' "$source_dir/docs/tavolin.6")" "$version"
expect "data/$id.metainfo.xml" \
    "$(grep -o -m1 '<release version="[^"]*"' "$source_dir/data/$id.metainfo.xml" | cut -d'"' -f2)" "$version"
expect packaging/changelog "$(sed -n '1s/^tavolin (\([^)]*\)).*/\1/p' "$source_dir/packaging/changelog")" "$version"
exit $status
