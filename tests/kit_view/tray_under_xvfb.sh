#!/bin/sh
# Runs the tray probe on a private X server with trayer as the tray host; everything stops by itself.
set -eu
probe="$1"
. "$(dirname "$0")/../support/x_session.sh"
isolate_runtime_folder
x_desktop_session 1280x800x24 trayer env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb \
  timeout "$program_limit" "$probe"
