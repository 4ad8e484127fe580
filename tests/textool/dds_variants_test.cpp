// DDS files as other writers produce them, through the real tool: each kind of
// file decodes to the pixels it holds (block and YUV formats to their decoders'
// values),
// the swapped-channel file the library refuses is read right, every variant the
// device can not take is refused by name, and info shows the header fields.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "codecs/dxt_block.h"
#include "render/d3dm.h"
#include "tests/textool/dds_variant_files.h"
#include "tests/textool/tool_runner.h"
#include "texlib/blit_dispatch.h"
#include "texlib/image_parse.h"
#include "texlib/surface_desc.h"

using ddsgen::Bytes;
using ddsgen::Header;
using textool::RunTool;
using textool::TempDir;
using textool::ToolResult;

namespace {

constexpr uint32_t kWidth = 6, kHeight = 5;  // partial 4x4 blocks on both sides

// The source picture: 0xAARRGGBB, every channel varied.
std::vector<uint32_t> Source(uint32_t width = kWidth, uint32_t height = kHeight,
                             uint32_t seed = 0) {
  std::vector<uint32_t> pixels;
  // The sequence depends on nothing but the arguments, so separate calls with the same ones give
  // the same picture. Another seed gives another picture, which is how faces and levels are told
  // apart.
  uint32_t state = 12345 + seed;
  for (uint32_t i = 0; i < width * height; ++i) {
    // Unsigned overflow wraps, which keeps the sequence well defined. With seed 0 the first pixel
    // is 0x05391C44: alpha 5, red 57, green 28, blue 68. The examples below use it.
    state = state * 1664525u + 1013904223u;
    pixels.push_back(state ^ (i * 0x01030507u));
  }
  return pixels;
}

// The channel order is that of Header::masks, so one index serves for a mask and for the channel
// it stores.
uint32_t ChannelOf(uint32_t argb, int c) {  // c: 0 red, 1 green, 2 blue, 3 alpha
  static constexpr int kShift[4] = {16, 8, 0, 24};
  return (argb >> kShift[c]) & 0xFF;
}

// The reverse of ChannelOf. Each argument must lie in 0 to 255, since a larger one would spill
// into the channel above.
uint32_t Argb(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return a << 24 | r << 16 | g << 8 | b;
}

// A masked layout: each pixel's channels quantised to their masks and packed
// little-endian; `expected` receives what the stored values read as.
Bytes Pack(const std::vector<uint32_t>& pixels, uint32_t bitCount, const uint32_t masks[4],
           bool luminance, std::vector<uint32_t>* expected) {
  Bytes out;
  expected->clear();
  for (uint32_t p : pixels) {
    // What a channel reads as when the layout has no mask for it: 0 for a colour, 255 for alpha.
    uint32_t word = 0, read[4] = {0, 0, 0, 255};
    for (int c = 0; c < 4; ++c) {
      // The search for the lowest set bit would find none in an empty mask and run on past the
      // word.
      if (masks[c] == 0) continue;
      uint32_t shift = 0;
      while (((masks[c] >> shift) & 1) == 0) ++shift;
      // The largest value the channel can hold, given a mask without gaps: 0x7E0 has shift 5 and
      // full 63.
      const uint32_t full = masks[c] >> shift;
      // Rounds to the nearest step, and the line for `read` widens it back in the same way. Red 57
      // in five bits is 57 * 31 / 255 = 6.9, stored as 7, and reads back as 7 * 255 / 31 = 58. The
      // expected picture therefore holds 58, not 57.
      const uint32_t q = static_cast<uint32_t>(std::lround(ChannelOf(p, c) * full / 255.0));
      word |= q << shift;
      read[c] = static_cast<uint32_t>(std::lround(q * 255.0 / full));
    }
    // The luminance value sits in the red mask, and the other two colours repeat it as grey.
    if (luminance) read[1] = read[2] = read[0];
    // A layout with alpha alone reads as white, overriding the zeros set above.
    if (masks[0] == 0 && masks[1] == 0 && masks[2] == 0) read[0] = read[1] = read[2] = 255;
    // Whole bytes per pixel and no padding between rows: at 24 bits a row of 6 pixels takes 18
    // bytes.
    for (uint32_t b = 0; b < bitCount / 8; ++b)
      out.push_back(static_cast<uint8_t>(word >> (8 * b)));
    expected->push_back(Argb(read[0], read[1], read[2], read[3]));
  }
  return out;
}

// One-channel blocks with the endpoints 255 and 0 (or their signed form 127 and
// -127), each pixel given the index of the nearest of the eight values. `values`
// receives each pixel's decoded value: the interpolated table, as the block
// decoder documents it for these endpoints.
Bytes ChannelBlocks(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height, int c,
                    bool isSigned, std::vector<uint32_t>* values) {
  // In the order of the block's 3-bit indices: the two endpoints first, then the six steps between
  // them. Index 2 is 6/7 of 255, 218.57, cut down to 218.
  static constexpr uint32_t kUnsigned[8] = {255, 0, 218, 182, 145, 109, 72, 36};
  // Signed 127 and -127: +1, -1, 5/7, 3/7 ... -5/7, shown as unsigned bytes (-1 as
  // 0, +1 as 255) and rounded; decoders come within 1 of them.
  static constexpr uint32_t kSigned[8] = {255, 0, 219, 182, 146, 109, 73, 36};
  const uint32_t* table = isSigned ? kSigned : kUnsigned;
  values->assign(pixels.size(), 0);
  Bytes out;
  // One pass per 4 x 4 block, partial ones included: 6 x 5 pixels make four blocks of 8 bytes.
  for (uint32_t by = 0; by < height; by += 4) {
    for (uint32_t bx = 0; bx < width; bx += 4) {
      uint64_t indices = 0;
      for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t x = bx + i % 4, y = by + i / 4;
        // Positions beyond the picture keep index 0 and have no entry in `values`. A decoder has
        // to drop them too.
        if (x >= width || y >= height) continue;
        const int v = static_cast<int>(ChannelOf(pixels[y * width + x], c));
        uint32_t best = 0;
        // A strict comparison, so on a tie the lower index stays. Red 57 lies 15 from 72 and 21
        // from 36: it gets index 6 and decodes to 72.
        for (uint32_t k = 1; k < 8; ++k) {
          if (std::abs(static_cast<int>(table[k]) - v) <
              std::abs(static_cast<int>(table[best]) - v))
            best = k;
        }
        indices |= static_cast<uint64_t>(best) << (3 * i);
        (*values)[y * width + x] = table[best];
      }
      // The first endpoint must be the larger one: that order selects the mode with six steps
      // between the endpoints. The other order would give four steps plus fixed extremes, and the
      // table would no longer hold. 0x81 is -127 as a signed byte.
      out.push_back(isSigned ? 0x7F : 255);
      out.push_back(isSigned ? 0x81 : 0);
      // Sixteen indices of 3 bits fill 48 bits, written as six bytes, lowest first, with pixel 0
      // in the lowest bits.
      for (int b = 0; b < 6; ++b) out.push_back(static_cast<uint8_t>(indices >> (8 * b)));
    }
  }
  return out;
}

// BC4 blocks of the red channel (grey out) or BC5 blocks of red and green.
Bytes Bc(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height, bool two,
         bool isSigned, bool normal, std::vector<uint32_t>* expected) {
  std::vector<uint32_t> red, green;
  const Bytes r = ChannelBlocks(pixels, width, height, 0, isSigned, &red);
  const Bytes g = ChannelBlocks(pixels, width, height, 1, isSigned, &green);
  expected->clear();
  for (size_t i = 0; i < pixels.size(); ++i) {
    uint32_t blue = 0;
    // Rebuilds the third part of a unit normal from the two stored ones, each byte mapped to -1 to
    // 1. Red 72 and green 36 give -0.435 and -0.718, leaving a root of 0.544 and so blue 197.
    // Where the two are already longer than 1, as with 255 and 0, the max keeps the root real and
    // blue is 128.
    if (normal) {
      const double x = red[i] / 127.5 - 1, y = green[i] / 127.5 - 1;
      blue = static_cast<uint32_t>(
          std::lround((std::sqrt(std::max(0.0, 1 - x * x - y * y)) + 1) * 127.5));
    }
    expected->push_back(two ? Argb(red[i], green[i], blue, 255)
                            : Argb(red[i], red[i], red[i], 255));
  }
  if (!two) return r;
  Bytes out;
  // Both channels have the same number of blocks. A BC5 block is the red half followed by the
  // green half, 8 bytes each, so the two streams are interleaved block by block.
  for (size_t b = 0; b < r.size(); b += 8) {
    out.insert(out.end(), r.begin() + b, r.begin() + b + 8);
    out.insert(out.end(), g.begin() + b, g.begin() + b + 8);
  }
  return out;
}

// Opaque DXT1 blocks of the picture, and what the codecs decode them to.
Bytes Dxt1(const std::vector<uint32_t>& pixels, std::vector<uint32_t>* expected) {
  Bytes out;
  expected->assign(pixels.size(), 0);
  for (uint32_t by = 0; by < kHeight; by += 4) {
    for (uint32_t bx = 0; bx < kWidth; bx += 4) {
      BlockPixels block{};
      for (uint32_t i = 0; i < 16; ++i) {
        // Positions outside the picture repeat its last column or row: at width 6, columns 6 and 7
        // take column 5. The encoder thus sees colours that occur in the picture instead of black
        // filler.
        const uint32_t x = std::min(bx + i % 4, kWidth - 1), y = std::min(by + i / 4, kHeight - 1);
        // Source varies alpha too, and a DXT1 block can mark pixels transparent. Forcing alpha to
        // 255 keeps the blocks opaque.
        block.pixels[i] = pixels[y * kWidth + x] | 0xFF000000u;
      }
      uint8_t bytes[8];
      EncodeDxt1Block(block, bytes);
      BlockPixels decoded{};
      // The format loses detail, so the expected pixels come from decoding the same 8 bytes, not
      // from the source. The test then compares the tool with the codec and does not judge how
      // well the block was encoded.
      DecodeDxt1Block(bytes, decoded);
      for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t x = bx + i % 4, y = by + i / 4;
        if (x < kWidth && y < kHeight) (*expected)[y * kWidth + x] = decoded.pixels[i];
      }
      out.insert(out.end(), bytes, bytes + 8);
    }
  }
  return out;
}

// Runs one unfiltered conversion of a whole kWidth x kHeight picture.
void Blit(uint8_t* destBits, int32_t destFormat, uint32_t destPitch, const uint8_t* sourceBits,
          int32_t sourceFormat, uint32_t sourcePitch) {
  const SurfaceBox box{0, 0, static_cast<int32_t>(kWidth), static_cast<int32_t>(kHeight), 0, 1};
  SurfaceDesc source{};
  // The descriptor has one pointer type for both directions, so the source has to give up its
  // const here.
  source.bits = const_cast<uint8_t*>(sourceBits);
  source.format = sourceFormat;
  source.rowPitch = sourcePitch;
  // The rectangle equals the surface, so the whole picture is converted, and source and
  // destination have the same size.
  source.surfaceBox = source.rectBox = box;
  SurfaceDesc dest{};
  dest.bits = destBits;
  dest.format = destFormat;
  dest.rowPitch = destPitch;
  dest.surfaceBox = dest.rectBox = box;
  BlitJob job{nullptr, nullptr, 0};
  EXPECT_EQ(RunBlitJob(job, dest, source, FILTER_NONE), 0);
}

// The picture in packed 4:2:2 by the library's codec, and what that codec reads back.
Bytes Yuv(int32_t format, std::vector<uint32_t>* expected) {
  std::vector<uint32_t> pixels = Source();
  // Two neighbouring pixels share 4 bytes, and an odd last pixel still takes a full pair. Width 6
  // gives 12 bytes a row, 60 for the picture.
  const uint32_t pitch = (kWidth + 1) / 2 * 4;
  Bytes out(pitch * kHeight);
  Blit(out.data(), format, pitch, reinterpret_cast<const uint8_t*>(pixels.data()), D3DMFMT_A8R8G8B8,
       kWidth * 4);
  expected->assign(pixels.size(), 0);
  // Pixel pairs share their chroma, so the source colours do not survive exactly. Reading the
  // bytes back through the same codec gives the values that the tool has to match.
  Blit(reinterpret_cast<uint8_t*>(expected->data()), D3DMFMT_A8R8G8B8, kWidth * 4, out.data(),
       format, pitch);
  return out;
}

// Works on its own copy, so a header can be sized in the middle of an expression and the caller's
// one stays as it was.
Header Sized(Header h, uint32_t width = kWidth, uint32_t height = kHeight) {
  h.width = width;
  h.height = height;
  return h;
}

// The pixels of a 32-bit bitmap the tool wrote: 54 header bytes, then rows top first.
std::vector<uint32_t> BitmapPixels(const std::string& path) {
  const std::vector<uint8_t> bytes = textool::ReadBytes(path);
  std::vector<uint32_t> pixels;
  for (size_t at = 54; at + 4 <= bytes.size(); at += 4) {
    pixels.push_back(static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
                     static_cast<uint32_t>(bytes[at + 2]) << 16 |
                     static_cast<uint32_t>(bytes[at + 3]) << 24);
  }
  return pixels;
}

// One file and the picture decode must produce from it. `expected` holds 0xAARRGGBB words, top row
// first, in the order BitmapPixels returns them; `options` are added after the output's name.
struct Case {
  std::string name;
  Bytes file;
  std::vector<uint32_t> expected;
  std::vector<std::string> options;  // face or level to decode, --normal
  uint32_t tolerance = 0;            // per channel
};

// The data is packed with the header's own bit count and masks, so the two can not disagree. Pack
// fills `expected` along the way.
Case MaskedCase(const std::string& name, Header h, bool luminance = false) {
  Case c{name, {}, {}, {}};
  const Bytes data = Pack(Source(), h.bitCount, h.masks, luminance, &c.expected);
  c.file = ddsgen::MakeFile(Sized(h), data);
  return c;
}

Case BlockCase(const std::string& name, Header h, bool two, bool isSigned, bool normal = false) {
  Case c{name, {}, {}, {}};
  const Bytes data = Bc(Source(), kWidth, kHeight, two, isSigned, normal, &c.expected);
  c.file = ddsgen::MakeFile(Sized(h), data);
  if (normal) c.options = {"--normal"};
  // Signed and rebuilt values are rounded, and decoders may differ by one step. Plain unsigned
  // blocks have to match exactly.
  c.tolerance = isSigned || normal ? 1 : 0;
  return c;
}

std::vector<Case> Cases() {
  using ddsgen::Masked;
  std::vector<Case> cases;
  // The lowest flag bit goes with an alpha mask: 0x41 and 0x20001 have one, 0x40 and 0x20000 do
  // not, and those files must decode as opaque.
  cases.push_back(MaskedCase("24-bit R8G8B8", Masked(0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0)));
  cases.push_back(MaskedCase("L8", Masked(0x20000, 8, 0xFF, 0, 0, 0), true));
  cases.push_back(MaskedCase("A8L8", Masked(0x20001, 16, 0xFF, 0, 0, 0xFF00), true));
  // Two channels in one byte. The first pixel has red 57 and alpha 5, which become 3 and 0, so the
  // byte is 0x03 and it reads back as grey 51 with alpha 0.
  cases.push_back(MaskedCase("A4L4", Masked(0x20001, 8, 0xF, 0, 0, 0xF0), true));
  cases.push_back(MaskedCase("A8", Masked(0x2, 8, 0, 0, 0, 0xFF)));
  cases.push_back(
      MaskedCase("RGBA byte order", Masked(0x41, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000)));
  cases.push_back(MaskedCase("X8B8G8R8", Masked(0x40, 32, 0xFF, 0xFF00, 0xFF0000, 0)));
  cases.push_back(MaskedCase("X4R4G4B4", Masked(0x40, 16, 0xF00, 0xF0, 0xF, 0)));
  // Red sits in the low bits here, the reverse of R5G6B5. The first pixel packs to 7, 7 << 5 and 8
  // << 11, the word 0x40E7, and reads back as red 58, green 28, blue 66.
  cases.push_back(MaskedCase("B5G6R5", Masked(0x40, 16, 0x1F, 0x7E0, 0xF800, 0)));
  cases.push_back(MaskedCase("standard masks, extra flag bits",
                             Masked(0x80000041, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)));
  {
    Header h = ddsgen::Dx10(28);  // R8G8B8A8_UNORM
    h.bitCount = 32;
    const uint32_t masks[4] = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
    Case c{"DX10 R8G8B8A8_UNORM", {}, {}, {}};
    c.file = ddsgen::MakeFile(Sized(h), Pack(Source(), 32, masks, false, &c.expected));
    cases.push_back(c);
    // Header and case are used again with just the DXGI number and the name changed. The expected
    // pixels are the same, so decode must not apply a gamma conversion to the sRGB variant.
    h.dxgi = 29;  // the same bytes as _UNORM_SRGB
    c.name = "DX10 R8G8B8A8_UNORM_SRGB";
    c.file = ddsgen::MakeFile(Sized(h), Pack(Source(), 32, masks, false, &c.expected));
    cases.push_back(c);
  }
  // Dx10 leaves the header's masks at zero, so the DXGI number alone tells the layout. The masks
  // here serve Pack.
  for (uint32_t dxgi : {87u, 90u, 91u}) {  // B8G8R8A8: the library's A8R8G8B8
    const uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    Case c{"DX10 B8G8R8A8 " + std::to_string(dxgi), {}, {}, {}};
    c.file =
        ddsgen::MakeFile(Sized(ddsgen::Dx10(dxgi)), Pack(Source(), 32, masks, false, &c.expected));
    cases.push_back(c);
  }
  {
    // No alpha mask, so Pack expects 255 there.
    const uint32_t masks[4] = {0xF800, 0x7E0, 0x1F, 0};
    Case c{"DX10 B5G6R5_UNORM", {}, {}, {}};
    c.file =
        ddsgen::MakeFile(Sized(ddsgen::Dx10(85)), Pack(Source(), 16, masks, false, &c.expected));
    cases.push_back(c);
  }
  for (uint32_t dxgi : {70u, 71u, 72u}) {  // BC1 TYPELESS, UNORM, UNORM_SRGB
    Case c{"DX10 BC1 " + std::to_string(dxgi), {}, {}, {}};
    c.file = ddsgen::MakeFile(Sized(ddsgen::Dx10(dxgi)), Dxt1(Source(), &c.expected));
    cases.push_back(c);
  }
  for (const char* code : {"UYVY", "YUY2"}) {
    Case c{code, {}, {}, {}};
    const int32_t format = std::string(code) == "UYVY" ? D3DMFMT_UYVY : D3DMFMT_YUY2;
    c.file = ddsgen::MakeFile(Sized(ddsgen::WithFourCC(code)), Yuv(format, &c.expected));
    cases.push_back(c);
  }
  {
    Case c{"DX10 YUY2", {}, {}, {}};
    c.file = ddsgen::MakeFile(Sized(ddsgen::Dx10(107)), Yuv(D3DMFMT_YUY2, &c.expected));
    cases.push_back(c);
  }
  // ATI1, BC4U and DXGI 80 are three labels on the same blocks: the data is identical and the
  // header alone differs.
  cases.push_back(BlockCase("ATI1", ddsgen::WithFourCC("ATI1"), false, false));
  cases.push_back(BlockCase("BC4U", ddsgen::WithFourCC("BC4U"), false, false));
  cases.push_back(BlockCase("BC4S", ddsgen::WithFourCC("BC4S"), false, true));
  cases.push_back(BlockCase("DX10 BC4_UNORM", ddsgen::Dx10(80), false, false));
  cases.push_back(BlockCase("DX10 BC4_SNORM", ddsgen::Dx10(81), false, true));
  cases.push_back(BlockCase("ATI2", ddsgen::WithFourCC("ATI2"), true, false));
  // The same file as the case before, decoded with --normal: blue is then rebuilt from red and
  // green, where the plain decode leaves it 0.
  cases.push_back(BlockCase("ATI2 --normal", ddsgen::WithFourCC("ATI2"), true, false, true));
  cases.push_back(BlockCase("BC5S --normal", ddsgen::WithFourCC("BC5S"), true, true, true));
  cases.push_back(BlockCase("DX10 BC5_UNORM", ddsgen::Dx10(83), true, false));
  {
    // A DX10 cube map: six faces of R8G8B8A8, face 4 decoded.
    Header h = Sized(ddsgen::Dx10(28));
    // The cube bit alone makes six faces; the array size stays 1, since it counts whole cubes.
    h.misc = 0x4;
    const uint32_t masks[4] = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
    Case c{"DX10 cube map", {}, {}, {"--face", "4"}};
    Bytes data;
    for (uint32_t face = 0; face < 6; ++face) {
      std::vector<uint32_t> expected;
      // The face number is the seed, so each face holds another picture and decoding the wrong one
      // shows up.
      const Bytes faceData = Pack(Source(kWidth, kHeight, face), 32, masks, false, &expected);
      data.insert(data.end(), faceData.begin(), faceData.end());
      if (face == 4) c.expected = expected;
    }
    c.file = ddsgen::MakeFile(h, data);
    cases.push_back(c);
  }
  {
    // ATI1 with two levels, the second decoded.
    Header h = Sized(ddsgen::WithFourCC("ATI1"), 8, 8);
    // Level 0 is 8 x 8, four blocks or 32 bytes, and level 1 is 4 x 4, one block of 8 bytes,
    // appended after it. The second has its own seed, so it is not a reduced copy of the first.
    h.mips = 2;
    std::vector<uint32_t> unused;
    Bytes data = Bc(Source(8, 8), 8, 8, false, false, false, &unused);
    Case c{"ATI1 level 1", {}, {}, {"--level", "1"}};
    const Bytes second = Bc(Source(4, 4, 7), 4, 4, false, false, false, &c.expected);
    data.insert(data.end(), second.begin(), second.end());
    c.file = ddsgen::MakeFile(h, data);
    cases.push_back(c);
  }
  return cases;
}

}  // namespace

TEST(DdsVariants, EachKindDecodesToThePixelsItHolds) {
  TempDir dir;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string in = dir.Write("in.dds", c.file);
    std::vector<std::string> args = {"decode", in, dir.Path("out.bmp")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolResult run = RunTool(dir, args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<uint32_t> pixels = BitmapPixels(dir.Path("out.bmp"));
    // Has to stop the test when the counts differ, since the loop below indexes both vectors by
    // the same number.
    ASSERT_EQ(pixels.size(), c.expected.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
      for (int channel = 0; channel < 4; ++channel) {
        const int got = static_cast<int>(ChannelOf(pixels[i], channel));
        const int want = static_cast<int>(ChannelOf(c.expected[i], channel));
        // Compared channel by channel, as signed numbers so that the difference may go either way.
        // The packed words could not be compared with a tolerance.
        ASSERT_LE(std::abs(got - want), static_cast<int>(c.tolerance))
            << "pixel " << i << " channel " << channel;
      }
    }
  }
}

// A 32-bit file whose channels are stored red, green, blue, alpha: the library
// refuses it (it would read red and blue swapped); the tool reads it right, and
// convert takes it too.
TEST(DdsVariants, SwappedChannelFileRefusedByTheLibraryReadRightByTheTool) {
  std::vector<uint32_t> expected;  // sides the device takes as they are
  const Header h = Sized(ddsgen::Masked(0x41, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), 8, 4);
  const Bytes file = ddsgen::MakeFile(h, Pack(Source(8, 4), 32, h.masks, false, &expected));
  ImageSurface root{};
  ClearImageSurface(&root);
  // Refusal is the expected outcome here. It sets this layout apart from those that the library
  // reads by itself.
  EXPECT_EQ(ParseImage(&root, file.data(), static_cast<int32_t>(file.size()), nullptr),
            ERR_INVALID_DATA);
  FreeImageTree(&root);

  TempDir dir;
  const std::string in = dir.Write("rgba.dds", file);
  ToolResult run = RunTool(dir, {"decode", in, dir.Path("out.bmp")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(BitmapPixels(dir.Path("out.bmp")), expected);
  // The same channel depth, a single level and sides that need no resize: nothing in this
  // conversion loses detail, so the second decode can be compared exactly.
  run = RunTool(dir, {"convert", in, dir.Path("out.dds"), "--format", "A8R8G8B8", "--levels", "1"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  run = RunTool(dir, {"decode", dir.Path("out.dds"), dir.Path("again.bmp")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(BitmapPixels(dir.Path("again.bmp")), expected);
}

TEST(DdsVariants, WhatTheDeviceDoesNotTakeIsRefusedByName) {
  using ddsgen::Dx10;
  using ddsgen::Masked;
  using ddsgen::WithFourCC;
  // Filler for the data. The refusals come from the header or from the number of bytes, not from
  // these values.
  const Bytes some(4096, 0x5A);
  struct Refusal {
    const char* name;
    Header header;
    size_t dataBytes;
    const char* message;
  };
  Header array = Dx10(71);
  array.arraySize = 3;
  Header cubeArray = Dx10(71);
  cubeArray.misc = 0x4;
  cubeArray.arraySize = 2;
  Header volume3d = Dx10(28);
  volume3d.dimension = 4;
  Header buffer = Dx10(28);
  buffer.dimension = 1;
  Header volume = Masked(0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
  volume.caps2 = 0x200000;
  volume.depth = 4;
  Header someFaces = WithFourCC("DXT1");
  // The cube bit 0x200 with three of the six face bits, hence "3 of its 6 faces" in the message.
  someFaces.caps2 = 0x200 | 0x400 | 0x800 | 0x1000;
  Header zero = WithFourCC("ATI1");
  zero.width = 0;
  // Some rows hold less data than their pixels need: 6 x 5 pixels of R32G32B32A32_FLOAT take 480
  // bytes, not 256. The message still names the format, so that is judged before the length.
  // FourCC reads four characters, which is why the code "q" is filled up with zeros.
  const std::vector<Refusal> refusals = {
      {"BC7", Dx10(98), 64, "DDS with a DX10 header: BC7_UNORM is not a format the device takes"},
      {"BC6H", Dx10(95), 64, "BC6H_UF16 is not a format the device takes"},
      {"float", Dx10(2), 256, "R32G32B32A32_FLOAT is not a format the device takes"},
      {"half", Dx10(10), 128, "R16G16B16A16_FLOAT is not a format"},
      {"unnamed DXGI", Dx10(200), 64, "DXGI format 200 is not a format"},
      {"array", array, 64, "an array of 3 textures is not a format the device takes"},
      {"cube array", cubeArray, 64, "an array of 2 cube maps"},
      {"DX10 volume", volume3d, 256, "a volume texture of R8G8B8A8_UNORM"},
      {"buffer", buffer, 64, "resource dimension 1 is not a texture"},
      {"volume", volume, 1024, "DDS: a volume texture (depth 4)"},
      {"some cube faces", someFaces, 64, "a cube map with 3 of its 6 faces"},
      {"FourCC", WithFourCC("RXGB"), 64, "DDS: FourCC \"RXGB\" is not a format the device takes"},
      {"numbered float", WithFourCC("q\0\0\0"), 256, "DDS: A16B16G16R16F is not a format"},
      {"L16", Masked(0x20000, 16, 0xFFFF, 0, 0, 0), 64, "L16 (channels wider than 8 bits)"},
      {"10-bit", Masked(0x41, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000), 64,
       "A2B10G10R10 (channels wider than 8 bits) is not a format"},
      {"overlapping masks", Masked(0x40, 32, 0xFFFF00, 0xFF00, 0xFF, 0), 64,
       "describe no pixel layout"},
      {"gap in a mask", Masked(0x40, 16, 0xF00F, 0xF0, 0xF00, 0), 64, "describe no pixel layout"},
      {"12-bit pixels", Masked(0x40, 12, 0xF00, 0xF0, 0xF, 0), 64, "12-bit pixels is not a format"},
      {"YUV", Masked(0x200, 32, 0xFF0000, 0xFF00, 0xFF, 0), 64, "YUV with masks"},
      {"palette", Masked(0x20, 8, 0, 0, 0, 0), 64, "an 8-bit palette image"},
      {"bump", Masked(0x80000, 16, 0xFF, 0xFF00, 0, 0), 64, "signed bump (du, dv) pixels"},
      {"no layout flags", Masked(0x0, 32, 0xFF0000, 0xFF00, 0xFF, 0), 64, "name no pixel layout"},
      {"side 0", zero, 64, "a side of 0"},
      {"cut short", WithFourCC("ATI2"), 8, "DDS: cut short: level 0 of face 0"},
  };
  TempDir dir;
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    const Bytes data(some.begin(), some.begin() + static_cast<long>(r.dataBytes));
    Header h = r.header;
    // A width of 0 is what that row tests, and Sized would overwrite it.
    if (h.width != 0) h = Sized(h);
    const std::string in = dir.Write("in.dds", ddsgen::MakeFile(h, data));
    // decode shares info's way in; convert has its own, tried on the first.
    const bool first = &r == &refusals.front();
    for (const char* command : {"info", "decode", "convert"}) {
      // The first row runs through the three commands, the others through info alone.
      if (!first && std::string(command) != "info") continue;
      std::vector<std::string> args = {command, in};
      if (std::string(command) == "convert") args.push_back(dir.Path("out.dds"));
      if (std::string(command) == "decode") args.push_back(dir.Path("out.bmp"));
      const ToolResult run = RunTool(dir, args);
      EXPECT_EQ(run.exitCode, 1) << command;
      EXPECT_NE(run.err.find("ERR_INVALID_DATA"), std::string::npos) << command << ": " << run.err;
      EXPECT_NE(run.err.find(r.message), std::string::npos) << command << ": " << run.err;
    }
  }
  // A DX10 FourCC with its extension cut off.
  Bytes cut = ddsgen::MakeFile(Dx10(71), {});
  // The extension runs from byte 128 to 148, so 140 leaves 12 of its 20 bytes.
  cut.resize(140);
  const ToolResult run = RunTool(dir, {"info", dir.Write("cut.dds", cut)});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("cut short in the DX10 header"), std::string::npos) << run.err;
}

TEST(DdsVariants, InfoShowsEveryHeaderFieldAndWhatTheFileBecame) {
  TempDir dir;
  Header h = Sized(ddsgen::Dx10(84));  // BC5_SNORM cube map, premultiplied alpha mode
  h.misc = 0x4;
  h.misc2 = 2;
  // The cube bit and the six face bits, 0x200 up to 0x8000, which the expected caps2 line spells
  // out.
  h.caps2 = 0xFE00;
  std::vector<uint32_t> unused;
  Bytes faces;
  for (int f = 0; f < 6; ++f) {
    // The faces may be alike, since info prints no pixels. Each needs its full 64 bytes, or the
    // file would be refused as cut short.
    const Bytes one = Bc(Source(), kWidth, kHeight, true, true, false, &unused);
    faces.insert(faces.end(), one.begin(), one.end());
  }
  ToolResult run = RunTool(dir, {"info", dir.Write("cube.dds", ddsgen::MakeFile(h, faces))});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The values follow from MakeFile: with one level the flags stay 0x1007 and the caps 0x1000, and
  // the pitch field is left at 0. A change there has to be repeated in these strings.
  for (const char* shown :
       {"DDS file (DX10 BC5_SNORM as X8R8G8B8), 6 x 5, X8R8G8B8, 1 level, 6 faces",
        "DDS header: size 124, flags 0x00001007 (CAPS HEIGHT WIDTH PIXELFORMAT), height 5, width 6",
        "pitch or linear size 0, depth 0, mip-map count 1",
        "pixel format: size 32, flags 0x00000004 (FOURCC), FourCC \"DX10\", RGB bit count 0",
        "caps 0x00001000 (TEXTURE), caps2 0x0000FE00 (CUBEMAP POSITIVEX NEGATIVEX POSITIVEY "
        "NEGATIVEY POSITIVEZ NEGATIVEZ)",
        "reserved words: all zero",
        "DX10 header: DXGI format 84 (BC5_SNORM), resource dimension 3 (TEXTURE2D), misc flags "
        "0x00000004 (TEXTURECUBE), array size 1, misc flags 2 0x00000002 (alpha mode "
        "PREMULTIPLIED)"}) {
    EXPECT_NE(run.out.find(shown), std::string::npos) << shown << "\n" << run.out;
  }
  // A refused file still shows its header.
  run = RunTool(dir, {"info", dir.Write("bc7.dds", ddsgen::MakeFile(ddsgen::Dx10(98), Bytes(64)))});
  // Exit 1 for the refusal, while the header description still goes to standard output.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("DXGI format 98 (BC7_UNORM)"), std::string::npos) << run.out;
}
