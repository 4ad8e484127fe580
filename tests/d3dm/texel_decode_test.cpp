// The device's own decoders into the sampler's A8R8G8B8 copies.
#include <gtest/gtest.h>

#include <vector>

#include "platform/d3dm/texel_decode.h"

namespace {

uint32_t DecodeOne(D3DMFORMAT format, std::vector<uint8_t> bytes) {
  bytes.resize(4, 0);
  uint32_t out = 0xDEADBEEF;
  EXPECT_TRUE(DecodeTexels(format, {bytes.data(), 4, 1, 1, 0, 0, 1, 1}, &out));
  return out;
}

struct PixelCase {
  D3DMFORMAT format;
  std::vector<uint8_t> bytes;
  uint32_t argb;
};

TEST(TexelDecode, EveryPerPixelFormat) {
  const PixelCase cases[] = {
      {D3DMFMT_R8G8B8, {0x30, 0x20, 0x10}, 0xFF102030},
      {D3DMFMT_A8R8G8B8, {0x44, 0x33, 0x22, 0x11}, 0x11223344},
      {D3DMFMT_X8R8G8B8, {0x44, 0x33, 0x22, 0x00}, 0xFF223344},
      {D3DMFMT_R5G6B5, {0x00, 0xF8}, 0xFFFF0000},
      {D3DMFMT_R5G6B5, {0xE0, 0x07}, 0xFF00FF00},
      {D3DMFMT_R5G6B5, {0x10, 0x84}, 0xFF848284},  // mid values round to nearest
      {D3DMFMT_X1R5G5B5, {0x00, 0x7C}, 0xFFFF0000},
      {D3DMFMT_A1R5G5B5, {0x1F, 0x00}, 0x000000FF},
      {D3DMFMT_A1R5G5B5, {0xE0, 0x83}, 0xFF00FF00},
      {D3DMFMT_A4R4G4B4, {0x00, 0x8F}, 0x88FF0000},
      {D3DMFMT_X4R4G4B4, {0x0F, 0x0F}, 0xFFFF00FF},
      {D3DMFMT_R3G3B2, {0xE0}, 0xFFFF0000},
      {D3DMFMT_R3G3B2, {0x1C}, 0xFF00FF00},
      {D3DMFMT_R3G3B2, {0x03}, 0xFF0000FF},
      {D3DMFMT_A8R3G3B2, {0xE3, 0x40}, 0x40FF00FF},
      {D3DMFMT_A8, {0x80}, 0x80000000},
      {D3DMFMT_P8, {0x7F}, 0xFF7F7F7F},
      {D3DMFMT_A8P8, {0x10, 0x20}, 0x20101010},
  };
  for (const PixelCase& c : cases) {
    EXPECT_EQ(DecodeOne(c.format, c.bytes), c.argb) << "format " << c.format;
  }
}

TEST(TexelDecode, RefusesFormatsWithoutStorage) {
  uint32_t out = 0;
  const uint8_t bytes[4] = {};
  for (D3DMFORMAT f : {D3DMFMT_UNKNOWN, D3DMFMT_D16, D3DMFMT_INDEX16, D3DMFMT_VERTEXDATA}) {
    EXPECT_FALSE(DecodeTexels(f, {bytes, 4, 1, 1, 0, 0, 1, 1}, &out)) << f;
  }
}

TEST(TexelDecode, Dxt1FourAndThreeColorModes) {
  uint32_t t[16];
  // Red over blue, c0 > c1: four colours; row 0 uses indices 0, 1, 2, 3.
  const uint8_t four[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};
  DecodeDxtBlock(D3DMFMT_DXT1, four, t);
  EXPECT_EQ(t[0], 0xFFFF0000u);
  EXPECT_EQ(t[1], 0xFF0000FFu);
  EXPECT_EQ(t[2], 0xFFAA0055u);
  EXPECT_EQ(t[3], 0xFF5500AAu);
  EXPECT_EQ(t[4], 0xFFFF0000u);
  // c0 <= c1: the midpoint and transparent black.
  const uint8_t three[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};
  DecodeDxtBlock(D3DMFMT_DXT1, three, t);
  EXPECT_EQ(t[2], 0xFF7F007Fu);
  EXPECT_EQ(t[3], 0x00000000u);
}

TEST(TexelDecode, Dxt3ExplicitAlphaAlwaysFourColors) {
  uint8_t block[16] = {0x0F, 0xF0};  // texels 0..3 alpha F, 0, 0, F
  // Colour half with c0 < c1: still four colours, never transparent.
  block[8] = 0x00, block[9] = 0x00, block[10] = 0xFF, block[11] = 0xFF;
  block[12] = 0xC0;  // texel 3 uses index 3
  uint32_t t[16];
  DecodeDxtBlock(D3DMFMT_DXT3, block, t);
  EXPECT_EQ(t[0], 0xFF000000u);
  EXPECT_EQ(t[1] >> 24, 0u);
  EXPECT_EQ(t[3], 0xFFAAAAAAu);
}

TEST(TexelDecode, Dxt5AlphaInBothModes) {
  uint32_t t[16];
  // Texel 0 index 2, texel 1 index 7, texel 2 index 6.
  uint8_t eight[16] = {255, 0, 0xBA, 0x01};
  DecodeDxtBlock(D3DMFMT_DXT5, eight, t);
  EXPECT_EQ(t[0] >> 24, 219u);
  EXPECT_EQ(t[1] >> 24, 36u);
  EXPECT_EQ(t[2] >> 24, 73u);
  uint8_t six[16] = {0, 255, 0xBA, 0x01};
  DecodeDxtBlock(D3DMFMT_DXT5, six, t);
  EXPECT_EQ(t[0] >> 24, 51u);
  EXPECT_EQ(t[1] >> 24, 255u);
  EXPECT_EQ(t[2] >> 24, 0u);
}

TEST(TexelDecode, YuvPairsInBothByteOrders) {
  uint32_t t[2];
  const uint8_t uyvy[4] = {128, 235, 128, 16};
  DecodeYuvPair(D3DMFMT_UYVY, uyvy, t);
  EXPECT_EQ(t[0], 0xFFFFFFFFu);
  EXPECT_EQ(t[1], 0xFF000000u);
  const uint8_t yuy2[4] = {235, 128, 16, 128};
  DecodeYuvPair(D3DMFMT_YUY2, yuy2, t);
  EXPECT_EQ(t[0], 0xFFFFFFFFu);
  EXPECT_EQ(t[1], 0xFF000000u);
  const uint8_t red[4] = {90, 81, 240, 81};  // studio-range red
  DecodeYuvPair(D3DMFMT_UYVY, red, t);
  EXPECT_EQ(t[0], 0xFFFF0000u);
}

TEST(TexelDecode, RegionStaysInsideSurfaceAndRect) {
  // A 2 x 2 DXT1 level is one block; only its four texels may be written.
  const uint8_t block[8] = {0x00, 0xF8, 0x00, 0xF8};
  std::vector<uint32_t> small(4, 0);
  ASSERT_TRUE(DecodeTexels(D3DMFMT_DXT1, {block, 8, 2, 2, 0, 0, 2, 2}, small.data()));
  for (uint32_t v : small) EXPECT_EQ(v, 0xFFFF0000u);

  // A 2 x 1 sub-rectangle of a 4 x 3 surface: nothing outside it changes.
  std::vector<uint8_t> pixels(8 * 3, 0xFF);  // pitch 8, all white
  std::vector<uint32_t> out(12, 0x12345678);
  ASSERT_TRUE(DecodeTexels(D3DMFMT_R5G6B5, {pixels.data(), 8, 4, 3, 1, 1, 3, 2}, out.data()));
  for (uint32_t i = 0; i < 12; ++i) {
    const bool inside = i == 5 || i == 6;
    EXPECT_EQ(out[i], inside ? 0xFFFFFFFFu : 0x12345678u) << i;
  }
}

}  // namespace
