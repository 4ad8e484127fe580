#!/usr/bin/env bash
# Builds the optimised preset, runs every benchmark program and prints one table of
# the texture library's speed rows: operation, gravelux figure, the peer's figure from
# the same run, ratio and target. The peers (stb_dxt, stb_image_resize, libsquish) are
# benchmark-only Debian packages, installed here and needed by nothing else.
#
#   scripts/bench.sh                  # build/default, 7 repetitions per benchmark
#   BENCH_BUILD=build-x BENCH_REPETITIONS=9 scripts/bench.sh
#   BENCH_CPU=3 scripts/bench.sh      # pin every run to one CPU
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build=${BENCH_BUILD:-build/default}
repetitions=${BENCH_REPETITIONS:-7}

scripts/setup.sh libstb-dev libsquish-dev
cmake --preset default -B "$build" >/dev/null
cmake --build "$build"

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
pin=()
[[ -n "${BENCH_CPU:-}" ]] && pin=(taskset -c "$BENCH_CPU")

# Repetitions of all the benchmarks of a program run in random order, so a change in
# the machine's load during the run falls on a row's own figure and its peer's alike.
# The programs that read the demo's data files sit beside them at the top of the build
# directory; the others in bench/.
mapfile -t programs < <(find "$build/bench" "$build" -maxdepth 1 -type f -executable \
  -name '*_bench' | sort -u)
[[ ${#programs[@]} -gt 0 ]] || { echo "bench: no benchmark programs in $build" >&2; exit 1; }

failed=0
for program in "${programs[@]}"; do
  name=$(basename "$program")
  echo "bench: $name" >&2
  if ! SDL_VIDEODRIVER=dummy OMP_NUM_THREADS=1 "${pin[@]}" "$program" \
      --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
      --benchmark_report_aggregates_only=true \
      --benchmark_out="$results/$name.json" --benchmark_out_format=json \
      >"$results/$name.log" 2>&1; then
    echo "bench: $name failed:" >&2
    tail -n 20 "$results/$name.log" >&2
    failed=1
  fi
done

python3 scripts/bench_table.py "$results"/*.json
echo
echo "Rerun: scripts/bench.sh (BENCH_REPETITIONS, BENCH_BUILD, BENCH_CPU adjust it)"
exit "$failed"
