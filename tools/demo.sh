#!/usr/bin/env bash
# Sets the machine up, builds the launcher and runs it against local demo servers. Without a display it runs
# offscreen. An optional argument ends the run after that many seconds and reports what was installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/setup.sh
cmake --preset dev
cmake --build --preset dev -j "$(nproc)"
# A game release and a launcher release served by nginx on loopback; the launcher runs against them.
exec bash tools/demo/run_demo.sh build/dev "$root/demo-run" "$@"
