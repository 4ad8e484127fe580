/*
 * Checks how the text overlay turns strings into quads, without a device or font. The fixture
 * lends the overlay a plain array, so the tests can read back the vertices that AddText and Print
 * write; Use has to run before either of them. Draw ends that state, and the last two tests use an
 * overlay that was never given vertex memory.
 */
#include "render/text_overlay.h"

#include "render/render_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
constexpr Fixed F(int32_t v) {
  return v * FIXED_ONE;
}

// An overlay whose vertex memory is a plain array, as between Begin and End.
struct OverlayOnMemory : ::testing::Test {
  // Four vertices make one glyph. The pointer is taken after assign, which may move the array;
  // count stays as it was.
  void Use(int32_t glyphs) {
    memory.assign(static_cast<size_t>(glyphs) * 4, TextVertex{});
    overlay.vertices = memory.data();
    overlay.capacity = glyphs;
  }
  // Runs before the members are destroyed, so the overlay's own destructor finds no pointer into
  // the vector's memory.
  ~OverlayOnMemory() override { overlay.vertices = nullptr; }
  std::vector<TextVertex> memory;
  TextOverlay overlay;
};
}  // namespace

TEST_F(OverlayOnMemory, GlyphCellsOfCapitalAAndExclamationMark) {
  Use(4);
  overlay.AddText(0, 0, 0, F(16), F(32), L"A!");
  ASSERT_EQ(overlay.count, 2);
  const TextVertex* a = &memory[0];
  // 'A' is 65, and 65 - 32 = 33 is row 2, column 1 of a grid with 16 columns; cells are 1/16 wide
  // and 1/8 high, so u = 0.0625 and v = 0.25.
  EXPECT_FLOAT_EQ(a[0].u, 0.0625f);
  EXPECT_FLOAT_EQ(a[0].v, 0.25f);
  EXPECT_FLOAT_EQ(a[3].u, 0.125f);
  EXPECT_FLOAT_EQ(a[3].v, 0.375f);
  const TextVertex* bang = &memory[4];
  EXPECT_FLOAT_EQ(bang[0].u, 0.0625f);
  EXPECT_FLOAT_EQ(bang[0].v, 0.0f);
  // Corner order: (x, y), (x2, y), (x, y2), (x2, y2).
  EXPECT_EQ(bang[0].x, F(16));
  EXPECT_EQ(bang[1].x, F(32));
  EXPECT_EQ(bang[2].y, F(32));
  EXPECT_EQ(bang[3].x, F(32));
  EXPECT_EQ(bang[3].y, F(32));
}

TEST_F(OverlayOnMemory, SpaceTakesItsAdvanceWithoutAQuad) {
  Use(8);
  overlay.AddText(F(8), F(8), 0, F(16), F(32), L" 1.5");
  ASSERT_EQ(overlay.count, 3);
  // The blank moves the first quad to 8 + 16 = 24 but uses no vertices.
  EXPECT_EQ(memory[0].x, F(8) + F(16));
  EXPECT_EQ(memory[4].x, F(8) + F(32));
}

TEST_F(OverlayOnMemory, ColorIsTakenFromTheOverlayAtAddTime) {
  Use(2);
  overlay.color = 0xFFFFFF00;
  overlay.AddText(0, 0, 0, F(16), F(32), L"x");
  overlay.color = 0xFFFFFFFF;
  overlay.AddText(0, 0, 0, F(16), F(32), L"y");
  EXPECT_EQ(memory[0].color, 0xFFFFFF00u);
  EXPECT_EQ(memory[4].color, 0xFFFFFFFFu);
}

TEST_F(OverlayOnMemory, GlyphsBeyondCapacityAreDropped) {
  Use(3);
  overlay.AddText(0, 0, 0, F(16), F(32), L"abcdef");
  EXPECT_EQ(overlay.count, 3);  // ASan catches any write past the three quads
}

TEST_F(OverlayOnMemory, CharactersFromOneSixtyMapBeyondTheEighthRow) {
  Use(1);
  // 160 - 32 = 128 falls in row 8, whose top is 8 * 0.125 = 1.0.
  const wchar_t text[] = {160, 0};
  overlay.AddText(0, 0, 0, F(16), F(32), text);
  EXPECT_GE(memory[0].v, 1.0f);
}

TEST_F(OverlayOnMemory, FrameRateStrings) {
  struct Case {
    int32_t hundredths;
    const wchar_t* text;
  };
  const Case cases[] = {{2937, L" 29.37 fps"}, {512, L"  5.12 fps"}, {0, L"  0.00 fps"}};
  for (const Case& c : cases) {
    Use(16);
    // Use keeps count, so without this the glyphs of earlier cases would add up.
    overlay.count = 0;
    const int32_t whole = c.hundredths / 100;
    overlay.Print(0, 0, 0, F(16), F(32), L"%3d.%02d fps", whole, c.hundredths - 100 * whole);
    // The glyphs that were queued are exactly the non-blank characters of the text.
    std::wstring expected = c.text;
    int32_t visible = 0;
    for (wchar_t ch : expected) visible += ch > 32;
    EXPECT_EQ(overlay.count, visible) << c.hundredths;
    // The first visible glyph sits after the padding blanks.
    const size_t firstVisible = expected.find_first_not_of(L' ');
    EXPECT_EQ(memory[0].x, static_cast<Fixed>(firstVisible) * F(16)) << c.hundredths;
  }
}

TEST_F(OverlayOnMemory, PrintCutsOutputLongerThanItsBuffer) {
  // Room for 400 glyphs, so that the print buffer is the limit and not the capacity; its last slot
  // holds the terminator.
  Use(400);
  const std::wstring longText(1000, L'x');
  overlay.Print(0, 0, 0, F(1), F(1), L"%ls", longText.c_str());
  EXPECT_EQ(overlay.count, static_cast<int32_t>(TextOverlay::PRINT_CHARS - 1));
}

TEST_F(OverlayOnMemory, WithoutBuffersOrFontDrawsNothing) {
  Use(4);
  overlay.AddText(0, 0, 0, F(16), F(32), L"abc");
  ASSERT_EQ(overlay.count, 3);
  RenderDevice noDevice;  // a draw that reached the device would crash on it
  overlay.Draw(noDevice);
  EXPECT_EQ(overlay.count, 0);
  EXPECT_EQ(overlay.vertices, nullptr);
}

TEST(TextOverlay, AddTextOutsideBeginEndQueuesNothing) {
  TextOverlay overlay;
  // With capacity set, only the null vertices pointer can stop the text.
  overlay.capacity = 16;
  overlay.AddText(0, 0, 0, F(16), F(32), L"abc");
  EXPECT_EQ(overlay.count, 0);
}

TEST(TextOverlay, ScreenProjectionFor480By436) {
  TextOverlay overlay;
  overlay.SetScreenSize(480, 436);
  // 2 * 65536 / 480 = 273.07 and 2 * 65536 / 436 = 300.6, both cut toward zero; y is negated
  // because screen y grows downwards.
  EXPECT_EQ(overlay.projection.m[0], 273);
  EXPECT_EQ(overlay.projection.m[5], -300);
  EXPECT_EQ(overlay.projection.m[10], FIXED_ONE);
  EXPECT_EQ(overlay.projection.m[12], static_cast<Fixed>(0xFFFF0000u));
  EXPECT_EQ(overlay.projection.m[13], FIXED_ONE);
  EXPECT_EQ(overlay.projection.m[14], 0);
  EXPECT_EQ(overlay.projection.m[15], FIXED_ONE);
}
