#!/usr/bin/env bash
# Runs a command on the clocks of a machine started SECONDS ago: the command and every program it starts get a
# time namespace of their own, whose monotonic and boot-time clocks (the launcher's tick count among them) read
# SECONDS at the start and go on as usual. So cases run as on a freshly booted machine whatever this one's
# uptime. Needs root, or user namespaces for unprivileged users.
#     bash tests/support/boot_clock.sh SECONDS COMMAND [ARGUMENT...]
set -euo pipefail
if [ $# -lt 2 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
    echo "usage: boot_clock.sh SECONDS COMMAND [ARGUMENT...]" >&2
    exit 2
fi
seconds=$1
shift
# Each clock from its own reading: the monotonic clock stands still while the machine sleeps, boot time does not.
read -r monotonic boottime < <(python3 -c 'import time
print(int(time.clock_gettime(time.CLOCK_MONOTONIC)), int(time.clock_gettime(time.CLOCK_BOOTTIME)))')
namespace=(unshare --time)
[ "$(id -u)" -eq 0 ] || namespace=(unshare --map-current-user --time)
exec "${namespace[@]}" --fork --monotonic=$((seconds - monotonic)) --boottime=$((seconds - boottime)) -- "$@"
