// Device input turned into window messages: packing, capture, routing, keys.
#include <gtest/gtest.h>

#include "app/wince.h"
#include "platform/wince/test_hooks.h"
#include "tests/wince/recording_window.h"

namespace {

// Injects stylus, button, wheel and key events and checks the window messages that a recording
// window gets. SetUp starts from a reset shell, creates the window and clears the record after
// pumping, so that messages from its creation do not count. Events go in with screen coordinates
// and arrive in client coordinates, 52 less in y for the main window. The queue has to be pumped
// before the record is read; Pointer does this itself, the key test by hand.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wince_test::ResetShell();
    ResetRecording();
    Behaviour().quitOnDestroy = false;
    RegisterRecordingClass();
    window = CreateRecordingWindow();  // client origin at screen (0, 52)
    wince_test::PumpUntilIdle();
    ResetRecording();
    Behaviour().quitOnDestroy = false;
  }
  void TearDown() override { wince_test::ResetShell(); }

  // Every pointer message received, in order.
  std::vector<Received> Pointer() {
    wince_test::PumpUntilIdle();
    std::vector<Received> out;
    for (const Received& r : ReceivedMessages()) {
      // The range also takes in the button messages, whose numbers lie between these two. The
      // record is not emptied here, so messages from before stay in the result unless
      // ResetRecording runs first.
      if (r.message >= WM_MOUSEMOVE && r.message <= WM_MOUSEWHEEL) out.push_back(r);
    }
    return out;
  }

  HWND window = nullptr;
};

TEST_F(InputTest, StylusPacksClientCoordinatesAndButtonState) {
  wince_test::InjectStylusDown(10, 60);
  wince_test::InjectStylusMove(30, 100);
  wince_test::InjectStylusUp(30, 100);
  const auto got = Pointer();
  ASSERT_EQ(got.size(), 3u);
  const UINT messages[] = {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP};
  const int xs[] = {10, 30, 30};
  // 60 - 52 = 8 and 100 - 52 = 48.
  const int ys[] = {8, 48, 48};
  // The button state is the one after the event: the press already carries MK_LBUTTON and the
  // release no longer does.
  const WPARAM buttons[] = {MK_LBUTTON, MK_LBUTTON, 0};
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].hwnd, window);
    EXPECT_EQ(got[i].message, messages[i]);
    EXPECT_EQ(GET_X_LPARAM(got[i].lParam), xs[i]);
    EXPECT_EQ(GET_Y_LPARAM(got[i].lParam), ys[i]);
    EXPECT_EQ(got[i].wParam, buttons[i]);
  }
}

TEST_F(InputTest, CaptureKeepsMessagesComingWithNegativeCoordinates) {
  // Over the taskbar there is no window: without the capture nothing arrives.
  wince_test::InjectStylusMove(-20, 30);
  EXPECT_TRUE(Pointer().empty());

  EXPECT_EQ(SetCapture(window), nullptr);
  EXPECT_EQ(GetCapture(), window);
  wince_test::InjectStylusMove(-20, 30);
  // In client terms y is -40000 - 52 = -40052, below the smallest signed 16-bit value; wrapped, it
  // would arrive as 25484.
  wince_test::InjectStylusMove(5000, -40000);  // far off: clamped, not wrapped
  auto got = Pointer();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].hwnd, window);
  EXPECT_EQ(GET_X_LPARAM(got[0].lParam), -20);
  EXPECT_EQ(GET_Y_LPARAM(got[0].lParam), -22);
  EXPECT_EQ(LOWORD(static_cast<uintptr_t>(got[0].lParam)), 0xFFEC);  // signed 16 bits
  EXPECT_EQ(GET_X_LPARAM(got[1].lParam), 5000);
  EXPECT_EQ(GET_Y_LPARAM(got[1].lParam), -32768);

  ASSERT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), nullptr);
  ResetRecording();
  wince_test::InjectStylusMove(-20, 30);
  EXPECT_TRUE(Pointer().empty());
}

TEST_F(InputTest, OtherButtonsAndWheel) {
  wince_test::InjectButton(wince_test::Button::kRight, true, 50, 100);
  wince_test::InjectButton(wince_test::Button::kMiddle, true, 50, 100);
  wince_test::InjectButton(wince_test::Button::kMiddle, false, 50, 100);
  wince_test::InjectButton(wince_test::Button::kRight, false, 50, 100);
  wince_test::InjectWheel(120, 50, 100);
  wince_test::InjectWheel(-240, 50, 100);
  const auto got = Pointer();
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0].message, WM_RBUTTONDOWN);
  EXPECT_EQ(got[0].wParam, MK_RBUTTON);
  EXPECT_EQ(got[1].message, WM_MBUTTONDOWN);
  // Held buttons add up: the right one is still down when the middle one is pressed.
  EXPECT_EQ(got[1].wParam, MK_RBUTTON | MK_MBUTTON);
  EXPECT_EQ(got[2].message, WM_MBUTTONUP);
  EXPECT_EQ(got[3].message, WM_RBUTTONUP);
  EXPECT_EQ(got[3].wParam, 0u);
  EXPECT_EQ(got[4].message, WM_MOUSEWHEEL);
  // The delta is the signed high half of wParam, so a turn the other way must come out negative.
  // The two turns stay separate messages.
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(got[4].wParam), 120);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(got[5].wParam), -240);
}

TEST_F(InputTest, MovesGoToTheWindowUnderThePointer) {
  // No border or caption is asked for, so the client origin is the corner (100, 300), and the
  // point (120, 320) arrives as (20, 20).
  HWND small = CreateWindowExW(0, L"Recording", L"small", WS_VISIBLE, 100, 300, 50, 50, nullptr,
                               nullptr, nullptr, nullptr);
  wince_test::PumpUntilIdle();
  ResetRecording();
  Behaviour().quitOnDestroy = false;
  wince_test::InjectStylusMove(120, 320);  // inside the small window, in front
  wince_test::InjectStylusMove(20, 320);   // beside it: the big window
  const auto got = Pointer();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].hwnd, small);
  EXPECT_EQ(GET_X_LPARAM(got[0].lParam), 20);
  EXPECT_EQ(GET_Y_LPARAM(got[0].lParam), 20);
  EXPECT_EQ(got[1].hwnd, window);
}

TEST_F(InputTest, KeysReachTheFocusWindowAndTranslateToCharacters) {
  wince_test::InjectKey(VK_LEFT, true);
  wince_test::InjectKey(VK_LEFT, false);
  // The third argument is the character: the key code is a capital A, while WM_CHAR must carry the
  // small one. This key is not released, hence two key-downs but one key-up.
  wince_test::InjectKey('A', true, 'a');
  wince_test::PumpUntilIdle();
  const auto downs = ReceivedOfKind(WM_KEYDOWN);
  ASSERT_EQ(downs.size(), 2u);
  EXPECT_EQ(downs[0].hwnd, window);
  EXPECT_EQ(downs[0].wParam, VK_LEFT);
  EXPECT_EQ(ReceivedOfKind(WM_KEYUP).size(), 1u);
  const auto chars = ReceivedOfKind(WM_CHAR);
  ASSERT_EQ(chars.size(), 1u);  // the arrow types nothing
  EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>('a'));
}

}  // namespace
