// Memory running out during start-up, injected (tests/support/failing_allocator.h): from
// the n-th large allocation on, every large allocation fails (as a process at its
// address-space limit meets it: small blocks still come from the heap's free space,
// large ones need new pages). For every n up to what a whole start
// makes, the demo's run must end the way start-up failures end (a message on standard
// error, exit code 1) or start without what could not be had (exit code 0 once the
// quit posted beforehand is reached), never with an exception or a crash.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "platform/d3dm/test_hooks.h"
#include "platform/wince/shell_process.h"
#include "platform/wince/shell_surface.h"
#include "tests/support/failing_allocator.h"

namespace {
constexpr size_t kLarge = 16 * 1024;
}  // namespace

namespace {
struct StartOutcome {
  int code;
  std::string said;
};

// The demo as main() runs it, with large allocations failing from the n-th on. A quit
// posted first ends the main loop as soon as start-up is through.
StartOutcome StartWithMemoryUntil(long n) {
  PostQuitMessage(0);
  ::testing::internal::CaptureStderr();
  failing_allocator::Arm(kLarge, n);
  const int code = wince::RunProgram(&g_moduleResources, false);
  failing_allocator::Disarm();
  StartOutcome run{code, ::testing::internal::GetCapturedStderr()};
  wince_test::ResetShell();
  MSG left;
  while (PeekMessageW(&left, nullptr, 0, 0, PM_REMOVE)) {
  }
  return run;
}
}  // namespace

TEST(StartupMemory, RunningOutAnywhereEndsWithAMessageAndExitOneOrStartsWithout) {
  UsePrivateShellDirectory();
  const StartOutcome full = StartWithMemoryUntil(LONG_MAX);
  ASSERT_EQ(full.code, 0) << full.said;
  EXPECT_EQ(D3dmLiveObjectCount(), 0u);
  const long large = failing_allocator::LargeSeen();
  ASSERT_GT(large, 10) << "the screen, the frame buffers and the textures at least";
  int failed = 0;
  for (long n = 0; n < large; ++n) {
    const StartOutcome run = StartWithMemoryUntil(n);
    ASSERT_TRUE(run.code == 0 || run.code == 1) << n << ": " << run.code;
    if (run.code == 1) {
      ++failed;

      EXPECT_NE(run.said.find(": "), std::string::npos) << n << ": no message";
    }
  }
  // Without memory for the first large blocks (the device's frame buffers) the demo
  // cannot start at all.
  EXPECT_GT(failed, 0);
  EXPECT_EQ(StartWithMemoryUntil(0).code, 1);
}

// With no memory at all, each shell call of the program's start fails the way the
// device's call fails, with ERROR_NOT_ENOUGH_MEMORY, and throws nothing; so does a
// present of a frame.
TEST(StartupMemory, ShellCallsFailCleanlyWithoutAnyMemory) {
  BuildSineTable();
  const HINSTANCE instance = wince_test::RegisterTestModule(&g_moduleResources, true);
  const auto withoutMemory = [](auto call) {
    SetLastError(0);
    failing_allocator::Arm(0, 0);
    const auto result = call();
    failing_allocator::Disarm();
    return result;
  };
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"MemoryTest";
  EXPECT_EQ(withoutMemory([&] { return RegisterClassW(&wc); }), 0);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  ASSERT_NE(RegisterClassW(&wc), 0);
  const auto create = [] {
    return CreateWindowExW(0, L"MemoryTest", L"memory", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  };
  EXPECT_EQ(withoutMemory(create), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  wchar_t path[256];
  EXPECT_EQ(withoutMemory([&] { return GetModuleFileNameW(nullptr, path, 256); }), 0u);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);

  const HWND window = create();
  ASSERT_NE(window, nullptr);
  SHMENUBARINFO bar{};
  bar.cbSize = sizeof bar;
  bar.hwndParent = window;
  bar.nToolBarId = 101;
  bar.hInstRes = instance;
  EXPECT_EQ(withoutMemory([&] { return SHCreateMenuBar(&bar); }), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);

  // A present hands the frame to the window without allocating: it needs no memory.
  // The shell's copying present of someone else's block keeps nothing and says so.
  IDirect3DMobile* d3d = Direct3DMobileCreate(D3DM_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  D3DMPRESENT_PARAMETERS params{};
  params.Windowed = TRUE;
  params.SwapEffect = D3DMSWAPEFFECT_DISCARD;
  IDirect3DMobileDevice* device = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DMDEVTYPE_DEFAULT, window, 0, &params, &device), D3DM_OK);
  EXPECT_EQ(withoutMemory([&] { return device->Present(nullptr, nullptr, nullptr, nullptr); }),
            D3DM_OK);
  const std::vector<uint8_t> block(kLarge * 2);
  EXPECT_FALSE(withoutMemory([&] {
    return wince::PresentToWindow(window, block.data(), 64, 128, 256,
                                  wince::ShellPixelFormat::kXrgb8888);
  }));
  EXPECT_TRUE(wince::PresentToWindow(window, block.data(), 64, 128, 256,
                                     wince::ShellPixelFormat::kXrgb8888));
  device->Release();
  d3d->Release();
  wince_test::ResetShell();
}
