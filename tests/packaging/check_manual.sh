#!/usr/bin/env bash
# The manual page formats without a single warning from groff or man.
# Usage: check_manual.sh PAGE
set -euo pipefail
export LC_ALL=C.UTF-8
page=$1
groff_says=$(groff -ww -man -z -Tutf8 "$page" 2>&1)
man_says=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
if [ -n "$groff_says$man_says" ]; then
    printf 'groff: %s\nman: %s\n' "$groff_says" "$man_says" >&2
    exit 1
fi
