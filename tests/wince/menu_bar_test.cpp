// The soft-key menu bar built from resources: keys, pop-ups, commands, failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/wince.h"
#include "platform/wince/test_hooks.h"
#include "tests/wince/recording_window.h"
#include "tests/wince/test_resources.h"

namespace {

// Drives the soft-key bar as a program and its user would: a bar is made from resource records,
// taps, keys and activation calls act on it, and the tests read back the commands, the open pop-up
// and the screen. The fixture resets the shell, registers the test module and opens one recording
// window, which becomes the bar's parent. A test calls CreateBar before it taps or presses
// anything. Commands both runs the message queue and takes the commands out of the shared
// recording, so a call reports only what arrived since the one before.
class MenuBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wince_test::ResetShell();
    ResetRecording();
    Behaviour().quitOnDestroy = false;
    RegisterRecordingClass();
    module = wince_test::RegisterTestModule(&test_resources::kModule);
    window = CreateRecordingWindow();
  }
  void TearDown() override { wince_test::ResetShell(); }

  // Only fills in the structure and makes no bar, so a test can spoil one field, such as cbSize or
  // hwndMB, before it calls SHCreateMenuBar itself.
  SHMENUBARINFO Request(HINSTANCE instance, UINT id) const {
    SHMENUBARINFO info{};
    info.cbSize = 36;  // as the device's program fills it in
    info.hwndParent = window;
    info.nToolBarId = id;
    info.hInstRes = instance;
    return info;
  }

  HWND CreateBar() {
    SHMENUBARINFO info = Request(module, test_resources::kMenuBarId);
    EXPECT_TRUE(SHCreateMenuBar(&info));
    wince_test::PumpUntilIdle();
    // Messages from creating the window and the bar are dropped here, so later counts cover only
    // what the test's own input causes.
    ResetRecording();
    Behaviour().quitOnDestroy = false;
    return info.hwndMB;
  }

  // Pumps before it looks, so it is also the step that lets a tap or key take effect. Several
  // tests call it for that alone and ignore the result.
  std::vector<WORD> Commands() {
    wince_test::PumpUntilIdle();
    std::vector<WORD> out;
    for (const Received& r : ReceivedOfKind(WM_COMMAND)) {
      EXPECT_EQ(r.hwnd, window);
      out.push_back(LOWORD(r.wParam));
    }
    // Each command is reported once.
    auto& all = ReceivedMessages();
    // Only commands are erased. Button and key messages stay recorded, which later checks on
    // WM_LBUTTONDOWN and WM_KEYDOWN rely on.
    all.erase(std::remove_if(all.begin(), all.end(),
                             [](const Received& r) { return r.message == WM_COMMAND; }),
              all.end());
    return out;
  }

  HINSTANCE module = nullptr;
  HWND window = nullptr;
};

// The bar takes the lowest 52 rows of the 480 by 640 screen: 640 - 52 = 588.
TEST_F(MenuBarTest, BarSitsAtTheBottomAndShrinksNothingByItself) {
  HWND bar = CreateBar();
  ASSERT_NE(bar, nullptr);
  RECT r;
  ASSERT_TRUE(GetWindowRect(bar, &r));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 588);
  EXPECT_EQ(r.right, 480);
  EXPECT_EQ(r.bottom, 640);
  EXPECT_TRUE(IsWindowVisible(bar));
  EXPECT_EQ(wince_test::MenuBarOf(window), bar);
  EXPECT_EQ(GetForegroundWindow(), window);  // the bar never takes the foreground
}

TEST_F(MenuBarTest, TapKeyThenItemSendsExactlyOneCommand) {
  HWND bar = CreateBar();
  ASSERT_TRUE(wince_test::TapSoftKey(bar, 0));
  EXPECT_TRUE(Commands().empty());          // a drop-down key opens its pop-up, no command
  // Item indexes start at 0 and count separators too. In this six-item pop-up the separators are 1
  // and 4, so 5 is the last item.
  ASSERT_TRUE(wince_test::TapMenuItem(5));  // "Exit"
  EXPECT_EQ(Commands(), (std::vector<WORD>{1005}));
  EXPECT_EQ(wince_test::OpenPopupItems(), 0);  // the pop-up closed
  // The taps went to the bar, never to the window below.
  EXPECT_TRUE(ReceivedOfKind(WM_LBUTTONDOWN).empty());

  ASSERT_TRUE(wince_test::TapSoftKey(bar, 1));
  // Called for its pumping: the second pop-up has to be open before its items are counted and
  // tapped.
  Commands();
  EXPECT_EQ(wince_test::OpenPopupItems(), 9);
  ASSERT_TRUE(wince_test::TapMenuItem(4));  // "Texture2"
  EXPECT_EQ(Commands(), (std::vector<WORD>{1011}));
}

TEST_F(MenuBarTest, SeparatorsAreInertAndTapsElsewhereClose) {
  HWND bar = CreateBar();
  wince_test::TapSoftKey(bar, 0);
  Commands();
  ASSERT_TRUE(wince_test::TapMenuItem(1));  // a separator
  ASSERT_TRUE(wince_test::TapMenuItem(4));  // the other one
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(wince_test::OpenPopupItems(), 6) << "still open after separator taps";

  // Down and up are both injected before the queue runs, so the check below covers the whole tap,
  // not just the press.
  wince_test::InjectStylusDown(400, 200);  // on the main window, outside the pop-up
  wince_test::InjectStylusUp(400, 200);
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(wince_test::OpenPopupItems(), 0);
  EXPECT_TRUE(ReceivedOfKind(WM_LBUTTONDOWN).empty()) << "the closing tap is used up";

  // With the pop-up closed, the window gets its taps again.
  wince_test::InjectStylusDown(400, 200);
  wince_test::PumpUntilIdle();
  EXPECT_EQ(ReceivedOfKind(WM_LBUTTONDOWN).size(), 1u);
}

TEST_F(MenuBarTest, TappingTheOpenKeyClosesAndTheOtherKeySwitches) {
  HWND bar = CreateBar();
  wince_test::TapSoftKey(bar, 0);
  Commands();
  wince_test::TapSoftKey(bar, 0);
  Commands();
  EXPECT_EQ(wince_test::OpenPopupItems(), 0);
  wince_test::TapSoftKey(bar, 0);
  Commands();
  wince_test::TapSoftKey(bar, 1);  // now the right pop-up, with nine items
  Commands();
  // Index 8 exists only in the nine-item pop-up. The left one has six items, so a successful tap
  // shows that the keys really switched.
  EXPECT_TRUE(wince_test::TapMenuItem(8));
  EXPECT_EQ(Commands(), (std::vector<WORD>{1007}));
}

TEST_F(MenuBarTest, SoftKeysAndArrowsFromTheKeyboard) {
  CreateBar();
  struct Case {
    UINT softKey;
    std::vector<UINT> keys;
    std::vector<WORD> commands;
  };
  // Each row opens a pop-up with its soft key, sends the keys in order and lists the expected
  // commands. In the fourth row the highlight goes to item 0, skips separator 1 to reach item 2,
  // then returns to item 0, which sends 1013.
  const Case cases[] = {
      {VK_F1, {VK_DOWN, VK_RETURN}, {1013}},                  // first item
      {VK_F2, {VK_DOWN, VK_DOWN, VK_RETURN}, {1009}},         // skips the separator
      {VK_F2, {VK_UP, VK_RETURN}, {1007}},                    // up from the top: last item
      {VK_F1, {VK_DOWN, VK_DOWN, VK_UP, VK_RETURN}, {1013}},  // back up
      {VK_F1, {VK_ESCAPE, VK_RETURN}, {}},                    // closed, Enter is the window's
      {VK_F1, {VK_RETURN}, {}},                               // nothing highlighted yet
  };
  for (const Case& c : cases) {
    wince_test::InjectKey(c.softKey, true);
    for (UINT k : c.keys) wince_test::InjectKey(k, true);
    EXPECT_EQ(Commands(), c.commands);
    // Closes a pop-up the case may have left open, so the next soft key opens one instead of
    // closing it. The reset after it drops key messages the window got, or the count of exactly
    // one WM_KEYDOWN after the loop would fail.
    wince_test::InjectKey(VK_ESCAPE, true);
    Commands();
    ResetRecording();
    Behaviour().quitOnDestroy = false;
  }
  // Arrows with no pop-up open are the window's.
  wince_test::InjectKey(VK_DOWN, true);
  wince_test::PumpUntilIdle();
  ASSERT_EQ(ReceivedOfKind(WM_KEYDOWN).size(), 1u);
  EXPECT_EQ(ReceivedOfKind(WM_KEYDOWN)[0].wParam, VK_DOWN);
}

// Each bad record differs from the good one in a single respect, so a failure points at one check.
// The record starts with a 4-byte head, menu number then key count, followed by 12 bytes for each
// key.
TEST_F(MenuBarTest, MissingOrMalformedResourcesCreateNothing) {
  using namespace test_resources;
  const uint8_t shortRecord[] = {101, 0, 2, 0, 0xFE, 0xFF};
  // The 12 extra zero bytes make room for a third key, so the record is long enough for its count
  // and is refused for the count itself.
  uint8_t threeKeys[sizeof(kMenuBarRecord) + 12] = {};
  std::copy(std::begin(kMenuBarRecord), std::end(kMenuBarRecord), threeKeys);
  threeKeys[2] = 3;
  uint8_t badPopup[sizeof(kMenuBarRecord)];
  std::copy(std::begin(kMenuBarRecord), std::end(kMenuBarRecord), badPopup);
  // Offset 26 lies 10 bytes into the second key: 4 for the head, 12 for the first key, then 10.
  badPopup[4 + 12 + 10] = 2;  // the menu has pop-ups 0 and 1 only
  uint8_t badString[sizeof(kMenuBarRecord)];
  std::copy(std::begin(kMenuBarRecord), std::end(kMenuBarRecord), badString);
  // Offset 10 lies 6 bytes into the first key, where its string number starts.
  badString[4 + 6] = 0x99;  // no such string
  uint8_t badMenu[sizeof(kMenuBarRecord)];
  std::copy(std::begin(kMenuBarRecord), std::end(kMenuBarRecord), badMenu);
  badMenu[0] = 102;  // no such menu

  struct Case {
    const char* what;
    const uint8_t* bytes;
    uint32_t size;
  };
  const Case cases[] = {
      {"short record", shortRecord, sizeof(shortRecord)},
      {"three keys", threeKeys, sizeof(threeKeys)},
      {"pop-up index past the menu", badPopup, sizeof(badPopup)},
      {"missing string", badString, sizeof(badString)},
      {"missing menu", badMenu, sizeof(badMenu)},
      {"empty record", kMenuBarRecord, 0},
  };
  for (const Case& c : cases) {
    const RawDataResource raw[] = {{kMenuBarId, c.bytes, c.size}};
    // Menus and strings are the good ones, which leaves the raw record as the only possible cause
    // of the refusal.
    const ModuleResources broken = {kMenus, 1, raw, 1, kStrings, 2, nullptr, 0};
    SHMENUBARINFO info = Request(wince_test::RegisterTestModule(&broken), kMenuBarId);
    info.hwndMB = window;  // must be cleared
    EXPECT_FALSE(SHCreateMenuBar(&info)) << c.what;
    EXPECT_EQ(info.hwndMB, nullptr) << c.what;
    // A refusal must not leave a half-made bar behind, which the null handle alone would not show.
    EXPECT_EQ(FindWindowW(L"SoftKeyBar", nullptr), nullptr) << c.what;
  }
  SHMENUBARINFO missing = Request(module, 999);
  EXPECT_FALSE(SHCreateMenuBar(&missing));
  SHMENUBARINFO noModule = Request(reinterpret_cast<HINSTANCE>(uintptr_t{0x7770}), kMenuBarId);
  EXPECT_FALSE(SHCreateMenuBar(&noModule));
  SHMENUBARINFO badSize = Request(module, kMenuBarId);
  // The size must match the 36 that Request fills in; the rest of this request is valid.
  badSize.cbSize = 20;
  EXPECT_FALSE(SHCreateMenuBar(&badSize));
  EXPECT_FALSE(SHCreateMenuBar(nullptr));
  EXPECT_EQ(FindWindowW(L"SoftKeyBar", nullptr), nullptr);
}

TEST_F(MenuBarTest, ActivationShowsTheBarAndDeactivationClosesThePopup) {
  HWND bar = CreateBar();
  SHACTIVATEINFO sai{};
  sai.cbSize = 12;
  // Hidden first, because a new bar is already visible and the activation call could not be seen
  // to show it.
  ShowWindow(bar, SW_HIDE);
  ASSERT_FALSE(IsWindowVisible(bar));
  // The helper is called directly, so the result does not depend on the recording window passing
  // WM_ACTIVATE on.
  EXPECT_TRUE(SHHandleWMActivate(window, MAKEWPARAM(WA_ACTIVE, 0), 0, &sai, 0));
  EXPECT_TRUE(IsWindowVisible(bar));
  EXPECT_EQ(sai.fActive, 1u);

  wince_test::TapSoftKey(bar, 0);
  Commands();
  ASSERT_EQ(wince_test::OpenPopupItems(), 6);
  EXPECT_TRUE(SHHandleWMActivate(window, MAKEWPARAM(WA_INACTIVE, 0), 0, &sai, 0));
  EXPECT_EQ(sai.fActive, 0u);
  EXPECT_EQ(wince_test::OpenPopupItems(), 0);

  EXPECT_TRUE(SHHandleWMSettingChange(window, 0, 0, &sai));
  // A wrong structure size is refused, and so is a null pointer in the call after it.
  sai.cbSize = 99;
  EXPECT_FALSE(SHHandleWMActivate(window, 0, 0, &sai, 0));
  EXPECT_FALSE(SHHandleWMSettingChange(window, 0, 0, nullptr));
}

TEST_F(MenuBarTest, DestroyingTheParentTakesTheBar) {
  HWND bar = CreateBar();
  DestroyWindow(window);
  EXPECT_FALSE(IsWindow(bar));
}

TEST_F(MenuBarTest, ScreenShowsKeysAndPopup) {
  HWND bar = CreateBar();
  // Counts pixels with red, green and blue all above 200. The screen is stored row by row, 480
  // pixels wide, so (0, 588) is at index 588 * 480 = 282240. The right and bottom edges are not
  // included.
  const auto lightPixels = [](const std::vector<uint32_t>& screen, RECT r) {
    int count = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        const uint32_t p = screen[static_cast<size_t>(y) * 480 + x];
        if (((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200) ++count;
      }
    }
    return count;
  };
  const std::vector<uint32_t> closed = wince_test::ReadScreen();
  EXPECT_GT(lightPixels(closed, RECT{0, 588, 240, 640}), 20) << "left key label";
  EXPECT_GT(lightPixels(closed, RECT{240, 588, 480, 640}), 20) << "right key label";
  EXPECT_EQ(lightPixels(closed, RECT{0, 300, 150, 580}), 0) << "black window, no pop-up";
  wince_test::TapSoftKey(bar, 0);
  Commands();
  const std::vector<uint32_t> open = wince_test::ReadScreen();
  // The area ends at row 580, above the bar's top at 588, so light pixels in the key labels cannot
  // add to the count.
  EXPECT_GT(lightPixels(open, RECT{0, 400, 150, 580}), 1000) << "the pop-up above the left key";
}

}  // namespace
