#!/usr/bin/env bash
# Runs a command on a private Xvfb display that the server picks itself, so
# tests run side by side never share or race for a display number.
set -uo pipefail
# The flow's home, mirror, queue and private backend go under the temporary
# folder, which is one in memory where the machine has /dev/shm. The program
# flushes its mirror and queue to disk at each commit, as it ships; on a disk
# that other jobs keep busy one flush can take seconds, and the flow's event
# loop waits for it. In memory a flush costs nothing, and nothing else
# changes: the folder is shared by every flow as /tmp is (open to all, since
# PostgreSQL runs as a user of its own), so the backend's sweep of folders a
# killed run left behind finds them there.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    shared=/dev/shm/qrd-tmp
    mkdir -p "$shared" && chmod 1777 "$shared" 2>/dev/null; [ -d "$shared" ] && export TMPDIR="$shared"
fi
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$dir/display" >"$dir/log" 2>&1 &
xvfb=$!
cleanup() {
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
for _ in $(seq 1 200); do
    [ -s "$dir/display" ] && break
    if ! kill -0 "$xvfb" 2>/dev/null; then
        echo "Xvfb did not start:" >&2
        cat "$dir/log" >&2
        exit 1
    fi
    sleep 0.05
done
[ -s "$dir/display" ] || { echo "Xvfb gave no display within 10 s." >&2; exit 1; }
export DISPLAY=":$(head -n1 "$dir/display")"
export QT_QPA_PLATFORM=xcb
"$@"
