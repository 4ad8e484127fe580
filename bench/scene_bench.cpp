// The demo's own frame on the software device at 480 x 536, headless (see
// demo_scene.h): the teapot and the cube bump-lit with both maps, the frame-rate
// line's blended glyphs, and present. The check draws one fixed pose afterwards and
// compares its hash with the one the pipeline tests hold, so a fast frame that draws
// the wrong pixels fails.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "bench/bench_rows.h"
#include "platform/d3dm/test_hooks.h"
#include "tests/d3dm_pipeline/demo_scene.h"

namespace {

// 64-bit FNV-1a over the back buffer's rows, as the frame checksum test hashes them.
uint64_t HashBackBuffer(IDirect3DMobileDevice* device) {
  D3dmPixelView view;
  if (!D3dmGetBackBuffer(device, &view)) return 0;
  uint64_t h = 0xcbf29ce484222325u;
  const uint32_t rowBytes = view.width * (view.format == D3DMFMT_R5G6B5 ? 2 : 4);
  for (uint32_t y = 0; y < view.height; ++y) {
    const uint8_t* row = view.bits + size_t{y} * view.pitch;
    for (uint32_t i = 0; i < rowBytes; ++i) h = (h ^ row[i]) * 0x100000001b3u;
  }
  return h;
}

// The "both maps" pose of the checksum test and its hash.
bool FixedPoseMatches(demo_scene::SceneFixture& scene) {
  DemoApp& app = scene.app();
  app.light = NormalizeFixed3(FIXED_ONE, -FIXED_ONE, 2 * FIXED_ONE);
  app.flags = FLAG_COLOR_MAP | FLAG_NORMAL_MAP;
  app.ResetCamera();
  RotateY(app.model, 5000);
  RotateX(app.model, 1200);
  scene.Frame(false);
  return HashBackBuffer(scene.device()) == 0xbe15552bc3ff8301u;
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
