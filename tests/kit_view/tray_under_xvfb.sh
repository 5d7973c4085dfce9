#!/bin/sh
# Runs the tray probe on a private X server with trayer as the tray host; everything stops by itself.
set -eu
probe="$1"
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
export LAUNCHER_RUNTIME_DIR="$runtime"
xvfb-run -a -s "-screen 0 1280x800x24" sh -c '
  trayer --edge top --align right --widthtype request --height 24 --SetDockType true &
  host=$!
  trap "kill $host 2>/dev/null || true" EXIT
  env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb timeout 120 "$0"
' "$probe"
