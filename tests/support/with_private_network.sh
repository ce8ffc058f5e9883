#!/bin/sh
# Runs a test in a network namespace of its own, where it may take its loopback link down to play
# a network link that went dead, unseen outside. Without root, a user namespace gives the rights
# within. Where the system allows neither, the test runs as it is and skips what needs them.
set -eu
for namespaces in "--net" "--user --map-root-user --net"; do
    # shellcheck disable=SC2086 # the options are split on purpose
    if unshare $namespaces true 2>/dev/null; then
        TAVOLIN_PRIVATE_NETWORK=1 exec unshare $namespaces "$@"
    fi
done
exec "$@"
