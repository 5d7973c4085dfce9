#!/bin/sh
# A popup beside a focused owner on a private X server with openbox managing the windows: the owner keeps
# the focus and stays the active window. Skips (77) without openbox or xdotool.
set -eu
probe="$1"
. "$(dirname "$0")/../support/x_session.sh"
need_programs xvfb-run openbox xdotool
isolate_runtime_folder
x_desktop_session 1280x800x24 openbox env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb \
  timeout "$program_limit" "$probe" popup
