#!/bin/sh
# A dimmed dialog over its owner on a private X server, grabbed from the root window, once without a
# compositor and once with xcompmgr: both pictures show the owner dimmed. Skips (77) without xcompmgr.
set -eu
probe="$1"
pictures="$2"
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run missing"; exit 77; }
command -v xcompmgr >/dev/null 2>&1 || { echo "xcompmgr missing"; exit 77; }
. "$(dirname "$0")/../support/x_session.sh"
export LAUNCHER_RUNTIME_DIR="$scratch/runtime"
mkdir "$LAUNCHER_RUNTIME_DIR"
mkdir -p "$pictures"
x_session -s "-screen 0 1280x800x24" env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb \
  timeout "$program_limit" "$probe" dialog "$pictures/dialog_plain_x.png"
x_session -s "-screen 0 1280x800x24" sh -c '
  xcompmgr &
  manager=$!
  trap "kill $manager 2>/dev/null || true" EXIT
  sleep 1
  env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb timeout "$program_limit" "$0" dialog "$1"
' "$probe" "$pictures/dialog_xcompmgr.png"
