#!/usr/bin/env bash
# Installs what is missing, builds, lays out Data/ and Report/ beside the program, starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
bin=$root/build/bin
mkdir -p "$bin/Report"
cp -n "$root"/resources/Report/*.fr3 "$bin/Report/" 2>/dev/null || true
if [ ! -f "$bin/Data/Data.mdb" ]; then
  "$bin/korvel-newdata" "$bin/Data/Data.mdb"
fi
exec "$bin/korvel" "$@"
