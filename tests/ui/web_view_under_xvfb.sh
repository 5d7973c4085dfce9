#!/bin/sh
# Runs the web view's test program on a private X server with openbox: without a compositor, with xcompmgr,
# and with Qt's GL integration off. The picture of each session's last start goes to the build's
# screenshots folder. Each session has its own message bus, as a desktop has: without one the UI's bus library
# forks to start one, and under AddressSanitizer that child can deadlock and freeze the launcher. Skips (77)
# when a program it needs is missing.
set -eu
program="$1"
. "$(dirname "$0")/../support/x_session.sh"
need_programs xvfb-run dbus-run-session openbox xcompmgr xdotool import nginx
run_session() {  # picture name, the desktop's programs, then settings of the program's environment
    local picture=$1 programs=$2
    shift 2
    x_desktop_session 1600x900x24 "$programs" dbus-run-session -- \
        env WEB_VIEW_PICTURE="$picture" "$@" timeout 1500 "$program"
}
status=0
run_session web_view_xvfb_plain openbox || status=1
run_session web_view_xvfb_xcompmgr "openbox xcompmgr" || status=1
run_session web_view_xvfb_no_gl openbox QT_XCB_GL_INTEGRATION=none || status=1
exit "$status"
