#!/usr/bin/env bash
# Runs one area's conformance checks against the private backend whose info
# file is given. Exits 77 (a skip for CTest) on a machine without node.
set -euo pipefail
if ! command -v node >/dev/null; then
  echo "node is not installed: the conformance checks are skipped."
  exit 77
fi
exec node "$(dirname "$0")/runner.mjs" "$@"
