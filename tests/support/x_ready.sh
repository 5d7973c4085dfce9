#!/bin/sh
# Waits until the private X server's window manager is up (it marks the root window) and, with "tray", a tray
# host too, within the tests' one wait limit ($wait_limit, from x_session.sh); 75 when they never did.
set -eu
ready() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id" || return 1
    [ "${1:-}" != tray ] || xdotool search --classname trayer > /dev/null 2>&1
}
tries=$((${wait_limit:-120} * 10))
until ready "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || { echo "the X session's window manager did not come up" >&2; exit 75; }
    sleep 0.1
done
