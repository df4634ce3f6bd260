#!/usr/bin/env bash
# Starts the local backend in the background on a free port and waits until
# it has written its info file (url, keys, accounts). A backend that quits
# before it is ready is started again, up to three times in all: every test
# behind this fixture waits on it, and a start on a machine that a whole
# parallel run keeps busy can fail once where the next one does not. Each
# failed attempt's log is printed, and kept beside the info file.
set -euo pipefail
binary=$1
info=$2
mkdir -p "$(dirname "$info")"
if [ -f "$info" ]; then
  "$(dirname "$0")/stop_devserver.sh" "$info" || true
fi
rm -f "$info"
log="${info%.json}.log"
for attempt in 1 2 3; do
  setsid "$binary" --demo --port 0 --info-file "$info" </dev/null >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 1 600); do
    if [ -f "$info" ]; then
      echo "devserver $pid ready: $(grep '"url"' "$info")"
      exit 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "devserver did not get ready within 60 s; its log:" >&2
    cat "$log" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
  fi
  wait "$pid" && status=0 || status=$?
  echo "devserver exited with status $status before it was ready (attempt $attempt of 3); its log:" >&2
  cat "$log" >&2
  cp "$log" "${info%.json}.failed-$attempt.log"
  rm -f "$info"
done
exit 1
