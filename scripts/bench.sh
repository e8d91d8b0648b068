#!/usr/bin/env bash
# Builds and runs every benchmark (bench/bench_*.cpp), then prints one table of the
# BENCH rows they print (format in bench/BenchRow.h). No display is needed.
#   scripts/bench.sh                 all benchmarks
#   scripts/bench.sh bench_report    only the ones named
# Each benchmark's full output is kept in <build>/bench/<name>.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${KORVEL_BUILD_DIR:-$root/build-test}
if [ $# -gt 0 ]; then
  benches=("$@")
else
  benches=()
  for f in "$root"/bench/bench_*.cpp; do benches+=("$(basename "$f" .cpp)"); done
fi
[ -f "$dir/build.ninja" ] || cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_BENCH=ON >/dev/null
cmake --build "$dir" -j2 --target "${benches[@]}" >/dev/null
rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
for b in "${benches[@]}"; do
  echo "running $b ..." >&2
  if "$dir/bench/$b" >"$dir/bench/$b.log" 2>&1; then :; else
    printf 'BENCH\t%s failed (exit %s, see %s.log)\t0\t0\t-\t0\t-\tno\n' "$b" "$?" "$b" >>"$rows"
  fi
  if ! grep -q '^BENCH' "$dir/bench/$b.log"; then
    printf 'BENCH\t%s printed no rows\t0\t0\t-\t0\t-\tno\n' "$b" >>"$rows"
  fi
  grep '^BENCH' "$dir/bench/$b.log" >>"$rows" || true
done
echo "| step | ours ms | reference ms | reference | ratio | peak MB | goal | met |"
echo "|---|---:|---:|---|---:|---:|---|---|"
awk -F'\t' '{
  ratio = ($4 > 0) ? sprintf("%.2f", $3 / $4) : "-"
  peak = ($6 > 0) ? sprintf("%.0f", $6) : "-"
  ref = ($4 > 0) ? sprintf("%.1f", $4) : "-"
  printf "| %s | %.1f | %s | %s | %s | %s | %s | %s |\n", $2, $3, ref, $5, ratio, peak, $7, $8
}' "$rows"
