/*
 * Checks the codecs of the pixel formats with fixed channels, and the factory, colour helper and
 * write tables they rely on. The tests put raw pixel values into a TestSurface, convert rows to
 * Color4 and back, and compare the bits with values worked out by hand or from the masks in
 * kFormats. Descriptor fields such as dither, colorKey and rectBox have to be set before Codec()
 * is called, because the codec is built from the descriptor at that moment. Rows are addressed as
 * (y, z) relative to rectBox, not to the whole surface.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "codec_test_support.h"

namespace {

// One row of the format table that drives the loops below. The masks apply to the pixel as
// LoadPixel returns it, with byte 0 in the low bits; the name only labels failures.
struct FormatCase {
  int32_t format;
  const char* name;
  uint32_t bytes;
  uint32_t usedMask;   // bits that belong to a channel (the rest are X bits)
  uint32_t alphaMask;  // 0 when the format has no alpha
};

// The twelve per-pixel formats with fixed channels (P8 and A8P8 have palette tests).
const FormatCase kFormats[] = {
    {1, "R8G8B8", 3, 0xFFFFFF, 0},      {2, "A8R8G8B8", 4, 0xFFFFFFFF, 0xFF000000},
    {3, "X8R8G8B8", 4, 0x00FFFFFF, 0},  {4, "R5G6B5", 2, 0xFFFF, 0},
    {5, "X1R5G5B5", 2, 0x7FFF, 0},      {6, "A1R5G5B5", 2, 0xFFFF, 0x8000},
    {7, "A4R4G4B4", 2, 0xFFFF, 0xF000}, {8, "R3G3B2", 1, 0xFF, 0},
    {9, "A8R3G3B2", 2, 0xFFFF, 0xFF00}, {10, "X4R4G4B4", 2, 0x0FFF, 0},
    {13, "A8", 1, 0xFF, 0xFF},
};

// Assembles a pixel with the lowest byte first, whatever the host's byte order: the bytes 0x34,
// 0x12 give 0x1234.
uint32_t LoadPixel(const uint8_t* p, uint32_t bytes) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

// The inverse of LoadPixel. Bits above the pixel's size are dropped, so callers can pass
// 0xFFFFFFFF for a format of any width.
void StorePixel(uint8_t* p, uint32_t bytes, uint32_t v) {
  for (uint32_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Pixel values to try: every value of the 1- and 2-byte formats, a spread of the wider.
std::vector<uint32_t> Values(const FormatCase& f) {
  std::vector<uint32_t> values;
  if (f.bytes <= 2) {
    for (uint32_t v = 0; v < (1u << (8 * f.bytes)); ++v) values.push_back(v);
  } else {
    // The fixed seed gives the same values on each run, so a reported pixel can be found again.
    // The list has 256 values per byte: 768 for three bytes, 1024 for four.
    uint32_t state = 12345;
    for (uint32_t c = 0; c < 256; ++c) {
      // Each channel through every value, the others random.
      for (uint32_t shift = 0; shift < 8 * f.bytes; shift += 8) {
        state = state * 1664525u + 1013904223u;
        const uint32_t mask = f.bytes == 4 ? 0xFFFFFFFFu : 0xFFFFFFu;
        // Clears the byte at shift and puts c there; with c = 0x12 and shift 8, a state of
        // 0xAABBCCDD becomes 0xAABB12DD. The mask cuts the value to three bytes where the format
        // has no fourth.
        values.push_back(((state & ~(0xFFu << shift)) | (c << shift)) & mask);
      }
    }
  }
  return values;
}

// Read-then-write gives back the pixel (X bits cleared) with the rounding table and with
// every dither term: rows 0..3 and slices 0..3 visit all sixteen matrix entries.
TEST(PerPixelCodec, ReadWriteRoundTripUnderEveryWriteTerm) {
  for (const FormatCase& f : kFormats) {
    SCOPED_TRACE(f.name);
    const std::vector<uint32_t> values = Values(f);
    const auto width = static_cast<uint32_t>(values.size());
    TestSurface src(f.format, f.bytes, width, 1);
    for (uint32_t x = 0; x < width; ++x) StorePixel(&src.bytes[x * f.bytes], f.bytes, values[x]);
    std::vector<Color4> row(width);
    src.Codec()->ReadRow(0, 0, row.data());

    for (uint32_t dither = 0; dither < 2; ++dither) {
      // A value stays in its column x while y picks the matrix row and z shifts the column, so the
      // 4 x 4 rows take each value through all sixteen terms.
      TestSurface dst(f.format, f.bytes, width, 4, 4);
      dst.desc.dither = dither;
      auto codec = dst.Codec();
      for (uint32_t z = 0; z < 4; ++z) {
        for (uint32_t y = 0; y < 4; ++y) codec->WriteRow(y, z, row.data());
      }
      size_t mismatches = 0;
      for (size_t i = 0; i < dst.bytes.size() / f.bytes; ++i) {
        // Each row received the same colours and rows have no padding, so the pixel number modulo
        // the width gives the source value.
        const uint32_t want = values[i % width] & f.usedMask;
        // The counter goes up only on a mismatch, and only the first three are printed in detail;
        // the total is checked after the loop.
        if (LoadPixel(&dst.bytes[i * f.bytes], f.bytes) != want && ++mismatches < 4) {
          ADD_FAILURE() << "dither " << dither << " pixel " << i << " value " << values[i % width];
        }
      }
      EXPECT_EQ(mismatches, 0u);
    }
  }
}

// A channel reads as float(value) times the single-precision reciprocal of full scale
// (not the quotient, which differs in the last bit for many values).
TEST(PerPixelCodec, ChannelsReadAsValueTimesReciprocal) {
  // Volatile makes the compiler load each reciprocal as a stored float, so the expected products
  // are formed at run time from the rounded single-precision value.
  volatile float k255 = 1.0f / 255.0f, k31 = 1.0f / 31.0f, k63 = 1.0f / 63.0f;
  TestSurface argb(2, 4, 256, 1);
  // The multiplication copies i into all four bytes: 2 gives 0x02020202, so one row covers each
  // channel's 256 values.
  for (uint32_t i = 0; i < 256; ++i) StorePixel(&argb.bytes[4 * i], 4, i * 0x01010101u);
  std::vector<Color4> row(256);
  argb.Codec()->ReadRow(0, 0, row.data());
  for (uint32_t i = 0; i < 256; ++i) {
    const float want = static_cast<float>(i) * k255;
    ASSERT_TRUE(ColorsEqual(row[i], Color4{want, want, want, want})) << i;
  }
  TestSurface rgb565(4, 2, 64, 1);
  // Red counts up, blue counts down and green uses its full six bits, so mixed-up fields show: i =
  // 33 stores red 1, green 33, blue 30.
  for (uint32_t i = 0; i < 64; ++i)
    StorePixel(&rgb565.bytes[2 * i], 2, (i & 31) << 11 | i << 5 | (31 - (i & 31)));
  row.resize(64);
  rgb565.Codec()->ReadRow(0, 0, row.data());
  for (uint32_t i = 0; i < 64; ++i) {
    EXPECT_EQ(row[i].r, static_cast<float>(i & 31) * k31);
    EXPECT_EQ(row[i].g, static_cast<float>(i) * k63);
    EXPECT_EQ(row[i].b, static_cast<float>(31 - (i & 31)) * k31);
  }
}

TEST(PerPixelCodec, WhiteReadsExactlyOneAndWritesFullScale) {
  for (const FormatCase& f : kFormats) {
    SCOPED_TRACE(f.name);
    TestSurface s(f.format, f.bytes, 1, 1);
    StorePixel(s.bytes.data(), f.bytes, 0xFFFFFFFFu);
    Color4 c{};
    s.Codec()->ReadRow(0, 0, &c);
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 1.0f);
    EXPECT_EQ(c.b, 1.0f);
    EXPECT_EQ(c.a, 1.0f);
    // Clearing the pixel first means that the bits found afterwards come from the write. X bits
    // were set for the read but must end as 0, as usedMask demands.
    std::memset(s.bytes.data(), 0, s.bytes.size());
    const Color4 white{1.0f, 1.0f, 1.0f, 1.0f};
    s.Codec()->WriteRow(0, 0, &white);
    EXPECT_EQ(LoadPixel(s.bytes.data(), f.bytes), f.usedMask);
  }
}

TEST(PerPixelCodec, FormatsWithoutAlphaReadOpaqueWhateverTheXBitsHold) {
  for (const FormatCase& f : kFormats) {
    if (f.alphaMask != 0) continue;
    SCOPED_TRACE(f.name);
    TestSurface s(f.format, f.bytes, 1, 1);
    // Sets only the X bits and leaves the channels 0: 0xFF000000 for X8R8G8B8, 0x8000 for
    // X1R5G5B5. A format without X bits simply gets a black pixel.
    StorePixel(s.bytes.data(), f.bytes, ~f.usedMask & (f.bytes == 4 ? 0xFFFFFFFFu : 0xFFFFu));
    Color4 c{};
    s.Codec()->ReadRow(0, 0, &c);
    EXPECT_EQ(c.r, 0.0f);
    EXPECT_EQ(c.a, 1.0f);
  }
}

TEST(PerPixelCodec, A8ReadsWhiteAndWritesOnlyAlpha) {
  TestSurface s(13, 1, 1, 1);
  s.bytes[0] = 0x40;
  Color4 c{};
  s.Codec()->ReadRow(0, 0, &c);
  EXPECT_EQ(c.r, 1.0f);
  EXPECT_EQ(c.g, 1.0f);
  EXPECT_EQ(c.b, 1.0f);
  EXPECT_EQ(c.a, 64.0f * (1.0f / 255.0f));
  // Black with full alpha shows that the colour is dropped on writing: the stored byte is 255,
  // from alpha alone.
  const Color4 black{0.0f, 0.0f, 0.0f, 1.0f};
  s.Codec()->WriteRow(0, 0, &black);
  EXPECT_EQ(s.bytes[0], 0xFF);
}

TEST(PerPixelCodec, RoundingTableRoundsHalfUp) {
  // The descriptor's dither field starts at 0, which selects the constant rounding term instead of
  // the matrix.
  TestSurface argb(2, 4, 1, 1);
  TestSurface rgb565(4, 2, 1, 1);
  const Color4 half{0.5f, 0.5f, 0.5f, 0.5f};
  argb.Codec()->WriteRow(0, 0, &half);
  rgb565.Codec()->WriteRow(0, 0, &half);
  EXPECT_EQ(LoadPixel(argb.bytes.data(), 4), 0x80808080u);  // 127.5 + 0.5
  // 5-bit: 15.5 + 0.5 = 16; 6-bit: 31.5 + 0.5 = 32.
  EXPECT_EQ(LoadPixel(rgb565.bytes.data(), 2), (16u << 11) | (32u << 5) | 16u);
}

// 0.5 in a 5-bit channel gives 16 where the dither term is at least 0.5, else 15; the
// matrix row follows y and the slice shifts it sideways.
TEST(PerPixelCodec, DitherFollowsTheOrderedMatrixShiftedBySlice) {
  // An entry m stands for the term (m + 0.5) / 16. The input gives 0.5 * 31 = 15.5, so entry 7
  // (0.46875) stays below 16 and is cut to 15, while entry 8 (0.53125) reaches 16.
  static const int kMatrix[4][4] = {{15, 7, 13, 5}, {3, 11, 1, 9}, {12, 4, 14, 6}, {0, 8, 2, 10}};
  TestSurface s(5, 2, 8, 4, 4);
  s.desc.dither = 1;
  auto codec = s.Codec();
  const std::vector<Color4> row(8, Color4{0.5f, 0.5f, 0.5f, 1.0f});
  for (uint32_t z = 0; z < 4; ++z) {
    for (uint32_t y = 0; y < 4; ++y) codec->WriteRow(y, z, row.data());
  }
  for (uint32_t z = 0; z < 4; ++z) {
    for (uint32_t y = 0; y < 4; ++y) {
      for (uint32_t x = 0; x < 8; ++x) {
        const uint32_t v = LoadPixel(&s.bytes[((z * 4 + y) * 8 + x) * 2], 2);
        // The slice is added to x before wrapping at 4: at x 0, y 0, z 1 the entry is 7, so 15 is
        // expected.
        const uint32_t want = kMatrix[y][(x + z) % 4] >= 8 ? 16u : 15u;
        EXPECT_EQ(v & 31u, want) << "x " << x << " y " << y << " z " << z;
      }
    }
  }
}

// Components outside 0..1 saturate instead of spilling into the neighbouring field.
TEST(PerPixelCodec, OutOfRangeComponentsSaturate) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  TestSurface rgb565(4, 2, 2, 1);
  // Values above 1 become full scale, and negative values and NaN become 0. The first pixel is
  // therefore pure red, and the second has full green and blue.
  const Color4 in[2] = {{1.05f, -0.1f, nan, 1.0f}, {-3.0f, 40.0f, 1.0000001f, 1.0f}};
  rgb565.Codec()->WriteRow(0, 0, in);
  EXPECT_EQ(LoadPixel(&rgb565.bytes[0], 2), 31u << 11);
  EXPECT_EQ(LoadPixel(&rgb565.bytes[2], 2), (63u << 5) | 31u);
  TestSurface argb(2, 4, 1, 1);
  // Unclamped, 1.002 * 255 + 0.5 = 256.01 would be cut to 256, one bit more than green holds, and
  // would carry into red.
  const Color4 bright{0.0f, 1.002f, 0.0f, 2.0f};
  argb.Codec()->WriteRow(0, 0, &bright);
  EXPECT_EQ(LoadPixel(argb.bytes.data(), 4), 0xFF00FF00u);
}

TEST(PerPixelCodec, A1R5G5B5AlphaThreshold) {
  struct Case {
    float alpha;
    uint32_t dither;
    uint32_t y;
    uint32_t bits;  // alpha bit of x = 0..3
  };
  // Rounding: set exactly from 0.5. Dither: set where a + d >= 1 (row 0: 15 7 13 5).
  const Case cases[] = {
      {0.5f, 0, 0, 0xF},    {0.4999f, 0, 0, 0x0}, {1.0f, 1, 3, 0xF},
      {0.0f, 1, 0, 0x0},    {0.5f, 1, 0, 0b0101},  // d = 0.96875 and 0.84375 at x 0 and 2
      {0.5f, 1, 3, 0b1010},  // row 3: 0 8 2 10 -> d 0.53125 and 0.65625 at x 1 and 3
  };
  for (const Case& c : cases) {
    TestSurface s(6, 2, 4, 4);
    s.desc.dither = c.dither;
    const std::vector<Color4> row(4, Color4{0.0f, 0.0f, 0.0f, c.alpha});
    s.Codec()->WriteRow(c.y, 0, row.data());
    uint32_t got = 0;
    // Bit 15 is the alpha bit; it is moved to bit x of the result, so 0b0101 means set at x 0 and
    // 2.
    for (uint32_t x = 0; x < 4; ++x) got |= (LoadPixel(&s.bytes[(c.y * 4 + x) * 2], 2) >> 15) << x;
    EXPECT_EQ(got, c.bits) << "alpha " << c.alpha << " dither " << c.dither << " y " << c.y;
  }
}

TEST(PerPixelCodec, ColorKeyRules) {
  struct Case {
    int32_t format;
    uint32_t bytes;
    uint32_t pixel;
    uint32_t key;
    bool keyed;
  };
  const Case cases[] = {
      {3, 4, 0x00000000, 0xFF000000, true},   // opaque black keyed: X format reads alpha 1
      {3, 4, 0x00123456, 0x00123456, false},  // key without alpha never hits an X pixel
      {3, 4, 0x77123456, 0xFF123456, true},   // X byte ignored
      {2, 4, 0x80123456, 0x80123456, true},   // all four bytes equal
      {2, 4, 0xFF123456, 0x80123456, false},
      {3, 4, 0x00000000, 0x00000000, false},  // key 0 is no key
  };
  for (const Case& c : cases) {
    TestSurface s(c.format, c.bytes, 2, 1);
    StorePixel(&s.bytes[0], c.bytes, c.pixel);
    // The second pixel is all ones, which matches none of the keys in the table, so it must come
    // through opaque.
    StorePixel(&s.bytes[c.bytes], c.bytes, 0xFFFFFFFF);
    s.desc.colorKey = c.key;
    Color4 row[2];
    auto codec = s.Codec();
    EXPECT_EQ(codec->hasColorKey, c.key != 0 ? 1u : 0u);  // key 0 switches keying off
    codec->ReadRow(0, 0, row);
    // A keyed pixel reads as transparent black. The alpha test matters for black pixels: an
    // unkeyed black X pixel has zero colour too, but alpha 1.
    const bool zero = row[0].r == 0 && row[0].g == 0 && row[0].b == 0 && row[0].a == 0;
    EXPECT_EQ(zero, c.keyed) << std::hex << c.pixel << " key " << c.key;
    EXPECT_EQ(row[1].a, 1.0f);  // the other pixel untouched
  }
}

TEST(PerPixelCodec, RebasedBoxAddressesTheSamePixelsAsTheSubBlock) {
  // A 6x5x3 R5G6B5 volume; the box 2..5, 1..4, 1..3 against a block starting there.
  TestSurface vol(4, 2, 6, 5, 3);
  // The factor 7 is odd, so the 180 bytes all differ and a read from a wrong offset cannot match
  // by chance.
  for (size_t i = 0; i < vol.bytes.size(); ++i) vol.bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  vol.desc.rectBox = SurfaceBox{2, 1, 5, 4, 1, 3};
  SurfaceDesc sub = vol.desc;
  // One slice of 60 bytes, one row of 12 and two pixels of 2 bytes: the block starts at byte 76.
  sub.bits = vol.bytes.data() + 1 * vol.desc.slicePitch + 1 * vol.desc.rowPitch + 2 * 2;
  sub.rectBox = SurfaceBox{0, 0, 3, 3, 0, 2};
  std::unique_ptr<PixelCodec> a(CreatePixelCodec(vol.desc));
  std::unique_ptr<PixelCodec> b(CreatePixelCodec(sub));
  EXPECT_EQ(a->bits, b->bits);
  EXPECT_EQ(a->width, 3u);
  EXPECT_EQ(a->height, 3u);
  EXPECT_EQ(a->depth, 2u);
  // The codec's own box starts at zero: right 5 - 2 = 3, back 3 - 1 = 2.
  EXPECT_EQ(a->box.right, 3u);
  EXPECT_EQ(a->box.back, 2u);
  Color4 ra[3], rb[3];
  a->ReadRow(2, 1, ra);
  b->ReadRow(2, 1, rb);
  for (int x = 0; x < 3; ++x) EXPECT_TRUE(ColorsEqual(ra[x], rb[x]));
  const std::vector<uint8_t> before = vol.bytes;
  const Color4 white[3] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
  // Row 2 of slice 1 within the box is row 3 of slice 2 in the volume, so the write starts at byte
  // 120 + 36 + 4 = 160 and covers 6 bytes.
  a->WriteRow(2, 1, white);
  // Only pixels 2..4 of row 3 of slice 2 change.
  const size_t first = 2 * vol.desc.slicePitch + 3 * vol.desc.rowPitch + 2 * 2;
  for (size_t i = 0; i < vol.bytes.size(); ++i) {
    const bool inside = i >= first && i < first + 6;
    EXPECT_EQ(vol.bytes[i], inside ? 0xFF : before[i]) << i;
  }
}

TEST(PerPixelCodec, EmptyBoxReadsAndWritesNothing) {
  TestSurface s(2, 4, 2, 1);
  // A right edge equal to the left gives width 0. The guard colour then has to survive the read,
  // and its out-of-range 9s would show as 0xFF bytes if the write stored anything.
  s.desc.rectBox.right = 0;
  Color4 guard{9, 9, 9, 9};
  auto codec = s.Codec();
  codec->ReadRow(0, 0, &guard);
  codec->WriteRow(0, 0, &guard);
  EXPECT_EQ(guard.r, 9.0f);
  EXPECT_EQ(s.bytes, std::vector<uint8_t>(8, 0));
}

TEST(PixelCodecFactory, CodecPerFormatAndNoneForOthers) {
  // Indexed by format number; entry 0 only fills the place of format 0, which has no codec.
  const uint32_t bytes[14] = {0, 3, 4, 4, 2, 2, 2, 2, 1, 2, 2, 2, 1, 1};
  uint8_t pixel[8] = {};
  SurfaceDesc desc{};
  desc.bits = pixel;
  desc.rectBox = SurfaceBox{0, 0, 1, 1, 0, 1};
  for (int32_t format = 1; format <= 13; ++format) {
    desc.format = format;
    std::unique_ptr<PixelCodec> codec(CreatePixelCodec(desc));
    ASSERT_NE(codec, nullptr) << format;
    EXPECT_EQ(codec->bytesPerPixel, bytes[format]);
    EXPECT_EQ(codec->rebased, 1u);
    // The palette pointer is null here, so the flag follows from the format and not from a palette
    // being supplied.
    EXPECT_EQ(codec->hasPalette, format == 11 || format == 12 ? 1u : 0u);
  }
  for (int32_t format : {0, -1, 21, 24, 26, 27, 1000}) {
    desc.format = format;
    EXPECT_EQ(CreatePixelCodec(desc), nullptr) << format;
  }
}

TEST(PixelCodecHelpers, ColorFromArgbMultipliesByTheReciprocal) {
  // The bytes are alpha, red, green, blue from the top: 0x80 = 128, 0xFF = 255, 0 and 0x33 = 51.
  const Color4 c = ColorFromArgb(0x80FF0033);
  const float k = 1.0f / 255.0f;
  EXPECT_EQ(c.a, 128.0f * k);
  EXPECT_EQ(c.r, 1.0f);
  EXPECT_EQ(c.g, 0.0f);
  EXPECT_EQ(c.b, 51.0f * k);
  EXPECT_NE(51.0f * k, 51.0f / 255.0f);  // the product, not the quotient, is the rule
}

TEST(PixelCodecHelpers, WriteTables) {
  EXPECT_EQ(kDitherTable[0], 0.96875f);
  EXPECT_EQ(kDitherTable[3], 0.34375f);
  // Entry 4 repeats entry 0, and 31 repeats 27: a matrix row takes eight places with its four
  // terms stored twice, so row 3 starts at 24. A shift of up to 3 thus stays within the row.
  EXPECT_EQ(kDitherTable[4], 0.96875f);
  EXPECT_EQ(kDitherTable[24], 0.03125f);
  EXPECT_EQ(kDitherTable[27], 0.65625f);
  EXPECT_EQ(kDitherTable[31], 0.65625f);
  for (float v : kRoundingTable) EXPECT_EQ(v, 0.5f);
}

}  // namespace
