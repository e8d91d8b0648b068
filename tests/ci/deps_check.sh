#!/usr/bin/env bash
# The dependency check rejects an install list that misses a package the configure
# step reads (the old list, without libqt6opengl6-dev) and accepts the current one.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
fresh=$root/../shared/fresh-machine-packages.txt
[ -f "$fresh" ] || { echo "no list of a new machine's packages at $fresh"; exit 77; }
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
check=(/usr/bin/python3 "$root/tools/check_deps.py" --fresh "$fresh" --build-dir "$work")

"${check[@]}" --packages "$here/deps-before-opengl.txt" >"$work/old.txt" 2>&1
rc=$?; cat "$work/old.txt"
[ $rc -eq 1 ] || { echo "FAIL: the old list gave exit code $rc, expected 1"; exit 1; }
grep -q '^  libqt6opengl6-dev: .*/cmake/Qt6OpenGL/' "$work/old.txt" || { echo "FAIL: the old list's report does not name libqt6opengl6-dev"; exit 1; }

"${check[@]}" --reuse >"$work/new.txt" 2>&1
rc=$?; cat "$work/new.txt"
[ $rc -eq 0 ] || { echo "FAIL: the current install list is rejected"; exit 1; }
echo PASS
