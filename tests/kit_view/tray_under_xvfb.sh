#!/bin/sh
# Runs the tray probe on a private X server with trayer as the tray host; everything stops by itself.
set -eu
probe="$1"
. "$(dirname "$0")/../support/x_session.sh"
export LAUNCHER_RUNTIME_DIR="$scratch/runtime"
mkdir "$LAUNCHER_RUNTIME_DIR"
x_session -s "-screen 0 1280x800x24" sh -c '
  trayer --edge top --align right --widthtype request --height 24 --SetDockType true &
  host=$!
  trap "kill $host 2>/dev/null || true" EXIT
  env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb timeout "$program_limit" "$0"
' "$probe"
