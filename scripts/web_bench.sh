#!/usr/bin/env bash
# The demo's frame rate in headless Chromium beside the native figure, from the same
# run: the native row is the scene benchmark's whole frame (scene, overlay, present)
# on the software device; the browser row is the demo itself in the page's
# benchmark mode, its presented frames counted over a few seconds (the shell's
# screen shown 60 times a second on the canvas).
#
#   scripts/web_bench.sh              # both, on whatever CPUs are free
#   BENCH_CPU=3 scripts/web_bench.sh  # both pinned to one CPU
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --web
cmake --preset default >/dev/null
cmake --build --preset default
cmake --preset web >/dev/null
cmake --build --preset web

pin=()
[[ -n "${BENCH_CPU:-}" ]] && pin=(taskset -c "$BENCH_CPU")
native=$(SDL_VIDEODRIVER=dummy "${pin[@]}" build/default/bench/scene_bench \
  --benchmark_filter='^BM_SceneFrame/1(/|$)' --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true --benchmark_format=json)
web=$("${pin[@]}" node tests/web/bench.mjs build/web 6)
python3 - "$native" "$web" <<'PY'
import json, sys
native = json.loads(sys.argv[1])
fps = [b["fps"] for b in native["benchmarks"] if b.get("aggregate_name") == "median"][0]
web = json.loads(sys.argv[2])
print(f"{'scene frame rate':32} {'fps':>9}")
print(f"{'native (scene_bench, whole frame)':32} {fps:9.0f}")
print(f"{'headless Chromium (the demo)':32} {web['fps']:9.0f}   ({web['fps'] / fps:.2f} of native)")
PY
