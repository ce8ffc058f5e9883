# Checks of an installed Tavolin under a prefix directory, shared by the install-tree and the
# package tests. Source it; each function fails with a message on stderr.

# The files (and links) under $1 are exactly the paths listed in $2, relative to $1.
expect_files() {
    local prefix=$1 list=$2
    if ! diff -u <(sort "$list") <(cd "$prefix" && find . \( -type f -o -type l \) -printf '%P\n' | sort) >&2; then
        echo "the installed files differ from $list (-: missing, +: not expected)" >&2
        return 1
    fi
}

# The installed program, desktop entry, metainfo, icons and manual work with the desktop's own
# tools: $1 is the prefix, $2 the directory above it (the scratch root), $3 the desktop id and
# $4 the version.
check_installed_program() {
    local prefix=$1 root=$2 id=$3 version=$4
    local share=$prefix/share

    local answer
    answer=$("$prefix/bin/tavolin" --version)
    if [ "$answer" != "tavolin $version" ]; then
        echo "the installed program answers --version with '$answer'" >&2
        return 1
    fi

    desktop-file-validate "$share/applications/$id.desktop"
    # Finds the metainfo's desktop entry and checks both where the desktop reads them.
    appstreamcli validate-tree --no-net "$root"

    local size kind
    for size in 48 128 256; do
        kind=$(file -b "$share/icons/hicolor/${size}x${size}/apps/$id.png")
        if [[ $kind != "PNG image data, $size x $size,"* ]]; then
            echo "the ${size}x${size} icon is: $kind" >&2
            return 1
        fi
    done
    kind=$(file -b "$share/icons/hicolor/scalable/apps/$id.svg")
    if [[ $kind != "SVG Scalable Vector Graphics image"* ]]; then
        echo "the scalable icon is: $kind" >&2
        return 1
    fi

    local warnings
    warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$share/man/man6/tavolin.6.gz" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "the installed manual page: $warnings" >&2
        return 1
    fi
}
