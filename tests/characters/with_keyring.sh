#!/bin/sh
# Runs a test inside a private D-Bus session whose secret store is a GNOME keyring unlocked in a
# temporary home, so the test never touches the desktop's own keyring. Without dbus-run-session
# or gnome-keyring-daemon the test runs as it is, and skips what needs the store.
#   --no-login-keyring  the keyring daemon runs without a login keyring to keep secrets in
#   --no-secret-store   the private session has no secret store at all
# TAVOLIN_PRIVATE_KEYRING tells the test which: login, no-login-keyring or no-secret-store.
set -eu
store=login
case "${1-}" in
    --no-login-keyring) store=no-login-keyring; shift ;;
    --no-secret-store) store=no-secret-store; shift ;;
esac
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
        if [ "$pid" != "$$" ] && tr '\0' '\n' 2>/dev/null < "$environ" | grep -qx "HOME=$home"; then
            kill "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$home"
}
trap cleanup EXIT
HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run"
export HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR
# The keyring must never ask anything on the desktop (it would to make a login keyring).
unset DISPLAY WAYLAND_DISPLAY
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
if [ "$store" = no-secret-store ]; then
    # A session bus that starts no service on demand, so nothing answers for the store.
    cat > "$home/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$XDG_RUNTIME_DIR</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    dbus-run-session --config-file="$home/bus.conf" -- env TAVOLIN_PRIVATE_KEYRING="$store" "$@"
    exit
fi
dbus-run-session -- sh -c '
    if [ "$0" = login ]; then
        printf tavolin | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
    else
        gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1 || true
    fi
    TAVOLIN_PRIVATE_KEYRING=$0 exec "$@"' "$store" "$@"
