#!/usr/bin/env bash
# Starts the local backend in the background on a free port and waits until
# it has written its info file (url, keys, accounts).
set -euo pipefail
binary=$1
info=$2
mkdir -p "$(dirname "$info")"
if [ -f "$info" ]; then
  "$(dirname "$0")/stop_devserver.sh" "$info" || true
fi
rm -f "$info"
log="${info%.json}.log"
setsid "$binary" --demo --port 0 --info-file "$info" </dev/null >"$log" 2>&1 &
pid=$!
for _ in $(seq 1 600); do
  if [ -f "$info" ]; then
    echo "devserver $pid ready: $(grep '"url"' "$info")"
    exit 0
  fi
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "devserver exited before it was ready:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done
echo "devserver did not get ready within 60 s" >&2
kill "$pid" 2>/dev/null || true
exit 1
