#!/usr/bin/env bash
# The folder picker of the real launcher in the player's language, on a private X server with openbox: for
# each language the launcher starts afresh against the demo's servers with the desktop's locale set to it
# (its first run takes the language from there), xdotool opens the install folder dialog and its Change, and
# the screen is grabbed with the picker open. Its title is the launcher's text; its buttons and labels are Qt's
# own translation, right to left in Arabic (the grabs show them; the offscreen picker case reads them).
# Screenshots go to BUILD_DIR/screenshots. Skips (77) when a program it needs is missing.
#
# usage: picker_languages_under_xvfb.sh BUILD_DIR SOURCE_DIR [inner]
set -euo pipefail
build=$1
source=$2
if [ "${3:-}" != inner ]; then
    . "$(dirname "$0")/../support/x_session.sh"
    rerun_in_launcher_x_session 1600x900x24 "xvfb-run openbox xdotool xprop nginx python3" "$build" "$source"
fi

shots="$build/screenshots"
mkdir -p "$shots"
failures=0
. "$(dirname "$0")/../support/x_checks.sh"

start_desktop openbox
demo=""
stop_demo() {
    [ -n "$demo" ] || return 0
    kill -TERM -- "-$demo" 2> /dev/null || true
    wait "$demo" 2> /dev/null || true
    demo=""
}
finish() {
    local status=$?
    stop_demo
    stop_desktop
    if [ "$failures" -ne 0 ] || [ "$status" -ne 0 ]; then cat "$WORK"/demo_*.log; fi
}
trap finish EXIT
trap 'exit 143' INT TERM HUP

window=""
find_window() { window=$(xdotool search --onlyvisible --name '^Varneth$' 2> /dev/null | head -1); [ -n "$window" ]; }
picker=""
title=""
# The picker takes the focus; its title read as UTF-8 (xdotool's search by name misses titles beyond ASCII).
picker_shown() {
    picker=$(xdotool getactivewindow 2> /dev/null) || return 1
    xprop -id "$picker" _NET_WM_NAME 2> /dev/null | grep -qF "= \"$title\""
}
picker_gone() { ! picker_shown; }
dialog_shown() { xdotool search --onlyvisible --class '^SetupPathForm$' > /dev/null 2>&1; }

# The launcher's code and a desktop locale that gives it.
for language in "ar ar_EG.UTF-8" "de de_DE.UTF-8"; do
    read -r code locale <<< "$language"
    run="$WORK/run_$code"
    game="$run/launcher/Varneth Game"
    declare -A at=()
    while read -r name x y; do at[$name]="$x $y"; done < <("$build/tests/ui/status_layout_probe" "$game" "$code" 2> /dev/null)
    [ -n "${at[btn_change]:-}" ] || { echo "the layout probe gave nothing"; exit 1; }
    title=$(sed -n 's/^STRING_SELECT_PATH *= *//p' "$source/resources/lang/$code.ini")

    LC_ALL=$locale DEMO_ASK_FOR_GAME=0 setsid bash "$source/tools/demo/run_demo.sh" "$build" "$run" 600 \
        > "$WORK/demo_$code.log" 2>&1 &
    demo=$!
    check "$code: the main window shows" wait_for find_window
    check "$code: the launcher's own road has run" wait_for test -f "$run/launcher/release_notes.txt"
    sleep 2
    check "$code: the main window settles" settled_window 60
    [ -n "${X:-}" ] || exit 1
    panel_x=$((X + (WIDTH - 1340) / 2))
    panel_y=$((Y + (HEIGHT - 750) / 2))
    click() {  # a control's name: its centre in the panel
        read -r cx cy <<< "${at[$1]}"
        xdotool mousemove $((panel_x + cx)) $((panel_y + cy)) click 1
    }
    click btn_set_path
    check "$code: the install dialog shows" wait_for dialog_shown
    sleep 1
    click btn_change
    check "$code: the folder picker opens with the launcher's title" wait_for picker_shown
    sleep 1.5
    "$build/tests/ui/x_screen_grab" "$shots/xvfb_folder_picker_$code.png"
    xdotool key Escape
    check "$code: Escape closes the picker" wait_for picker_gone
    stop_demo
    unset X
done

[ "$failures" -eq 0 ]
