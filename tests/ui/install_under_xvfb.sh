#!/usr/bin/env bash
# The install road of the real launcher against the demo's servers on a private X server, with openbox and
# a compositor, clicked and typed by xdotool as a player would: the check page held by the demo's gate
# (and a verification count sent from outside), the setup page, the install folder dialog with a folder
# from the picker, the download, START and the game stand-in. Screenshots of each step go to
# BUILD_DIR/screenshots. Skips (77) when a program it needs is missing.
#
# usage: install_under_xvfb.sh BUILD_DIR SOURCE_DIR [inner]
set -euo pipefail
build=$1
source=$2
for program in xvfb-run openbox xcompmgr xdotool nginx python3; do
    command -v "$program" > /dev/null 2>&1 || { echo "$program missing"; exit 77; }
done

if [ "${3:-}" != inner ]; then
    . "$(dirname "$0")/../support/x_session.sh"
    isolate_launcher_machine
    x_session -s "-screen 0 1600x900x24" bash "$0" "$build" "$source" inner
    exit 0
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

openbox --sm-disable > /dev/null 2>&1 &
manager=$!
xcompmgr > /dev/null 2>&1 &
compositor=$!
"$(dirname "$0")/../support/x_ready.sh"
# In a process group of its own, so that its waiting sleep ends with it and its clean-up runs at once.
DEMO_HOLD_GATE=1 DEMO_ASK_FOR_GAME=0 setsid bash "$source/tools/demo/run_demo.sh" "$build" "$run" 600 > "$WORK/demo.log" 2>&1 &
demo=$!
finish() {
    local status=$?
    kill -TERM -- "-$demo" 2> /dev/null || true
    wait "$demo" 2> /dev/null || true
    kill "$compositor" "$manager" 2> /dev/null || true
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
mkdir -p "$run/Games"
click btn_change
sleep 2
grab 5_folder_picker
xdotool key ctrl+a
xdotool type --delay 15 "$run/Games"
xdotool key Return
check "the chosen folder is saved" wait_for in_file "$run/launcher/save/EnvConfig.json" "$chosen"
grab 6_chosen_folder

click btn_ok
check "Install makes the folder" wait_for test -d "$chosen"
sleep 0.3
grab 7_installing
check "the release lands in the chosen folder" wait_for test -f "$chosen/VOSK_Data/level0.bin"
check "nothing lands in the old folder" test ! -e "$game/VOSK.exe"
sleep 2
grab 8_start_enabled

click btn_game
check "START starts the stand-in" wait_for in_file "$run/game_record.txt" "lock acquired"
check "the stand-in runs in the chosen folder" in_file "$run/game_record.txt" "cwd $chosen"
sleep 1
grab 9_game_started

[ "$failures" -eq 0 ]
