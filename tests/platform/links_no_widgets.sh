#!/usr/bin/env bash
# Fails when the program given links Qt's Widgets or Gui library: command-line tools run
# where no display is, and the build keeps the windows out of the libraries below them.
set -euo pipefail
libs=$(ldd "$1")
# The check reads a real Qt program: without Qt Core in its list, ldd showed something else.
grep -q 'libQt6Core' <<<"$libs" || { echo "$1: no Qt Core among its libraries" >&2; exit 1; }
if grep -iE 'libQt6(Widgets|Gui)' <<<"$libs"; then
  echo "$1 links the libraries above" >&2
  exit 1
fi
