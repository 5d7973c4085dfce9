#!/usr/bin/env bash
# The demo ends at once on Ctrl+C (SIGINT to its process group, as a terminal sends it), on SIGTERM to the
# script alone, wherever it waits, and when the launcher quits (its tray menu's Exit) before the demo's time is
# up; it leaves nothing running that it started: nginx, the held gate, the launcher with its web engine's
# processes and the game's stand-in. Its report lists the game folder the launcher's settings name and says in
# words what each window message of the game's stand-in did.
# usage: stop_test.sh BUILD_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
source "$here/../../tests/support/x_session.sh"
source "$here/../../tests/support/x_checks.sh"
isolate_launcher_machine
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen
failures=0

# The processes of the demo's session, and those running in or from its folder (the game's stand-in runs in
# the game folder whatever session it is given): one line "pid program" each. One that has ended and waits
# to be reaped runs no more.
left_over() {  # session id, run folder
    local stat state sid cwd exe
    for proc in /proc/[0-9]*; do
        stat=$(cat "$proc/stat" 2> /dev/null) || continue
        read -r state _ _ sid _ <<< "${stat##*) }"
        [ "$state" != Z ] || continue
        cwd=$(readlink "$proc/cwd" 2> /dev/null || true)
        exe=$(readlink "$proc/exe" 2> /dev/null || true)
        if [ "$sid" = "$1" ] || [[ "$cwd/" == "$2/"* ]] || [[ "$exe" == "$2/"* ]]; then
            echo "${proc#/proc/} ${exe:-?}"
        fi
    done
}
not_in_file() { ! in_file "$@"; }
# Gone, or a child of this script that has ended and waits to be reaped.
ended() { ! kill -0 "$1" 2> /dev/null || [ "$(cut -d' ' -f3 2> /dev/null < "/proc/$1/stat")" = Z ]; }
# Past its steps and in its last wait, with the game's stand-in started or the game left to the player.
game_started() { in_file "$1.log" "asked the main window" && in_file "$1/game_record.txt" "lock acquired"; }
game_left() { in_file "$1.log" "the game is left to the player"; }

# The player's choice of another game folder, as the install dialog saves it, then the tray menu's Exit
# (MSG_EXIT, which the tray posts to the main window).
choose_folder_and_exit() {  # run folder
    mkdir -p "$1/elsewhere"
    echo chosen > "$1/elsewhere/chosen.txt"
    python3 - "$1/launcher/save/EnvConfig.json" "$1/elsewhere" << 'PY'
import json, sys
with open(sys.argv[1]) as config:
    settings = json.load(config)
settings["gamePath"] = sys.argv[2]
with open(sys.argv[1], "w") as config:
    json.dump(settings, config)
PY
    "$build/tools/window_message/window_message" Launcher 2028 > /dev/null
}

# name, signal, whom (group, script or launcher), seconds, settings (comma-separated, "-" for none), ready (started or left)
run_case() {
    local name=$1 signal=$2 whom=$3 seconds=$4 settings=$5 ready=$6
    local run="$WORK/$name" leftovers
    [ "$settings" != - ] || settings=""
    settings=${settings//,/ }
    mkdir -p "$run"
    # In its own session and process group, as a terminal runs a foreground job; started in its folder, so
    # that whatever it starts can be told by its working folder.
    (cd "$run" && exec env $settings setsid bash "$here/run_demo.sh" "$build" "$run" $seconds > "$run.log" 2>&1) &
    local demo=$!
    check "$name: the demo waits" wait_for "game_$ready" "$run"
    case "$whom" in
        group) kill -s "$signal" -- "-$demo" ;;
        script) kill -s "$signal" "$demo" ;;
        launcher) choose_folder_and_exit "$run" ;;
    esac
    check "$name: the demo ends" wait_for ended "$demo"
    check "$name: the demo reports" in_file "$run.log" "demo: launcher folder"
    check "$name: the web engine starts without its context dump" not_in_file "$run.log" "GL Type"
    check "$name: the game's messages are said in words" not_in_file "$run.log" "^  \(sent\|received\) [0-9 ]*\(result [0-9]*\|from [0-9]*\)$"
    if [ "$whom" = launcher ]; then
        check "$name: the demo says the launcher quit" in_file "$run.log" "demo: the launcher has quit"
        check "$name: the report lists the chosen game folder" in_file "$run.log" "demo: game folder $run/elsewhere:"
        check "$name: with its files" in_file "$run.log" "^  ./chosen.txt$"
    fi
    leftovers=$(left_over "$demo" "$run")
    check "$name: nothing it started runs on" test -z "$leftovers"
    [ -z "$leftovers" ] || { echo "$leftovers"; cat "$run.log"; }
    kill -KILL -- "-$demo" $(echo "$leftovers" | cut -d' ' -f1) 2> /dev/null || true
    wait "$demo" 2> /dev/null || true
}

# name                 signal  to      seconds  settings                              ready
while read -r name signal whom seconds settings ready; do
    run_case "$name" "$signal" "$whom" "$seconds" "$settings" "$ready"
done << 'CASES'
ctrl_c_in_sleep        INT     group   600      -                 started
term_in_sleep          TERM    script  600      -                 started
term_until_the_end     TERM    script  0        -                 started
term_gate_held         TERM    script  600      DEMO_HOLD_GATE=1,DEMO_ASK_FOR_GAME=0  left
ctrl_c_gate_held       INT     group   600      DEMO_HOLD_GATE=1,DEMO_ASK_FOR_GAME=0  left
tray_exit_in_time      -       launcher 600     -                 started
tray_exit_until_end    -       launcher 0       -                 started
CASES
[ "$failures" -eq 0 ]
