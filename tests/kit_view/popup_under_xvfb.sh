#!/bin/sh
# A popup beside a focused owner on a private X server with openbox managing the windows: the owner keeps
# the focus and stays the active window. Skips (77) without openbox or xdotool.
set -eu
probe="$1"
for program in xvfb-run openbox xdotool; do
  command -v "$program" >/dev/null 2>&1 || { echo "$program missing"; exit 77; }
done
. "$(dirname "$0")/../support/x_session.sh"
export LAUNCHER_RUNTIME_DIR="$scratch/runtime"
mkdir "$LAUNCHER_RUNTIME_DIR"
x_session -s "-screen 0 1280x800x24" sh -c '
  openbox --sm-disable &
  manager=$!
  trap "kill $manager 2>/dev/null || true" EXIT
  "$1" || exit $?
  env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb timeout "$program_limit" "$0" popup
' "$probe" "$(dirname "$0")/../support/x_ready.sh"
