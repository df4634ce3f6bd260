#!/usr/bin/env bash
# Installs the client SDK that the conformance checks drive, exactly as the
# lockfile pins it, into a folder of the build. A second run with the same
# lockfile installs nothing; npm's own cache serves a reinstall offline.
# Exits 77 (a skip for CTest) on a machine without node and npm.
set -euo pipefail
src=$1
dest=$2
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "node and npm are not installed: the conformance checks are skipped."
  exit 77
fi
mkdir -p "$dest"
stamp="$dest/node_modules/.qrd-lock-stamp"
if [ -f "$stamp" ] && cmp -s "$stamp" "$src/package-lock.json"; then
  echo "conformance: the client SDK is installed as the lockfile pins it."
  exit 0
fi
cp "$src/package.json" "$src/package-lock.json" "$dest/"
npm ci --prefix "$dest" --prefer-offline --no-audit --no-fund --loglevel=error
cp "$src/package-lock.json" "$stamp"
echo "conformance: installed $(node -p "require('$dest/node_modules/@supabase/supabase-js/package.json').version" 2>/dev/null || echo '?') of @supabase/supabase-js."
