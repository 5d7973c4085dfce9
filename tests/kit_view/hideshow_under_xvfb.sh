#!/bin/sh
# A form hidden to the tray and shown again many times on a private X server with openbox and no tray (so the
# hide minimises): each single show brings the window back and it stays, whether it comes at once (racing the
# window manager's minimise) or later, and while another window holds the player's last click.
# Skips (77) without openbox.
set -eu
probe="$1"
rounds="${2:-21}"
. "$(dirname "$0")/../support/x_session.sh"
need_programs xvfb-run openbox xdotool xprop xwininfo
isolate_runtime_folder
x_desktop_session 1280x800x24 openbox env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb \
  timeout "$program_limit" "$probe" hideshow "$rounds"
