/*
 * Checks the two indexed pixel formats, 12 (one index byte) and 11 (an index byte, then an alpha
 * byte), by converting rows of pixels to Color4 and back through a codec. Each test hangs a
 * palette of four-byte r, g, b, a entries on a TestSurface, or leaves it null, and only then
 * builds the codec, which takes its settings from the descriptor at construction. Reading looks an
 * index up; writing searches for the closest entry, and the tests pin the tie rule and the part
 * alpha plays in each format.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "codec_test_support.h"

namespace {

using Palette = std::array<uint8_t, 1024>;

// 256 distinct entries: the index spread over the four bytes.
Palette DistinctPalette() {
  Palette p{};
  for (uint32_t i = 0; i < 256; ++i) {
    // The first byte alone keeps the entries apart. The casts wrap modulo 256: entry 10 gets 370 -
    // 256 = 114 as its third byte.
    p[4 * i + 0] = static_cast<uint8_t>(i);
    p[4 * i + 1] = static_cast<uint8_t>(255 - i);
    p[4 * i + 2] = static_cast<uint8_t>(i * 37);
    p[4 * i + 3] = static_cast<uint8_t>(i ^ 0x5A);
  }
  return p;
}

void SetEntry(Palette& p, uint32_t i, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  p[4 * i + 0] = static_cast<uint8_t>(r);
  p[4 * i + 1] = static_cast<uint8_t>(g);
  p[4 * i + 2] = static_cast<uint8_t>(b);
  p[4 * i + 3] = static_cast<uint8_t>(a);
}

// Every index survives read-then-write when the palette entries are distinct; A8P8 keeps
// its alpha byte through every write term.
TEST(PaletteCodec, IndicesRoundTrip) {
  const Palette palette = DistinctPalette();
  for (uint32_t dither = 0; dither < 2; ++dither) {
    TestSurface p8(12, 1, 256, 1);
    TestSurface a8p8(11, 2, 256, 4);
    p8.desc.palette = a8p8.desc.palette = palette.data();
    p8.desc.dither = a8p8.desc.dither = dither;
    for (uint32_t i = 0; i < 256; ++i) {
      p8.bytes[i] = static_cast<uint8_t>(i);
      for (uint32_t y = 0; y < 4; ++y) {
        // The four equal rows put each pair of index and alpha under four different write terms
        // when dithering is on.
        a8p8.bytes[(y * 256 + i) * 2] = static_cast<uint8_t>(255 - i);
        a8p8.bytes[(y * 256 + i) * 2 + 1] = static_cast<uint8_t>(i);
      }
    }
    const std::vector<uint8_t> p8Before = p8.bytes, a8p8Before = a8p8.bytes;
    std::vector<Color4> row(256);
    auto p8Codec = p8.Codec();
    p8Codec->ReadRow(0, 0, row.data());
    p8Codec->WriteRow(0, 0, row.data());
    EXPECT_EQ(p8.bytes, p8Before);
    auto a8p8Codec = a8p8.Codec();
    for (uint32_t y = 0; y < 4; ++y) {
      a8p8Codec->ReadRow(y, 0, row.data());
      a8p8Codec->WriteRow(y, 0, row.data());
    }
    EXPECT_EQ(a8p8.bytes, a8p8Before);
  }
}

TEST(PaletteCodec, WithoutPaletteEveryIndexIsOpaqueWhite) {
  for (int32_t format : {11, 12}) {
    TestSurface s(format, format == 11 ? 2 : 1, 1, 1);
    s.bytes[0] = 0x42;
    // A8P8 takes its alpha from the second byte, so that byte must be full for an opaque result;
    // P8 has no such byte.
    if (format == 11) s.bytes[1] = 0xFF;
    Color4 c{};
    s.Codec()->ReadRow(0, 0, &c);
    EXPECT_TRUE(ColorsEqual(c, Color4{1, 1, 1, 1})) << format;
  }
}

TEST(PaletteCodec, P8SearchTiesToTheLowestIndexAndCountsAlpha) {
  Palette palette{};  // all entries transparent black
  SetEntry(palette, 7, 10, 20, 30, 255);
  SetEntry(palette, 200, 10, 20, 30, 255);
  // Entry 5 comes before 7 and has the same colour, so the opaque input reaches 7 only because
  // alpha counts in the search.
  SetEntry(palette, 5, 10, 20, 30, 0);
  TestSurface s(12, 1, 2, 1);
  s.desc.palette = palette.data();
  const float k = 1.0f / 255.0f;
  const Color4 in[2] = {{10 * k, 20 * k, 30 * k, 1.0f}, {10 * k, 20 * k, 30 * k, 0.0f}};
  s.Codec()->WriteRow(0, 0, in);
  EXPECT_EQ(s.bytes[0], 7);  // the opaque colour, first of its two copies
  EXPECT_EQ(s.bytes[1], 5);  // the transparent entry of the same colour
}

TEST(PaletteCodec, A8P8SearchIgnoresAlphaAndTakesAlphaFromTheColor) {
  Palette palette{};
  for (uint32_t i = 0; i < 256; ++i) SetEntry(palette, i, 255, 255, 255, 255);
  SetEntry(palette, 3, 10, 20, 30, 255);
  SetEntry(palette, 9, 10, 20, 30, 0);  // same colour, transparent: ties, 3 wins
  SetEntry(palette, 12, 200, 0, 0, 0);
  TestSurface s(11, 2, 3, 1);
  s.desc.palette = palette.data();
  const float k = 1.0f / 255.0f;
  const Color4 in[3] = {
      {10 * k, 20 * k, 30 * k, 0.0f}, {200 * k, 0, 0, 1.0f}, {1.0f, 1.0f, 1.0f, 0.5f}};
  s.Codec()->WriteRow(0, 0, in);
  EXPECT_EQ(s.bytes[0], 3);
  // Entry 3 is opaque and entry 12 transparent, yet the alpha bytes written are 0 and 255: they
  // come from the input colours.
  EXPECT_EQ(s.bytes[1], 0);
  EXPECT_EQ(s.bytes[2], 12);
  EXPECT_EQ(s.bytes[3], 255);
  EXPECT_EQ(s.bytes[4], 0);    // white: entry 0 is the first white entry
  EXPECT_EQ(s.bytes[5], 128);  // 127.5 + 0.5
}

TEST(PaletteCodec, A8P8ReplacesPaletteAlphaAndP8KeepsIt) {
  Palette palette{};
  SetEntry(palette, 4, 255, 0, 0, 17);
  TestSurface a8p8(11, 2, 1, 1);
  TestSurface p8(12, 1, 1, 1);
  a8p8.desc.palette = p8.desc.palette = palette.data();
  // The list must keep the buffer's length, since desc.bits was taken in the constructor and a
  // reallocation would leave it dangling.
  a8p8.bytes = {4, 255};
  p8.bytes = {4};
  Color4 a{}, b{};
  a8p8.Codec()->ReadRow(0, 0, &a);
  p8.Codec()->ReadRow(0, 0, &b);
  EXPECT_TRUE(ColorsEqual(a, Color4{1.0f, 0.0f, 0.0f, 1.0f}));
  EXPECT_TRUE(ColorsEqual(b, Color4{1.0f, 0.0f, 0.0f, 17.0f * (1.0f / 255.0f)}));
}

TEST(PaletteCodec, PaletteIsCopiedAtConstruction) {
  Palette palette = DistinctPalette();
  TestSurface s(12, 1, 1, 1);
  s.desc.palette = palette.data();
  s.bytes[0] = 1;
  auto codec = s.Codec();
  // Wiping the caller's array after construction would turn the red of entry 1 from 1/255 to 0 if
  // the codec still read from it.
  palette.fill(0);
  Color4 c{};
  codec->ReadRow(0, 0, &c);
  EXPECT_EQ(c.r, 1.0f / 255.0f);
}

}  // namespace
