// The per-pixel codecs handle rows several pixels at a time with a one-pixel tail; every
// row width and every position in a row must give the pixel-by-pixel result. Checked
// against the formulas themselves, with out-of-range and NaN components on writing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "codec_test_support.h"

namespace {

// A width of 0 is a real case: ReadChannel then gives 1.0 and WriteChannel adds no bits, so a
// format without alpha reads as opaque.
struct Channel {
  uint32_t shift, bits;  // bits 0: the format lacks the channel
};

struct Layout {
  int32_t format;
  const char* name;
  uint32_t bytes;
  Channel r, g, b, a;
};

// The shifts count from bit 0 of the little-endian word that Load builds, so red at shift 16 in
// R8G8B8 is the third byte of the pixel in memory.
const Layout kLayouts[] = {
    {1, "R8G8B8", 3, {16, 8}, {8, 8}, {0, 8}, {0, 0}},
    {2, "A8R8G8B8", 4, {16, 8}, {8, 8}, {0, 8}, {24, 8}},
    {3, "X8R8G8B8", 4, {16, 8}, {8, 8}, {0, 8}, {0, 0}},
    {4, "R5G6B5", 2, {11, 5}, {5, 6}, {0, 5}, {0, 0}},
    {5, "X1R5G5B5", 2, {10, 5}, {5, 5}, {0, 5}, {0, 0}},
    {6, "A1R5G5B5", 2, {10, 5}, {5, 5}, {0, 5}, {15, 1}},
    {7, "A4R4G4B4", 2, {8, 4}, {4, 4}, {0, 4}, {12, 4}},
    {8, "R3G3B2", 1, {5, 3}, {2, 3}, {0, 2}, {0, 0}},
    {9, "A8R3G3B2", 2, {5, 3}, {2, 3}, {0, 2}, {8, 8}},
    {10, "X4R4G4B4", 2, {8, 4}, {4, 4}, {0, 4}, {0, 0}},
    {13, "A8", 1, {0, 0}, {0, 0}, {0, 0}, {0, 8}},
};

// Holds each of 0 to 15 once, indexed by row and then by x plus slice, both modulo 4. A value k
// becomes the offset (k + 0.5) / 16, so the offsets stay strictly between 0 and 1.
constexpr int kDither[4][4] = {{15, 7, 13, 5}, {3, 11, 1, 9}, {12, 4, 14, 6}, {0, 8, 2, 10}};

float ReadChannel(uint32_t v, Channel c) {
  if (c.bits == 0) return 1.0f;
  const uint32_t full = (1u << c.bits) - 1u;
  // Multiplies by the rounded reciprocal instead of dividing. The two can differ in the last bit,
  // and the read test compares floats exactly.
  return static_cast<float>((v >> c.shift) & full) * (1.0f / static_cast<float>(full));
}

// Scales to the channel's range, adds the offset and truncates. For 5 bits, 0.5 scales to 15.5: an
// offset of 0.5 gives 16, while a dither offset of 0.09375 gives 15.
uint32_t WriteChannel(float c, Channel ch, float d) {
  if (ch.bits == 0) return 0;
  const float full = static_cast<float>((1u << ch.bits) - 1u);
  float v = c * full;
  v = v + d;
  // The argument order matters: std::max(0.0f, NaN) returns its first argument, so NaN is written
  // as 0. Swapped, NaN would reach the integer cast, which is undefined. Clamping after the offset
  // keeps 1.0 at full scale, as 31.5 becomes 31.
  v = std::min(std::max(0.0f, v), full);
  return static_cast<uint32_t>(static_cast<int32_t>(v)) << ch.shift;
}

uint32_t Load(const uint8_t* p, uint32_t bytes) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

// The fixed seeds make a failure repeatable. The shift drops the low bits, which repeat quickly in
// a generator of this kind; the lowest one merely alternates.
uint32_t Next(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

TEST(PerPixelRowWidths, ReadMatchesTheFormulaAtEveryPosition) {
  uint32_t state = 7;
  for (const Layout& f : kLayouts) {
    SCOPED_TRACE(f.name);
    for (uint32_t width = 1; width <= 11; ++width) {
      TestSurface s(f.format, f.bytes, width, 2);
      for (uint8_t& byte : s.bytes) byte = static_cast<uint8_t>(Next(state));
      // One entry more than the row acts as a guard. ReadChannel's results lie between 0 and 1, so
      // -7 can't be mistaken for a pixel.
      std::vector<Color4> row(width + 1, Color4{-7.0f, -7.0f, -7.0f, -7.0f});
      s.Codec()->ReadRow(1, 0, row.data());
      for (uint32_t x = 0; x < width; ++x) {
        // Row 1 starts width pixels in, as the rows here have no padding.
        const uint32_t v = Load(&s.bytes[(width + x) * f.bytes], f.bytes);
        EXPECT_EQ(row[x].r, ReadChannel(v, f.r)) << "width " << width << " x " << x;
        EXPECT_EQ(row[x].g, ReadChannel(v, f.g)) << "width " << width << " x " << x;
        EXPECT_EQ(row[x].b, ReadChannel(v, f.b)) << "width " << width << " x " << x;
        EXPECT_EQ(row[x].a, ReadChannel(v, f.a)) << "width " << width << " x " << x;
      }
      EXPECT_EQ(row[width].r, -7.0f) << "read past the row, width " << width;
    }
  }
}

TEST(PerPixelRowWidths, WriteMatchesTheFormulaAtEveryPosition) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  uint32_t state = 11;
  for (const Layout& f : kLayouts) {
    SCOPED_TRACE(f.name);
    for (uint32_t width = 1; width <= 11; ++width) {
      for (uint32_t dither = 0; dither < 2; ++dither) {
        // Row 1 of slice 2 of a 3-slice block, one spare pixel after each row.
        TestSurface s(f.format, f.bytes, width + 1, 2, 3);
        s.desc.rectBox.right = static_cast<int32_t>(width);
        s.desc.dither = dither;
        std::vector<Color4> row(width);
        for (Color4& c : row) {
          float* p = &c.r;
          for (int i = 0; i < 4; ++i) {
            const uint32_t r = Next(state);
            // Components run from -0.25 to just under 1.25, so both clamps are reached, and about
            // one in 23 is NaN.
            p[i] = (r % 23 == 0) ? nan : static_cast<float>(r % 3000) / 2000.0f - 0.25f;
          }
        }
        s.Codec()->WriteRow(1, 2, row.data());
        // Two slices of two rows plus one row come first, so the line is the sixth, each width + 1
        // pixels long.
        const uint8_t* line = &s.bytes[(2 * 2 + 1) * (width + 1) * f.bytes];
        for (uint32_t x = 0; x < width; ++x) {
          // The slice number shifts the matrix column: x = 0 in slice 2 takes kDither[1][2], which
          // is 1, giving 1.5 / 16 = 0.09375.
          const float d = dither ? (kDither[1][(x + 2) % 4] + 0.5f) / 16.0f : 0.5f;
          const Color4& c = row[x];
          const uint32_t want = WriteChannel(c.r, f.r, d) | WriteChannel(c.g, f.g, d) |
                                WriteChannel(c.b, f.b, d) | WriteChannel(c.a, f.a, d);
          EXPECT_EQ(Load(line + x * f.bytes, f.bytes), want)
              << "width " << width << " x " << x << " dither " << dither;
        }
        EXPECT_EQ(Load(line + width * f.bytes, f.bytes), 0u) << "wrote past the row";
      }
    }
  }
}

}  // namespace
