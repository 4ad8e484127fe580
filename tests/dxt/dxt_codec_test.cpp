// The DXT codec over small surfaces: when block rows are decoded and encoded, the
// premultiplied formats, the tiny surfaces that repeat their pixels, and a photographic
// image through the dispatcher and back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/dxt_block.h"
#include "codecs/pixel_codec.h"
#include "tests/dxt/test_image.h"
#include "texlib/blit_dispatch.h"

namespace {

constexpr int32_t kDxt1 = 16, kDxt2 = 17, kDxt3 = 18, kDxt4 = 19, kDxt5 = 20;
constexpr int32_t kA8R8G8B8 = 2;
constexpr float k255 = 1.0f / 255.0f;

uint32_t BlockBytes(int32_t format) {
  return format == kDxt1 ? 8 : 16;
}

// A block-compressed surface in memory with its description; the box is the whole
// surface unless a test narrows it.
struct DxtSurface {
  std::vector<uint8_t> bytes;
  SurfaceDesc desc{};
  uint32_t blocksWide;

  DxtSurface(int32_t format, uint32_t width, uint32_t height, uint32_t depth = 1, uint8_t fill = 0)
      : blocksWide((width + 3) / 4) {
    const uint32_t pitch = blocksWide * BlockBytes(format);
    const uint32_t slice = pitch * ((height + 3) / 4);
    bytes.assign(static_cast<size_t>(slice) * depth, fill);
    desc.bits = bytes.data();
    desc.format = format;
    desc.rowPitch = pitch;
    desc.slicePitch = depth > 1 ? slice : 0;
    const auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    desc.surfaceBox = SurfaceBox{0, 0, w, h, 0, 1};
    desc.rectBox = SurfaceBox{0, 0, w, h, 0, static_cast<int32_t>(depth)};
  }

  std::unique_ptr<PixelCodec> Codec() const {
    return std::unique_ptr<PixelCodec>(CreatePixelCodec(desc));
  }
  uint8_t* Block(uint32_t bx, uint32_t by, uint32_t z = 0) {
    return bytes.data() + z * desc.slicePitch + by * desc.rowPitch + bx * BlockBytes(desc.format);
  }
  // The 16 stored pixels of a block, decoded by the block functions.
  BlockPixels Decoded(uint32_t bx, uint32_t by, uint32_t z = 0) {
    BlockPixels out;
    const uint8_t* b = Block(bx, by, z);
    if (desc.format == kDxt1) {
      DecodeDxt1Block(b, out);
    } else if (desc.format <= kDxt3) {
      DecodeDxt3Block(b, out);
    } else {
      DecodeDxt5Block(b, out);
    }
    return out;
  }
};

Color4 Rgba(float r, float g, float b, float a) {
  return Color4{r, g, b, a};
}

std::vector<Color4> Row(uint32_t n, Color4 c) {
  return std::vector<Color4>(n, c);
}

void ExpectColor(const Color4& c, float r, float g, float b, float a, const char* what) {
  EXPECT_EQ(c.r, r) << what;
  EXPECT_EQ(c.g, g) << what;
  EXPECT_EQ(c.b, b) << what;
  EXPECT_EQ(c.a, a) << what;
}

TEST(DxtCodec, FactoryMakesOneCodecForAllFiveFormats) {
  for (int32_t format : {kDxt1, kDxt2, kDxt3, kDxt4, kDxt5}) {
    DxtSurface s(format, 8, 8);
    auto codec = s.Codec();
    ASSERT_NE(codec, nullptr) << format;
    EXPECT_EQ(codec->bytesPerPixel, 0u);
    EXPECT_FALSE(codec->rebased);
    EXPECT_EQ(codec->width, 8u);
  }
}

TEST(DxtCodec, WholeSurfaceIsEncodedOnceBlockRowByBlockRow) {
  DxtSurface s(kDxt1, 8, 8, 1, 0xCD);
  const std::vector<uint8_t> untouched = s.bytes;
  const uint32_t rowBytes = s.desc.rowPitch;  // one row of two 8-byte blocks

  // Row y has a colour of its own; the expected blocks come from the block encoder.
  std::vector<std::vector<Color4>> rows;
  for (uint32_t y = 0; y < 8; ++y) rows.push_back(Row(8, Rgba(y / 7.0f, 0.5f, 1.0f - y / 7.0f, 1)));
  std::vector<uint8_t> expected(s.bytes.size());
  for (uint32_t by = 0; by < 2; ++by) {
    for (uint32_t bx = 0; bx < 2; ++bx) {
      BlockPixels p;
      for (uint32_t i = 0; i < 16; ++i) {
        const Color4& c = rows[4 * by + i / 4][4 * bx + i % 4];
        auto q = [](float v) { return static_cast<uint32_t>(v * 255.0f + 0.5f); };
        p.pixels[i] = 0xFF000000u | q(c.r) << 16 | q(c.g) << 8 | q(c.b);
      }
      EncodeDxt1Block(p, expected.data() + by * rowBytes + bx * 8);
    }
  }

  auto codec = s.Codec();
  for (uint32_t y = 0; y < 4; ++y) codec->WriteRow(y, 0, rows[y].data());
  EXPECT_EQ(s.bytes, untouched) << "nothing is stored while block row 0 is being written";
  codec->WriteRow(4, 0, rows[4].data());
  EXPECT_EQ(0, std::memcmp(s.bytes.data(), expected.data(), rowBytes));
  EXPECT_EQ(0, std::memcmp(s.bytes.data() + rowBytes, untouched.data() + rowBytes, rowBytes));
  for (uint32_t y = 5; y < 8; ++y) codec->WriteRow(y, 0, rows[y].data());
  codec.reset();
  EXPECT_EQ(s.bytes, expected);
}

TEST(DxtCodec, WritesInsideBlocksKeepThePixelsAroundTheBox) {
  // An 8x8 surface of pure red; one box starts at x = 2, another covers rows 1 to 5
  // only. Red and blue are exact in 5:6:5, so surviving pixels come back exactly.
  const Color4 red = Rgba(1, 0, 0, 1), blue = Rgba(0, 0, 1, 1);
  const struct {
    SurfaceBox box;
  } cases[] = {{{2, 0, 8, 8, 0, 1}}, {{0, 1, 8, 6, 0, 1}}, {{1, 2, 7, 7, 0, 1}}};
  for (const auto& c : cases) {
    DxtSurface s(kDxt1, 8, 8);
    {
      auto codec = s.Codec();
      const auto row = Row(8, red);
      for (uint32_t y = 0; y < 8; ++y) codec->WriteRow(y, 0, row.data());
    }
    s.desc.rectBox = c.box;
    {
      auto codec = s.Codec();
      const auto row = Row(codec->width, blue);
      for (uint32_t y = 0; y < codec->height; ++y) codec->WriteRow(y, 0, row.data());
    }
    s.desc.rectBox = SurfaceBox{0, 0, 8, 8, 0, 1};
    auto reader = s.Codec();
    std::vector<Color4> out(8);
    for (int32_t y = 0; y < 8; ++y) {
      reader->ReadRow(y, 0, out.data());
      for (int32_t x = 0; x < 8; ++x) {
        const bool inside =
            x >= c.box.left && x < c.box.right && y >= c.box.top && y < c.box.bottom;
        const Color4 want = inside ? blue : red;
        EXPECT_TRUE(ColorsEqual(out[x], want))
            << "box " << c.box.left << "," << c.box.top << " pixel " << x << "," << y;
      }
    }
  }
}

TEST(DxtCodec, PremultipliedFormatsUndoAlphaOnRead) {
  // DXT4 blocks with one alpha (alpha0 = alpha1) and one colour each.
  const struct {
    uint8_t alpha;
    uint16_t color;  // 5:6:5
    float r, g, b, a;
  } cases[] = {
      // red 66, green 0: 66/255 below 128/255 divides; alpha 128.
      {128, 8 << 11, (66 * k255) / (128 * k255), 0, 0, 128 * k255},
      // red 206 is above the alpha: reads as 1.
      {128, 25 << 11 | 0x1F, 1.0f, 0, 1.0f, 128 * k255},
      // alpha 0: no colour.
      {0, 0xFFFF, 0, 0, 0, 0},
      // opaque: unchanged.
      {255, 8 << 11, 66 * k255, 0, 0, 1.0f},
  };
  for (const auto& c : cases) {
    DxtSurface s(kDxt4, 4, 4);
    uint8_t* b = s.Block(0, 0);
    b[0] = b[1] = c.alpha;
    b[8] = static_cast<uint8_t>(c.color);
    b[9] = static_cast<uint8_t>(c.color >> 8);
    b[10] = static_cast<uint8_t>(c.color);
    b[11] = static_cast<uint8_t>(c.color >> 8);
    auto codec = s.Codec();
    std::vector<Color4> out(4);
    codec->ReadRow(2, 0, out.data());
    ExpectColor(out[3], c.r, c.g, c.b, c.a, "DXT4 read");
  }

  // DXT2 undoes it the same way: nibble 8 is alpha 136, stored red 66.
  DxtSurface s(kDxt2, 4, 4);
  uint8_t* b = s.Block(0, 0);
  std::memset(b, 0x88, 8);
  b[8] = b[10] = 0;
  b[9] = b[11] = 8 << 3;
  std::vector<Color4> out(4);
  s.Codec()->ReadRow(0, 0, out.data());
  ExpectColor(out[0], (66 * k255) / (136 * k255), 0, 0, 136 * k255, "DXT2 read");
}

TEST(DxtCodec, PremultipliedFormatsApplyAlphaOnWrite) {
  // Red 1.0 at alpha 0.5 reaches the encoder as red 128, alpha 128 in DXT4; the plain
  // format keeps red 255. Decoded raw: 128 is 5:6:5 red 16, widened to 132; DXT2 and
  // DXT3 keep the alpha's high nibble, 8, which reads 136.
  const struct {
    int32_t format;
    uint32_t red, alpha;
  } cases[] = {{kDxt4, 132, 128}, {kDxt5, 255, 128}, {kDxt2, 132, 136}, {kDxt3, 255, 136}};
  for (const auto& c : cases) {
    DxtSurface s(c.format, 4, 4);
    {
      auto codec = s.Codec();
      const auto row = Row(4, Rgba(1.0f, 0, 0, 0.5f));
      for (uint32_t y = 0; y < 4; ++y) codec->WriteRow(y, 0, row.data());
    }
    const BlockPixels p = s.Decoded(0, 0);
    for (uint32_t px : p.pixels) {
      EXPECT_EQ((px >> 16) & 255, c.red) << c.format;
      EXPECT_EQ(px >> 24, c.alpha) << c.format;
    }
  }
}

TEST(DxtCodec, TinySurfacesRepeatTheirPixelsAcrossTheBlock) {
  // Pixel (x, y) of the surface gets a colour of its own; after writing, stored pixel
  // (k, i) of the block equals stored pixel (k & yMask, i & xMask).
  const struct {
    uint32_t width, height, xMask, yMask;
  } cases[] = {{1, 1, 0, 0}, {2, 2, 1, 1}, {2, 8, 1, 3}, {8, 1, 3, 0}, {4, 4, 3, 3}};
  for (const auto& c : cases) {
    DxtSurface s(kDxt5, c.width, c.height);
    {
      auto codec = s.Codec();
      std::vector<Color4> row(c.width);
      for (uint32_t y = 0; y < c.height; ++y) {
        for (uint32_t x = 0; x < c.width; ++x) {
          row[x] = Rgba(x / 7.0f, y / 7.0f, 0.25f, (1 + x + y) / 16.0f);
        }
        codec->WriteRow(y, 0, row.data());
      }
    }
    for (uint32_t by = 0; by < (c.height + 3) / 4; ++by) {
      for (uint32_t bx = 0; bx < (c.width + 3) / 4; ++bx) {
        const BlockPixels p = s.Decoded(bx, by);
        for (uint32_t k = 0; k < 4; ++k) {
          for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(p.pixels[4 * k + i], p.pixels[4 * (k & c.yMask) + (i & c.xMask)])
                << c.width << "x" << c.height << " pixel " << i << "," << k;
          }
        }
      }
    }
    if (c.width == 1) {
      // One pixel fills its block: every stored pixel has its alpha, trunc(0.0625 *
      // 255 + 0.5) = 16.
      const BlockPixels p = s.Decoded(0, 0);
      for (uint32_t px : p.pixels) EXPECT_EQ(px >> 24, 16u);
    }
  }
}

TEST(DxtCodec, EdgeBlocksRepeatTheLastRealRowAndColumn) {
  // Red in the first block row and column, greys of their own elsewhere. Each stored
  // block, at every encoder level, must be the block encoder's for the real pixels with the
  // surface's last row and column repeated: nothing from an earlier block row or from the zeroed
  // cache may tint the greys.
  const struct { uint32_t width, height; } sizes[] = {{8, 6}, {6, 8}};
  for (const auto& size : sizes) {
    for (int32_t format : {kDxt1, kDxt3, kDxt5}) {
      for (uint32_t level = DXT_QUALITY_DEVICE; level <= DXT_QUALITY_HIGH; ++level) {
        const uint32_t w = size.width, h = size.height;
        auto pixel = [&](uint32_t x, uint32_t y) {
          if (x < 4 && y < 4) return 0xFFFF0000u;
          const uint32_t g = 60 + 20 * x + 9 * y;
          return 0xFF000000u | g << 16 | g << 8 | g;
        };
        DxtSurface s(format, w, h);
        s.desc.dxtQuality = level;
        {
          auto codec = s.Codec();
          std::vector<Color4> row(w);
          for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
              const uint32_t p = pixel(x, y);
              row[x] = Rgba(((p >> 16) & 255) * k255, ((p >> 8) & 255) * k255, (p & 255) * k255, 1);
            }
            codec->WriteRow(y, 0, row.data());
          }
        }
        for (uint32_t by = 0; by < 2; ++by) {
          for (uint32_t bx = 0; bx < 2; ++bx) {
            BlockPixels p;
            for (uint32_t i = 0; i < 16; ++i) {
              const uint32_t x = 4 * bx + i % 4, y = 4 * by + i / 4;
              p.pixels[i] = pixel(x < w ? x : w - 1, y < h ? y : h - 1);
            }
            uint8_t expected[16];
            if (format == kDxt1) {
              EncodeDxt1Blocks(&p, 1, expected, level);
            } else if (format == kDxt3) {
              EncodeDxt3Blocks(&p, 1, expected, level);
            } else {
              EncodeDxt5Blocks(&p, 1, expected, level);
            }
            EXPECT_EQ(0, std::memcmp(s.Block(bx, by), expected, BlockBytes(format)))
                << w << "x" << h << " format " << format << " level " << level << " block " << bx
                << "," << by;
            const BlockPixels back = s.Decoded(bx, by);
            for (uint32_t i = 0; i < 16 && (bx == 1 || by == 1); ++i) {
              const int32_t r = (back.pixels[i] >> 16) & 255, b = back.pixels[i] & 255;
              EXPECT_LE(std::abs(r - b), 8) << w << "x" << h << " block " << bx << "," << by;
            }
          }
        }
      }
    }
  }
}

TEST(DxtCodec, ReadsServeTheCachedBlockRowUntilTheSliceChanges) {
  // Two slices of 4x8, both solid blocks; memory changed behind the codec's back shows
  // only once the codec moves to another block row or slice.
  DxtSurface s(kDxt1, 4, 8, 2);
  auto solid = [&](uint32_t by, uint32_t z, uint16_t color) {
    uint8_t* b = s.Block(0, by, z);
    b[0] = b[2] = static_cast<uint8_t>(color);
    b[1] = b[3] = static_cast<uint8_t>(color >> 8);
    std::memset(b + 4, 0, 4);
  };
  for (uint32_t z = 0; z < 2; ++z) {
    solid(0, z, 0xF800);
    solid(1, z, 0xF800);
  }
  s.desc.rectBox = SurfaceBox{1, 0, 3, 8, 0, 2};  // a box inside the blocks
  auto codec = s.Codec();
  std::vector<Color4> out(2);
  codec->ReadRow(0, 0, out.data());
  ExpectColor(out[0], 1, 0, 0, 1, "first read");
  solid(0, 0, 0x001F);
  solid(0, 1, 0x001F);
  codec->ReadRow(3, 0, out.data());
  ExpectColor(out[1], 1, 0, 0, 1, "same block row: cached");
  codec->ReadRow(0, 1, out.data());
  ExpectColor(out[0], 0, 0, 1, 1, "other slice: reloaded");
  codec->ReadRow(4, 1, out.data());
  ExpectColor(out[0], 1, 0, 0, 1, "other block row: reloaded");
  codec->ReadRow(0, 0, out.data());
  ExpectColor(out[1], 0, 0, 1, 1, "back to slice 0: reloaded");
}

TEST(DxtCodec, ThreeColorReadsAndTheColorKey) {
  // color0 blue below color1 red: three-colour mode. In each row pixel 0 has index 0,
  // pixel 1 index 1, pixel 2 index 3 (transparent), pixel 3 index 2 (the midpoint).
  DxtSurface s(kDxt1, 4, 4);
  uint8_t* b = s.Block(0, 0);
  b[0] = 0x1F;
  b[3] = 0xF8;
  b[4] = b[5] = b[6] = b[7] = 0x04 | 0x30 | 0x80;
  std::vector<Color4> out(4);
  s.Codec()->ReadRow(1, 0, out.data());
  ExpectColor(out[2], 0, 0, 0, 0, "index 3");
  ExpectColor(out[3], 127 * k255, 0, 127 * k255, 1, "midpoint");

  s.desc.colorKey = 0xFFFF0000u;
  s.Codec()->ReadRow(1, 0, out.data());
  ExpectColor(out[0], 0, 0, 1, 1, "blue stays");
  ExpectColor(out[1], 0, 0, 0, 0, "opaque red is keyed");
}

TEST(DxtCodec, DispatcherCopiesAlignedBlocksAsTheyStand) {
  // Arbitrary bytes, which no encoder would produce from their decoded pixels: an
  // aligned same-format job copies them; a 2x2 level is decoded and encoded again.
  DxtSurface src(kDxt1, 8, 8), dst(kDxt1, 8, 8);
  for (size_t i = 0; i < src.bytes.size(); ++i) src.bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  BlitJob job{};
  ASSERT_EQ(RunBlitJob(job, dst.desc, src.desc, FILTER_NONE), 0);
  EXPECT_EQ(dst.bytes, src.bytes);

  DxtSurface small(kDxt1, 2, 2), smallCopy(kDxt1, 2, 2);
  std::memcpy(small.bytes.data(), src.bytes.data(), 8);
  ASSERT_EQ(RunBlitJob(job, smallCopy.desc, small.desc, FILTER_NONE), 0);
  const BlockPixels after = smallCopy.Decoded(0, 0);
  EXPECT_NE(smallCopy.bytes, small.bytes);
  for (uint32_t k = 0; k < 4; ++k) {
    for (uint32_t i = 0; i < 4; ++i) {
      // Re-encoded by the codec: the 2x2 pixels as four tiles of themselves, which the
      // source block is not.
      EXPECT_EQ(after.pixels[4 * k + i], after.pixels[4 * (k & 1) + (i & 1)]);
    }
  }
}

TEST(DxtCodec, OddSizesRoundTripExactly) {
  // Black and white pixels (and alpha 0 or 255) in a pattern that does not follow the
  // block grid: every block has at most two colours and two alphas, which the formats
  // hold exactly, so any slip in addressing partial or repeated blocks shows.
  const struct {
    uint32_t width, height;
  } sizes[] = {{1, 1}, {2, 2}, {3, 3}, {5, 7}, {1, 8}, {8, 1}, {6, 6}, {2, 9}};
  for (const auto& size : sizes) {
    for (int32_t format : {kDxt1, kDxt3, kDxt5}) {
      const uint32_t w = size.width, h = size.height;
      std::vector<uint32_t> image(w * h), back(w * h, 0);
      for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
          const uint32_t white = (x * 7 + y * 3) % 3 == 0 ? 0x00FFFFFFu : 0;
          const uint32_t alpha = format == kDxt1 || (x + 2 * y) % 5 != 0 ? 0xFF000000u : 0;
          image[y * w + x] = white | alpha;
        }
      }
      SurfaceDesc src{};
      src.bits = reinterpret_cast<uint8_t*>(image.data());
      src.format = kA8R8G8B8;
      src.rowPitch = 4 * w;
      src.surfaceBox = SurfaceBox{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h), 0, 1};
      src.rectBox = src.surfaceBox;
      SurfaceDesc dst = src;
      dst.bits = reinterpret_cast<uint8_t*>(back.data());
      DxtSurface dxt(format, w, h);
      BlitJob job{};
      ASSERT_EQ(RunBlitJob(job, dxt.desc, src, FILTER_NONE), 0);
      ASSERT_EQ(RunBlitJob(job, dst, dxt.desc, FILTER_NONE), 0);
      // DXT3 keeps alpha 0 and 255 exactly as nibbles 0 and 15.
      EXPECT_EQ(back, image) << w << "x" << h << " format " << format;
    }
  }
}

// A photographic crop through the dispatcher: A8R8G8B8 to DXT and back. The blocks must
// be exactly those of the block encoder on the same pixels, and the error small enough
// that a broken fit (wrong axis, reversed bins, lost endpoints) shows.
class DxtRoundTrip : public ::testing::TestWithParam<int32_t> {};

TEST_P(DxtRoundTrip, PhotographThroughTheDispatcher) {
  const int32_t format = GetParam();
  TestImage image = LoadTestImage(GRAVELUX_TEST_IMAGE);
  ASSERT_EQ(image.width, 128u);
  ASSERT_EQ(image.height, 128u);
  const uint32_t w = image.width, h = image.height;
  // DXT3 and DXT5 get alpha from a diagonal ramp plus the green channel, so that they
  // have something to fit; DXT1 stays opaque.
  for (uint32_t y = 0; y < h && format != kDxt1; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t& p = image.argb[y * w + x];
      const uint32_t a = ((x + y) + ((p >> 8) & 255)) / 2;
      p = (p & 0x00FFFFFFu) | (a > 255 ? 255 : a) << 24;
    }
  }

  SurfaceDesc src{};
  src.bits = reinterpret_cast<uint8_t*>(image.argb.data());
  src.format = kA8R8G8B8;
  src.rowPitch = w * 4;
  src.surfaceBox = SurfaceBox{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h), 0, 1};
  src.rectBox = src.surfaceBox;
  DxtSurface dxt(format, w, h);
  BlitJob job{};
  ASSERT_EQ(RunBlitJob(job, dxt.desc, src, FILTER_NONE), 0);

  std::vector<uint8_t> expected(dxt.bytes.size());
  for (uint32_t by = 0; by < h / 4; ++by) {
    for (uint32_t bx = 0; bx < w / 4; ++bx) {
      BlockPixels p;
      for (uint32_t i = 0; i < 16; ++i)
        p.pixels[i] = image.argb[(4 * by + i / 4) * w + 4 * bx + i % 4];
      uint8_t* out = expected.data() + by * dxt.desc.rowPitch + bx * BlockBytes(format);
      if (format == kDxt1) {
        EncodeDxt1Block(p, out);
      } else if (format == kDxt3) {
        EncodeDxt3Block(p, out);
      } else {
        EncodeDxt5Block(p, out);
      }
    }
  }
  EXPECT_EQ(dxt.bytes, expected);

  // Decoding through the codec reads exactly what the block decoders give.
  std::vector<uint32_t> decoded(w * h);
  for (uint32_t by = 0; by < h / 4; ++by) {
    for (uint32_t bx = 0; bx < w / 4; ++bx) {
      const BlockPixels p = dxt.Decoded(bx, by);
      for (uint32_t i = 0; i < 16; ++i)
        decoded[(4 * by + i / 4) * w + 4 * bx + i % 4] = p.pixels[i];
    }
  }

  std::vector<uint32_t> back(w * h, 0);
  SurfaceDesc dst = src;
  dst.bits = reinterpret_cast<uint8_t*>(back.data());
  ASSERT_EQ(RunBlitJob(job, dst, dxt.desc, FILTER_NONE), 0);
  EXPECT_EQ(back, decoded);
  double colorError = 0, alphaError = 0;
  for (uint32_t i = 0; i < w * h; ++i) {
    for (int shift = 0; shift < 24; shift += 8) {
      const double d = double((image.argb[i] >> shift) & 255) - double((back[i] >> shift) & 255);
      colorError += d * d;
    }
    const double d = double(image.argb[i] >> 24) - double(back[i] >> 24);
    alphaError += d * d;
  }
  const double colorRmse = std::sqrt(colorError / (3.0 * w * h));
  const double alphaRmse = std::sqrt(alphaError / (w * h));
  // Measured 9.90 on this crop of lines and edges (all formats share the colour half);
  // one colour per block gives 25.
  EXPECT_LT(colorRmse, 10.5) << colorRmse;
  if (format == kDxt5) {
    EXPECT_LT(alphaRmse, 1.6) << alphaRmse;  // measured 1.40
  } else if (format == kDxt3) {
    EXPECT_LT(alphaRmse, 6.0) << alphaRmse;  // 4-bit alpha, truncated: measured 5.53
  } else {
    EXPECT_EQ(alphaRmse, 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, DxtRoundTrip, ::testing::Values(kDxt1, kDxt3, kDxt5));

}  // namespace
