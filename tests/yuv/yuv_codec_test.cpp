// The UYVY and YUY2 codec: the conversion figures, the byte orders, the row cache with
// its partial pairs, and a photograph through the dispatcher and back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/pixel_codec.h"
#include "tests/dxt/test_image.h"
#include "texlib/blit_dispatch.h"

namespace {

constexpr int32_t kUyvy = 14, kYuy2 = 15, kA8R8G8B8 = 2;

struct YuvSurface {
  std::vector<uint8_t> bytes;
  SurfaceDesc desc{};

  YuvSurface(int32_t format, uint32_t width, uint32_t height, uint8_t fill = 0) {
    const uint32_t pitch = ((width + 1) & ~1u) * 2;
    bytes.assign(static_cast<size_t>(pitch) * height, fill);
    desc.bits = bytes.data();
    desc.format = format;
    desc.rowPitch = pitch;
    const auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    desc.surfaceBox = SurfaceBox{0, 0, w, h, 0, 1};
    desc.rectBox = desc.surfaceBox;
  }
  std::unique_ptr<PixelCodec> Codec() const {
    return std::unique_ptr<PixelCodec>(CreatePixelCodec(desc));
  }
  // Luma of pixel x and the chroma pair (U, V) of its pair in row y.
  uint32_t Luma(uint32_t x, uint32_t y = 0) const {
    return bytes[y * desc.rowPitch + 2 * x + (desc.format == kUyvy ? 1 : 0)];
  }
  uint32_t U(uint32_t x, uint32_t y = 0) const {
    return bytes[y * desc.rowPitch + 4 * (x / 2) + (desc.format == kUyvy ? 0 : 1)];
  }
  uint32_t V(uint32_t x, uint32_t y = 0) const {
    return bytes[y * desc.rowPitch + 4 * (x / 2) + (desc.format == kUyvy ? 2 : 3)];
  }
};

TEST(YuvCodec, FactoryMakesTheCodecForBothFormats) {
  for (int32_t format : {kUyvy, kYuy2}) {
    YuvSurface s(format, 4, 2);
    auto codec = s.Codec();
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(codec->bytesPerPixel, 0u);
    EXPECT_FALSE(codec->rebased);
  }
}

TEST(YuvCodec, EncodesStudioRangeInBothByteOrders) {
  const struct {
    Color4 color;
    uint32_t y, u, v;
  } cases[] = {
      {{1, 1, 1, 1}, 235, 128, 128}, {{0, 0, 0, 1}, 16, 128, 128}, {{1, 0, 0, 1}, 81, 91, 240},
      {{0, 1, 0, 1}, 145, 55, 35},   {{0, 0, 1, 1}, 41, 240, 111},
  };
  for (const auto& c : cases) {
    for (int32_t format : {kUyvy, kYuy2}) {
      YuvSurface s(format, 2, 1);
      const Color4 pair[2] = {c.color, c.color};
      s.Codec()->WriteRow(0, 0, pair);
      const std::vector<uint8_t> expected =
          format == kUyvy
              ? std::vector<uint8_t>{uint8_t(c.u), uint8_t(c.y), uint8_t(c.v), uint8_t(c.y)}
              : std::vector<uint8_t>{uint8_t(c.y), uint8_t(c.u), uint8_t(c.y), uint8_t(c.v)};
      EXPECT_EQ(s.bytes, expected) << format << " Y " << c.y;
    }
  }
}

TEST(YuvCodec, PairTakesTheFirstPixelsChroma) {
  YuvSurface s(kYuy2, 2, 1);
  const Color4 pair[2] = {{1, 0, 0, 1}, {0, 0, 1, 1}};
  auto codec = s.Codec();
  codec->WriteRow(0, 0, pair);
  codec.reset();
  EXPECT_EQ(s.Luma(0), 81u);
  EXPECT_EQ(s.Luma(1), 41u);
  EXPECT_EQ(s.U(0), 91u);
  EXPECT_EQ(s.V(0), 240u);

  // Blue's luma with red's chroma reads back red-ish: red high, green and blue clamped.
  Color4 out[2];
  s.Codec()->ReadRow(0, 0, out);
  EXPECT_GT(out[1].r, 0.75f);
  EXPECT_EQ(out[1].g, 0.0f);
  EXPECT_EQ(out[1].b, 0.0f);
  EXPECT_EQ(out[1].a, 1.0f);
}

TEST(YuvCodec, DecodesWithClamping) {
  const struct {
    uint8_t y, u, v;
    float r, g, b;
  } cases[] = {
      // 219 steps of the single-precision 1/219.
      {235, 128, 128, 0.99999994f, 0.99999994f, 0.99999994f},
      {16, 128, 128, 0, 0, 0},
      // Luma above the range, V at the top: red and blue clamp to 1, green stays inside.
      {255, 128, 255, 1.0f, 239.0f * 0.00456620986f - 127.0f * 0.00318810996f, 1.0f},
      // Below the range: clamped to 0.
      {0, 128, 128, 0, 0, 0},
  };
  for (const auto& c : cases) {
    YuvSurface s(kUyvy, 2, 1);
    s.bytes = {c.u, c.y, c.v, c.y};
    s.desc.bits = s.bytes.data();
    Color4 out[2];
    s.Codec()->ReadRow(0, 0, out);
    for (const Color4& p : out) {
      EXPECT_EQ(p.r, c.r) << int(c.y);
      EXPECT_EQ(p.g, c.g) << int(c.y);
      EXPECT_EQ(p.b, c.b) << int(c.y);
      EXPECT_EQ(p.a, 1.0f);
    }
  }

  // An 8-bit writer turns 235's 0.99999994 back into 255.
  YuvSurface s(kYuy2, 2, 1);
  s.bytes = {235, 128, 235, 128};
  s.desc.bits = s.bytes.data();
  uint32_t argb[2] = {0, 0};
  SurfaceDesc dst = s.desc;
  dst.bits = reinterpret_cast<uint8_t*>(argb);
  dst.format = kA8R8G8B8;
  dst.rowPitch = 8;
  BlitJob job{};
  ASSERT_EQ(RunBlitJob(job, dst, s.desc, FILTER_NONE), 0);
  EXPECT_EQ(argb[0], 0xFFFFFFFFu);
  EXPECT_EQ(argb[1], 0xFFFFFFFFu);
}

TEST(YuvCodec, BoxInsidePairsKeepsThePartners) {
  // Eight white pixels in UYVY; pair 3 holds bytes that no encoding gives, to show it is
  // never written. Writing red over x = 1 .. 4 decodes the row first.
  YuvSurface s(kUyvy, 8, 1);
  s.bytes = {128, 235, 128, 235, 128, 235, 128, 235, 128, 235, 128, 235, 0x11, 0x22, 0x33, 0x44};
  s.desc.bits = s.bytes.data();
  s.desc.rectBox = SurfaceBox{1, 0, 5, 1, 0, 1};
  {
    auto codec = s.Codec();
    const Color4 red[4] = {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
    codec->WriteRow(0, 0, red);
  }
  const uint32_t luma[6] = {235, 81, 81, 81, 81, 235};
  for (uint32_t x = 0; x < 6; ++x) EXPECT_EQ(s.Luma(x), luma[x]) << x;
  EXPECT_EQ(s.U(0), 128u);  // pair 0 takes white pixel 0's chroma
  EXPECT_EQ(s.V(0), 128u);
  for (uint32_t x : {2u, 4u}) {
    EXPECT_EQ(s.U(x), 91u) << x;
    EXPECT_EQ(s.V(x), 240u) << x;
  }
  EXPECT_EQ(s.bytes[12], 0x11);
  EXPECT_EQ(s.bytes[13], 0x22);
  EXPECT_EQ(s.bytes[14], 0x33);
  EXPECT_EQ(s.bytes[15], 0x44);
}

TEST(YuvCodec, TightBufferOfOddWidthIsReadAndWrittenOnlyInside) {
  // Five pixels a row, rows exactly ten bytes apart, the buffer exactly three rows:
  // the last pair of each row has only its first pixel. Under the address sanitizer
  // any byte touched past the buffer fails the test; past a row, the next row's first
  // pixel would change.
  for (int32_t format : {kUyvy, kYuy2}) {
    SCOPED_TRACE(format);
    constexpr uint32_t kWidth = 5, kHeight = 3;
    std::vector<uint8_t> bytes(kWidth * 2 * kHeight, 0x5A);
    SurfaceDesc desc{};
    desc.bits = bytes.data();
    desc.format = format;
    desc.rowPitch = kWidth * 2;
    desc.surfaceBox = SurfaceBox{0, 0, kWidth, kHeight, 0, 1};
    desc.rectBox = desc.surfaceBox;
    const Color4 grey{0.5f, 0.5f, 0.5f, 1.0f}, white{1, 1, 1, 1};
    {
      auto codec = std::unique_ptr<PixelCodec>(CreatePixelCodec(desc));
      ASSERT_NE(codec, nullptr);
      // Rows written out of order, so a row stored late would land on one before it.
      const Color4 rows[kHeight][kWidth] = {{grey, grey, grey, grey, white},
                                            {white, white, white, white, grey},
                                            {grey, white, grey, white, grey}};
      for (uint32_t y : {2u, 0u, 1u}) codec->WriteRow(y, 0, rows[y]);
    }
    const uint32_t lumaAt = format == kUyvy ? 1 : 0;
    // White is luma 235, grey 126; each row's first pixel is its own.
    EXPECT_EQ(bytes[0 * 10 + lumaAt], 126u);
    EXPECT_EQ(bytes[1 * 10 + lumaAt], 235u);
    EXPECT_EQ(bytes[2 * 10 + lumaAt], 126u);
    EXPECT_EQ(bytes[0 * 10 + 8 + lumaAt], 235u);  // the lone last pixels
    EXPECT_EQ(bytes[1 * 10 + 8 + lumaAt], 126u);
    // Read back: the lone pixel keeps its luma, with no red difference.
    auto codec = std::unique_ptr<PixelCodec>(CreatePixelCodec(desc));
    Color4 row[kWidth];
    codec->ReadRow(0, 0, row);
    EXPECT_NEAR(row[4].g, 1.0f, 0.01f);
    EXPECT_NEAR(row[0].r, 0.5f, 0.01f);
  }
}

TEST(YuvCodec, RowsAreStoredOnRowChangeAndTheLastOnDestruction) {
  YuvSurface s(kYuy2, 2, 3, 0xAB);
  const std::vector<uint8_t> untouched = s.bytes;
  const Color4 black[2] = {{0, 0, 0, 1}, {0, 0, 0, 1}};
  const std::vector<uint8_t> blackPair = {16, 128, 16, 128};
  auto rowBytes = [&](uint32_t y) {
    return std::vector<uint8_t>(s.bytes.begin() + 4 * y, s.bytes.begin() + 4 * y + 4);
  };
  auto codec = s.Codec();
  codec->WriteRow(0, 0, black);
  EXPECT_EQ(s.bytes, untouched);
  codec->WriteRow(1, 0, black);
  EXPECT_EQ(rowBytes(0), blackPair);
  EXPECT_EQ(rowBytes(1), std::vector<uint8_t>(4, 0xAB));
  codec->WriteRow(2, 0, black);
  EXPECT_EQ(rowBytes(1), blackPair);
  EXPECT_EQ(rowBytes(2), std::vector<uint8_t>(4, 0xAB));
  codec.reset();
  EXPECT_EQ(rowBytes(2), blackPair);
}

TEST(YuvCodec, PhotographRoundTripThroughRgb) {
  // The photograph to YUY2, then YUY2 to A8R8G8B8 and back to YUY2: the second YUY2
  // must match the first within the rounding of the two conversions.
  const TestImage image = LoadTestImage(GRAVELUX_TEST_IMAGE);
  ASSERT_EQ(image.width, 128u);
  const uint32_t w = image.width, h = image.height;
  std::vector<uint32_t> rgb = image.argb;
  SurfaceDesc argb{};
  argb.bits = reinterpret_cast<uint8_t*>(rgb.data());
  argb.format = kA8R8G8B8;
  argb.rowPitch = 4 * w;
  argb.surfaceBox = SurfaceBox{0, 0, int32_t(w), int32_t(h), 0, 1};
  argb.rectBox = argb.surfaceBox;

  YuvSurface first(kYuy2, w, h), second(kYuy2, w, h);
  BlitJob job{};
  ASSERT_EQ(RunBlitJob(job, first.desc, argb, FILTER_NONE), 0);
  ASSERT_EQ(RunBlitJob(job, argb, first.desc, FILTER_NONE), 0);
  ASSERT_EQ(RunBlitJob(job, second.desc, argb, FILTER_NONE), 0);

  // Measured 0.64: most bytes come back exactly or off by one; only colours that the
  // first conversion pushed outside RGB lose more, where decoding clamps them.
  double sum = 0;
  for (size_t i = 0; i < first.bytes.size(); ++i) {
    const int d = int(first.bytes[i]) - int(second.bytes[i]);
    sum += double(d) * d;
  }
  const double rmse = std::sqrt(sum / double(first.bytes.size()));
  EXPECT_LT(rmse, 0.8) << rmse;

  // And the RGB that came back is close to the photograph: measured 9.7 on this crop of
  // thin coloured lines, whose colour edges inside a pair lose the second pixel's chroma.
  double rgbSum = 0;
  for (size_t i = 0; i < rgb.size(); ++i) {
    for (int shift = 0; shift < 24; shift += 8) {
      const double d = double((rgb[i] >> shift) & 255) - double((image.argb[i] >> shift) & 255);
      rgbSum += d * d;
    }
  }
  EXPECT_LT(std::sqrt(rgbSum / (3.0 * rgb.size())), 11.0);
}

}  // namespace
