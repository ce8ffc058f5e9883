#!/usr/bin/env bash
# Installs what is missing, builds and starts Tavolin in the current directory.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
exec "$here/build/src/app/tavolin" "$@"
