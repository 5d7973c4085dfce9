#!/usr/bin/env bash
# Sets the machine up, builds the launcher and runs it against local demo servers. Without a display it runs
# offscreen. An optional argument ends the run after that many seconds and reports what was installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/setup.sh
cmake --preset dev
# Only what the demo runs: the launcher with its web engine module, the game's stand-in and the window-message tool.
cmake --build --preset dev -j "$(nproc)" --target launcher launcher_web_engine game_stub window_message
# A game release and a launcher release served by nginx on loopback; the launcher runs against them.
exec bash tools/demo/run_demo.sh build/dev "$root/demo-run" "$@"
