# Sourced by the scripts that run programs on a private X server. It makes the script's temporary folder
# ($scratch, which is also TMPDIR for everything the session starts) and runs the session in a process
# group of its own, so that however the script ends (done, failed, interrupted or terminated) every program
# the session started is stopped and the folder is removed.
scratch=$(mktemp -d)
session=""
end_x_session() {
    if [ -n "$session" ]; then
        kill -TERM -- "-$session" 2> /dev/null || true
        tries=0
        while kill -0 -- "-$session" 2> /dev/null && [ "$tries" -lt 100 ]; do
            sleep 0.1
            tries=$((tries + 1))
        done
        kill -KILL -- "-$session" 2> /dev/null || true
        wait "$session" 2> /dev/null || true
    fi
    rm -rf "$scratch"
}
trap end_x_session EXIT
trap 'exit 143' INT TERM HUP

# Runs xvfb-run with the given arguments (after -a) as the leader of a new process group; returns its status.
x_session() {
    TMPDIR="$scratch" setsid -w xvfb-run -a "$@" &
    session=$!
    wait "$session"
}
