#!/usr/bin/env bash
# Installs the built package, starts the installed program offscreen with an empty
# home folder, sees it lay out its data file and templates in the user's data folder,
# and removes the package again. Needs root (apt-get). Usage: install_test.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "$1")
[ "$(id -u)" -eq 0 ] || { echo "install_test: needs root"; exit 77; }
export DEBIAN_FRONTEND=noninteractive
home=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  apt-get remove -y -q korvel >/dev/null 2>&1 || true
  rm -rf "$home"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

apt-get install -y -q --no-install-recommends "$deb"
[ -x /usr/bin/korvel ] || fail "/usr/bin/korvel is not installed"
/usr/bin/korvel --version | grep -q '^korvel ' || fail "korvel --version"
# The partners' verifier runs without a display: with no arguments it says how to call it.
rc=0; env -i PATH=/usr/bin:/bin /usr/bin/korvel-verify >/dev/null 2>&1 || rc=$?
[ "$rc" = 2 ] || fail "korvel-verify does not run"

env -i HOME="$home" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 \
  timeout 120 /usr/bin/korvel >"$home/out.txt" 2>&1 &
pid=$!
data=$home/.local/share/korvel
shipped=$(ls /usr/share/korvel/Report/*.fr3 | wc -l)
[ "$shipped" -gt 0 ] || fail "the package ships no report templates"
for _ in $(seq 1 120); do
  [ -f "$data/Data/Data.mdb" ] && [ "$(ls "$data"/Report/*.fr3 2>/dev/null | wc -l)" -eq "$shipped" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$home/out.txt"; fail "the program stopped early"; }
  sleep 0.5
done
[ -f "$data/Data/Data.mdb" ] || fail "no data file in $data"
for f in /usr/share/korvel/Report/*.fr3; do
  cmp -s "$f" "$data/Report/$(basename "$f")" || fail "template $(basename "$f") not copied"
done
[ "$(sqlite3 "$data/Data/Data.mdb" 'SELECT Name FROM I_SysUser')" = admin ] || fail "the data file has no first user"
sleep 2 # still running: past the data file, at the login window
kill -0 "$pid" 2>/dev/null || { cat "$home/out.txt"; fail "the program stopped after laying out its data"; }
[ ! -e /usr/bin/Data ] || fail "data was written beside the installed program"
kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""

apt-get remove -y -q korvel
[ ! -e /usr/bin/korvel ] || fail "the package was not removed"
echo "PASS: installed, laid out $data (data file and $shipped templates), removed"
