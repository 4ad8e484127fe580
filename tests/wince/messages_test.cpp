// Windows and the message queue: creation, order of retrieval, quit, close, paint.
#include <gtest/gtest.h>

#include <csignal>

#include "app/wince.h"
#include "platform/wince/shell_surface.h"
#include "platform/wince/test_hooks.h"
#include "tests/wince/recording_window.h"

namespace {

// Checks windows and their message queue through a recording procedure: what is sent inside a
// call, what waits in the queue and in which order it comes out. The fixture resets the shell and
// the recording, then registers the window class that the tests create windows from. Tests steer
// the procedure through the shared Behaviour settings and read the messages it stored. Calls such
// as CreateWindowExW and DestroyWindow are checked without pumping, while posted messages, input
// and paints need a peek or a pump first. The surface tests reuse the fixture to check presented
// pixels and display loss.
class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wince_test::ResetShell();
    ResetRecording();
    RegisterRecordingClass();
  }
  void TearDown() override {
    // Turned off before the reset, so that a window destroyed during clean-up does not post a
    // quit.
    Behaviour().quitOnDestroy = false;
    wince_test::ResetShell();
  }
};

TEST_F(MessagesTest, CreationSendsCreateAndActivationBeforeReturning) {
  HWND first = CreateRecordingWindow(L"first");
  ASSERT_NE(first, nullptr);
  // Nothing has been pumped yet, so whatever is recorded here was sent from inside the create
  // call.
  const std::vector<Received>& got = ReceivedMessages();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front().message, WM_CREATE);
  EXPECT_NE(got.front().lParam, 0) << "WM_CREATE carries the creation record";
  const auto activations = ReceivedOfKind(WM_ACTIVATE);
  ASSERT_EQ(activations.size(), 1u);
  EXPECT_EQ(activations[0].hwnd, first);
  EXPECT_EQ(LOWORD(activations[0].wParam), WA_ACTIVE);
  EXPECT_EQ(GetForegroundWindow(), first);

  // Default placement: the screen below the taskbar.
  RECT r;
  ASSERT_TRUE(GetWindowRect(first, &r));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 52);
  EXPECT_EQ(r.right, 480);
  EXPECT_EQ(r.bottom, 640);

  // A second window takes the foreground: the first hears that it lost it.
  ResetRecording();
  HWND second = CreateRecordingWindow(L"second");
  // The window losing the foreground is told first, then the one gaining it. Index 0 is therefore
  // the old window and index 1 the new one.
  const auto swaps = ReceivedOfKind(WM_ACTIVATE);
  ASSERT_EQ(swaps.size(), 2u);
  EXPECT_EQ(swaps[0].hwnd, first);
  EXPECT_EQ(LOWORD(swaps[0].wParam), WA_INACTIVE);
  EXPECT_EQ(swaps[1].hwnd, second);
  EXPECT_EQ(GetForegroundWindow(), second);
}

TEST_F(MessagesTest, CreateRefusedByTheProcedureGivesNoWindow) {
  // The procedure answers WM_CREATE with -1, which refuses the window. It still gets one
  // WM_DESTROY, so it can release what it had set up.
  Behaviour().createResult = -1;
  Behaviour().quitOnDestroy = false;
  EXPECT_EQ(CreateRecordingWindow(), nullptr);
  EXPECT_EQ(ReceivedOfKind(WM_DESTROY).size(), 1u);
  EXPECT_EQ(FindWindowW(L"Recording", nullptr), nullptr);
}

TEST_F(MessagesTest, UnknownClassAndBadArgumentsFail) {
  EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", L"", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                            nullptr, nullptr),
            nullptr);
  // No window procedure is set, and registration fails with 0.
  WNDCLASSW wc{};
  wc.lpszClassName = L"NoProcedure";
  EXPECT_EQ(RegisterClassW(&wc), 0);
  WNDCLASSW again{};
  again.lpfnWndProc = RecordingProc;
  // SetUp has already registered "Recording", so this counts as a duplicate.
  again.lpszClassName = L"recording";  // class names ignore case
  EXPECT_EQ(RegisterClassW(&again), 0);
  EXPECT_FALSE(DestroyWindow(nullptr));
  EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(uintptr_t{0x1234560}), WM_USER, 0, 0));
}

// The quit keeps its place among the posted messages: it follows the two posted before it and
// comes ahead of the third.
TEST_F(MessagesTest, PostedMessagesInOrderAndQuitLeavesLaterOnesBehind) {
  HWND hwnd = CreateRecordingWindow();
  wince_test::PumpUntilIdle();  // the first paint
  PostMessageW(hwnd, WM_USER + 1, 0, 0);
  PostMessageW(hwnd, WM_USER + 2, 0, 0);
  PostQuitMessage(7);
  PostMessageW(hwnd, WM_USER + 3, 0, 0);

  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 2);  // not removed: comes again
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 2);
  // PeekMessageW returns true for WM_QUIT as for other messages, unlike GetMessageW, so a peek
  // loop has to test for the message itself.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 3);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessagesTest, PostedBeforeInputBeforePaint) {
  HWND hwnd = CreateRecordingWindow();
  ASSERT_TRUE(IsWindowVisible(hwnd));
  // The tap is injected before the post, and the first paint is still pending since nothing was
  // pumped. The expected order therefore comes from priority, not from time of arrival.
  wince_test::InjectStylusDown(100, 100);
  PostMessageW(hwnd, WM_USER, 0, 0);
  MSG msg;
  std::vector<UINT> order;
  // Dispatching matters here: the paint comes back until the window procedure validates the
  // window, so a loop that only peeked would not end.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    order.push_back(msg.message);
    DispatchMessageW(&msg);
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_LBUTTONDOWN, WM_PAINT}));
}

TEST_F(MessagesTest, PaintRepeatsUntilValidatedAndUpdateWindowSendsAtOnce) {
  // With this off, the procedure leaves the window invalid, and the same paint request must come
  // out twice in the loop below.
  Behaviour().validateOnPaint = false;
  HWND hwnd = CreateRecordingWindow();
  MSG msg;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);
    DispatchMessageW(&msg);
  }
  ResetRecording();
  ASSERT_TRUE(UpdateWindow(hwnd));  // still invalid: painted inside the call
  EXPECT_EQ(ReceivedOfKind(WM_PAINT).size(), 1u);
  // Validated, nothing more to paint, and UpdateWindow sends nothing.
  PAINTSTRUCT ps;
  // BeginPaint validates the window, which ends the repeated paints. InvalidateRect further down
  // makes a new one due.
  ASSERT_NE(BeginPaint(hwnd, &ps), nullptr);
  EndPaint(hwnd, &ps);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  ResetRecording();
  UpdateWindow(hwnd);
  EXPECT_TRUE(ReceivedOfKind(WM_PAINT).empty());
  InvalidateRect(hwnd, nullptr, FALSE);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);
}

// Leaves quitOnDestroy at its default, unlike most tests that destroy windows. The posted WM_CLOSE
// reaches default processing, which destroys the window, and WM_DESTROY then posts the quit with
// code 0.
TEST_F(MessagesTest, CloseDestroysThroughDefaultProcessingAndQuits) {
  HWND hwnd = CreateRecordingWindow();
  wince_test::PumpUntilIdle();
  ResetRecording();
  PostMessageW(hwnd, WM_CLOSE, 0, 0);
  const wince_test::PumpResult r = wince_test::PumpUntilIdle();
  EXPECT_TRUE(r.quit);
  EXPECT_EQ(r.quitCode, 0);
  std::vector<UINT> order;
  for (const Received& m : ReceivedMessages()) {
    // Other messages, such as a change of activation, may come between these two and are left out
    // of the comparison.
    if (m.message == WM_CLOSE || m.message == WM_DESTROY) order.push_back(m.message);
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(DestroyWindow(hwnd));  // a second destroy is refused, harmlessly
  EXPECT_EQ(FindWindowW(L"Recording", nullptr), nullptr);
}

TEST_F(MessagesTest, DestroySendsDestroySynchronouslyAndTakesOwnedWindows) {
  Behaviour().quitOnDestroy = false;
  HWND owner = CreateRecordingWindow(L"owner");
  HWND owned =
      CreateWindowExW(0, L"Recording", L"owned", 0, 0, 0, 10, 10, owner, nullptr, nullptr, nullptr);
  ASSERT_NE(owned, nullptr);
  ResetRecording();
  Behaviour().quitOnDestroy = false;
  ASSERT_TRUE(DestroyWindow(owner));
  // Read without pumping, so both messages must have been sent inside DestroyWindow, the owner's
  // before the owned window's.
  const auto destroyed = ReceivedOfKind(WM_DESTROY);
  ASSERT_EQ(destroyed.size(), 2u);
  EXPECT_EQ(destroyed[0].hwnd, owner);
  EXPECT_EQ(destroyed[1].hwnd, owned);
  EXPECT_FALSE(IsWindow(owned));
  EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST_F(MessagesTest, HostCloseAndTerminationSignalPostCloseToForeground) {
  Behaviour().quitOnDestroy = false;
  HWND back = CreateRecordingWindow(L"back");
  HWND front = CreateRecordingWindow(L"front");
  wince_test::PumpUntilIdle();
  ResetRecording();
  Behaviour().quitOnDestroy = false;
  // The request goes to the front window only. Once that is destroyed the foreground falls to the
  // one behind, which then gets the close caused by the signal.
  wince_test::RequestHostClose();
  wince_test::PumpUntilIdle();
  ASSERT_EQ(ReceivedOfKind(WM_CLOSE).size(), 1u);
  EXPECT_EQ(ReceivedOfKind(WM_CLOSE)[0].hwnd, front);
  EXPECT_FALSE(IsWindow(front));
  EXPECT_EQ(GetForegroundWindow(), back);

  ResetRecording();
  Behaviour().quitOnDestroy = false;
  // raise returns after the handler has run. The shell must have one installed by now, since the
  // default action of SIGTERM would end the test program.
  std::raise(SIGTERM);
  wince_test::PumpUntilIdle();
  ASSERT_EQ(ReceivedOfKind(WM_CLOSE).size(), 1u);
  EXPECT_EQ(ReceivedOfKind(WM_CLOSE)[0].hwnd, back);
  EXPECT_FALSE(IsWindow(back));
}

TEST_F(MessagesTest, MoveWindowAndRectangles) {
  HWND hwnd = CreateRecordingWindow();
  // The last two numbers are width and height, not edges: 52 + 536 = 588, which is where the
  // soft-key bar begins.
  ASSERT_TRUE(MoveWindow(hwnd, 0, 52, 480, 536, FALSE));
  RECT r;
  GetWindowRect(hwnd, &r);
  EXPECT_EQ(r.bottom, 588);
  GetClientRect(hwnd, &r);
  EXPECT_EQ(r.right, 480);
  // The client area is as high as the window, so there is no frame or caption, and client y 6
  // becomes screen y 52 + 6 = 58.
  EXPECT_EQ(r.bottom, 536);
  POINT p{5, 6};
  ClientToScreen(hwnd, &p);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 58);
  const auto sizes = ReceivedOfKind(WM_SIZE);
  ASSERT_FALSE(sizes.empty());
  // WM_SIZE packs the width in the low word and the height in the high word. The last one is read
  // because creation may have sent an earlier size.
  EXPECT_EQ(HIWORD(static_cast<uintptr_t>(sizes.back().lParam)), 536);
}

}  // namespace

namespace {

// What the 3D device sees of the shell: presenting pixels and losing the display.
class ShellSurfaceTest : public MessagesTest {};

TEST_F(ShellSurfaceTest, PresentedPixelsShowInTheClientArea) {
  HWND hwnd = CreateRecordingWindow();
  const uint16_t rgb565[2][3] = {{0xF800, 0x07E0, 0x001F}, {0xFFFF, 0x0000, 0x8410}};
  // Width and height are in pixels, the pitch in bytes. Rows hold three 2-byte pixels, hence 6,
  // but only two are shown, so the blue one at the end of the first row must not appear.
  ASSERT_TRUE(wince::PresentToWindow(hwnd, rgb565, 2, 2, 6, wince::ShellPixelFormat::kRgb565));
  std::vector<uint32_t> screen = wince_test::ReadScreen();
  // Holds screen by reference, so after the later ReadScreen it looks at the new picture. Client
  // row 0 is screen row 52.
  const auto at = [&](int x, int y) { return screen[static_cast<size_t>(y) * 480 + x]; };
  EXPECT_EQ(at(0, 52), 0xFF0000u);
  EXPECT_EQ(at(1, 52), 0x00FF00u);
  EXPECT_EQ(at(0, 53), 0xFFFFFFu);
  EXPECT_EQ(at(1, 53), 0x000000u);
  EXPECT_EQ(at(2, 52), 0x000000u) << "the third column lies past the given width";

  const uint32_t xrgb[1][2] = {{0xAA123456, 0x00ABCDEF}};
  // The pitch is 2 pixels of 4 bytes, 8 in all. The top byte of a pixel is ignored: 0xAA123456
  // shows as 0x123456.
  ASSERT_TRUE(wince::PresentToWindow(hwnd, xrgb, 2, 1, 8, wince::ShellPixelFormat::kXrgb8888));
  screen = wince_test::ReadScreen();
  EXPECT_EQ(at(0, 52), 0x123456u);
  EXPECT_EQ(at(1, 52), 0xABCDEFu);
  EXPECT_EQ(at(0, 53), 0x000000u) << "the old block is replaced, not kept below";

  int32_t w = 0;
  int32_t h = 0;
  ASSERT_TRUE(wince::GetWindowClientSize(hwnd, &w, &h));
  EXPECT_EQ(w, 480);
  EXPECT_EQ(h, 588);

  // Malformed blocks and dead windows keep nothing.
  EXPECT_FALSE(wince::PresentToWindow(hwnd, nullptr, 2, 1, 8, wince::ShellPixelFormat::kXrgb8888));
  // A pitch of 4 bytes cannot hold two 4-byte pixels, so the block is refused.
  EXPECT_FALSE(wince::PresentToWindow(hwnd, xrgb, 2, 1, 4, wince::ShellPixelFormat::kXrgb8888));
  EXPECT_FALSE(wince::PresentToWindow(hwnd, xrgb, 0, 1, 8, wince::ShellPixelFormat::kXrgb8888));
  DestroyWindow(hwnd);
  EXPECT_FALSE(wince::PresentToWindow(hwnd, xrgb, 2, 1, 8, wince::ShellPixelFormat::kXrgb8888));
  EXPECT_FALSE(wince::GetWindowClientSize(hwnd, &w, &h));
}

TEST_F(ShellSurfaceTest, DisplayTakenAwayAndGivenBack) {
  // The count is compared with its earlier value, so losses from other tests do not matter. It
  // lets a caller that did not look during the loss still learn of it.
  const uint32_t before = wince::DisplayLossCount();
  EXPECT_FALSE(wince::IsDisplayTakenAway());
  wince_test::SetDisplayTakenAway(true);
  EXPECT_TRUE(wince::IsDisplayTakenAway());
  wince_test::SetDisplayTakenAway(false);
  EXPECT_FALSE(wince::IsDisplayTakenAway());
  EXPECT_EQ(wince::DisplayLossCount(), before + 1) << "a loss seen after it is over";
}

}  // namespace
