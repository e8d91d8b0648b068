#!/usr/bin/env bash
# Builds the Debian package korvel_<version>_amd64.deb from the tested build
# (build-test/, configured as scripts/test.sh does) and prints its path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$root/build-test
bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
cd "$dir"
cpack -G DEB >&2
ls "$dir"/korvel_*_amd64.deb
