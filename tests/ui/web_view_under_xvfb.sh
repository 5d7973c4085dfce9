#!/bin/sh
# Runs the web view's test program on a private X server with openbox: without a compositor, with xcompmgr,
# and with Qt's GL integration off. The picture of each session's last start goes to the build's
# screenshots folder. Each session has its own message bus, as a desktop has: without one the UI's bus library
# forks to start one, and under AddressSanitizer that child can deadlock and freeze the launcher. Skips (77)
# when a program it needs is missing.
set -eu
program="$1"
for tool in xvfb-run dbus-run-session openbox xcompmgr xdotool import nginx; do
    command -v "$tool" > /dev/null 2>&1 || { echo "$tool missing"; exit 77; }
done
. "$(dirname "$0")/../support/x_session.sh"
run_session() {  # picture name, then "compositor", "no-gl" or nothing
    x_session -s "-screen 0 1600x900x24" dbus-run-session -- sh -c '
      openbox > /dev/null 2>&1 &
      helpers=$!
      if [ "$2" = compositor ]; then
        xcompmgr > /dev/null 2>&1 &
        helpers="$helpers $!"
      fi
      if [ "$2" = no-gl ]; then export QT_XCB_GL_INTEGRATION=none; fi
      trap "kill $helpers 2>/dev/null || true" EXIT
      WEB_VIEW_PICTURE="$1" timeout 1500 "$0"
    ' "$program" "$1" "${2:-}"
}
status=0
run_session web_view_xvfb_plain || status=1
run_session web_view_xvfb_xcompmgr compositor || status=1
run_session web_view_xvfb_no_gl no-gl || status=1
exit "$status"
