#!/usr/bin/env bash
# The install road of the real launcher against the demo's servers on a private X server, with openbox and
# a compositor, clicked and typed by xdotool as a player would: the check page held by the demo's gate
# (and a verification count sent from outside), the setup page, the install folder dialog with a folder
# from the picker (chosen at once as it opens, then a parent folder typed), the download, the settings
# window's find game chosen at once in its picker, START and the game stand-in. Screenshots of each step go to
# BUILD_DIR/screenshots. Skips (77) when a program it needs is missing.
#
# usage: install_under_xvfb.sh BUILD_DIR SOURCE_DIR [inner]
set -euo pipefail
build=$1
source=$2
if [ "${3:-}" != inner ]; then
    . "$(dirname "$0")/../support/x_session.sh"
    rerun_in_launcher_x_session 1600x900x24 "xvfb-run openbox xcompmgr xdotool nginx python3" "$build" "$source"
fi

run="$WORK/run"
shots="$build/screenshots"
mkdir -p "$shots" "$run"
game="$run/launcher/Varneth Game"
chosen="$run/Games/Varneth Game"
failures=0
. "$(dirname "$0")/../support/x_checks.sh"
grab() { "$build/tests/ui/x_screen_grab" "$shots/xvfb_install_$1.png"; }
# Whether the launcher lists a visible window of that class (the window directory of the runtime folder).
# The folder also holds the windows' sockets, which grep cannot read.
shown() {
    local entries
    entries=$(grep -ls "^class $1\$" "$LAUNCHER_RUNTIME_DIR"/windows/* || true)
    [ -n "$entries" ] && grep -qs "^visible 1\$" $entries
}

# Where the buttons lie, laid out as the launcher lays them out for this game folder.
declare -A at
while read -r name x y; do at[$name]="$x $y"; done < <("$build/tests/ui/status_layout_probe" "$game" 2> /dev/null)
[ -n "${at[btn_set_path]:-}" ] || { echo "the layout probe gave nothing"; exit 1; }

start_desktop openbox xcompmgr
# In a process group of its own, so that its waiting sleep ends with it and its clean-up runs at once.
DEMO_HOLD_GATE=1 DEMO_ASK_FOR_GAME=0 setsid bash "$source/tools/demo/run_demo.sh" "$build" "$run" 600 > "$WORK/demo.log" 2>&1 &
demo=$!
finish() {
    local status=$?
    kill -TERM -- "-$demo" 2> /dev/null || true
    wait "$demo" 2> /dev/null || true
    stop_desktop
    if [ "$failures" -ne 0 ] || [ "$status" -ne 0 ]; then
        cat "$WORK/demo.log" "$run/held_gate.log"
        cat "$run/nginx/access.log"
    fi
}
trap finish EXIT
trap 'exit 143' INT TERM HUP

window=""
find_window() { window=$(xdotool search --onlyvisible --name '^Varneth' 2> /dev/null | head -1); [ -n "$window" ]; }
check "the main window shows" wait_for find_window
check "the main window settles" settled_window "$wait_limit"
[ -n "${X:-}" ] || exit 1
panel_x=$((X + (WIDTH - 1340) / 2))
panel_y=$((Y + (HEIGHT - 750) / 2))
click() {  # a control's name: its centre in the panel
    read -r cx cy <<< "${at[$1]}"
    xdotool mousemove $((panel_x + cx)) $((panel_y + cy)) click 1
}
grab 1_check_page_held

# The verification count of 40000 of 50000 files, sent as another program would.
check "the check page answers the count" "$build/tools/window_message/window_message" Launcher 2127 3276840000 40
sleep 0.5
grab 2_check_count_40000_of_50000

rm -f "$run/gate_hold"
check "the launcher's own road goes on" wait_for in_file "$run/nginx/access.log" launcher_version_map.txt
sleep 2
grab 3_setup_page

click btn_set_path
check "the install folder dialog opens" wait_for shown SetupPathForm
grab 4_install_dialog

# The folder picker chosen as it opens keeps the game folder the dialog shows (the demo made it already),
# never one inside it.
saved="$run/launcher/save/EnvConfig.json"
picker=""
find_picker() { picker=$(xdotool search --onlyvisible --name '^Select Directory$' 2> /dev/null | head -1) || true; }
picker_shown() { find_picker; [ -n "$picker" ]; }
picker_gone() { find_picker; [ -z "$picker" ]; }
saved_before=""
saved_anew() { [ "$(stat -c %y "$saved" 2> /dev/null)" != "$saved_before" ]; }
pick_at_once() {  # a name for the grab: Return in the picker as it opens, then the choice saved anew
    saved_before=$(stat -c %y "$saved" 2> /dev/null || true)
    check "the folder picker opens" wait_for picker_shown
    sleep 1.5
    grab "$1"
    xdotool key Return
    check "Return at once chooses a folder" wait_for picker_gone
    check "the choice is saved" wait_for saved_anew
}
check "the game folder is made" test -d "$game"
click btn_change
pick_at_once 5_folder_picker_as_it_opens
check "the game folder stays as shown" in_file "$saved" "\"gamePath\" : \"$game\""
check "no game folder inside the game folder" test ! -e "$game/Varneth Game"
sleep 1
grab 6_game_folder_kept

mkdir -p "$run/Games"
click btn_change
check "the folder picker opens again" wait_for picker_shown
sleep 1.5
xdotool key ctrl+a
xdotool type --delay 15 "$run/Games"
grab 7_folder_picker_parent_typed
xdotool key Return
check "the chosen folder is saved" wait_for in_file "$saved" "\"gamePath\" : \"$chosen\""
sleep 1
grab 8_chosen_folder

click btn_ok
check "Install makes the folder" wait_for test -d "$chosen"
sleep 0.3
grab 9_installing
check "the release lands in the chosen folder" wait_for test -f "$chosen/VOSK_Data/level0.bin"
check "nothing lands in the old folder" test ! -e "$game/VOSK.exe"
sleep 2
grab 10_start_enabled

# The settings window's find game, its picker chosen as it opens: the game folder the page shows is taken
# again, without an error box.
click btn_settings
settings=""
find_settings() {
    settings=$(xdotool search --onlyvisible --class '^SettingForm$' 2> /dev/null | head -1) || true
    [ -n "$settings" ]
}
settings_gone() { ! find_settings; }
not_shown() { ! shown "$1"; }
check "the settings window opens" wait_for find_settings
if [ -n "$settings" ]; then
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$settings" | sed 's/^/SETTINGS_/')"
    read -r settings_width settings_height <<< "${at[settings_size]}"
    settings_x=$((SETTINGS_X + (SETTINGS_WIDTH - settings_width) / 2))
    settings_y=$((SETTINGS_Y + (SETTINGS_HEIGHT - settings_height) / 2))
    click_in_settings() {  # a control's name: its centre in the settings window's panel
        read -r cx cy <<< "${at[$1]}"
        xdotool mousemove $((settings_x + cx)) $((settings_y + cy)) click 1
    }
    click_in_settings tab_resource
    sleep 1.5
    click_in_settings btn_find_game
    pick_at_once 11_settings_folder_picker_as_it_opens
    check "the settings keep the game folder" in_file "$saved" "\"gamePath\" : \"$chosen\""
    sleep 1
    check "no error box" not_shown MsgBox
    grab 12_settings_game_folder_kept
    xdotool key Escape
    check "the settings window closes" wait_for settings_gone
fi

click btn_game
check "START starts the stand-in" wait_for in_file "$run/game_record.txt" "lock acquired"
check "the stand-in runs in the chosen folder" in_file "$run/game_record.txt" "cwd $chosen"
sleep 1
grab 13_game_started

[ "$failures" -eq 0 ]
