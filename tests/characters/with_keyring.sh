#!/bin/sh
# Runs a test inside a private D-Bus session whose secret store is a GNOME keyring unlocked in a
# temporary home, so the test never touches the desktop's own keyring. Without dbus-run-session
# or gnome-keyring-daemon the test runs as it is, and skips what needs the store.
set -eu
if ! command -v dbus-run-session >/dev/null 2>&1 ||
    ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
    exec "$@"
fi
home=$(mktemp -d)
# The keyring daemon may outlive its bus: end every process left with this private home.
cleanup() {
    for environ in /proc/[0-9]*/environ; do
        pid=${environ#/proc/}
        pid=${pid%/environ}
        if [ "$pid" != "$$" ] && tr '\0' '\n' < "$environ" 2>/dev/null | grep -qx "HOME=$home"; then
            kill "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$home"
}
trap cleanup EXIT
HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run"
export HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- sh -c '
    printf tavolin | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
    TAVOLIN_PRIVATE_KEYRING=1 exec "$@"' sh "$@"
