#!/bin/sh
# Runs a window test program on a private X server with a small window manager; everything stops by itself.
set -eu
program="$1"
. "$(dirname "$0")/../support/x_session.sh"
x_desktop_session 1600x900x24 openbox env -u DBUS_SESSION_BUS_ADDRESS timeout "$program_limit" "$program"
