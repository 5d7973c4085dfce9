#!/bin/sh
# A form with the default shadow shown afresh many times on a private X server with openbox and a compositor
# that draws shadows of its own (xcompmgr -c), over the compositor's grey desktop: each time the shadow's
# outer edge shows the desktop and its inner part lets it through, never a dark band with a hard edge.
# Skips (77) without openbox or xcompmgr.
set -eu
probe="$1"
starts="${2:-16}"
for program in xvfb-run openbox xcompmgr; do
  command -v "$program" > /dev/null 2>&1 || { echo "$program missing"; exit 77; }
done
. "$(dirname "$0")/../support/x_session.sh"
export LAUNCHER_RUNTIME_DIR="$scratch/runtime"
mkdir "$LAUNCHER_RUNTIME_DIR"
x_session -s "-screen 0 1280x800x24" sh -c '
  openbox --sm-disable > /dev/null 2>&1 &
  wm=$!
  xcompmgr -c > /dev/null 2>&1 &
  compositor=$!
  trap "kill $compositor $wm 2>/dev/null || true" EXIT
  "$2" || exit $?
  env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb timeout "$program_limit" "$0" shadow "$1"
' "$probe" "$starts" "$(dirname "$0")/../support/x_ready.sh"
