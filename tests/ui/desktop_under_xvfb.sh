#!/usr/bin/env bash
# The real launcher against the demo's servers on a private X server with openbox, once without a
# compositor ("plain") and once with xcompmgr ("composited"), driven by xdotool as a player would, and read
# back from the X server:
# - each window's identity (xprop): its form's class as WM_CLASS, a title, icons of the usual sizes, and
#   the desktop entry's StartupWMClass matching the main window;
# - the pre-download hover panel over the main window (a root-window grab): its see-through band shows
#   the main window as it lay there before the panel came, never black;
# - around the main window's panel: without a compositor the desktop where its shadow would be, never a
#   black frame; with one, the shadow;
# - the install folder dialog's Change on a folder not made yet: Return at once in the folder picker
#   chooses the nearest existing folder;
# - the exit chosen in the shutdown question: without a compositor the main window goes whole, never
#   darkening on its way out.
# Screenshots go to BUILD_DIR/screenshots. Skips (77) when a program it needs is missing.
#
# usage: desktop_under_xvfb.sh BUILD_DIR SOURCE_DIR plain|composited [inner]
set -euo pipefail
build=$1
source=$2
mode=$3
if [ "${4:-}" != inner ]; then
    . "$(dirname "$0")/../support/x_session.sh"
    rerun_in_launcher_x_session 1600x900x24 \
        "xvfb-run openbox xcompmgr xdotool xprop xwininfo convert display nginx python3" "$build" "$source" "$mode"
fi

run="$WORK/run"
shots="$build/screenshots"
mkdir -p "$shots" "$run"
game="$run/launcher/Varneth Game"
failures=0
. "$(dirname "$0")/../support/x_checks.sh"
grab() { "$build/tests/ui/x_screen_grab" "$shots/xvfb_desktop_${mode}_$1.png"; }

declare -A at
probe="$build/tests/ui/status_layout_probe"
while read -r name x y; do at[$name]="$x $y"; done < <("$probe" "$game" 2> /dev/null)
[ -n "${at[box_hint]:-}" ] || { echo "the layout probe gave nothing"; exit 1; }

if [ "$mode" = composited ]; then start_desktop openbox xcompmgr; else start_desktop openbox; fi
# A desktop of one colour that is not black, so that a black frame around a window shows. Set once the
# window manager holds the X server: with no client left, the server starts afresh and forgets it.
desktop_colour="#5a7a9a"
convert -size 64x64 "xc:$desktop_colour" "$WORK/desktop.png"
display -window root "$WORK/desktop.png" > /dev/null 2>&1 || true
DEMO_ASK_FOR_GAME=0 setsid bash "$source/tools/demo/run_demo.sh" "$build" "$run" 600 > "$WORK/demo.log" 2>&1 &
demo=$!
finish() {
    local status=$?
    kill -TERM -- "-$demo" 2> /dev/null || true
    wait "$demo" 2> /dev/null || true
    stop_desktop
    if [ "$failures" -ne 0 ] || [ "$status" -ne 0 ]; then cat "$WORK/demo.log"; fi
}
trap finish EXIT
trap 'exit 143' INT TERM HUP

# --- the windows' identity as the desktop reads it
property() { xprop -id "$1" "$2" 2> /dev/null; }
has_class() {  # window, instance, class
    [ "$(property "$1" WM_CLASS)" = "WM_CLASS(STRING) = \"$2\", \"$3\"" ]
}
has_title() {  # window, title
    property "$1" WM_NAME | grep -qF "= \"$2\"" && property "$1" _NET_WM_NAME | grep -qF "= \"$2\""
}
# The sizes in _NET_WM_ICON, as xprop draws each picture under "Icon (W x H):".
icon_sizes() {
    xprop -len 4000000 -id "$1" _NET_WM_ICON 2> /dev/null | sed -n 's/^.*Icon (\([0-9]*\) x \([0-9]*\)):.*$/\1x\2/p' |
        sort -n -u | tr '\n' ' ' | sed 's/ $//'
}
has_icons() { [ "$(icon_sizes "$1")" = "16x16 24x24 32x32 48x48 64x64 128x128 256x256" ]; }
window_of_class() { xdotool search --onlyvisible --class "^$1\$" 2> /dev/null | head -1; }

window=""
find_window() { window=$(xdotool search --onlyvisible --name '^Varneth$' 2> /dev/null | head -1); [ -n "$window" ]; }
check "the main window shows" wait_for find_window
check "the launcher's own road has run" wait_for test -f "$run/launcher/release_notes.txt"
sleep 2
check "the main window settles" settled_window 60
[ -n "${X:-}" ] || exit 1
main=$window
panel_x=$((X + (WIDTH - 1340) / 2))
panel_y=$((Y + (HEIGHT - 750) / 2))
point() {  # a control's name: its centre on the screen
    read -r cx cy <<< "${at[$1]}"
    echo $((panel_x + cx)) $((panel_y + cy))
}
echo "main window: $(property "$main" WM_CLASS); icons $(icon_sizes "$main")"
check "the main window's class is Launcher" has_class "$main" launcher Launcher
check "the main window's title is the game's" has_title "$main" Varneth
check "the main window has icons of 16 to 256 pixels" has_icons "$main"
check "the desktop entry names the main window's class" \
    in_file "$build/app/launcher.desktop" "^StartupWMClass=Launcher$"

# --- around the main window's panel
grab 0_main_window
colour() { convert "$1" -crop "$2" +repage -format "%[fx:mean.r] %[fx:mean.g] %[fx:mean.b]" info:; }
same_colour() {  # two "r g b" readings
    python3 -c "import sys; a, b = sys.argv[1].split(), sys.argv[2].split(); \
sys.exit(not all(abs(float(x) - float(y)) < 0.03 for x, y in zip(a, b)))" "$1" "$2"
}
desktop=$(colour "$shots/xvfb_desktop_${mode}_0_main_window.png" "8x8+4+4")
# Just outside the panel, where the shadow is darkest.
left_edge=$(colour "$shots/xvfb_desktop_${mode}_0_main_window.png" "4x200+$((panel_x - 4))+$((panel_y + 100))")
top_edge=$(colour "$shots/xvfb_desktop_${mode}_0_main_window.png" "200x4+$((panel_x + 100))+$((panel_y - 4))")
echo "the desktop: $desktop; beside the panel's left edge: $left_edge, above its top edge: $top_edge"
darker() { python3 -c "import sys; sys.exit(not sum(map(float, sys.argv[1].split())) < \
sum(map(float, sys.argv[2].split())) - 0.05)" "$1" "$2"; }
if [ "$mode" = plain ]; then
    check "the desktop shows its own colour" same_colour "$desktop" "$(python3 -c "c = '$desktop_colour'; \
print(' '.join(str(int(c[i:i + 2], 16) / 255) for i in (1, 3, 5)))")"
    check "the desktop shows left of the panel, no black frame" same_colour "$left_edge" "$desktop"
    check "the desktop shows above the panel, no black frame" same_colour "$top_edge" "$desktop"
else
    check "the compositor shows the shadow left of the panel" darker "$left_edge" "$desktop"
    check "the compositor shows the shadow above the panel" darker "$top_edge" "$desktop"
fi

# --- the pre-download hover panel
# The running pre-download's page, as the job shows it; the pointer then rests on its hint box.
"$build/tools/window_message/window_message" Launcher 2326 2 1 > /dev/null
xdotool mousemove $((panel_x + 40)) $((panel_y + 40))
sleep 1.5
grab 1_before_panel
read -r hx hy <<< "$(point box_hint)"
xdotool mousemove "$hx" "$hy"
panel=""
find_panel() {  # the panel's X window: 318 x 212 on the screen, straight on the root
    local line id
    while read -r line; do
        id=$(awk '{print $1}' <<< "$line")
        if xwininfo -id "$id" 2> /dev/null | grep -q IsViewable; then
            panel="$id $(grep -oE '318x212\+[0-9]+\+[0-9]+' <<< "$line" | head -1)"
            return 0
        fi
    done < <(xwininfo -root -children 2> /dev/null | grep -E ' 318x212\+[0-9]+\+[0-9]+ ')
    return 1
}
check "the hover panel shows" wait_for find_panel
[ -n "$panel" ] || exit 1
panel_id=${panel%% *}
geometry=${panel#* }
sleep 1.5
grab 2_panel
echo "panel: $panel_id $geometry, $(property "$panel_id" WM_CLASS)"
# The bottom rows of the panel lie under its last line: what shows there, against what lay there before.
IFS='x+' read -r pw ph px py <<< "$geometry"
band="${pw}x6+${px}+$((py + ph - 6))"
mean() { convert "$1" -crop "$2" +repage -colorspace Gray -format "%[fx:mean]" info:; }
before=$(mean "$shots/xvfb_desktop_${mode}_1_before_panel.png" "$band")
after=$(mean "$shots/xvfb_desktop_${mode}_2_panel.png" "$band")
echo "the panel's bottom band: $after, the main window there before: $before"
check "the main window shows there at all" python3 -c "import sys; sys.exit(not $before > 0.05)"
check "the panel's band shows the main window, not black" \
    python3 -c "import sys; sys.exit(not abs($after - $before) < 0.03)"
check "the panel's class is its form's" has_class "$panel_id" predlcpopupform PreDlcPopupForm
check "the panel's title is its text's" has_title "$panel_id" "Pre-download the next update"
xdotool mousemove $((panel_x + 40)) $((panel_y + 40))
check "the hover panel goes" wait_for bash -c "! xwininfo -id $panel_id 2> /dev/null | grep -q IsViewable"

# --- the install folder dialog and the folder picker on a folder not made yet
# The page back to none: the asset pages' setup page shows its buttons again.
"$build/tools/window_message/window_message" Launcher 2326 0 0 > /dev/null
rmdir "$game" 2> /dev/null || true
check "the install folder is not made yet" test ! -e "$game"
read -r sx sy <<< "$(point btn_set_path)"
xdotool mousemove "$sx" "$sy" click 1
dialog=""
find_dialog() { dialog=$(window_of_class SetupPathForm); [ -n "$dialog" ]; }
check "the install dialog shows" wait_for find_dialog
if [ -n "$dialog" ]; then
    check "the install dialog's title is its text's" has_title "$dialog" "INSTALL VARNETH"
    echo "install dialog: $(property "$dialog" WM_CLASS); icons $(icon_sizes "$dialog")"
    check "the install dialog has the main window's icons" has_icons "$dialog"
fi
sleep 1
saved_before=$(stat -c %y "$run/launcher/save/EnvConfig.json" 2> /dev/null || true)
# The dialog's panel covers the main window's less its expand values, centred: the probe's places hold.
read -r cx cy <<< "$(point btn_change)"
xdotool mousemove "$cx" "$cy" click 1
picker=""
find_picker() { picker=$(xdotool search --onlyvisible --name '^Select Directory$' 2> /dev/null | head -1) || true; }
picker_shown() { find_picker; [ -n "$picker" ]; }
check "the folder picker opens" wait_for picker_shown
sleep 1.5
grab 3_folder_picker
xdotool key Return
picker_gone() { find_picker; [ -z "$picker" ]; }
check "Return at once chooses a folder" wait_for picker_gone
saved_anew() { [ "$(stat -c %y "$run/launcher/save/EnvConfig.json" 2> /dev/null)" != "$saved_before" ]; }
check "the choice is saved" wait_for saved_anew
check "the nearest existing folder is chosen" \
    in_file "$run/launcher/save/EnvConfig.json" "\"gamePath\" : \"$run/launcher/Varneth Game\""
sleep 1
grab 4_chosen_folder
xdotool key Escape
dialog_gone() { ! find_dialog; }
check "the install dialog closes" wait_for dialog_gone

# --- the shutdown question: a dialog without a title of its own carries the game's
xdotool windowactivate --sync "$main" key alt+F4
box=""
find_box() { box=$(window_of_class OptionsBox); [ -n "$box" ]; }
check "the close asks what to do" wait_for find_box
if [ -n "$box" ]; then
    check "the options box's title is the game's" has_title "$box" Varneth
    grab 5_options_box
fi

# --- the exit: the main window goes whole, or fades where the desktop shows through the fade
# The Download button's middle, read again and again from before the exit is confirmed until after the
# window has gone: without a compositor no reading may lie below both the button's and the desktop's.
read -r gx gy <<< "$(point btn_game)"
read -r ox oy <<< "$(point option_exit)"
xdotool mousemove "$ox" "$oy" click 1
sleep 0.5
"$build/tests/ui/x_screen_grab" --watch 4 $((gx - 20)) $((gy - 8)) 40 16 > "$WORK/exit_readings.txt" 2> /dev/null &
watcher=$!
sleep 1
read -r kx ky <<< "$(point options_ok)"
xdotool mousemove "$kx" "$ky" click 1
wait "$watcher" || true
gone() { ! xwininfo -id "$main" > /dev/null 2>&1 || ! xwininfo -id "$main" 2> /dev/null | grep -q IsViewable; }
check "the exit takes the main window away" wait_for gone
read -r first lowest last <<< "$(awk 'NR == 1 { first = $1; low = $1 } { if ($1 < low) low = $1; last = $1 }
    END { print first, low, last }' "$WORK/exit_readings.txt")"
echo "the Download button during the exit: first $first, lowest $lowest, last $last" \
    "($(wc -l < "$WORK/exit_readings.txt") readings)"
check "the button showed before the exit" python3 -c "import sys; sys.exit(not $first > 0.2)"
if [ "$mode" = plain ]; then
    check "the main window never darkened on its way out" \
        python3 -c "import sys; sys.exit(not $lowest > min($first, $last) - 0.05)"
fi

[ "$failures" -eq 0 ]
