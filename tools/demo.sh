#!/usr/bin/env bash
# Sets the machine up, builds the launcher and runs it against local demo servers. Without a display it runs
# offscreen. An optional argument ends the run that many seconds after it asked for the game; the DEMO_*
# switches are those of tools/demo/run_demo.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/setup.sh
# Configured once: the build itself configures again when a CMakeLists.txt or a globbed folder changes, so only
# a changed preset or a package installed or removed since (what the configure finds) asks for it here.
cache=build/dev/CMakeCache.txt
if [ ! -f build/dev/build.ninja ] || [ CMakePresets.json -nt "$cache" ] || [ /var/lib/dpkg/status -nt "$cache" ]; then
    cmake --preset dev
fi
# Only what the demo runs: the launcher with its web engine module, the game's stand-in and the window-message tool.
cmake --build --preset dev -j "$(nproc)" --target launcher launcher_web_engine game_stub window_message
# A game release and a launcher release served by nginx on loopback; the launcher runs against them.
exec bash tools/demo/run_demo.sh build/dev "$root/demo-run" "$@"
