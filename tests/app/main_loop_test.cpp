// WinMain's own loop on the real shell, headless. The frame timer reads the
// performance counter once at the end of every frame, so a replaced counter sees each
// frame end and can queue messages from inside the loop.
#include <gtest/gtest.h>

#include "app_fixture.h"

namespace {
constexpr int kBurst = 50;
constexpr Fixed kKeyStep = 6553;

struct LoopProbe {
  int framesEnded = 0;
  uint32_t presentsAtBurst = 0;
  uint32_t presentsAfterBurst = 0;
  Fixed xAfterBurst = 0;
  int64_t ticks = 0;
};

int KeyDownsLeftInQueue() {
  int count = 0;
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) count += m.message == WM_KEYDOWN;
  return count;
}
}  // namespace

// The end of the first frame queues a burst of 50 left-arrow presses; the next frame
// must see all of them handled, one frame presented in between. The end of that frame
// posts WM_QUIT with code 7 and three more key presses behind it: the loop ends with 7
// and the three are still queued, never dispatched.
TEST(MainLoop, DrainsABurstBeforeTheNextFrameAndQuitsWithTheCodeAheadOfLaterMessages) {
  const HINSTANCE instance = wince_test::RegisterTestModule(&g_moduleResources, true);
  LoopProbe probe;
  wince_test::SetPerformanceCounter(
      [&probe]() -> int64_t {
        probe.ticks += 1000000;
        if (!g_app) return probe.ticks;  // start-up's timer restart
        const uint32_t presents = D3dmPresentCount(g_app->device->device);
        switch (++probe.framesEnded) {
          case 1:
            probe.presentsAtBurst = presents;
            for (int i = 0; i < kBurst; ++i) PostMessageW(g_app->window, WM_KEYDOWN, VK_LEFT, 0);
            break;
          case 2:
            probe.presentsAfterBurst = presents;
            probe.xAfterBurst = g_app->view.m[12];
            PostQuitMessage(7);
            for (int i = 0; i < 3; ++i) PostMessageW(g_app->window, WM_KEYDOWN, VK_RIGHT, 0);
            break;
          default:
            break;
        }
        return probe.ticks;
      },
      1000000000);
  wchar_t commandLine[] = L"";
  const int code = WinMain(instance, nullptr, commandLine, SW_SHOW);
  wince_test::SetPerformanceCounter(nullptr, 0);

  EXPECT_EQ(code, 7);
  EXPECT_EQ(probe.framesEnded, 2);
  EXPECT_EQ(probe.presentsAfterBurst, probe.presentsAtBurst + 1);
  EXPECT_EQ(probe.xAfterBurst, -kBurst * kKeyStep);
  EXPECT_EQ(KeyDownsLeftInQueue(), 3);
  EXPECT_EQ(g_app, nullptr);
  EXPECT_EQ(D3dmLiveObjectCount(), 0u);
  wince_test::ResetShell();
}
