#!/bin/sh
# Runs a window test program on a private X server with a small window manager; everything stops by itself.
set -eu
program="$1"
. "$(dirname "$0")/../support/x_session.sh"
x_session -s "-screen 0 1600x900x24" sh -c '
  openbox > /dev/null 2>&1 &
  wm=$!
  trap "kill $wm 2>/dev/null || true" EXIT
  "$1" || exit $?
  env -u DBUS_SESSION_BUS_ADDRESS timeout "$program_limit" "$0"
' "$program" "$(dirname "$0")/../support/x_ready.sh"
