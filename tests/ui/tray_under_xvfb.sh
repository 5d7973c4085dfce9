#!/bin/sh
# Runs the tray tests on a private X server with openbox, with trayer as the tray host ("tray") or without
# one ("notray"), or at a display scale of 150 % ("scale"); everything stops by itself.
set -eu
program="$1"
mode="$2"
screen=1600x900x24
programs=openbox
scale=""
filter="TrayUnderX.WithoutATrayHost*"
case $mode in
  tray) programs="openbox trayer"; filter="TrayUnderX.WithATrayHost*" ;;
  scale) screen=2400x1400x24; scale=QT_SCALE_FACTOR=1.5; filter="PopupUnderX.*" ;;
esac
. "$(dirname "$0")/../support/x_session.sh"
x_desktop_session "$screen" "$programs" env -u DBUS_SESSION_BUS_ADDRESS $scale timeout "$program_limit" "$program" \
  --gtest_filter="$filter"
