// The YUV 4:2:2 texel decoder at the ends of its ranges: every channel is clamped to
// 0..255 on its own, so no channel carries into or borrows from its neighbour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "platform/d3dm/texel_decode.h"

namespace {

// Studio-range BT.601 in 8-bit integers: C = Y - 16, D = U - 128, E = V - 128, each
// channel (C x 298 + ... + 128) / 256 rounded down, then clamped to 0..255.
int32_t Clamp(int64_t v) {
  return v < 0 ? 0 : v > 255 ? 255 : static_cast<int32_t>(v);
}
int64_t FloorDiv256(int64_t v) {
  return static_cast<int64_t>(std::floor(static_cast<double>(v) / 256.0));
}
uint32_t Reference(int32_t y, int32_t u, int32_t v) {
  const int64_t c = y - 16, d = u - 128, e = v - 128;
  const int32_t r = Clamp(FloorDiv256(298 * c + 409 * e + 128));
  const int32_t g = Clamp(FloorDiv256(298 * c - 100 * d - 208 * e + 128));
  const int32_t b = Clamp(FloorDiv256(298 * c + 516 * d + 128));
  return 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
         static_cast<uint32_t>(b);
}

TEST(YuvDecode, EveryTripleClampsEachChannelAlone) {
  // Every Y, U and V, each Y once in the first and once in the second pixel of a pair.
  uint32_t t[2];
  for (int32_t u = 0; u < 256; ++u) {
    for (int32_t v = 0; v < 256; ++v) {
      for (int32_t y = 0; y < 256; ++y) {
        const int32_t y1 = 255 - y;
        const uint8_t uyvy[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(y),
                                 static_cast<uint8_t>(v), static_cast<uint8_t>(y1)};
        DecodeYuvPair(D3DMFMT_UYVY, uyvy, t);
        ASSERT_EQ(t[0], Reference(y, u, v)) << y << " " << u << " " << v;
        ASSERT_EQ(t[1], Reference(y1, u, v)) << y1 << " " << u << " " << v;
      }
    }
  }
}

TEST(YuvDecode, ExtremesInBothByteOrdersAndAgainstTheRealFormula) {
  const int32_t ends[] = {0, 1, 15, 16, 17, 127, 128, 129, 234, 235, 236, 239, 240, 241, 254, 255};
  uint32_t a[2], b[2];
  for (int32_t y : ends) {
    for (int32_t u : ends) {
      for (int32_t v : ends) {
        const uint8_t uyvy[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(y),
                                 static_cast<uint8_t>(v), static_cast<uint8_t>(y)};
        const uint8_t yuy2[4] = {static_cast<uint8_t>(y), static_cast<uint8_t>(u),
                                 static_cast<uint8_t>(y), static_cast<uint8_t>(v)};
        DecodeYuvPair(D3DMFMT_UYVY, uyvy, a);
        DecodeYuvPair(D3DMFMT_YUY2, yuy2, b);
        ASSERT_EQ(a[0], b[0]) << y << " " << u << " " << v;
        ASSERT_EQ(a[1], b[1]) << y << " " << u << " " << v;
        // Within one step of the real-valued conversion, clamped.
        const double r = 1.164383 * (y - 16) + 1.596027 * (v - 128);
        const double g = 1.164383 * (y - 16) - 0.391762 * (u - 128) - 0.812968 * (v - 128);
        const double bl = 1.164383 * (y - 16) + 2.017232 * (u - 128);
        const double want[3] = {r, g, bl};
        for (int k = 0; k < 3; ++k) {
          const double clamped = std::fmin(255.0, std::fmax(0.0, want[k]));
          const int got = static_cast<int>((a[0] >> (16 - 8 * k)) & 255u);
          EXPECT_LE(std::fabs(got - clamped), 1.0) << y << " " << u << " " << v << " channel " << k;
        }
        EXPECT_EQ(a[0] >> 24, 255u);
      }
    }
  }
}

}  // namespace
