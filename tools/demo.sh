#!/usr/bin/env bash
# Sets the machine up, builds the launcher and runs it. Without a display it runs offscreen.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/setup.sh
cmake --preset dev
cmake --build --preset dev -j "$(nproc)"
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
run_dir="$root/demo-run"
mkdir -p "$run_dir"
cp build/dev/app/launcher.exe "$run_dir/launcher.exe"
echo "demo: starting $run_dir/launcher.exe (Ctrl+C ends it)"
exec "$run_dir/launcher.exe"
