// A long run of the real program, in-process and headless, the way its main loop
// drives it: 2,000 presented frames with the display taken away and given back every
// 50 frames (and every second time the texture set switched while it is away), the
// texture set switched every 20 frames, every menu command issued through the message
// queue, stylus drags and arrow keys between them; then the exit command.
// Nothing may crash or leak (the sanitizers watch the whole process), every frame that
// should be shown is shown, and the resident memory at the end stays within 5 % of
// what it was after the first 100 frames.
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/demo_app.h"
#include "app/resources/resource_ids.h"
#include "platform/d3dm/test_hooks.h"
#include "platform/wince/shell_process.h"
#include "platform/wince/test_hooks.h"
#include "render/render_device.h"

// AddressSanitizer keeps freed blocks in a quarantine of up to 256 MB to catch late
// uses; it fills as texture sets come and go and would read as growth. A small one
// still catches uses of what a recent frame freed, and is full well within the first
// 100 frames, so what is left to see is the program's own memory. ASAN_OPTIONS, when
// set, still has the last word.
#if defined(__SANITIZE_ADDRESS__)
#define SOAK_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOAK_UNDER_ASAN 1
#endif
#endif
#if defined(SOAK_UNDER_ASAN)
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=4:detect_leaks=1";
}
#endif

namespace {

constexpr uint32_t kFrames = 2000;
constexpr uint32_t kLossEvery = 50;
constexpr uint32_t kSwitchEvery = 20;
constexpr uint32_t kCommandEvery = 7;
constexpr uint32_t kInputEvery = 13;
constexpr uint32_t kLostTicks = 3;  // ticks while the display is away
constexpr uint32_t kBaselineFrame = 100;
constexpr uint32_t kReportEvery = 250;  // resident memory printed along the way
constexpr double kMemoryTolerance = 0.05;

// Every command but exit, which ends the run.
constexpr uint32_t kCommands[] = {IDM_COLORMAP,    IDM_NORMALMAP,   IDM_ABOUT,   IDM_AUTOROTATE,
                                  IDM_LIGHTROTATE, IDM_CAMERARESET, IDM_MENU,    IDM_TEXTURE1,
                                  IDM_TEXTURE2,    IDM_TEXTURE3,    IDM_TEXTURE0};
constexpr uint32_t kCommandCount = sizeof(kCommands) / sizeof(kCommands[0]);

// The shell finds other instances through a per-user directory; this process gets
// its own, so the run neither sees nor is seen by tests or demos running beside it.
void UsePrivateShellDirectory() {
  static char directory[] = "/tmp/gravelux-soak-XXXXXX";
  static const bool made = [] {
    if (!mkdtemp(directory)) return false;
    setenv("XDG_RUNTIME_DIR", directory, 1);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(directory, ignored);
    });
    return true;
  }();
  (void)made;
}

uint64_t ResidentBytes() {
  unsigned long size = 0, resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  const int read = std::fscanf(statm, "%lu %lu", &size, &resident);
  std::fclose(statm);
  return read == 2 ? uint64_t{resident} * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

void PostCommand(HWND window, uint32_t command) {
  PostMessageW(window, WM_COMMAND, command, 0);
}

// A short stylus drag across the client area and an arrow key, alternating sides.
void InjectInput(uint32_t frame) {
  const int dx = (frame / kInputEvery) % 2 ? 40 : -40;
  wince_test::InjectStylusDown(240, 300);
  wince_test::InjectStylusMove(240 + dx / 2, 310);
  wince_test::InjectStylusMove(240 + dx, 320);
  wince_test::InjectStylusUp(240 + dx, 320);
  const UINT key = 0x25 + (frame / kInputEvery) % 4;  // VK_LEFT to VK_DOWN
  wince_test::InjectKey(key, true);
  wince_test::InjectKey(key, false);
}

class SoakRun : public ::testing::Test {
 protected:
  void SetUp() override {
#if !defined(SOAK_UNDER_ASAN) && defined(M_MMAP_THRESHOLD)
    // glibc raises its threshold for giving large blocks their own pages each time
    // such a block is freed, so the texture buffers of later loads come from the
    // heap and stay resident once the largest set has been seen. A fixed threshold
    // keeps large blocks on their own pages and gives them back when freed.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);
#endif
    UsePrivateShellDirectory();
    wince_test::SetSleep([this](DWORD) { ++sleeps_; });
    BuildSineTable();
    instance_ = wince_test::RegisterTestModule(&g_moduleResources, true);
    app_ = new DemoApp();
    ASSERT_TRUE(app_->RegisterWindowClass(instance_));
    ASSERT_TRUE(app_->Initialize(SW_SHOW));
    g_app = app_;
  }

  void TearDown() override {
    if (app_->window) DestroyWindow(app_->window);
    app_->Shutdown();
    g_app = nullptr;
    delete app_;
    wince_test::ResetShell();
    wince_test::SetSleep(nullptr);
    wince::EndShellProcess();
  }

  // Dispatches what waits, as the main loop does between frames.
  void Pump() {
    const wince_test::PumpResult pumped = wince_test::PumpUntilIdle();
    ASSERT_FALSE(pumped.quit) << "the program quit before it was asked to";
  }

  // The texture sets differ in size, so memory is compared with the same set loaded.
  void SettleOnFirstSet() {
    PostCommand(app_->window, IDM_TEXTURE0);
    ASSERT_NO_FATAL_FAILURE(Pump());
  }

  HINSTANCE instance_ = nullptr;
  DemoApp* app_ = nullptr;
  uint32_t sleeps_ = 0;
};

TEST_F(SoakRun, TwoThousandFramesWithLossesSwitchesAndEveryCommand) {
  IDirect3DMobileDevice* device = app_->device->device;
  ASSERT_NE(device, nullptr);
  ASSERT_NE(app_->normalMap, nullptr);
  ASSERT_NE(app_->colorMap, nullptr);
  const uint32_t shownAtStart = D3dmPresentCount(device);
  uint32_t command = 0, losses = 0, switches = 0;
  uint64_t baseline = 0;

  for (uint32_t frame = 0; frame < kFrames; ++frame) {
    if (frame > 0 && frame % kSwitchEvery == 0) {
      PostCommand(app_->window, IDM_TEXTURE0 + (frame / kSwitchEvery) % 4);
      ++switches;
    }
    if (frame % kCommandEvery == 3) PostCommand(app_->window, kCommands[command++ % kCommandCount]);
    if (frame % kInputEvery == 5) InjectInput(frame);
    ASSERT_NO_FATAL_FAILURE(Pump());
    ASSERT_NE(app_->normalMap, nullptr) << "frame " << frame;
    ASSERT_NE(app_->colorMap, nullptr) << "frame " << frame;

    if (frame > 0 && frame % kLossEvery == 0) {
      // The frame drawn as the display goes is not shown; the ticks while it is away
      // wait instead of drawing; the first tick after it is back resets and draws.
      wince_test::SetDisplayTakenAway(true);
      app_->Tick();
      ASSERT_EQ(D3dmPresentCount(device), shownAtStart + frame) << "frame " << frame;
      const uint32_t sleepsBefore = sleeps_;
      for (uint32_t i = 0; i < kLostTicks; ++i) {
        // Messages are still handled while the display is away: every second loss
        // switches the texture set in the middle of it.
        if (i == 1 && frame % (2 * kLossEvery) == 0) {
          PostCommand(app_->window, IDM_TEXTURE0 + (frame / kLossEvery) % 4);
          ASSERT_NO_FATAL_FAILURE(Pump());
          ++switches;
        }
        app_->Tick();
      }
      ASSERT_EQ(sleeps_, sleepsBefore + kLostTicks) << "frame " << frame;
      ASSERT_EQ(D3dmPresentCount(device), shownAtStart + frame) << "frame " << frame;
      wince_test::SetDisplayTakenAway(false);
      ++losses;
    }

    app_->Tick();
    ASSERT_EQ(D3dmPresentCount(device), shownAtStart + frame + 1) << "frame " << frame;
    if (frame + 1 == kBaselineFrame) {
      ASSERT_NO_FATAL_FAILURE(SettleOnFirstSet());
      baseline = ResidentBytes();
    }
    if ((frame + 1) % kReportEvery == 0) {
      std::printf("frame %u: resident %llu bytes\n", frame + 1,
                  static_cast<unsigned long long>(ResidentBytes()));
    }
  }

  EXPECT_EQ(losses, (kFrames - 1) / kLossEvery);
  EXPECT_EQ(switches, (kFrames - 1) / kSwitchEvery + (kFrames - 1) / (2 * kLossEvery));
  EXPECT_GE(command, 2 * kCommandCount) << "every command, more than once";
  ASSERT_NO_FATAL_FAILURE(SettleOnFirstSet());
  const uint64_t final = ResidentBytes();
  ASSERT_GT(baseline, 0u);
  EXPECT_LE(static_cast<double>(final), static_cast<double>(baseline) * (1 + kMemoryTolerance))
      << "resident bytes after " << kBaselineFrame << " frames: " << baseline << ", after "
      << kFrames << ": " << final;
  std::printf("resident after %u frames: %llu bytes, after %u: %llu bytes\n", kBaselineFrame,
              static_cast<unsigned long long>(baseline), kFrames,
              static_cast<unsigned long long>(final));

  // The exit command closes the window, which shuts the program down and quits.
  PostCommand(app_->window, IDM_EXIT);
  const wince_test::PumpResult pumped = wince_test::PumpUntilIdle();
  EXPECT_TRUE(pumped.quit);
  EXPECT_EQ(pumped.quitCode, 0);
  EXPECT_EQ(app_->device, nullptr);
  app_->window = nullptr;  // destroyed by the close
  EXPECT_EQ(D3dmLiveObjectCount(), 0u) << "device objects left after shutdown";
}

}  // namespace
