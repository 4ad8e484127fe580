// Linked into a copy of the demo (the program's own objects and the shell's own main):
// the process ends with exit code 42 as soon as the first frame has been presented, so
// the benchmark that starts it measures process start to first frame. The program
// reads the clock right after every frame; that read is where the check sits.
#include <unistd.h>

#include <chrono>
#include <cstdint>

#include "app/demo_app.h"
#include "platform/d3dm/test_hooks.h"
#include "platform/wince/test_hooks.h"
#include "render/render_device.h"

namespace {

constexpr int kFirstFrameExitCode = 42;

int64_t ClockThatWatchesForTheFirstFrame() {
  if (g_app != nullptr && g_app->device != nullptr && g_app->device->device != nullptr &&
      D3dmPresentCount(g_app->device->device) > 0) {
    _exit(kFirstFrameExitCode);
  }
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Installed before main runs; the clock state is built on first use, so the order of
// static construction does not matter.
[[maybe_unused]] const bool kInstalled =
    (wince_test::SetPerformanceCounter(ClockThatWatchesForTheFirstFrame, 1000000000), true);

}  // namespace
