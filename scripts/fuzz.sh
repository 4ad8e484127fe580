#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset, clang) and runs each of them, side by
# side, for the given number of seconds (default 60) over its seed corpus and its
# regression inputs. New inputs collect in build/fuzz/corpus/<target>, crashing
# inputs in build/fuzz/artifacts/<target>/, each run's output in build/fuzz/logs/.
# Extra libFuzzer options may be given in FUZZ_FLAGS (for example -jobs=4).
# Exits nonzero when a target found something.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
targets=(parse_image_fuzz texture_create_fuzz blit_job_fuzz dds_rewrite_fuzz tool_input_fuzz)

scripts/setup.sh clang libclang-rt-14-dev
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]}"

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
build=build/fuzz
bin=$build/tests/fuzz
mkdir -p "$build/logs"

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  corpora=("$build/corpus/$t" "$bin/seeds/$t")
  [[ -d tests/fuzz/regressions/$t ]] && corpora+=("tests/fuzz/regressions/$t")
  # A file that keeps a filter busy for many seconds is a finding too (-timeout).
  # shellcheck disable=SC2086
  "$bin/$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=20000 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$t/" ${FUZZ_FLAGS:-} \
    "${corpora[@]}" >"$build/logs/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then result=clean; else result=FOUND; status=1; fi
  executed=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$build/logs/$t.log" | tail -1 |
             grep -o '[0-9]*$' || true)
  cov=$(grep -o 'cov: [0-9]*' "$build/logs/$t.log" | tail -1 | grep -o '[0-9]*$' || true)
  echo "$t: $result, ${executed:-?} executions, cov ${cov:-?} (log $build/logs/$t.log)"
done
if [[ $status -ne 0 ]]; then
  echo "crashing inputs:" && find "$build/artifacts" -type f
fi
exit $status
