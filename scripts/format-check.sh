#!/usr/bin/env bash
# Fails when a C++ source is not formatted as .clang-format says; names each such file.
# Changes nothing: `clang-format-14 -i FILE` formats one. Version 14 (Debian 12's): other
# versions lay some constructs out differently.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- src tests bench tools | grep -E '\.(cpp|h)$')
off=0
for f in "${files[@]}"; do
  clang-format-14 --style=file --dry-run -Werror "$f" >/dev/null 2>&1 || { echo "not formatted: $f"; off=$((off + 1)); }
done
if [ $off -gt 0 ]; then
  echo "$off of ${#files[@]} files are not formatted"
  exit 1
fi
echo "all ${#files[@]} files are formatted"
