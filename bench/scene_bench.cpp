// The demo's own frame on the software device at 480 x 536, headless (see
// demo_scene.h): the teapot and the cube bump-lit with both maps, the frame-rate
// line's blended glyphs, and present. The check draws one fixed pose afterwards and
// compares its hash with the one the pipeline tests hold, so a fast frame that draws
// the wrong pixels fails.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "bench/bench_rows.h"
#include "tests/d3dm_pipeline/demo_scene.h"

namespace {

// The "both maps" pose of the checksum test and its hash.
bool FixedPoseMatches(demo_scene::SceneFixture& scene) {
  DemoApp& app = scene.app();
  app.light = NormalizeFixed3(FIXED_ONE, -FIXED_ONE, 2 * FIXED_ONE);
  app.flags = FLAG_COLOR_MAP | FLAG_NORMAL_MAP;
  app.ResetCamera();
  RotateY(app.model, 5000);
  RotateX(app.model, 1200);
  scene.Frame(false);
  return demo_scene::HashBackBuffer(scene.device()) == 0xbe15552bc3ff8301u;
}

void BM_SceneFrame(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  const bool present = state.range(0) != 0;
  DeclareRow(state, {present ? "Scene frame, presented" : "Scene frame, drawing only", "fps",
                     present ? "fps>=1600" : "", "", ""});
  demo_scene::SceneFixture scene;
  if (!scene.ok()) {
    state.SkipWithError("could not create the device or its resources");
    return;
  }
  for (auto _ : state) scene.Frame(present);
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  CheckOutput(state, FixedPoseMatches(scene), "the fixed pose's frame hash changed");
}
// The whole frame (argument 1), and the same without the present (argument 0), which
// leaves what the device's drawing costs.
BENCHMARK(BM_SceneFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
