// The direct RGB conversions against the float path (the codecs' ReadRow and
// WriteRow): every source byte value of every channel, and every 16-bit source value,
// at every dither position, rounded and dithered, for all 24 pairs, on every vector
// width the processor has.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec_test_support.h"
#include "codecs/rgb_direct.h"

namespace {

struct Format {
  int32_t format;
  uint32_t bytes;
  const char* name;
};
const Format kWide[] = {{1, 3, "R8G8B8"}, {2, 4, "A8R8G8B8"}, {3, 4, "X8R8G8B8"}};
const Format kNarrow[] = {
    {4, 2, "R5G6B5"}, {5, 2, "X1R5G5B5"}, {6, 2, "A1R5G5B5"}, {7, 2, "A4R4G4B4"}};

// dest written from source through rows of float colours.
void FloatPath(const TestSurface& source, TestSurface& dest) {
  auto reader = source.Codec();
  auto writer = dest.Codec();
  ASSERT_TRUE(reader && writer);
  std::vector<Color4> row(writer->width);
  for (uint32_t z = 0; z < writer->depth; ++z) {
    for (uint32_t y = 0; y < writer->height; ++y) {
      reader->ReadRow(y, z, row.data());
      writer->WriteRow(y, z, row.data());
    }
  }
}

// Runs both paths from source into two copies of dest's description and compares.
void ExpectSameAsFloatPath(const TestSurface& source, const TestSurface& dest, const char* what) {
  TestSurface direct = dest, reference = dest;
  direct.desc.bits = direct.bytes.data();
  reference.desc.bits = reference.bytes.data();
  // Bytes that neither path should touch (row padding) stay as they are in both.
  std::memset(direct.bytes.data(), 0x5A, direct.bytes.size());
  std::memset(reference.bytes.data(), 0x5A, reference.bytes.size());
  auto reader = source.Codec();
  auto writer = direct.Codec();
  ASSERT_TRUE(reader && writer);
  ASSERT_TRUE(ConvertRgbDirect(*reader, *writer)) << what;
  FloatPath(source, reference);
  size_t first = 0;
  while (first < direct.bytes.size() && direct.bytes[first] == reference.bytes[first]) ++first;
  EXPECT_EQ(first, direct.bytes.size()) << what << ": first difference at byte " << first;
}

// The narrowing direction runs on vectors whose width the processor decides; the
// parameter caps it (256 or 128 bits, or 0 for the portable vectors). Each case puts
// the default back.
class RgbDirectLanes : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    if (UseRgbLanes(GetParam()) != GetParam()) GTEST_SKIP() << "those lanes are not here";
  }
  void TearDown() override { UseRgbLanes(256); }
};

INSTANTIATE_TEST_SUITE_P(Widths, RgbDirectLanes, ::testing::Values(0u, 128u, 256u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return info.param == 0 ? std::string("Portable")
                                                  : "Lanes" + std::to_string(info.param);
                         });

TEST_P(RgbDirectLanes, NarrowingGivesTheFloatPathsBitsForEveryByteAndDitherPosition) {
  // x >> 2 runs through every byte value at every x phase; four rows and four slices
  // give every row phase and slice offset of the dither matrix. 13 pixels past the
  // 1024 exercise the one-pixel tail after the 16-pixel groups; the pitch leaves a
  // gap after each row.
  constexpr uint32_t kWidth = 1024 + 13, kHeight = 4, kDepth = 4;
  for (const Format& wide : kWide) {
    TestSurface source(wide.format, wide.bytes, kWidth, kHeight, kDepth);
    for (uint32_t z = 0; z < kDepth; ++z) {
      for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
          const uint32_t v = (x >> 2) & 255;
          const uint32_t word =
              ((v * 13 + 7 * y + z) & 255) << 24 | v << 16 | ((v * 7 + 3) & 255) << 8 | (255 - v);
          uint8_t* p =
              source.bytes.data() + (z * kHeight + y) * source.desc.rowPitch + x * wide.bytes;
          for (uint32_t i = 0; i < wide.bytes; ++i) p[i] = static_cast<uint8_t>(word >> (8 * i));
        }
      }
    }
    for (const Format& narrow : kNarrow) {
      for (uint32_t dither : {0u, 1u}) {
        TestSurface dest(narrow.format, narrow.bytes, kWidth + 3, kHeight, kDepth);
        dest.desc.rectBox.right = static_cast<int32_t>(kWidth);
        dest.desc.dither = dither;
        const std::string what =
            std::string(wide.name) + " to " + narrow.name + (dither ? ", dithered" : "");
        ExpectSameAsFloatPath(source, dest, what.c_str());
      }
    }
  }
}

TEST(RgbDirect, WideningGivesTheFloatPathsBitsForEveryValueAndDitherPosition) {
  // Value ((y >> 2) << 8) | (x >> 2): all 65536 at each of the 16 dither positions.
  constexpr uint32_t kSide = 1024;
  for (const Format& narrow : kNarrow) {
    TestSurface source(narrow.format, 2, kSide, kSide);
    for (uint32_t y = 0; y < kSide; ++y) {
      for (uint32_t x = 0; x < kSide; ++x) {
        const uint32_t v = ((y >> 2) << 8) | (x >> 2);
        source.bytes[(size_t{y} * kSide + x) * 2] = static_cast<uint8_t>(v);
        source.bytes[(size_t{y} * kSide + x) * 2 + 1] = static_cast<uint8_t>(v >> 8);
      }
    }
    for (const Format& wide : kWide) {
      for (uint32_t dither : {0u, 1u}) {
        TestSurface dest(wide.format, wide.bytes, kSide, kSide);
        dest.desc.dither = dither;
        const std::string what =
            std::string(narrow.name) + " to " + wide.name + (dither ? ", dithered" : "");
        ExpectSameAsFloatPath(source, dest, what.c_str());
      }
    }
  }
}

TEST(RgbDirect, WideningFollowsTheSliceOffsetOfTheDitherMatrix) {
  constexpr uint32_t kWidth = 37, kHeight = 5, kDepth = 4;
  TestSurface source(4, 2, kWidth, kHeight, kDepth);
  for (size_t i = 0; i < source.bytes.size(); ++i) {
    source.bytes[i] = static_cast<uint8_t>(i * 151 + 17);
  }
  TestSurface dest(2, 4, kWidth, kHeight, kDepth);
  dest.desc.dither = 1;
  ExpectSameAsFloatPath(source, dest, "R5G6B5 volume to A8R8G8B8, dithered");
}

TEST(RgbDirect, LeavesOtherJobsToTheFloatPath) {
  TestSurface rgb(1, 3, 8, 2), r5g6b5(4, 2, 8, 2), a8(13, 1, 8, 2), argb(2, 4, 8, 2);
  TestSurface keyed = rgb;
  keyed.desc.bits = keyed.bytes.data();
  keyed.desc.colorKey = 0xFF000000u;
  TestSurface smaller(4, 2, 4, 2);
  struct Case {
    const TestSurface& source;
    const TestSurface& dest;
    const char* what;
  } cases[] = {
      {keyed, r5g6b5, "keyed source"},
      {rgb, a8, "a format outside the set"},
      {rgb, argb, "two wide formats"},
      {rgb, smaller, "different sizes"},
  };
  for (const Case& c : cases) {
    auto reader = c.source.Codec();
    auto writer = c.dest.Codec();
    ASSERT_TRUE(reader && writer);
    EXPECT_FALSE(ConvertRgbDirect(*reader, *writer)) << c.what;
  }
}

}  // namespace
