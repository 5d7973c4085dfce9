#!/usr/bin/env bash
# Builds a small game release and a launcher release, serves them with nginx on loopback and runs the launcher
# against them through its setting.json. The launcher shows its main window (offscreen without a display) and
# runs its own update road at start; the game road then starts from the main window (the window-message
# command asks for it).
#
# usage: run_demo.sh BUILD_DIR RUN_DIR [SECONDS]
#   SECONDS: how long the launcher runs before the demo ends it and reports (default: until Ctrl+C).
set -euo pipefail
build=$(cd "$1" && pwd)
run=$2
seconds=${3:-0}
mkdir -p "$run"
run=$(cd "$run" && pwd)
www="$run/www"
launcher_dir="$run/launcher"
game_dir="$launcher_dir/Varneth Game"
rm -rf "$www" "$run/nginx" "$launcher_dir" "$run/game_record.txt"
mkdir -p "$www/gate/get" "$www/launcher" "$www/game" "$run/nginx/temp" "$launcher_dir/save" "$game_dir"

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

# The game release: the game client's stand-in, its data in nested folders and a file of more than one chunk.
cp "$build/tools/game_stub/VOSK.exe" "$www/game/VOSK.exe"
mkdir -p "$www/game/VOSK_Data/Resources" "$www/game/VOSK_Data/Managed/Scripts"
head -c 70000 /dev/urandom > "$www/game/VOSK_Data/Resources/unity_default_resources"
head -c 5000 /dev/urandom > "$www/game/VOSK_Data/Managed/Scripts/game.dll"
head -c $((33 * 1024 * 1024 + 4321)) /dev/urandom > "$www/game/VOSK_Data/level0.bin"
echo "Varneth demo release" > "$www/game/readme.txt"
write_map "$www/game" version_map.txt 1_0_1

# The launcher release: one new file beside the launcher.
echo "Demo launcher release notes" > "$www/launcher/release_notes.txt"
write_map "$www/launcher" launcher_version_map.txt 1_0_1

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
base="http://127.0.0.1:$port"
printf '{"DlcAddr" : ["%s/game/"], "Others" : "{\\"DlcAddr\\" : \\"%s/launcher/\\"}"}\n' "$base" "$base" \
    > "$www/gate/get/urls"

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
nginx -c "$run/nginx/nginx.conf" -p "$run/nginx" &
nginx_pid=$!

cp "$build/app/launcher.exe" "$launcher_dir/launcher.exe"
printf '{"GateURLs" : ["%s/gate/"], "TrackURL" : "%s/track"}\n' "$base" "$base" > "$launcher_dir/save/setting.json"
export VOSK_STUB_RECORD="$run/game_record.txt"
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen

"$launcher_dir/launcher.exe" &
launcher_pid=$!
finish() {
    kill -TERM "$launcher_pid" 2> /dev/null || true
    wait "$launcher_pid" 2> /dev/null || true
    kill -QUIT "$nginx_pid" 2> /dev/null || true
    wait "$nginx_pid" 2> /dev/null || true
    end_game_clients
    report
}
end_game_clients() {
    local exe
    for proc in /proc/[0-9]*; do
        exe=$(readlink "$proc/exe" 2> /dev/null || true)
        [ "$exe" = "$game_dir/VOSK.exe" ] && kill -TERM "${proc#/proc/}" 2> /dev/null || true
    done
}
report() {
    echo "demo: served from $base (nginx log: $run/nginx/access.log)"
    echo "demo: launcher folder $launcher_dir:"
    (cd "$launcher_dir" && find . -maxdepth 1 -type f | sort | sed 's|^|  |')
    echo "demo: game folder $game_dir:"
    (cd "$game_dir" && find . -type f | sort | sed 's|^|  |')
    if [ -f "$run/game_record.txt" ]; then
        echo "demo: the game was started:"
        sed 's|^|  |' "$run/game_record.txt"
    else
        echo "demo: the game was not started"
    fi
}
trap finish EXIT
trap 'exit 130' INT TERM

echo "demo: launcher running (pid $launcher_pid) against $base"
wm="$build/tools/window_message/window_message"
for _ in $(seq 1 100); do
    "$wm" Launcher 0 > /dev/null 2>&1 && break
    sleep 0.2
done
echo "demo: the main window is open${QT_QPA_PLATFORM:+ (offscreen)}"
# The game road starts from the main window: MSG_SHOW_WINDOW with wParam 1 starts it once the launcher's own
# update has ended (before that the window only shows itself), so it is asked until the game's map is fetched.
for _ in $(seq 1 60); do
    [ -f "$launcher_dir/release_notes.txt" ] || { sleep 0.5; continue; }
    "$wm" Launcher 2026 1 1 > /dev/null 2>&1 || true
    sleep 1
    if grep -q "GET /game/version_map.txt" "$run/nginx/access.log" 2> /dev/null; then
        echo "demo: asked the main window to install and start the game"
        break
    fi
done
if [ "$seconds" -gt 0 ]; then
    sleep "$seconds"
else
    echo "demo: Ctrl+C ends it"
    wait "$launcher_pid" || true
fi
