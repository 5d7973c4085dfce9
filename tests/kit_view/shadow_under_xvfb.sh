#!/bin/sh
# A form with the default shadow shown afresh many times on a private X server with openbox and a compositor
# that draws shadows of its own (xcompmgr -c), over the compositor's grey desktop: each time the shadow's
# outer edge shows the desktop and its inner part lets it through, never a dark band with a hard edge.
# Skips (77) without openbox or xcompmgr.
set -eu
probe="$1"
starts="${2:-16}"
. "$(dirname "$0")/../support/x_session.sh"
need_programs xvfb-run openbox xcompmgr
isolate_runtime_folder
x_desktop_session 1280x800x24 "openbox xcompmgr-shadows" env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb \
  timeout "$program_limit" "$probe" shadow "$starts"
