#!/bin/sh
# Runs a test on Qt's xcb platform, on an X server of its own (Xvfb, on the first free display)
# under a real window manager (openbox with its stock settings), so that what a window manager
# does with the program's windows (focus, placing, moving) is part of the test; the test types
# and clicks through xdotool as a player would. Where any of them is missing or does not start,
# the test is skipped with the reason.
set -eu
skip() {
    echo "SKIP   : window manager: $1"
    exit 0
}
for tool in Xvfb openbox xdotool xprop dbus-run-session; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done
work=$(mktemp -d)
x_server=
window_manager=
cleanup() {
    for pid in $window_manager $x_server; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb writes the number of the display it took once it is ready.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
x_server=$!
waited=0
until grep -q '^[0-9]' "$work/display" 2>/dev/null; do
    kill -0 "$x_server" 2>/dev/null || skip "Xvfb did not start: $(tail -n 1 "$work/xvfb.log")"
    waited=$((waited + 1))
    [ "$waited" -le 200 ] || skip "Xvfb did not start"
    sleep 0.1
done
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY

# The stock settings, whatever the user running the tests keeps for openbox.
XDG_CONFIG_HOME="$work/config" openbox --sm-disable >"$work/openbox.log" 2>&1 &
window_manager=$!
# The window manager has taken the screen once it names itself on the root window.
waited=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    kill -0 "$window_manager" 2>/dev/null ||
        skip "openbox did not start: $(tail -n 1 "$work/openbox.log")"
    waited=$((waited + 1))
    [ "$waited" -le 200 ] || skip "openbox did not start"
    sleep 0.1
done

# A desktop has a session bus; without one, the D-Bus library would try to start one through
# the X server.
status=0
QT_QPA_PLATFORM=xcb dbus-run-session -- "$@" || status=$?
exit "$status"
