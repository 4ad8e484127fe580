// The block decoders and encoders on small hand-made blocks whose results are known.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "codecs/dxt_block.h"

namespace {

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

BlockPixels Fill(uint32_t pixel) {
  BlockPixels p;
  for (uint32_t& q : p.pixels) q = pixel;
  return p;
}

uint32_t Get16(const uint8_t* p) {
  return p[0] | p[1] << 8;
}
uint32_t Get32(const uint8_t* p) {
  return Get16(p) | Get16(p + 2) << 16;
}

// Colour block bytes from its three fields.
std::vector<uint8_t> ColorBlock(uint16_t c0, uint16_t c1, uint32_t indices) {
  return {static_cast<uint8_t>(c0),
          static_cast<uint8_t>(c0 >> 8),
          static_cast<uint8_t>(c1),
          static_cast<uint8_t>(c1 >> 8),
          static_cast<uint8_t>(indices),
          static_cast<uint8_t>(indices >> 8),
          static_cast<uint8_t>(indices >> 16),
          static_cast<uint8_t>(indices >> 24)};
}

// All 16 pixels take the same 2-bit index.
uint32_t AllIndex(uint32_t index) {
  uint32_t word = 0;
  for (int i = 0; i < 16; ++i) word |= index << (2 * i);
  return word;
}

uint32_t IndexOf(const uint8_t* colorBlock, int pixel) {
  return (Get32(colorBlock + 4) >> (2 * pixel)) & 3;
}

// The 3-bit alpha index of pixel i of a DXT5 block.
uint32_t AlphaIndexOf(const uint8_t* block, int pixel) {
  const uint8_t* g = block + 2 + 3 * (pixel / 8);
  const uint32_t bits = g[0] | g[1] << 8 | g[2] << 16;
  return (bits >> (3 * (pixel % 8))) & 7;
}

TEST(DxtDecode, Expand565ReplicatesTheTopBits) {
  const struct {
    uint16_t in;
    uint32_t out;
  } cases[] = {
      {0xFFFF, 0xFFFFFF}, {0xF800, 0xFF0000}, {0x07E0, 0x00FF00},
      {0x001F, 0x0000FF}, {0x8410, 0x848284}, {0x0000, 0x000000},
  };
  for (const auto& c : cases) EXPECT_EQ(Expand565(c.in), c.out) << std::hex << c.in;
}

TEST(DxtDecode, FourColorModeInterpolatesThirdsWithRounding) {
  // Index i on pixel i % 4 across each row.
  const auto block = ColorBlock(0xFFFF, 0x0000, 0xE4E4E4E4u);
  BlockPixels out;
  DecodeColorBlock(block.data(), out);
  const uint32_t expected[4] = {0xFFFFFFFF, 0xFF000000, Argb(255, 170, 170, 170),
                                Argb(255, 85, 85, 85)};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out.pixels[i], expected[i % 4]) << i;

  // Per channel and asymmetric: (2a + b + 1) / 3 and (a + 2b + 1) / 3 of the widened
  // channels; red 255 / 0, green 0 / 255 (0xF800 > 0x07E0).
  const auto mixed = ColorBlock(0xF800, 0x07E0, 0xE4E4E4E4u);
  DecodeColorBlock(mixed.data(), out);
  EXPECT_EQ(out.pixels[2], Argb(255, 170, 85, 0));
  EXPECT_EQ(out.pixels[3], Argb(255, 85, 170, 0));
}

TEST(DxtDecode, ThreeColorModeWhenColor0IsNotAbove) {
  // color0 < color1: midpoint truncates per channel, index 3 is transparent black.
  const auto block = ColorBlock(0x0000, 0xFFFF, 0xE4E4E4E4u);
  BlockPixels out;
  DecodeColorBlock(block.data(), out);
  EXPECT_EQ(out.pixels[2], Argb(255, 127, 127, 127));
  EXPECT_EQ(out.pixels[3], 0u);

  // Equal endpoints are three-colour mode too: DXT1 gives transparent black, DXT3 and
  // DXT5 black with the alpha half's value.
  const auto equal = ColorBlock(0x8410, 0x8410, AllIndex(3));
  DecodeDxt1Block(equal.data(), out);
  for (uint32_t p : out.pixels) EXPECT_EQ(p, 0u);

  std::vector<uint8_t> dxt3(8, 0xFF);
  dxt3.insert(dxt3.end(), equal.begin(), equal.end());
  DecodeDxt3Block(dxt3.data(), out);
  for (uint32_t p : out.pixels) EXPECT_EQ(p, 0xFF000000u);

  std::vector<uint8_t> dxt5 = {200, 200, 0, 0, 0, 0, 0, 0};
  dxt5.insert(dxt5.end(), equal.begin(), equal.end());
  DecodeDxt5Block(dxt5.data(), out);
  for (uint32_t p : out.pixels) EXPECT_EQ(p, Argb(200, 0, 0, 0));
}

TEST(DxtDecode, NullColorBlockIsAllZero) {
  BlockPixels out = Fill(0x12345678);
  DecodeColorBlock(nullptr, out);
  for (uint32_t p : out.pixels) EXPECT_EQ(p, 0u);
}

TEST(DxtDecode, ExplicitAlphaNibblesPerRowAndColumn) {
  // Row word r holds nibbles r*4 .. r*4+3 for columns 0 .. 3, so pixel i has nibble i.
  std::vector<uint8_t> block = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
  const auto color = ColorBlock(0xFFFF, 0x0000, 0);
  block.insert(block.end(), color.begin(), color.end());
  BlockPixels out;
  DecodeDxt3Block(block.data(), out);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(out.pixels[i], (17 * i) << 24 | 0xFFFFFF) << i;
  EXPECT_EQ(out.pixels[8] >> 24, 136u);
  EXPECT_EQ(out.pixels[15] >> 24, 255u);
}

TEST(DxtDecode, InterpolatedAlphaTables) {
  const struct {
    uint8_t a0, a1;
    uint32_t table[8];
  } cases[] = {
      {255, 0, {255, 0, 218, 182, 145, 109, 72, 36}},  // eight values, no rounding term
      {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},   // six values plus 0 and 255
      {90, 90, {90, 90, 90, 90, 90, 90, 0, 255}},      // equal: six-value mode
      {10, 40, {10, 40, 16, 22, 28, 34, 0, 255}},      // six values, truncating
  };
  const auto color = ColorBlock(0xFFFF, 0x0000, 0);
  for (const auto& c : cases) {
    // Pixel i takes index i % 8: the 24-bit group 0o76543210.
    std::vector<uint8_t> block = {c.a0, c.a1, 0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA};
    block.insert(block.end(), color.begin(), color.end());
    BlockPixels out;
    DecodeDxt5Block(block.data(), out);
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(out.pixels[i] >> 24, c.table[i % 8]) << int(c.a0) << "/" << int(c.a1) << " " << i;
      EXPECT_EQ(out.pixels[i] & 0xFFFFFF, 0xFFFFFFu);
    }
  }
}

TEST(DxtEncode, SolidBlockInEveryFormat) {
  const BlockPixels solid = Fill(Argb(255, 0x8F, 0x47, 0x23));
  const uint32_t color = (0x8F & 0xF8) << 8 | (0x47 & 0xFC) << 3 | 0x23 >> 3;

  uint8_t dxt1[8];
  BlockPixels copy = solid;
  EncodeDxt1Block(copy, dxt1);
  uint8_t dxt3[16], dxt5[16];
  EncodeDxt3Block(solid, dxt3);
  EncodeDxt5Block(solid, dxt5);
  for (const uint8_t* c : {dxt1, dxt3 + 8, dxt5 + 8}) {
    EXPECT_EQ(Get16(c), color);
    EXPECT_EQ(Get16(c + 2), color);
    EXPECT_EQ(Get32(c + 4), 0u);
  }
  // Equal alphas: written twice, no index bits.
  EXPECT_EQ(dxt5[0], 255);
  EXPECT_EQ(dxt5[1], 255);
  for (int i = 2; i < 8; ++i) EXPECT_EQ(dxt5[i], 0) << i;
}

TEST(DxtEncode, TwoColorBlocksTakeTheEndpoints) {
  const struct {
    uint32_t first, second;  // pixels 0..7, 8..15
    uint16_t color0, color1;
  } cases[] = {
      {Argb(255, 255, 0, 0), Argb(255, 0, 0, 255), 0xF800, 0x001F},
      {Argb(255, 255, 255, 255), Argb(255, 0, 0, 0), 0xFFFF, 0x0000},
      // Which colour comes first in the block does not change the ordered endpoints.
      {Argb(255, 0, 0, 0), Argb(255, 255, 255, 255), 0xFFFF, 0x0000},
  };
  for (const auto& c : cases) {
    BlockPixels p;
    for (int i = 0; i < 16; ++i) p.pixels[i] = i < 8 ? c.first : c.second;
    uint8_t block[8];
    EncodeOpaqueColorBlock(p, block);
    EXPECT_EQ(Get16(block), c.color0);
    EXPECT_EQ(Get16(block + 2), c.color1);
    // The pixels that are color0 take index 0, the others index 1: the ones that
    // project exactly onto color1 (t = 1) stay inside the table.
    for (int i = 0; i < 16; ++i) {
      const uint32_t rgb = p.pixels[i] & 0xFFFFFF;
      const bool isColor0 = (Expand565(c.color0) == rgb);
      EXPECT_EQ(IndexOf(block, i), isColor0 ? 0u : 1u) << i;
    }
  }
}

TEST(DxtEncode, GreenRampFallsIntoEqualBins) {
  BlockPixels p;
  for (uint32_t i = 0; i < 16; ++i) p.pixels[i] = Argb(255, 0, 16 * i, 0);
  uint8_t block[8];
  EncodeOpaqueColorBlock(p, block);
  EXPECT_EQ(Get16(block), 60u << 5);
  EXPECT_EQ(Get16(block + 2), 0x0000u);
  const uint32_t expected[16] = {1, 1, 1, 1, 3, 3, 3, 3, 2, 2, 2, 2, 0, 0, 0, 0};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(IndexOf(block, i), expected[i]) << i;
}

TEST(DxtEncode, Dxt1TransparencyRules) {
  // All transparent.
  {
    BlockPixels p = Fill(Argb(127, 200, 100, 50));
    uint8_t block[8];
    EncodeDxt1Block(p, block);
    EXPECT_EQ(Get16(block), 0x0000u);
    EXPECT_EQ(Get16(block + 2), 0xFFFFu);
    EXPECT_EQ(Get32(block + 4), 0xFFFFFFFFu);
  }
  // Alpha 127 is transparent, 128 opaque; a gradient of opaque colours, some of them
  // the would-be marker colours 0 .. 2, around the transparent pixels.
  {
    BlockPixels p;
    for (uint32_t i = 0; i < 16; ++i) p.pixels[i] = Argb(128, 0, 12 * i, 200 - 10 * i);
    p.pixels[0] = Argb(200, 0, 0, 0);  // black: colour 0 is taken by an opaque pixel
    p.pixels[1] = Argb(200, 0, 0, 1);
    const int transparent[] = {3, 6, 7, 12};
    for (int i : transparent) p.pixels[i] = Argb(127, 255, 255, 255);
    BlockPixels in = p;
    uint8_t block[8];
    EncodeDxt1Block(in, block);
    EXPECT_LE(Get16(block), Get16(block + 2));
    for (int i = 0; i < 16; ++i) {
      const bool isTransparent = (p.pixels[i] >> 24) < 128;
      EXPECT_EQ(IndexOf(block, i) == 3, isTransparent) << i;
    }
    BlockPixels decoded;
    DecodeDxt1Block(block, decoded);
    for (int i : transparent) EXPECT_EQ(decoded.pixels[i], 0u);
  }
  // All opaque: four-colour mode.
  {
    BlockPixels p;
    for (uint32_t i = 0; i < 16; ++i) p.pixels[i] = Argb(128, 16 * i, 100, 255 - 16 * i);
    uint8_t block[8];
    EncodeDxt1Block(p, block);
    EXPECT_GT(Get16(block), Get16(block + 2));
  }
  // Two opaque colours with one 5:6:5 value beside transparent pixels: one solid
  // three-colour block of the last opaque pixel's colour. (Channels inside their 5:6:5
  // bins, so that the fitted endpoints, which unweight by truncation, stay in them.)
  {
    BlockPixels p = Fill(Argb(0, 0, 0, 0));
    p.pixels[2] = Argb(255, 0x82, 0x45, 0x24);
    p.pixels[9] = Argb(255, 0x86, 0x46, 0x26);
    uint8_t block[8];
    EncodeDxt1Block(p, block);
    const uint32_t color = (0x86 & 0xF8) << 8 | (0x46 & 0xFC) << 3 | 0x26 >> 3;
    EXPECT_EQ(Get16(block), color);
    EXPECT_EQ(Get16(block + 2), color);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(IndexOf(block, i), (i == 2 || i == 9) ? 0u : 3u);
  }
}

TEST(DxtEncode, Dxt3KeepsTheHighNibble) {
  BlockPixels p = Fill(Argb(0x7F, 10, 20, 30));
  p.pixels[5] = Argb(0xFF, 10, 20, 30);
  p.pixels[10] = Argb(0x10, 10, 20, 30);
  uint8_t block[16];
  EncodeDxt3Block(p, block);
  BlockPixels out;
  DecodeDxt3Block(block, out);
  for (int i = 0; i < 16; ++i) {
    const uint32_t expected = i == 5 ? 255 : i == 10 ? 17 : 119;
    EXPECT_EQ(out.pixels[i] >> 24, expected) << i;
  }
  EXPECT_EQ(Get16(block + 2), 0x77F7u);  // row 1: columns 0, 2, 3 nibble 7, column 1 15
}

TEST(DxtEncode, Dxt5ModeChoices) {
  const struct {
    std::vector<uint8_t> alphas;  // repeated over the 16 pixels
    uint8_t alpha0, alpha1;
    std::vector<uint32_t> indices;  // per value of alphas
    std::vector<uint32_t> decoded;
  } cases[] = {
      {{0, 255}, 255, 0, {1, 0}, {0, 255}},
      {{0, 40, 200, 255}, 40, 200, {6, 0, 1, 7}, {0, 40, 200, 255}},
      {{0, 100, 255}, 255, 0, {1, 5, 0}, {0, 109, 255}},
      {{0, 40, 110, 120, 200, 255}, 40, 200, {6, 0, 3, 4, 1, 7}, {0, 40, 104, 136, 200, 255}},
      {{30, 70, 130}, 130, 30, {1, 5, 0}, {30, 72, 130}},
  };
  for (const auto& c : cases) {
    BlockPixels p;
    for (size_t i = 0; i < 16; ++i) p.pixels[i] = Argb(c.alphas[i % c.alphas.size()], 9, 9, 9);
    uint8_t block[16];
    EncodeDxt5Block(p, block);
    EXPECT_EQ(block[0], c.alpha0);
    EXPECT_EQ(block[1], c.alpha1);
    BlockPixels out;
    DecodeDxt5Block(block, out);
    for (int i = 0; i < 16; ++i) {
      const size_t k = i % c.alphas.size();
      EXPECT_EQ(AlphaIndexOf(block, i), c.indices[k]) << int(c.alphas[k]);
      EXPECT_EQ(out.pixels[i] >> 24, c.decoded[k]) << int(c.alphas[k]);
    }
  }
}

TEST(DxtEncode, WeightingAndClipping) {
  // Weighting and unweighting round-trip the corners of the colour box exactly.
  const WeightedColor white = WeightColor(ColorBgr{255, 255, 255});
  EXPECT_FLOAT_EQ(white.c[0], 0.0820f);
  EXPECT_FLOAT_EQ(white.c[1], 0.6094f);
  EXPECT_FLOAT_EQ(white.c[2], 0.3086f);
  const ColorBgr back = UnweightColor(white);
  EXPECT_EQ(back.blue, 255);
  EXPECT_EQ(back.green, 255);
  EXPECT_EQ(back.red, 255);

  // A segment leaving the box below 0 in blue and above the green weight is cut at both
  // planes; one wholly inside is left alone.
  WeightedColor p{{-0.041f, 0.2f, 0.1f}};
  WeightedColor q{{0.041f, 0.9f, 0.1f}};
  ClipSegmentToBox(p, q);
  EXPECT_NEAR(p.c[0], 0.0f, 1e-7f);
  EXPECT_NEAR(p.c[1], 0.55f, 1e-6f);
  EXPECT_NEAR(q.c[0], 0.041f * (0.0594f / 0.35f), 1e-5f);
  EXPECT_NEAR(q.c[1], 0.6094f, 1e-6f);
  EXPECT_EQ(p.c[2], 0.1f);
  EXPECT_EQ(q.c[2], 0.1f);
  WeightedColor a{{0.01f, 0.2f, 0.1f}}, b{{0.05f, 0.5f, 0.3f}};
  const WeightedColor a0 = a, b0 = b;
  ClipSegmentToBox(a, b);
  EXPECT_EQ(std::memcmp(&a, &a0, sizeof a), 0);
  EXPECT_EQ(std::memcmp(&b, &b0, sizeof b), 0);

  // The square of a symmetric matrix, upper triangle.
  const SymMatrix3 m{1, 2, 3, 4, 5, 6};
  const SymMatrix3 n = SquareSymmetric3(m);
  EXPECT_EQ(n.m00, 14.0f);
  EXPECT_EQ(n.m01, 25.0f);
  EXPECT_EQ(n.m02, 31.0f);
  EXPECT_EQ(n.m11, 45.0f);
  EXPECT_EQ(n.m12, 56.0f);
  EXPECT_EQ(n.m22, 70.0f);
}

}  // namespace
