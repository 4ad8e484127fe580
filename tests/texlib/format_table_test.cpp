/*
 * Checks the format table through its two lookups: FindFormatDesc, which turns a format number
 * into a row, and FormatDistance, which scores a candidate row against a requested one. The row
 * order and the fallback row come first, because the score cases fetch both of their operands
 * through FindFormatDesc.
 */
#include <gtest/gtest.h>

#include "texlib/format_table.h"

namespace {

TEST(FormatTable, RowsInTheirOrder) {
  // Rows are not in numeric order: index 5 holds format 11 and index 7 holds format 6, so a format
  // number cannot serve as an index.
  const int32_t order[kFormatTableRows] = {1,  2,  3,  4,  5,  11, 12, 6,  7,  8,  13, 9,  10,
                                           14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};
  for (uint32_t i = 0; i < kFormatTableRows; ++i) {
    EXPECT_EQ(kFormatTable[i].format, order[i]) << i;
    EXPECT_EQ(kFormatTable[i].probe, 1u);
    EXPECT_EQ(kFormatTable[i].channelBits[CHANNEL_RESERVED], 0u);
    EXPECT_EQ(&FindFormatDesc(order[i]), &kFormatTable[i]);
  }
  const FormatDesc& a1 = FindFormatDesc(6);
  EXPECT_EQ(a1.bitsPerPixel, 16u);
  EXPECT_EQ(a1.channelBits[CHANNEL_ALPHA], 1u);
  EXPECT_EQ(FindFormatDesc(12).kind, FMT_KIND_PALETTE);
  EXPECT_EQ(FindFormatDesc(22).kind, FMT_KIND_DEPTH);
  EXPECT_EQ(FindFormatDesc(22).channelBits[CHANNEL_BLUE], 15u);
}

TEST(FormatTable, UnknownNumbersGetTheDefaultDescription) {
  // 27 is the first number past the largest row, 26; 0 and -1 lie below the smallest.
  for (int32_t format : {0, -1, 27, 31, 0x7FFFFFFF}) {
    const FormatDesc& d = FindFormatDesc(format);
    EXPECT_EQ(&d, &kDefaultFormatDesc) << format;
  }
  EXPECT_EQ(kDefaultFormatDesc.format, 0);
  EXPECT_EQ(kDefaultFormatDesc.bitsPerPixel, 32u);
  EXPECT_EQ(kDefaultFormatDesc.channelBits[CHANNEL_ALPHA], 8u);
  EXPECT_EQ(kDefaultFormatDesc.channelBits[CHANNEL_BLUE], 8u);
  EXPECT_EQ(kDefaultFormatDesc.substitute, 0u);
  EXPECT_EQ(kDefaultFormatDesc.probe, 0u);
}

TEST(FormatTable, DistanceScores) {
  struct Case {
    int32_t requested, candidate;
    uint32_t score;
  };
  // The score depends on direction: 12 replaced by 2 costs 0, while 2 replaced by 12 is unusable.
  // Zero therefore does not mean that the formats are equal.
  const Case cases[] = {
      {3, 2, 256},
      {3, 4, 524288},
      {2, 6, 1048576},
      {2, 7, 1048576},
      {2, 9, 1048576},
      {2, 4, 17301504},
      {13, 2, 768},
      {13, 9, 768},
      {13, 7, 262912},
      {2, 2, 0},
      {12, 2, 0},                // colour may replace palette
      {2, 12, FORMAT_UNUSABLE},  // palette may not replace colour
      {2, 21, FORMAT_UNUSABLE},
      {24, 2, FORMAT_UNUSABLE},
      {24, 21, 16},             // depth for depth: 16 bits of precision gained
      {1, 1, FORMAT_UNUSABLE},  // no substitute, not even for itself
      {14, 14, FORMAT_UNUSABLE},
      {16, 16, FORMAT_UNUSABLE},
      {2, 20, FORMAT_UNUSABLE},
      {0, 2, 0},  // an unknown request matches as 8-8-8-8
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatDistance(FindFormatDesc(c.requested), FindFormatDesc(c.candidate)), c.score)
        << c.requested << " <- " << c.candidate;
  }
}

}  // namespace
