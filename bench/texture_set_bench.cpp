// Texture-set switch: DemoApp::SelectTextureSet on the generated data files, the
// program started in-process on the shell stand-in and the software device, headless.
// The benchmark sits beside the data files, where the program looks for them. Each
// iteration is one switch, cycling through the four sets.
#include <benchmark/benchmark.h>

#include "bench/bench_rows.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "app/demo_app.h"
#include "app/texture_sets.h"
#include "fixmath/fixed.h"
#include "platform/wince/test_hooks.h"

namespace {

void BM_SelectTextureSet(benchmark::State& state) {
  DeclareRow(state, {"Texture-set switch", "median_ms", "median_ms<=5", "", ""});
  BuildSineTable();
  const HINSTANCE instance = wince_test::RegisterTestModule(&g_moduleResources, true);
  DemoApp* app = new DemoApp();
  if (!app->RegisterWindowClass(instance) || !app->Initialize(SW_SHOW)) {
    state.SkipWithError("the demo did not start");
  } else {
    g_app = app;
    int set = 0;
    std::vector<double> samples;
    for (auto _ : state) {
      set = (set + 1) % TEXTURE_SET_COUNT;
      const auto start = std::chrono::steady_clock::now();
      app->SelectTextureSet(set);
      const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
      if (app->normalMap == nullptr || app->colorMap == nullptr) {
        state.SkipWithError("a texture of the set did not load");
        break;
      }
      state.SetIterationTime(elapsed.count());
      samples.push_back(elapsed.count() * 1e3);
    }
    std::sort(samples.begin(), samples.end());
    if (!samples.empty()) state.counters["median_ms"] = samples[samples.size() / 2];
    // Each switch was checked in the loop: both textures of the new set loaded.
    CheckOutput(state, !samples.empty(), "no switch was measured");
  }
  if (app->window) DestroyWindow(app->window);
  app->Shutdown();
  g_app = nullptr;
  delete app;
  wince_test::ResetShell();
}
BENCHMARK(BM_SelectTextureSet)->UseManualTime()->Unit(benchmark::kMillisecond);

// The shell's video output goes to its no-display driver, before anything opens it.
[[maybe_unused]] const bool kDummyVideo = (setenv("SDL_VIDEODRIVER", "dummy", 0), true);

}  // namespace

BENCHMARK_MAIN();
