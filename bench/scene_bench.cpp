// The demo's own frame on the software device at 480 x 536, headless (see
// demo_scene.h): the teapot and the cube bump-lit with both maps, the frame-rate
// line's blended glyphs, and present.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "tests/d3dm_pipeline/demo_scene.h"

namespace {

void BM_SceneFrame(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  demo_scene::SceneFixture scene;
  if (!scene.ok()) {
    state.SkipWithError("could not create the device or its resources");
    return;
  }
  const bool present = state.range(0) != 0;
  for (auto _ : state) scene.Frame(present);
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// The whole frame (argument 1), and the same without the present (argument 0), which
// leaves what the device's drawing costs.
BENCHMARK(BM_SceneFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
