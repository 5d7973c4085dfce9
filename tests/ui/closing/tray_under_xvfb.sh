#!/bin/sh
# Runs the tray tests on a private X server with openbox, with trayer as the tray host ("tray") or without
# one ("notray"); everything stops by itself.
set -eu
program="$1"
mode="$2"
xvfb-run -a -s "-screen 0 1600x900x24" sh -c '
  openbox > /dev/null 2>&1 &
  wm=$!
  host=""
  if [ "$1" = tray ]; then
    trayer --edge top --align right --widthtype request --height 24 --SetDockType true &
    host=$!
    filter="TrayUnderX.WithATrayHost*"
  else
    filter="TrayUnderX.WithoutATrayHost*"
  fi
  trap "kill $wm $host 2>/dev/null || true" EXIT
  sleep 1
  env -u DBUS_SESSION_BUS_ADDRESS timeout 300 "$0" --gtest_filter="$filter"
' "$program" "$mode"
