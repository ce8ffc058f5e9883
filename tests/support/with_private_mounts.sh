#!/bin/sh
# Runs a test in a mount namespace of its own, where it may mount small file systems (a full
# disk, a read-only one) that vanish with it and never show outside. Where the system does not
# allow that, the test runs as it is and skips what needs them.
set -eu
if unshare --mount --propagation private true 2>/dev/null; then
    TAVOLIN_PRIVATE_MOUNTS=1 exec unshare --mount --propagation private "$@"
fi
exec "$@"
