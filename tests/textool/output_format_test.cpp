// Every file gravelux-tex writes, read back by the rules of its own format with a
// small reader here (not the project's parser): the DDS header's flags, pitch or
// linear size, mip count, pixel format and caps, the level sizes and their order,
// the pixels of the top level; the BMP's header fields, top-down row order and pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/d3dm.h"
#include "tests/textool/tool_runner.h"
#include "tools/dds/dds_writer.h"

namespace {

using textool::RunTool;
using textool::TempDir;
using textool::ToolResult;

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint32_t Le16(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8;
}

// A 5- or 6-bit value widened to 8 bits by repeating its top bits.
uint32_t Widen(uint32_t v, int bits) {
  return v << (8 - bits) | v >> (2 * bits - 8);
}

// The source: 32 x 16 in flat 4 x 4 blocks, each block one colour that 5:6:5 holds
// exactly and that differs from its neighbours in every channel, so that a block
// encoder keeps it and any change of order shows. Blocks in even columns are opaque,
// the others carry alpha in steps of 17 (exact in 4 bits).
constexpr uint32_t kWidth = 32, kHeight = 16;

uint32_t SourcePixel(uint32_t x, uint32_t y) {
  const uint32_t bx = x / 4, by = y / 4, k = by * 8 + bx;
  const uint32_t r = Widen((k * 7 + 3) & 31, 5), g = Widen((k * 13 + 50) & 63, 6),
                 b = Widen((31 - k * 5) & 31, 5);
  const uint32_t a = bx % 2 == 0 ? 255 : 17 * ((k * 5) % 16);
  return a << 24 | r << 16 | g << 8 | b;
}

std::vector<uint8_t> SourceFile() {
  DdsImage image;
  image.format = D3DMFMT_A8R8G8B8;
  image.width = kWidth;
  image.height = kHeight;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint32_t p = SourcePixel(x, y);
      for (int i = 0; i < 4; ++i) image.data.push_back(static_cast<uint8_t>(p >> (8 * i)));
    }
  }
  return BuildDdsFile(image);
}

// ---- DDS --------------------------------------------------------------------

constexpr uint32_t DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8,
                   DDSD_PIXELFORMAT = 0x1000, DDSD_MIPMAPCOUNT = 0x20000, DDSD_LINEARSIZE = 0x80000,
                   DDSD_DEPTH = 0x800000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40;
constexpr uint32_t DDSCAPS_COMPLEX = 0x8, DDSCAPS_TEXTURE = 0x1000, DDSCAPS_MIPMAP = 0x400000;

// What each format is, from its name: bits per pixel and channel masks, or the
// four-character code and bytes per 4 x 4 block.
struct Format {
  const char* name;
  uint32_t bits, r, g, b, a;
  const char* fourCC;
  uint32_t blockBytes;
};
const Format kFormats[] = {
    {"A8R8G8B8", 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, nullptr, 0},
    {"X8R8G8B8", 32, 0xFF0000, 0xFF00, 0xFF, 0, nullptr, 0},
    {"R5G6B5", 16, 0xF800, 0x7E0, 0x1F, 0, nullptr, 0},
    {"X1R5G5B5", 16, 0x7C00, 0x3E0, 0x1F, 0, nullptr, 0},
    {"A1R5G5B5", 16, 0x7C00, 0x3E0, 0x1F, 0x8000, nullptr, 0},
    {"A4R4G4B4", 16, 0xF00, 0xF0, 0xF, 0xF000, nullptr, 0},
    {"DXT1", 0, 0, 0, 0, 0, "DXT1", 8},
    {"DXT2", 0, 0, 0, 0, 0, "DXT2", 16},
    {"DXT3", 0, 0, 0, 0, 0, "DXT3", 16},
    {"DXT4", 0, 0, 0, 0, 0, "DXT4", 16},
    {"DXT5", 0, 0, 0, 0, 0, "DXT5", 16},
};

uint32_t LevelBytes(const Format& f, uint32_t w, uint32_t h) {
  if (f.fourCC) return ((w + 3) / 4) * ((h + 3) / 4) * f.blockBytes;
  return w * h * f.bits / 8;
}

// A channel of n bits as the rounding writer stores an 8-bit value v: v / 255 scaled
// to full scale in single precision, plus one half, truncated.
uint32_t Quantize(uint32_t v, uint32_t mask) {
  if (mask == 0) return 0;
  uint32_t full = mask;
  while ((full & 1) == 0) full >>= 1;
  const float c = static_cast<float>(v) * (1.0f / 255.0f);
  return static_cast<uint32_t>(c * static_cast<float>(full) + 0.5f);
}

uint32_t Field(uint32_t word, uint32_t mask) {
  if (mask == 0) return 0;
  uint32_t shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  return (word & mask) >> shift;
}

// The DXT colour half decoded by the published rules, colour of pixel i.
uint32_t DxtColor(const std::vector<uint8_t>& f, size_t at, int i, bool dxt1) {
  const uint32_t c0 = Le16(f, at), c1 = Le16(f, at + 2), bits = Le32(f, at + 4);
  auto rgb = [](uint32_t c) {
    return Widen(c >> 11, 5) << 16 | Widen((c >> 5) & 63, 6) << 8 | Widen(c & 31, 5);
  };
  const uint32_t index = (bits >> (2 * i)) & 3;
  if (index == 0) return rgb(c0);
  if (index == 1) return rgb(c1);
  // A flat block needs neither interpolated colour; seeing one is worth a look.
  return (dxt1 && c0 <= c1 && index == 3) ? 0xFFFFFFFFu : 0xFEFEFEFEu;
}

// Alpha of pixel i of an explicit (DXT2/3) or interpolated (DXT4/5) alpha half.
uint32_t DxtAlpha(const std::vector<uint8_t>& f, size_t at, int i, bool explicitAlpha) {
  if (explicitAlpha) return ((f[at + i / 2] >> (4 * (i % 2))) & 15) * 17;
  const uint32_t a0 = f[at], a1 = f[at + 1];
  const uint64_t bits =
      static_cast<uint64_t>(Le32(f, at + 2)) | static_cast<uint64_t>(Le16(f, at + 6)) << 32;
  const uint32_t index = static_cast<uint32_t>(bits >> (3 * i)) & 7;
  if (index == 0) return a0;
  if (index == 1) return a1;
  if (a0 > a1) return ((8 - index) * a0 + (index - 1) * a1) / 7;
  if (index == 6) return 0;
  if (index == 7) return 255;
  return ((6 - index) * a0 + (index - 1) * a1) / 5;
}

void CheckDds(const std::vector<uint8_t>& file, const Format& f, uint32_t levels) {
  ASSERT_GE(file.size(), 128u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "DDS ");
  EXPECT_EQ(Le32(file, 4), 124u);  // header size
  const uint32_t flags = Le32(file, 8);
  const uint32_t required = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
  EXPECT_EQ(flags & required, required) << std::hex << flags;
  EXPECT_EQ(Le32(file, 12), kHeight);
  EXPECT_EQ(Le32(file, 16), kWidth);
  // Uncompressed: the pitch of the top level; compressed: its whole size.
  if (f.fourCC) {
    EXPECT_TRUE(flags & DDSD_LINEARSIZE) << std::hex << flags;
    EXPECT_FALSE(flags & DDSD_PITCH) << std::hex << flags;
    EXPECT_EQ(Le32(file, 20), LevelBytes(f, kWidth, kHeight));
  } else {
    EXPECT_TRUE(flags & DDSD_PITCH) << std::hex << flags;
    EXPECT_FALSE(flags & DDSD_LINEARSIZE) << std::hex << flags;
    EXPECT_EQ(Le32(file, 20), kWidth * f.bits / 8);
  }
  EXPECT_FALSE(flags & DDSD_DEPTH);
  EXPECT_EQ(static_cast<bool>(flags & DDSD_MIPMAPCOUNT), levels > 1) << std::hex << flags;
  if (flags & DDSD_MIPMAPCOUNT) {
    EXPECT_EQ(Le32(file, 28), levels);
  }
  // Pixel format.
  EXPECT_EQ(Le32(file, 76), 32u);
  const uint32_t pf = Le32(file, 80);
  if (f.fourCC) {
    EXPECT_EQ(pf, DDPF_FOURCC);
    EXPECT_EQ(std::string(file.begin() + 84, file.begin() + 88), f.fourCC);
  } else {
    EXPECT_EQ(pf, DDPF_RGB | (f.a ? DDPF_ALPHAPIXELS : 0u));
    EXPECT_EQ(Le32(file, 88), f.bits);
    EXPECT_EQ(Le32(file, 92), f.r);
    EXPECT_EQ(Le32(file, 96), f.g);
    EXPECT_EQ(Le32(file, 100), f.b);
    EXPECT_EQ(Le32(file, 104), f.a);
  }
  // Caps: a texture; a mip chain is also complex and a mipmap.
  const uint32_t caps = Le32(file, 108);
  EXPECT_EQ(caps, DDSCAPS_TEXTURE | (levels > 1 ? DDSCAPS_COMPLEX | DDSCAPS_MIPMAP : 0u))
      << std::hex << caps;
  EXPECT_EQ(Le32(file, 112), 0u);  // no cube map, no volume

  // The levels follow the header tightly, largest first, each half the one before.
  size_t total = 128;
  for (uint32_t l = 0, w = kWidth, h = kHeight; l < levels; ++l) {
    total += LevelBytes(f, w, h);
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  ASSERT_EQ(file.size(), total);

  // The top level's pixels, rows from the top.
  const bool dxt1 = f.blockBytes == 8,
             premultiplied = f.fourCC && (f.fourCC[3] == '2' || f.fourCC[3] == '4');
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint32_t src = SourcePixel(x, y);
      const uint32_t sa = src >> 24, sr = (src >> 16) & 255, sg = (src >> 8) & 255, sb = src & 255;
      if (!f.fourCC) {
        const size_t at = 128 + (static_cast<size_t>(y) * kWidth + x) * (f.bits / 8);
        const uint32_t word = f.bits == 32 ? Le32(file, at) : Le16(file, at);
        const uint32_t want[4] = {Quantize(sr, f.r), Quantize(sg, f.g), Quantize(sb, f.b),
                                  Quantize(sa, f.a)};
        const uint32_t got[4] = {Field(word, f.r), Field(word, f.g), Field(word, f.b),
                                 Field(word, f.a)};
        for (int k = 0; k < 4; ++k) {
          ASSERT_EQ(got[k], want[k]) << f.name << " at " << x << "," << y << " channel " << k;
        }
        continue;
      }
      if (premultiplied || (dxt1 && sa != 255)) continue;  // colours the block need not keep
      const size_t block =
          128 + (static_cast<size_t>(y / 4) * ((kWidth + 3) / 4) + x / 4) * f.blockBytes;
      const int i = static_cast<int>((y % 4) * 4 + x % 4);
      const size_t colorAt = dxt1 ? block : block + 8;
      ASSERT_EQ(DxtColor(file, colorAt, i, dxt1), src & 0xFFFFFFu)
          << f.name << " at " << x << "," << y;
      if (!dxt1) {
        ASSERT_EQ(DxtAlpha(file, block, i, f.fourCC[3] == '3'), sa)
            << f.name << " at " << x << "," << y;
      }
    }
  }
}

// One test a format, so that they run side by side.
class ToolDdsOutput : public ::testing::TestWithParam<Format> {};

TEST_P(ToolDdsOutput, FollowsTheFormatsOwnRules) {
  const Format& f = GetParam();
  TempDir dir;
  const std::string in = dir.Write("source.dds", SourceFile());
  // One level, two, and the full chain: 32 x 16 halves to 1 x 1 in six levels, the
  // last three narrower than a block and the last 16-bit rows two bytes long.
  for (uint32_t levels : {1u, 2u, 6u}) {
    SCOPED_TRACE(std::string(f.name) + " levels " + std::to_string(levels));
    const std::string out = dir.Path("out.dds");
    const ToolResult run =
        RunTool(dir, {"convert", in, out, "--format", f.name, "--levels",
                      levels == 6 ? "0" : std::to_string(levels), "--no-dither"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    CheckDds(textool::ReadBytes(out), f, levels);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, ToolDdsOutput, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<Format>& info) {
                           return std::string(info.param.name);
                         });

// ---- BMP --------------------------------------------------------------------

TEST(ToolOutput, DecodedBitmapFollowsTheFormatsOwnRules) {
  TempDir dir;
  // Two stored levels: 5 x 3 and 2 x 1, every pixel its own value, alpha included.
  DdsImage image;
  image.format = D3DMFMT_A8R8G8B8;
  image.width = 5;
  image.height = 3;
  image.levels = 2;
  auto pixel = [](uint32_t level, uint32_t x, uint32_t y) {
    return (0x10u + 0x40 * level + 0x11 * y) << 24 | (0x20 + 16 * x) << 16 | (0x80 + 32 * y) << 8 |
           (level * 100 + x * 7 + y * 3);
  };
  for (uint32_t l = 0; l < 2; ++l) {
    const uint32_t w = l == 0 ? 5 : 2, h = l == 0 ? 3 : 1;
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        for (int i = 0; i < 4; ++i)
          image.data.push_back(static_cast<uint8_t>(pixel(l, x, y) >> (8 * i)));
      }
    }
  }
  const std::string in = dir.Write("two.dds", BuildDdsFile(image));
  for (uint32_t level : {0u, 1u}) {
    SCOPED_TRACE("level " + std::to_string(level));
    const uint32_t w = level == 0 ? 5 : 2, h = level == 0 ? 3 : 1;
    const std::string out = dir.Path("out.bmp");
    const ToolResult run = RunTool(dir, {"decode", in, out, "--level", std::to_string(level)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<uint8_t> f = textool::ReadBytes(out);
    ASSERT_GE(f.size(), 54u);
    // File header: "BM", the file's size, two reserved words of 0, where pixels start.
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(Le32(f, 2), f.size());
    EXPECT_EQ(Le32(f, 6), 0u);
    const uint32_t pixelsAt = Le32(f, 10);
    // Info header: its size (40, or a version 4 or 5 header), width, a negative height
    // for rows stored from the top, one plane, 32 bits.
    const uint32_t infoSize = Le32(f, 14);
    EXPECT_TRUE(infoSize == 40 || infoSize == 108 || infoSize == 124) << infoSize;
    EXPECT_EQ(Le32(f, 18), w);
    EXPECT_EQ(static_cast<int32_t>(Le32(f, 22)), -static_cast<int32_t>(h));
    EXPECT_EQ(Le16(f, 26), 1u);
    EXPECT_EQ(Le16(f, 28), 32u);
    const uint32_t compression = Le32(f, 30);
    uint32_t masksAt = 14 + 40;
    if (compression == 3) {
      // Bit fields: red, green, blue, alpha masks after a 40-byte header or inside a
      // larger one, in the 8-bit positions of A8R8G8B8.
      EXPECT_EQ(Le32(f, masksAt), 0xFF0000u);
      EXPECT_EQ(Le32(f, masksAt + 4), 0xFF00u);
      EXPECT_EQ(Le32(f, masksAt + 8), 0xFFu);
      if (infoSize > 40) {
        EXPECT_EQ(Le32(f, masksAt + 12), 0xFF000000u);
      }
      if (infoSize == 40) masksAt += 12;
    } else {
      EXPECT_EQ(compression, 0u);  // plain: B, G, R, A bytes
    }
    EXPECT_GE(pixelsAt, 14 + infoSize);
    const uint32_t imageSize = Le32(f, 34);
    EXPECT_TRUE(imageSize == 0 || imageSize == w * h * 4) << imageSize;
    // 32-bit rows need no padding; the first row in the file is the top one.
    ASSERT_EQ(f.size(), pixelsAt + static_cast<size_t>(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        EXPECT_EQ(Le32(f, pixelsAt + (static_cast<size_t>(y) * w + x) * 4), pixel(level, x, y))
            << x << "," << y;
      }
    }
  }
}

}  // namespace
