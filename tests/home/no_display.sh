#!/usr/bin/env bash
# korvel --version and --help print and exit 0 with no display and no platform set:
# a QApplication there would abort, unable to connect to a display.
set -uo pipefail
korvel=$1 version=$2
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
out=$("$korvel" --version 2>&1); rc=$?
[ $rc -eq 0 ] && [ "$out" = "korvel $version" ] || { echo "FAIL: --version gave $rc: $out"; exit 1; }
out=$("$korvel" --help 2>&1); rc=$?
[ $rc -eq 0 ] && grep -q '^Usage: korvel' <<<"$out" && grep -q 'KORVEL_HOME' <<<"$out" \
  || { echo "FAIL: --help gave $rc: $out"; exit 1; }
# Without the flags the program does need a display: the check above means something.
"$korvel" >/dev/null 2>&1 </dev/null && { echo "FAIL: started without a display"; exit 1; }
echo PASS
