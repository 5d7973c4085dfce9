#!/usr/bin/env bash
# The real launcher in Arabic against the demo's servers on a private X server with openbox and trayer, once
# without a compositor ("plain") and once with xcompmgr ("composited"), driven by xdotool as a player would and
# judged from root-window grabs:
# - the folder picker holds the window that opened it: with the picker moved aside, the settings' Cancel
#   leaves the window while "Locate game" is open, and the install dialog's Change opens no second picker
#   and its INSTALL does nothing; the folder then chosen is taken;
# - a click on the main window's folder button right after the settings' CONFIRM, while the settings window
#   fades out, reaches the main window;
# - a long game folder in the install dialog and in the settings fits its field (no ink cut at the field's
#   end) and shows its end: the field changes with the folder chosen;
# - the tray menu's entries lie right to left.
# Screenshots go to BUILD_DIR/screenshots. Skips (77) when a program it needs is missing.
#
# usage: windows_under_xvfb.sh BUILD_DIR SOURCE_DIR plain|composited [inner]
set -euo pipefail
build=$1
source=$2
mode=$3
if [ "${4:-}" != inner ]; then
    . "$(dirname "$0")/../support/x_session.sh"
    rerun_in_launcher_x_session 1600x900x24 \
        "xvfb-run openbox xcompmgr trayer xdotool xprop xwininfo convert compare nginx python3" "$build" "$source" "$mode"
fi

# A game folder long enough to pass the width of every field that shows it.
run="$WORK/players/one_with_a_rather_long_name/launcher_runs/run"
shots="$build/screenshots"
mkdir -p "$shots" "$run"
game="$run/launcher/Varneth Game"
saved="$run/launcher/save/EnvConfig.json"
failures=0
. "$(dirname "$0")/../support/x_checks.sh"
shot() { echo "$shots/xvfb_windows_${mode}_$1.png"; }
grab() { "$build/tests/ui/x_screen_grab" "$(shot "$1")"; }

declare -A at
while read -r name x y; do at[$name]="$x $y"; done < <("$build/tests/ui/status_layout_probe" "$game" ar 2> /dev/null)
[ -n "${at[text_game_path_padding]:-}" ] || { echo "the layout probe gave nothing"; exit 1; }
title=$(sed -n 's/^STRING_SELECT_PATH *= *//p' "$source/resources/lang/ar.ini")

if [ "$mode" = composited ]; then start_desktop openbox trayer xcompmgr-shadows; else start_desktop openbox trayer; fi
DEMO_LANGUAGE=ar DEMO_ASK_FOR_GAME=0 setsid bash "$source/tools/demo/run_demo.sh" \
    "$build" "$run" 600 > "$WORK/demo.log" 2>&1 &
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

window=""
find_window() { window=$(xdotool search --onlyvisible --name '^Varneth$' 2> /dev/null | head -1); [ -n "$window" ]; }
check "the main window shows" wait_for find_window
check "the launcher's own road has run" wait_for test -f "$run/launcher/release_notes.txt"
sleep 2
check "the main window settles" settled_window 60
[ -n "${X:-}" ] || exit 1
panel_x=$((X + (WIDTH - 1340) / 2))
panel_y=$((Y + (HEIGHT - 750) / 2))
click() {  # a control's name: its centre in the panel (the main window's, or a dialog's as large)
    read -r cx cy <<< "${at[$1]}"
    xdotool mousemove $((panel_x + cx)) $((panel_y + cy)) click 1
}
shown() { xdotool search --onlyvisible --class "^$1\$" > /dev/null 2>&1; }
not_shown() { ! shown "$1"; }

# The open pickers: visible windows with the picker's title (read as UTF-8: xdotool's search by name misses
# titles beyond ASCII).
pickers() {
    local id
    for id in $(xdotool search --onlyvisible --name . 2> /dev/null); do
        xprop -id "$id" _NET_WM_NAME 2> /dev/null | grep -qF "= \"$title\"" && echo "$id"
    done
    return 0
}
picker_count() { pickers | wc -l; }
picker_shown() { [ "$(picker_count)" -ge 1 ]; }
pickers_gone() { [ "$(picker_count)" -eq 0 ]; }
# Every picker moved aside into the screen's top left corner, clear of the buttons behind it.
move_pickers_aside() {
    local picker
    for picker in $(pickers); do xdotool windowsize "$picker" 420 300 windowmove "$picker" 0 0 || true; done
    sleep 1
}
in_picker() {  # xdotool's commands for the first picker, focused (none without a picker)
    local picker
    picker=$(pickers | sed -n 1p)
    [ -n "$picker" ] || return 0
    xdotool windowactivate --sync "$picker" "$@" || true
}
pick_typed() {  # a folder typed into the picker, then Return
    in_picker key ctrl+a type --delay 15 "$1"
    in_picker key Return
}
# A field's text fits it: no text ink in the text padding at its end, where a text cut by the field's edge runs
# on. Reads a band of 16 rows at the field's middle in a grab.
fits_field() {  # grab name, field name
    local left right cy spread
    read -r left right <<< "${at[$2_padding]}"
    read -r _ cy <<< "${at[$2]}"
    spread=$(convert "$(shot "$1")" -crop "$((right - left + 1))x16+$((panel_x + left))+$((panel_y + cy - 8))" \
        +repage -colorspace Gray -format "%[fx:maxima-minima]" info:)
    echo "$2 in $1: brightness spread $spread in the padding at its end"
    python3 -c "import sys; sys.exit(not $spread < 0.08)"
}
# The field as a grab shows it, its text part only (the dialog's and the settings' fields show their texts
# from the left).
field_picture() {  # grab name, field name, picture
    local left cx cy
    read -r left _ <<< "${at[$2_padding]}"
    read -r cx cy <<< "${at[$2]}"
    local width=$(((left - cx) * 2))
    convert "$(shot "$1")" -crop "${width}x20+$((panel_x + left - width))+$((panel_y + cy - 10))" +repage "$3"
}
# Two folders that differ only at their ends show differently: the field shows the end.
shows_end() {  # field name, two grab names
    field_picture "$2" "$1" "$WORK/field_a.png"
    field_picture "$3" "$1" "$WORK/field_b.png"
    local changed
    changed=$(compare -metric AE -fuzz 10% "$WORK/field_a.png" "$WORK/field_b.png" null: 2>&1 || true)
    echo "$1: $changed pixels differ between $2 and $3"
    [ "${changed%% *}" -gt 40 ] 2> /dev/null
}
open_settings_page() {  # the settings' resource page, grabbed
    click btn_settings
    check "the settings window opens" wait_for shown SettingForm
    sleep 1
    click tab_resource
    sleep 1.5
    grab "$1"
    check "the settings' long game folder fits its field" fits_field "$1" text_game_path
}

# --- the settings: the game folder field, and Cancel while "Locate game" is open
open_settings_page 1_settings_game_folder
click btn_find_game
check "Locate game opens the picker" wait_for picker_shown
sleep 1.5
move_pickers_aside
click btn_cancel
sleep 1.5
grab 2_settings_cancel_while_picking
check "Cancel waits for the picker" shown SettingForm
in_picker key Escape
check "Escape closes the picker" wait_for pickers_gone

# --- a click on the main window right after CONFIRM, while the settings window fades out
sleep 1
if not_shown SettingForm; then
    click btn_settings
    wait_for shown SettingForm || true
    sleep 1
fi
click btn_confirm
sleep 0.15
click btn_set_path
check "the settings window closes" wait_for not_shown SettingForm
check "the click after CONFIRM reaches the main window's folder button" wait_for shown SetupPathForm
sleep 1
grab 3_click_after_confirm

# --- the install dialog it opened: its folder field, and the picker holding it
shown SetupPathForm || click btn_set_path
check "the install dialog shows" wait_for shown SetupPathForm
sleep 1
grab 4_install_dialog
check "the install dialog's long folder fits its field" fits_field 4_install_dialog text_set_path
click btn_change
check "the folder picker opens" wait_for picker_shown
sleep 1.5
move_pickers_aside
grab 5_picker_aside
click btn_change
sleep 1.5
check "Change opens no second picker" [ "$(picker_count)" -eq 1 ]
move_pickers_aside
click btn_ok
sleep 1.5
grab 6_install_while_picking
check "INSTALL waits for the picker" shown SetupPathForm
parent="$run/Games of the player with a long name"
mkdir -p "$parent"
chosen="$parent/Varneth Game"
pick_typed "$parent"
check "the picker closes" wait_for pickers_gone
check "the chosen folder is taken" wait_for in_file "$saved" "\"gamePath\" : \"$chosen\""
sleep 1
grab 7_chosen_folder
check "the chosen long folder fits its field" fits_field 7_chosen_folder text_set_path
check "the install dialog's field shows the folder's end" shows_end text_set_path 4_install_dialog 7_chosen_folder
xdotool key Escape
check "the install dialog closes" wait_for not_shown SetupPathForm
check "nothing was installed" test ! -e "$chosen"

# --- the settings again: the field shows the folder chosen
open_settings_page 8_settings_chosen_folder
check "the settings' field shows the folder's end" shows_end text_game_path 1_settings_game_folder \
    8_settings_chosen_folder
click btn_cancel
check "Cancel closes the settings" wait_for not_shown SettingForm

# --- the tray menu (trayer's one icon at the screen's top right corner)
menu=""
find_menu() {  # the launcher's viewable window straight on the root that the window manager does not manage
    local id
    for id in $(xwininfo -root -children 2> /dev/null | awk '$1 ~ /^0x/ { print $1 }'); do
        xwininfo -id "$id" 2> /dev/null | grep -q IsViewable || continue
        xwininfo -id "$id" 2> /dev/null | grep -q "Override Redirect State: yes" || continue
        xprop -id "$id" WM_CLASS 2> /dev/null | grep -q '"launcher.exe"' && menu=$id && return 0
    done
    return 1
}
xdotool mousemove 1588 12 sleep 0.3 click 3
check "a right-click on the icon opens the menu" wait_for find_menu
if [ -n "$menu" ]; then
    sleep 1
    grab 9_tray_menu
    eval "$(xdotool getwindowgeometry --shell "$menu" | sed 's/^/MENU_/')"
    # The ink of the last and shorter entry (the menu's lower half inside its frame), and its distances to the
    # menu's two sides.
    half=$((MENU_HEIGHT / 2))
    read -r ink_width ink_left <<< "$(convert "$(shot 9_tray_menu)" \
        -crop "$((MENU_WIDTH - 8))x$((half - 4))+$((MENU_X + 4))+$((MENU_Y + half))" +repage \
        -fuzz 15% -trim -format "%w %X" info: | tr -d +)"
    right_gap=$((MENU_WIDTH - 8 - ink_left - ink_width))
    echo "the menu's last entry: $ink_left px from its left side, $right_gap px from its right side"
    check "the menu's entries lie right to left" [ "$right_gap" -lt "$ink_left" ]
    xdotool key Escape
fi

[ "$failures" -eq 0 ]
