#!/bin/sh
# The desktop entry beside the launcher names the launcher and an icon file that is a PNG picture.
set -eu
entry="$1/launcher.desktop"
[ -f "$entry" ] || { echo "no $entry"; exit 1; }
grep -qx '\[Desktop Entry\]' "$entry" || { echo "no group header"; exit 1; }
icon=$(sed -n 's/^Icon=//p' "$entry")
exec_line=$(sed -n 's/^Exec=//p' "$entry" | tr -d '"')
[ -f "$icon" ] || { echo "icon $icon missing"; exit 1; }
[ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || { echo "icon is no PNG"; exit 1; }
[ -x "$exec_line" ] || { echo "Exec $exec_line is not the launcher"; exit 1; }
grep -q "^StartupWMClass=Launcher\$" "$entry" || { echo "not the main window's class"; exit 1; }
# A picture task bars and menus can show large, not the caption's small icon.
size=$(head -c 24 "$icon" | tail -c 8 | od -An -tx1 | tr -d ' \n')
[ "$size" = "0000010000000100" ] || { echo "icon is not 256x256"; exit 1; }
echo "desktop entry ok"
