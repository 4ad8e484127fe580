#!/usr/bin/env bash
# Builds the optimised preset, runs every benchmark program and prints one table of
# the library's speed rows: each figure's median with its min-max spread, the peers
# measured in the same run, the target and whether the row's output check held. The
# peers (stb_dxt, stb_image_resize, libsquish) are benchmark-only Debian packages,
# installed here and needed by nothing else.
#
#   scripts/bench.sh                  # pinned to one CPU, 7 repetitions per benchmark
#   scripts/bench.sh --json FILE      # also writes the rows as JSON
#   BENCH_CPU=5 scripts/bench.sh      # the CPU to pin to (default: the last one allowed)
#   BENCH_CPU=none scripts/bench.sh   # no pinning
#   BENCH_FILTER=texlib scripts/bench.sh   # only the programs whose name matches
#   BENCH_BUILD=build-x BENCH_REPETITIONS=9 scripts/bench.sh
#
# Programs that measure the library on many threads (multicore_bench) are pinned to
# every allowed CPU instead (BENCH_CPUS, default all); the one-thread rows stay on one.
# The exit status is non-zero when a benchmark failed, a row's check failed or a
# target was missed.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build=${BENCH_BUILD:-build/default}
repetitions=${BENCH_REPETITIONS:-7}
json_out=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --json) json_out=$(realpath -m "${2:?--json needs a file name}"); shift 2 ;;
    --json=*) json_out=$(realpath -m "${1#--json=}"); shift ;;
    -h|--help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done

# mate-backgrounds brings the photographs of the DXT quality rows, libnvtt-bin the
# nvcompress whose alpha the DXT5 rows must match.
scripts/setup.sh libstb-dev libsquish-dev mate-backgrounds libnvtt-bin
cmake --preset default -B "$build" >/dev/null
cmake --build "$build"

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

# The CPUs this shell may run on, as a list; the default pin is the last of them.
allowed=$(taskset -pc $$ | sed 's/.*: //')
expand() {
  local part out=()
  IFS=, read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    if [[ $part == *-* ]]; then out+=($(seq "${part%-*}" "${part#*-}")); else out+=("$part"); fi
  done
  echo "${out[@]}"
}
read -ra cpus <<<"$(expand "$allowed")"
cpu=${BENCH_CPU:-${cpus[-1]}}
many=${BENCH_CPUS:-$allowed}
if [[ $cpu == none ]]; then
  note="unpinned"
else
  note="pinned to CPU $cpu (multi-thread rows to CPUs $many)"
fi

# Repetitions of all the benchmarks of a program run in random order, so a change in
# the machine's load during the run falls on a row's own figure and its peer's alike.
# The programs that read the demo's data files sit beside them at the top of the build
# directory; the others in bench/.
mapfile -t programs < <(find "$build/bench" "$build" -maxdepth 1 -type f -executable \
  -name '*_bench' | sort -u | grep -E "${BENCH_FILTER:-.}")
[[ ${#programs[@]} -gt 0 ]] || { echo "bench: no benchmark programs in $build" >&2; exit 1; }

failed=0
for program in "${programs[@]}"; do
  name=$(basename "$program")
  pin=()
  if [[ $cpu != none ]]; then
    if [[ $name == multicore_bench ]]; then pin=(taskset -c "$many"); else pin=(taskset -c "$cpu"); fi
  fi
  echo "bench: $name ${pin[*]}" >&2
  if ! SDL_VIDEODRIVER=dummy OMP_NUM_THREADS=1 "${pin[@]}" "$program" \
      --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
      --benchmark_display_aggregates_only=true \
      --benchmark_out="$results/$name.json" --benchmark_out_format=json \
      >"$results/$name.log" 2>&1; then
    echo "bench: $name failed:" >&2
    tail -n 20 "$results/$name.log" >&2
    failed=1
  fi
done

table=0
python3 scripts/bench_table.py --note "$note" ${json_out:+--json "$json_out"} \
  "$results"/*.json || table=$?
echo
echo "Rerun: scripts/bench.sh [--json FILE] (BENCH_CPU, BENCH_REPETITIONS, BENCH_BUILD adjust it)"
[[ $failed -eq 0 && $table -eq 0 ]]
