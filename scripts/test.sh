#!/usr/bin/env bash
# Installs what is missing, builds and runs every test offscreen.
# KORVEL_SANITIZE=1 builds and tests with ASan+UBSan in build-asan/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
if [ "${KORVEL_SANITIZE:-0}" = 1 ]; then
  dir=$root/build-asan; extra=(-DKORVEL_SANITIZE=ON -DKORVEL_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
else
  dir=$root/build-test; extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi
# CI's builds treat warnings as errors.
if [ "${CI:-}" = true ]; then extra+=(-DKORVEL_WERROR=ON); else extra+=(-DKORVEL_WERROR=OFF); fi
bash "$root/scripts/build.sh" "$dir" "${extra[@]}"
export QT_QPA_PLATFORM=offscreen
# Leak detection is on; tests/lsan.supp names what system libraries keep by design.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}
cd "$dir" && ctest -j2 --output-on-failure "$@"
