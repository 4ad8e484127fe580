// The browser host draws the shell's texts from a glyph atlas; the desktop host draws
// them with SDL2_ttf. Both must put the same pixels on the screen: every text the
// program shows (window title, soft keys, menu items), every taskbar clock, and a
// few strings with overlapping and accented glyphs, on a dark and a light ground.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "app/wince.h"
#include "platform/wince/text_renderer.h"
#include "platform/wince_web/glyph_atlas.h"

namespace {

using wince::TextSize;

const wince::AtlasFace& AtlasOf(TextSize size) {
  return size == TextSize::kMenu ? wince::kMenuAtlas : wince::kTaskbarAtlas;
}

// Both renderers draw the text at (3, 2) on a canvas of the given ground; the number
// of pixels that differ.
int DifferingPixels(const std::wstring& text, TextSize size, uint32_t ground, uint32_t color) {
  const int32_t width = wince::TextWidth(text, size) + 6;
  const int32_t height = wince::TextHeight(size) + 4;
  std::vector<uint32_t> desktop(static_cast<size_t>(width * height), ground);
  std::vector<uint32_t> atlas = desktop;
  wince::Canvas a{desktop.data(), width, height};
  wince::Canvas b{atlas.data(), width, height};
  wince::DrawText(a, 3, 2, text, color, size);
  wince::AtlasDrawText(AtlasOf(size), b, 3, 2, text, color);
  int differing = 0;
  for (size_t i = 0; i < desktop.size(); ++i) differing += desktop[i] != atlas[i];
  return differing;
}

void ExpectSame(const std::wstring& text, TextSize size) {
  SCOPED_TRACE(std::string(text.begin(), text.end()));
  EXPECT_EQ(wince::AtlasTextWidth(AtlasOf(size), text), wince::TextWidth(text, size));
  EXPECT_EQ(DifferingPixels(text, size, 0x153A66, 0xFFFFFF), 0);
  EXPECT_EQ(DifferingPixels(text, size, 0xF4F4F4, 0x101010), 0);
}

// The program's resources, and its window's title as the taskbar shows it.
std::vector<std::wstring> ProgramTexts() {
  std::vector<std::wstring> texts{L"gravelux v1.00", L"gravelux"};
  const ModuleResources& r = g_moduleResources;
  for (uint32_t s = 0; s < r.stringCount; ++s) texts.push_back(r.strings[s].text);
  for (uint32_t m = 0; m < r.menuCount; ++m) {
    for (uint32_t p = 0; p < r.menus[m].popupCount; ++p) {
      const PopupMenuResource& popup = r.menus[m].popups[p];
      for (uint32_t i = 0; i < popup.itemCount; ++i) {
        if (popup.items[i].text) texts.push_back(popup.items[i].text);
      }
    }
  }
  return texts;
}

TEST(ShellText, AtlasFacesHaveTheDesktopFontHeights) {
  EXPECT_EQ(wince::kMenuAtlas.height, wince::TextHeight(TextSize::kMenu));
  EXPECT_EQ(wince::kTaskbarAtlas.height, wince::TextHeight(TextSize::kTaskbar));
}

TEST(ShellText, ProgramTextsMatchTheDesktopAtBothSizes) {
  const std::vector<std::wstring> texts = ProgramTexts();
  ASSERT_GT(texts.size(), 10u);
  for (const std::wstring& text : texts) {
    ExpectSame(text, TextSize::kMenu);
    ExpectSame(text, TextSize::kTaskbar);
  }
}

TEST(ShellText, EveryTaskbarClockMatchesTheDesktop) {
  for (int minute = 0; minute < 24 * 60; ++minute) {
    wchar_t clock[8];
    swprintf(clock, 8, L"%d:%02d", minute / 60, minute % 60);
    ExpectSame(clock, TextSize::kTaskbar);
  }
}

TEST(ShellText, OverlappingAndAccentedGlyphsMatchTheDesktop) {
  for (const wchar_t* text :
       {L"AV To Wa LAVATORY yj", L"ff fi fl // \\\\ __ ~~", L"Größe café ñ ÿ ©",
        L"The quick brown fox jumps over the lazy dog 0123456789"}) {
    ExpectSame(text, TextSize::kMenu);
    ExpectSame(text, TextSize::kTaskbar);
  }
}

TEST(ShellText, CharactersOutsideTheAtlasTakeNoRoom) {
  EXPECT_EQ(wince::AtlasTextWidth(wince::kMenuAtlas, L"\x4E2D"), 0);
  EXPECT_EQ(wince::AtlasTextWidth(wince::kMenuAtlas,
                                  L"a\x4E2D"
                                  L"b"),
            wince::AtlasTextWidth(wince::kMenuAtlas, L"ab"));
}

}  // namespace
