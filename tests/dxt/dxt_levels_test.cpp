// The fast and high block encoder levels: fixed blocks encoded to known quality
// floors (single colours, two colours, gradients, transparent pixels, alpha ramps),
// the palette rules each format needs, the order of the levels on a photograph, and
// the level travelling with a job through the dispatcher.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codecs/dxt_alpha_fit.h"
#include "codecs/dxt_block.h"
#include "codecs/dxt_color_fit.h"
#include "codecs/dxt_lanes.h"
#include "tests/dxt/test_image.h"
#include "texlib/blit_dispatch.h"

namespace {

constexpr int32_t kA8R8G8B8 = 2, kDxt1 = 16, kDxt3 = 18, kDxt5 = 20;
constexpr uint32_t kLevels[] = {DXT_QUALITY_FAST, DXT_QUALITY_HIGH};

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

int Channel(uint32_t p, int shift) {
  return static_cast<int>((p >> shift) & 255);
}

// Encodes and decodes one block in a format at a level.
BlockPixels RoundTrip(int32_t format, const BlockPixels& in, uint32_t level, uint8_t* bytes) {
  BlockPixels copy = in, out;
  if (format == kDxt1) {
    EncodeDxt1Blocks(&copy, 1, bytes, level);
    DecodeDxt1Block(bytes, out);
  } else if (format == kDxt3) {
    EncodeDxt3Blocks(&copy, 1, bytes, level);
    DecodeDxt3Block(bytes, out);
  } else {
    EncodeDxt5Blocks(&copy, 1, bytes, level);
    DecodeDxt5Block(bytes, out);
  }
  return out;
}

// Largest difference of one colour channel, and the mean squared RGB error.
struct BlockError {
  int largest = 0;
  double meanSquare = 0;
};

BlockError ColorError(const BlockPixels& a, const BlockPixels& b) {
  BlockError e;
  for (int i = 0; i < 16; ++i) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = Channel(a.pixels[i], shift) - Channel(b.pixels[i], shift);
      e.largest = std::max(e.largest, std::abs(d));
      e.meanSquare += d * d / 48.0;
    }
  }
  return e;
}

double Psnr(double meanSquare) {
  return meanSquare == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / meanSquare);
}

TEST(DxtLevels, SingleColorsComeWithinTwoOfEveryChannel) {
  // Interpolated palette entries reach values between the 5:6:5 levels; the device
  // encoder's truncation is up to 7 off.
  for (uint32_t level : kLevels) {
    for (int32_t format : {kDxt1, kDxt5}) {
      for (uint32_t v = 0; v < 256; v += 3) {
        BlockPixels in;
        for (uint32_t& p : in.pixels) p = Argb(255, v, 255 - v, (v * 7) & 255);
        uint8_t bytes[16];
        const BlockError e = ColorError(in, RoundTrip(format, in, level, bytes));
        EXPECT_LE(e.largest, 2) << "level " << level << " format " << format << " value " << v;
      }
    }
  }
}

TEST(DxtLevels, TwoColorsOfTheGridAreExact) {
  uint32_t seed = 7;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (uint32_t level : kLevels) {
    for (int32_t format : {kDxt1, kDxt3, kDxt5}) {
      for (int n = 0; n < 40; ++n) {
        const uint32_t c[2] = {Expand565(static_cast<uint16_t>(next())),
                               Expand565(static_cast<uint16_t>(next()))};
        BlockPixels in;
        for (int i = 0; i < 16; ++i) in.pixels[i] = 0xFF000000u | c[(next() >> 4) & 1];
        uint8_t bytes[16];
        EXPECT_EQ(ColorError(in, RoundTrip(format, in, level, bytes)).largest, 0)
            << "level " << level << " format " << format;
      }
    }
  }
}

TEST(DxtLevels, GradientsMeetTheirFloors) {
  // Diagonal ramps of 13 steps across the block: four palette entries can not follow a
  // wide one closely, so each ramp has floors of its own, a little below what each
  // level reaches and above the device encoder (17.7, 32.1, 19.4, 40.2, 23.4 dB).
  struct Ramp {
    uint32_t from, to;
    double fast, high;
  } ramps[] = {{0xFF000000u, 0xFFFFFFFFu, 20.5, 21.5},
               {0xFF102030u, 0xFF405060u, 34.5, 35.5},
               {0xFFFF0000u, 0xFF0000FFu, 22.5, 23.5},
               {0xFF808080u, 0xFF8C8A88u, 41.5, 43.0},
               {0xFF203040u, 0xFFE0C0A0u, 25.5, 26.0}};
  for (uint32_t level : kLevels) {
    for (const Ramp& r : ramps) {
      BlockPixels in;
      for (int i = 0; i < 16; ++i) {
        const int t = (i % 4) * 3 + i / 4;  // 0 .. 12
        uint32_t p = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
          const int a = Channel(r.from, shift), b = Channel(r.to, shift);
          p |= static_cast<uint32_t>(a + (b - a) * t / 12) << shift;
        }
        in.pixels[i] = p;
      }
      for (int32_t format : {kDxt1, kDxt5}) {
        uint8_t bytes[16];
        const double psnr = Psnr(ColorError(in, RoundTrip(format, in, level, bytes)).meanSquare);
        EXPECT_GE(psnr, level == DXT_QUALITY_HIGH ? r.high : r.fast)
            << "level " << level << " format " << format << " ramp " << std::hex << r.from << " to "
            << r.to;
      }
    }
  }
}

TEST(DxtLevels, Dxt1TransparentPixelsStayExact) {
  // Transparent where alpha is below 128; the opaque pixels still get a close fit.
  for (uint32_t level : kLevels) {
    for (int pattern = 0; pattern < 4; ++pattern) {
      BlockPixels in;
      for (int i = 0; i < 16; ++i) {
        const bool clear = pattern == 3 || ((i * (pattern + 3)) % 5 == 0);
        const uint32_t g = 90 + 4 * i;
        in.pixels[i] = Argb(clear ? (i * 9) % 128 : 128 + (i * 7) % 128, 200, g, 255 - g);
      }
      uint8_t bytes[8];
      const BlockPixels out = RoundTrip(kDxt1, in, level, bytes);
      double square = 0;
      int opaque = 0;
      for (int i = 0; i < 16; ++i) {
        const bool clear = (in.pixels[i] >> 24) < 128;
        EXPECT_EQ(out.pixels[i] >> 24, clear ? 0u : 255u) << "level " << level << " pixel " << i;
        if (clear) continue;
        ++opaque;
        for (int shift = 0; shift < 24; shift += 8) {
          const int d = Channel(in.pixels[i], shift) - Channel(out.pixels[i], shift);
          square += d * d;
        }
      }
      if (opaque > 0) {
        EXPECT_GE(Psnr(square / (3.0 * opaque)), 35.5)
            << "level " << level << " pattern " << pattern;
      }
    }
  }
}

TEST(DxtLevels, AlphaHalvesFitCloselyAndKeepTheExtremes) {
  for (uint32_t level : kLevels) {
    BlockPixels ramp, extremes;
    for (int i = 0; i < 16; ++i) {
      ramp.pixels[i] = Argb(static_cast<uint32_t>(17 * i), 90, 90, 90);
      // 0 and 255 beside a few values in between: the six-value palette keeps both
      // ends exact.
      const uint32_t a = i < 5 ? 0 : (i < 10 ? 255 : 100 + 10 * static_cast<uint32_t>(i));
      extremes.pixels[i] = Argb(a, 90, 90, 90);
    }
    uint8_t bytes[16];
    BlockPixels out = RoundTrip(kDxt5, ramp, level, bytes);
    for (int i = 0; i < 16; ++i) {
      EXPECT_LE(std::abs(Channel(out.pixels[i], 24) - 17 * i), 10) << "level " << level;
    }
    out = RoundTrip(kDxt5, extremes, level, bytes);
    for (int i = 0; i < 16; ++i) {
      const int a = Channel(extremes.pixels[i], 24), got = Channel(out.pixels[i], 24);
      if (a == 0 || a == 255) {
        EXPECT_EQ(got, a) << "level " << level << " pixel " << i;
      } else {
        EXPECT_LE(std::abs(got - a), 6) << "level " << level << " pixel " << i;
      }
    }
    // 0 and 255 beside two clusters and a lone value: the six-value palette from the
    // extremes of the values between (100 and 180) leaves each cluster 4 off its nearest
    // level (96 in all); least squares move the endpoints to halve that.
    BlockPixels clusters;
    for (int i = 0; i < 16; ++i) {
      const uint32_t a = i < 2 ? 0 : (i < 3 ? 255 : (i < 9 ? 100 : (i < 15 ? 104 : 180)));
      clusters.pixels[i] = Argb(a, 90, 90, 90);
    }
    out = RoundTrip(kDxt5, clusters, level, bytes);
    int square = 0;
    for (int i = 0; i < 16; ++i) {
      const int d = Channel(out.pixels[i], 24) - Channel(clusters.pixels[i], 24);
      square += d * d;
    }
    EXPECT_LE(square, 60) << "level " << level;
    // Explicit alpha: the nearest of the sixteen levels.
    out = RoundTrip(kDxt3, ramp, level, bytes);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Channel(out.pixels[i], 24), 17 * i);
    for (uint32_t a = 0; a < 256; ++a) {
      BlockPixels one;
      for (uint32_t& p : one.pixels) p = Argb(a, 0, 0, 0);
      out = RoundTrip(kDxt3, one, level, bytes);
      EXPECT_LE(std::abs(Channel(out.pixels[0], 24) - static_cast<int>(a)), 8) << a;
    }
  }
}

TEST(DxtLevels, FastFitsGiveTheSameBytesOnEveryVectorWidth) {
  // Random blocks over spans wide and narrow: alphas with 0 and 255 mixed in (the
  // six-value palette) or few distinct values (equal levels, ties between neighbours);
  // colours from one colour and near-greys to the whole cube.
  uint32_t seed = 11;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (int n = 0; n < 4000; ++n) {
    const uint32_t base = next() & 255, span = 1u + (next() % (n % 4 == 0 ? 256 : 12));
    const uint32_t color = next() & 0xFFFFFFu, colorSpan = 1u + (next() % (n % 5 == 0 ? 1 : 64));
    BlockPixels in;
    for (uint32_t& p : in.pixels) {
      uint32_t a = (base + next() % span) & 255;
      if (n % 3 == 1 && next() % 4 == 0) a = next() % 2 ? 255 : 0;
      uint32_t rgb = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = ((color >> shift) + (n % 2 ? next() % colorSpan : 0)) & 255;
        rgb |= c << shift;
      }
      p = a << 24 | rgb;
    }
    for (bool thorough : {false, true}) {
      uint8_t widest[8], narrow[8];
      dxt::FitInterpolatedAlpha(in, widest, thorough);
      dxt::FitInterpolatedAlphaNarrow(in, narrow, thorough);
      ASSERT_EQ(0, std::memcmp(widest, narrow, 8)) << "block " << n << " thorough " << thorough;
    }
    for (dxt::ColorModes modes : {dxt::ColorModes::Both, dxt::ColorModes::FourOnly}) {
      uint8_t widest[8], narrow[8];
      dxt::FitOpaqueColorsFast(in, modes, widest);
      dxt::FitOpaqueColorsFastNarrow(in, modes, narrow);
      ASSERT_EQ(0, std::memcmp(widest, narrow, 8)) << "block " << n;
    }
  }
}

// The photographic crop, block by block.
std::vector<BlockPixels> PhotoBlocks(TestImage& image) {
  image = LoadTestImage(GRAVELUX_TEST_IMAGE);
  std::vector<BlockPixels> blocks;
  for (uint32_t by = 0; by < image.height / 4; ++by) {
    for (uint32_t bx = 0; bx < image.width / 4; ++bx) {
      BlockPixels p;
      for (uint32_t i = 0; i < 16; ++i) {
        p.pixels[i] = image.argb[(4 * by + i / 4) * image.width + 4 * bx + i % 4];
      }
      blocks.push_back(p);
    }
  }
  return blocks;
}

TEST(DxtLevels, EachLevelBeatsTheOneBelowOnAPhotograph) {
  TestImage image;
  const std::vector<BlockPixels> blocks = PhotoBlocks(image);
  ASSERT_FALSE(blocks.empty());
  double psnr[3];
  for (uint32_t level = DXT_QUALITY_DEVICE; level <= DXT_QUALITY_HIGH; ++level) {
    double square = 0;
    for (const BlockPixels& b : blocks) {
      uint8_t bytes[8];
      square += ColorError(b, RoundTrip(kDxt1, b, level, bytes)).meanSquare;
    }
    psnr[level] = Psnr(square / blocks.size());
  }
  EXPECT_GT(psnr[DXT_QUALITY_FAST], psnr[DXT_QUALITY_DEVICE] + 1.0);
  EXPECT_GT(psnr[DXT_QUALITY_HIGH], psnr[DXT_QUALITY_FAST] + 0.15);
}

TEST(DxtLevels, EveryLevelGivesTheSameBytesWithAndWithoutEightLanes) {
  // The photograph's blocks whole, with DXT1's transparent pixels (a diagonal of
  // them), and as DXT5 with alpha from the green channel: every path of both levels,
  // the cluster fit and the grid steps included.
  if (!dxt::UseEightLanes(true)) GTEST_SKIP() << "the processor has no 8-lane forms";
  TestImage image;
  std::vector<BlockPixels> blocks = PhotoBlocks(image);
  ASSERT_FALSE(blocks.empty());
  const size_t photo = blocks.size();
  for (size_t n = 0; n < photo; ++n) {
    BlockPixels b = blocks[n];
    for (int i = 0; i < 16; i += 5) b.pixels[i] &= 0x00FFFFFFu;
    blocks.push_back(b);
    for (uint32_t& p : b.pixels) p = (p & 0x00FFFFFFu) | (p & 0xFF00u) << 16;
    blocks.push_back(b);
  }
  // Each block as DXT1 (8 bytes) and as DXT5 (16).
  auto encode = [&](uint32_t level) {
    std::vector<uint8_t> out(24 * blocks.size());
    for (size_t n = 0; n < blocks.size(); ++n) {
      BlockPixels copy = blocks[n];
      EncodeDxt1Blocks(&copy, 1, &out[24 * n], level);
      EncodeDxt5Blocks(&blocks[n], 1, &out[24 * n + 8], level);
    }
    return out;
  };
  for (uint32_t level : kLevels) {
    const std::vector<uint8_t> wide = encode(level);
    dxt::UseEightLanes(false);
    const std::vector<uint8_t> narrow = encode(level);
    dxt::UseEightLanes(true);
    for (size_t n = 0; n < blocks.size(); ++n) {
      ASSERT_EQ(0, std::memcmp(&wide[24 * n], &narrow[24 * n], 24))
          << "level " << level << " block " << n;
    }
  }
}

TEST(DxtLevels, Dxt3AndDxt5ColorHalvesKeepToTheFourColorPalette) {
  // Some decoders read those colour halves as four colours whatever the endpoint order,
  // so a three-colour order may only appear as one colour on indices 0 .. 2.
  TestImage image;
  std::vector<BlockPixels> blocks = PhotoBlocks(image);
  for (uint32_t v = 0; v < 256; ++v) {
    BlockPixels flat;
    for (uint32_t& p : flat.pixels) p = Argb(v, v, (v * 3) & 255, 255 - v);
    blocks.push_back(flat);
  }
  for (uint32_t level : kLevels) {
    for (int32_t format : {kDxt3, kDxt5}) {
      for (const BlockPixels& b : blocks) {
        uint8_t bytes[16];
        RoundTrip(format, b, level, bytes);
        const uint32_t c0 = bytes[8] | bytes[9] << 8, c1 = bytes[10] | bytes[11] << 8;
        if (c0 > c1) continue;
        ASSERT_EQ(c0, c1) << "level " << level << " format " << format;
        for (int k = 12; k < 16; ++k) {
          for (int s = 0; s < 8; s += 2) EXPECT_NE((bytes[k] >> s) & 3, 3);
        }
      }
    }
  }
}

TEST(DxtLevels, TheLevelTravelsWithTheDestinationDescription) {
  // Two conversions of one picture side by side, one job per level: each gives the
  // block functions' bytes of its own level.
  TestImage image;
  const std::vector<BlockPixels> blocks = PhotoBlocks(image);
  const uint32_t w = image.width, h = image.height;
  SurfaceDesc src{};
  src.bits = reinterpret_cast<uint8_t*>(image.argb.data());
  src.format = kA8R8G8B8;
  src.rowPitch = 4 * w;
  src.surfaceBox = SurfaceBox{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h), 0, 1};
  src.rectBox = src.surfaceBox;
  for (int32_t format : {kDxt1, kDxt5}) {
    const uint32_t blockBytes = format == kDxt1 ? 8 : 16;
    std::vector<uint8_t> out[3];
    for (uint32_t level = DXT_QUALITY_DEVICE; level <= DXT_QUALITY_HIGH; ++level) {
      out[level].assign(blockBytes * blocks.size(), 0);
      SurfaceDesc dst = src;
      dst.bits = out[level].data();
      dst.format = format;
      dst.rowPitch = blockBytes * (w / 4);
      dst.dxtQuality = level;
      BlitJob job{};
      ASSERT_EQ(RunBlitJob(job, dst, src, FILTER_NONE), 0);
      std::vector<BlockPixels> copy = blocks;
      std::vector<uint8_t> expected(out[level].size());
      const uint32_t count = static_cast<uint32_t>(copy.size());
      if (format == kDxt1) {
        EncodeDxt1Blocks(copy.data(), count, expected.data(), level);
      } else {
        EncodeDxt5Blocks(copy.data(), count, expected.data(), level);
      }
      EXPECT_EQ(out[level], expected) << "level " << level << " format " << format;
    }
    EXPECT_NE(out[DXT_QUALITY_DEVICE], out[DXT_QUALITY_FAST]);
    EXPECT_NE(out[DXT_QUALITY_FAST], out[DXT_QUALITY_HIGH]);
  }
}

}  // namespace
