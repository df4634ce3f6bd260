#!/usr/bin/env bash
# Stops the backend that start_devserver.sh started; if it died without
# stopping PostgreSQL, stops the cluster itself. Leaves nothing running.
set -uo pipefail
info=$1
[ -f "$info" ] || exit 0
field() { python3 -c "import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])" "$info" "$1"; }
pid=$(field pid)
data=$(field data_dir)
if kill -0 "$pid" 2>/dev/null; then
  kill -TERM "$pid"
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
fi
if [ -f "$data/postmaster.pid" ]; then
  ctl=/usr/lib/postgresql/15/bin/pg_ctl
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$ctl" -D "$data" -m immediate stop || true
  else
    "$ctl" -D "$data" -m immediate stop || true
  fi
  rm -rf "$(dirname "$data")"
fi
rm -f "$info"
exit 0
