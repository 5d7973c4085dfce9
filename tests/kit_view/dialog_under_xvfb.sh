#!/bin/sh
# A dimmed dialog over its owner on a private X server, grabbed from the root window, once without a
# compositor and once with xcompmgr: both pictures show the owner dimmed. Skips (77) without xcompmgr.
set -eu
probe="$1"
pictures="$2"
. "$(dirname "$0")/../support/x_session.sh"
need_programs xvfb-run xcompmgr
isolate_runtime_folder
mkdir -p "$pictures"
x_desktop_session 1280x800x24 "" env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb \
  timeout "$program_limit" "$probe" dialog "$pictures/dialog_plain_x.png"
x_desktop_session 1280x800x24 xcompmgr env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb \
  timeout "$program_limit" "$probe" dialog "$pictures/dialog_xcompmgr.png"
