#!/bin/sh
# A form hidden to the tray and shown again many times on a private X server with openbox and no tray (so the
# hide minimises): each single show brings the window back and it stays, whether it comes at once (racing the
# window manager's minimise) or later, and while another window holds the player's last click.
# Skips (77) without openbox.
set -eu
probe="$1"
rounds="${2:-21}"
for program in xvfb-run openbox xdotool xprop xwininfo; do
  command -v "$program" > /dev/null 2>&1 || { echo "$program missing"; exit 77; }
done
. "$(dirname "$0")/../support/x_session.sh"
export LAUNCHER_RUNTIME_DIR="$scratch/runtime"
mkdir "$LAUNCHER_RUNTIME_DIR"
x_session -s "-screen 0 1280x800x24" sh -c '
  openbox --sm-disable > /dev/null 2>&1 &
  wm=$!
  trap "kill $wm 2>/dev/null || true" EXIT
  "$2" || exit $?
  env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb timeout "$program_limit" "$0" hideshow "$1"
' "$probe" "$rounds" "$(dirname "$0")/../support/x_ready.sh"
