#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer)
# in build-fuzz and runs each for a bounded time. Fails on any crash, hang or leak.
#   FUZZ_SECONDS  seconds per target (default 60); e.g. FUZZ_SECONDS=3600 for a long run
#   FUZZ_TARGETS  which targets (default: all)
#   FUZZ_JOBS     build jobs (default 2)
# Inputs it finds that reach new code stay in build-fuzz/corpus/<target>; a failing
# input is written to build-fuzz/artifacts/ and named in the output.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
secs=${FUZZ_SECONDS:-60}
targets=${FUZZ_TARGETS:-template expression decrypt formatfloat chinese restore copyrows sheetcsv sheetxlsx sealtext}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKORVEL_FUZZ=ON -DKORVEL_TESTS=OFF -DKORVEL_BENCH=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" -j"${FUZZ_JOBS:-2}" --target $(printf 'fuzz_%s ' $targets)

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$build/artifacts"
summary=()
failed=0
for t in $targets; do
  work=$build/corpus/$t
  mkdir -p "$work"
  dict=()
  [ -f "$root/tests/fuzz/$t.dict" ] && dict=(-dict="$root/tests/fuzz/$t.dict")
  log=$build/fuzz_$t.log
  echo "== fuzz_$t for ${secs}s"
  set +e
  "$build/fuzz/fuzz_$t" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$t-" "${dict[@]}" "$work" "$root/tests/fuzz/$t/corpus" >"$log" 2>&1
  rc=$?
  set -e
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  if [ $rc -ne 0 ]; then
    failed=1
    summary+=("fuzz_$t: FAILED after $runs runs (see $log)")
    grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -5
  else
    summary+=("fuzz_$t: $runs runs, nothing found")
  fi
done
printf '%s\n' "${summary[@]}"
exit $failed
