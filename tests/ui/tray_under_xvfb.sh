#!/bin/sh
# Runs the tray tests on a private X server with openbox, with trayer as the tray host ("tray") or without
# one ("notray"), or at a display scale of 150 % ("scale"); everything stops by itself.
set -eu
program="$1"
mode="$2"
screen=1600x900x24
[ "$mode" = scale ] && screen=2400x1400x24
. "$(dirname "$0")/../support/x_session.sh"
x_session -s "-screen 0 $screen" sh -c '
  openbox > /dev/null 2>&1 &
  wm=$!
  host=""
  if [ "$1" = tray ]; then
    trayer --edge top --align right --widthtype request --height 24 --SetDockType true &
    host=$!
    filter="TrayUnderX.WithATrayHost*"
  elif [ "$1" = scale ]; then
    export QT_SCALE_FACTOR=1.5
    filter="PopupUnderX.*"
  else
    filter="TrayUnderX.WithoutATrayHost*"
  fi
  trap "kill $wm $host 2>/dev/null || true" EXIT
  "$2" "$1" || exit $?
  env -u DBUS_SESSION_BUS_ADDRESS timeout "$program_limit" "$0" --gtest_filter="$filter"
' "$program" "$mode" "$(dirname "$0")/../support/x_ready.sh"
