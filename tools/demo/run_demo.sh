#!/usr/bin/env bash
# Builds a small game release and a launcher release, serves them with nginx on loopback and runs the launcher
# against them through its setting.json. The launcher shows its main window (offscreen without a display) and
# runs its own update road at start; the game road then starts from the main window (the window-message
# command asks for it).
#
# usage: run_demo.sh BUILD_DIR RUN_DIR [SECONDS]
#   SECONDS: how long the launcher runs once the demo has asked for the game, before the demo ends it and
#   reports (default: until Ctrl+C, SIGTERM or the launcher's own quit). Each ends everything the demo started.
#   DEMO_HOLD_GATE=1: the gate holds its replies back while RUN_DIR/gate_hold exists (remove it to let the
#   launcher go on), so the launcher's first state stays current for as long as a script needs.
#   DEMO_ASK_FOR_GAME=0: the demo does not ask for the game; the player installs it from the main window.
#   DEMO_PREDOWNLOAD=1: the gate also offers the next game release (www/predlc, version 1_0_2) as a
#   pre-download; copying www/predlc over www/game later makes it the game update that takes the files over.
#   DEMO_LANGUAGE=CODE: the launcher starts with "set_language CODE" (a code of core/language_codes.h: de, fr,
#   ar, zh_CN...), so it shows that language.
set -euo pipefail
build=$(cd "$1" && pwd)
run=$2
seconds=${3:-0}
mkdir -p "$run"
run=$(cd "$run" && pwd)
www="$run/www"
launcher_dir="$run/launcher"
game_dir="$launcher_dir/Varneth Game"
# The window-message command: it asks the main window for the game, and the report says in its words what the
# game's stand-in sent and received.
wm="$build/tools/window_message/window_message"
rm -rf "$www/gate" "$www/activity" "$run/nginx" "$launcher_dir" "$run/game_record.txt"
mkdir -p "$www/gate/get" "$run/nginx/temp" "$launcher_dir/save" "$game_dir"

# The activity page of the web view; its link opens in the desktop's browser.
mkdir -p "$www/activity"
cat > "$www/activity/index.html" <<'PAGE'
<html><body style="margin:0;background:#1d3557;color:#f1faee;font:20px sans-serif">
<h2 style="margin:24px">Season of Embers</h2>
<p style="margin:24px">Log in every day this week for an ember chest.</p>
<p style="margin:24px"><a style="color:#ffd166" href="https://varneth.example/events/embers" target="_blank">Event details</a></p>
</body></html>
PAGE

# One entry of a flat version map: "name" : {"md5" : "...", "size" : N}
map_entry() {
    local root=$1 name=$2
    printf '\t"%s" : {"md5" : "%s", "size" : %s},\n' "$name" "$(md5sum < "$root/$name" | cut -d' ' -f1)" \
        "$(stat -c %s "$root/$name")"
}
# Writes root/map_name listing every file below root (the map itself left out) with the version.
write_map() {
    local root=$1 map_name=$2 version=$3
    {
        echo "{"
        (cd "$root" && find . -type f ! -name "$map_name" | sed 's|^\./||' | sort) | while read -r name; do
            map_entry "$root" "$name"
        done
        printf '\t"version" : {"md5" : "%s", "size" : 0}\n}\n' "$version"
    } > "$root/$map_name"
}

# The releases: made once and kept while the game's stand-in, this script and the served files stay as they
# were (copying www/predlc over www/game changes them); making them costs a second or so on every start.
make_releases() {
    rm -rf "$www/game" "$www/predlc" "$www/launcher"
    mkdir -p "$www/game" "$www/predlc" "$www/launcher"
    # The game release: the game client's stand-in, its data in nested folders and a file of more than one chunk.
    cp "$build/tools/game_stub/VOSK.exe" "$www/game/VOSK.exe"
    mkdir -p "$www/game/VOSK_Data/Resources" "$www/game/VOSK_Data/Managed/Scripts"
    head -c 70000 /dev/urandom > "$www/game/VOSK_Data/Resources/unity_default_resources"
    head -c 5000 /dev/urandom > "$www/game/VOSK_Data/Managed/Scripts/game.dll"
    head -c $((33 * 1024 * 1024 + 4321)) /dev/urandom > "$www/game/VOSK_Data/level0.bin"
    echo "Varneth demo release" > "$www/game/readme.txt"
    write_map "$www/game" version_map.txt 1_0_1

    # The next game release: the same client, a changed script, a new level and new notes.
    cp -a "$www/game/." "$www/predlc/"
    head -c 6000 /dev/urandom > "$www/predlc/VOSK_Data/Managed/Scripts/game.dll"
    head -c $((8 * 1024 * 1024 + 17)) /dev/urandom > "$www/predlc/VOSK_Data/level1.bin"
    echo "Varneth demo release, next version" > "$www/predlc/readme.txt"
    write_map "$www/predlc" version_map.txt 1_0_2

    # The launcher release: one new file beside the launcher.
    echo "Demo launcher release notes" > "$www/launcher/release_notes.txt"
    write_map "$www/launcher" launcher_version_map.txt 1_0_1
}
releases_stamp() {
    {
        md5sum < "$build/tools/game_stub/VOSK.exe"
        md5sum < "$0"
        (cd "$www" && find game predlc launcher -printf '%p %s %T@\n' 2> /dev/null || true) | sort
    } | md5sum
}
if [ "$(releases_stamp)" != "$(cat "$run/releases.stamp" 2> /dev/null)" ]; then
    make_releases
    releases_stamp > "$run/releases.stamp"
fi

# A loopback port that no socket uses, below the range the system hands out by itself (so no connection takes
# it meanwhile); looked up in the socket tables, which is much quicker than starting a program that binds one.
free_port() {
    local port
    while :; do
        port=$((20000 + RANDOM % 12000))
        grep -qs ":$(printf '%04X' "$port") " /proc/net/tcp /proc/net/tcp6 || break
    done
    echo "$port"
}
port=$(free_port)
base="http://127.0.0.1:$port"
# The gate's reply also names the activity page (the launcher adds "&lang=" and the language code).
activity="$base/activity/index.html?from=gate"
others=$(printf '{\\"DlcAddr\\" : \\"%s/launcher/\\", \\"ActivityAddr\\" : \\"%s\\"}' "$base" "$activity")
if [ "${DEMO_PREDOWNLOAD:-0}" = 1 ]; then
    others=$(printf '{\\"DlcAddr\\" : \\"%s/launcher/\\", \\"ActivityAddr\\" : \\"%s\\", \\"PreDlcAddr\\" : [\\"%s/predlc/\\"]}' \
        "$base" "$activity" "$base")
fi
printf '{"DlcAddr" : ["%s/game/"], "Others" : "%s"}\n' "$base" "$others" > "$www/gate/get/urls"

cat > "$run/nginx/nginx.conf" <<CONF
user root;
daemon off;
worker_processes 1;
pid $run/nginx/nginx.pid;
error_log $run/nginx/error.log;
events { worker_connections 64; }
http {
  access_log $run/nginx/access.log;
  client_body_temp_path $run/nginx/temp/body;
  proxy_temp_path $run/nginx/temp/proxy;
  fastcgi_temp_path $run/nginx/temp/fastcgi;
  uwsgi_temp_path $run/nginx/temp/uwsgi;
  scgi_temp_path $run/nginx/temp/scgi;
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:$port;
    root $www;
  }
}
CONF
# Every program the demo starts carries this setting, and so does whatever those start in turn: the end finds
# them by it, the game client and the web engine's helpers included.
mark="$run $$"
# Ends the given processes: SIGTERM, then SIGKILL for any still running a few seconds later.
end_processes() {
    [ $# -gt 0 ] || return 0
    kill -TERM "$@" 2> /dev/null || true
    for _ in $(seq 1 50); do
        running "$@" || break
        sleep 0.1
    done
    kill -KILL "$@" 2> /dev/null || true
}
# Whether any of the processes runs (a child that has ended but is not yet reaped does not).
running() {
    local state
    for pid in "$@"; do
        state=$(cut -d' ' -f3 2> /dev/null < "/proc/$pid/stat") || continue
        [ "$state" = Z ] || return 0
    done
    return 1
}
marked_processes() { grep -lsxzF "DEMO_RUN_MARK=$mark" /proc/[0-9]*/environ | cut -d/ -f3 || true; }
# The game clients started from the default game folder or from the given one (the one the settings name). One
# find reads every process's program: a readlink for each process costs a fork apiece, tens of seconds on a busy
# machine.
game_clients() {
    local chosen="$1/VOSK.exe" proc exe
    while IFS=$'\t' read -r proc exe; do
        [ "$exe" != "$game_dir/VOSK.exe" ] && [ "$exe" != "$chosen" ] || echo "${proc#/proc/}"
    done < <(find /proc -mindepth 2 -maxdepth 2 -name exe -printf '%h\t%l\n' 2> /dev/null)
}
# The game folder the launcher's settings name (the player may have chosen another one in the install
# dialog); the default one while they name none.
chosen_game_folder() {
    python3 - "$launcher_dir/save/EnvConfig.json" "$game_dir" << 'PY' 2> /dev/null || echo "$game_dir"
import json, os, sys
try:
    with open(sys.argv[1], "rb") as config:
        folder = json.loads(config.read().decode("utf-8", "surrogateescape")).get("gamePath", "")
except (OSError, ValueError):
    folder = ""
sys.stdout.buffer.write(os.fsencode(folder or sys.argv[2]) + b"\n")
PY
}
# The stand-in's record with each window message it sent or received said in words after its line.
describe_record() {
    local line number words
    while IFS= read -r line; do
        case "$line" in
            "sent "* | "received "*)
                number=${line#* }
                number=${number%% *}
                words=$("$wm" --describe "$number" 2> /dev/null | sed -n 's/^[0-9]* (\(.*\))$/\1/p') || true
                echo "  $line${words:+  ($words)}"
                ;;
            *) echo "  $line" ;;
        esac
    done
}
report() {  # the game folder the settings name
    local folder=$1
    echo "demo: served from $base (nginx log: $run/nginx/access.log)"
    echo "demo: launcher folder $launcher_dir:"
    (cd "$launcher_dir" && find . -maxdepth 1 -type f | sort | sed 's|^|  |')
    echo "demo: game folder $folder:"
    (cd "$folder" 2> /dev/null && find . -type f | sort | sed 's|^|  |') || echo "  (not made)"
    if [ -d "$launcher_dir/update/predownload" ]; then
        echo "demo: pre-downloaded:"
        (cd "$launcher_dir/update/predownload" && find . -type f | sort | sed 's|^|  |')
    fi
    if [ -f "$run/game_record.txt" ]; then
        echo "demo: the game was started; its stand-in's record (\"sent\": a message it sent the launcher's main window,"
        echo "demo:   its wParam and lParam and the answer; \"received\": one the launcher sent it, and from which process):"
        describe_record < "$run/game_record.txt"
    else
        echo "demo: the game was not started"
    fi
}
# The launcher first, so that it ends as a player's quit ends it; then the servers, the game client and
# anything else that is left. The settings are read once, after the launcher: each read starts a Python.
finish() {
    trap '' INT TERM
    end_processes ${launcher_pid:-}
    local folder
    folder=$(chosen_game_folder)
    end_processes ${nginx_pid:-} ${held_gate_pid:-} $(jobs -p) $(game_clients "$folder") $(marked_processes)
    wait 2> /dev/null || true
    report "$folder"
}
# A wait is a sleep in the background that the shell waits for, so that a signal ends it at once.
pause() {
    sleep "$1" &
    wait "$!"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

DEMO_RUN_MARK="$mark" nginx -c "$run/nginx/nginx.conf" -p "$run/nginx" &
nginx_pid=$!

gate="$base/gate/"
if [ "${DEMO_HOLD_GATE:-0}" = 1 ]; then
    gate_port=$(free_port)
    touch "$run/gate_hold"
    DEMO_RUN_MARK="$mark" python3 "$(dirname "$0")/held_gate.py" "$www" "$run/gate_hold" "$gate_port" \
        2> "$run/held_gate.log" &
    held_gate_pid=$!
    gate="http://127.0.0.1:$gate_port/gate/"
    echo "demo: the gate holds its replies until $run/gate_hold is removed"
fi

cp "$build/app/launcher.exe" "$launcher_dir/launcher.exe"
# The web engine module ships beside the launcher; it is loaded only when the browser runtime starts.
cp "$build/kit/view/liblauncher_web_engine.so" "$launcher_dir/"
# A "cef" folder beside the launcher turns its browser runtime on; as root the web engine needs its sandbox off.
mkdir -p "$launcher_dir/cef"
[ "$(id -u)" != 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
printf '{"GateURLs" : ["%s"], "TrackURL" : "%s/track"}\n' "$gate" "$base" > "$launcher_dir/save/setting.json"
export VOSK_STUB_RECORD="$run/game_record.txt"
# A session without a runtime folder (a bare root shell) gets one of the demo's own: Qt asks for one, and the
# launcher keeps its locks and window directory there, where the window-message command finds them.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="$run/runtime"
    mkdir -p "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
fi
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen

language=()
[ -z "${DEMO_LANGUAGE:-}" ] || language=(set_language "$DEMO_LANGUAGE")
DEMO_RUN_MARK="$mark" "$launcher_dir/launcher.exe" "${language[@]}" &
launcher_pid=$!
echo "demo: launcher running (pid $launcher_pid) against $base"
for _ in $(seq 1 100); do
    "$wm" Launcher 0 > /dev/null 2>&1 && break
    pause 0.2
done
echo "demo: the main window is open${QT_QPA_PLATFORM:+ (offscreen)}"
# The game road starts from the main window: MSG_SHOW_WINDOW with wParam 1 starts it once the launcher's own
# update has ended (before that the window only shows itself), so it is asked until the game's map is fetched.
[ "${DEMO_ASK_FOR_GAME:-1}" = 0 ] && echo "demo: the game is left to the player"
for _ in $(seq 1 60); do
    [ "${DEMO_ASK_FOR_GAME:-1}" = 0 ] && break
    [ -f "$launcher_dir/release_notes.txt" ] || { pause 0.5; continue; }
    "$wm" Launcher 2026 1 1 > /dev/null 2>&1 || true
    pause 1
    if grep -q "GET /game/version_map.txt" "$run/nginx/access.log" 2> /dev/null; then
        echo "demo: asked the main window to install and start the game"
        break
    fi
done
# The game's start hides the main window at once: said when it happens, with the ways back.
tell_game_started() {
    local game
    game=$(game_clients "$(chosen_game_folder)" | head -1)
    echo "demo: the game's stand-in started${game:+ (pid $game)}, so the launcher hid its main window, as it does"
    echo "demo:   whenever the game starts (to the tray; on a desktop without a tray it is minimised instead)."
    if [ -z "${QT_QPA_PLATFORM:-}" ]; then
        echo "demo:   Show it again: double-click the tray icon, or its menu's \"Open main window\" (without a tray:"
        echo "demo:   the task bar), or from a shell:"
    else
        echo "demo:   Show it again (offscreen: nothing to see) from a shell:"
    fi
    local runtime="XDG_RUNTIME_DIR='$XDG_RUNTIME_DIR'"
    [ -z "${LAUNCHER_RUNTIME_DIR:-}" ] || runtime="LAUNCHER_RUNTIME_DIR='$LAUNCHER_RUNTIME_DIR'"
    echo "demo:     $runtime $wm Launcher 2026"
    echo "demo:   The stand-in ends by itself after two minutes; to end it now: kill ${game:-<its pid>}. However it"
    echo "demo:   ends, the launcher shows its main window again."
    echo "demo:   The tray menu's \"Exit\" ends the launcher and this demo; so does Ctrl+C."
}
[ "$seconds" -gt 0 ] && echo "demo: it ends in $seconds seconds, or when the launcher quits" || echo "demo: Ctrl+C ends it"
# Until the launcher quits (its tray menu's Exit, its close), or the given time has passed.
deadline=$((SECONDS + seconds))
told=0
while running "$launcher_pid"; do
    [ "$seconds" -eq 0 ] || [ "$SECONDS" -lt "$deadline" ] || break
    if [ "$told" = 0 ] && grep -qs "lock acquired" "$run/game_record.txt"; then
        tell_game_started
        told=1
    fi
    pause 0.2
done
running "$launcher_pid" || echo "demo: the launcher has quit"
