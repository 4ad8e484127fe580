/*
 * Checks the two weight tables that resampling works from. Linear taps give each destination index
 * two source indices with their weights, while a tent table gives each source index a variable
 * number of destination taps. Small sizes are compared with values worked out by hand, and sweeps
 * over many size pairs check index ranges and weight sums. Tent tables go through ReadTentTable,
 * which also verifies the layout words, and DestinationSums then regroups the taps by destination.
 * The builders return an empty pointer for sizes they refuse, so a table is asserted before it is
 * read.
 */
#include "texlib/filter_taps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Entries = std::vector<std::vector<TentTap>>;

// Unpacks a tent table through the same cursor the filters use, checking the
// layout words on the way.
Entries ReadTentTable(const uint32_t* table, uint32_t sourceSize) {
  Entries entries;
  TentCursor cursor(table);
  // Byte offset of the entry about to be read; the first 4 bytes hold the table's total size.
  uint32_t offset = 4;
  for (uint32_t i = 0; i < sourceSize; ++i) {
    const TentEntry entry = cursor.Next();
    // The size word counts itself and 8 bytes per tap, so an entry with one tap says 12 and one
    // with two taps says 20.
    EXPECT_EQ(table[offset / 4], 4 + 8 * entry.count) << "entry " << i;
    offset += 4 + 8 * entry.count;
    std::vector<TentTap> taps;
    for (uint32_t k = 0; k < entry.count; ++k) taps.push_back(entry[k]);
    entries.push_back(taps);
  }
  EXPECT_EQ(table[0], offset) << "total";
  return entries;
}

// The taps are listed by destination index, each as index0, weight0, index1, weight1.
struct LinearCase {
  uint32_t source, dest;
  bool wrap;
  std::vector<LinearTap> taps;
};

TEST(LinearTaps, TablesOfKnownSizes) {
  // Destination i samples at i * source / dest - 0.5. For 4 -> 8, i = 2 lies at 0.5, halfway
  // between 0 and 1, and i = 1 lies at 0 exactly, so its second weight is zero.
  const std::vector<LinearTap> up4to8Mirror = {
      {0, 0.5f, 0, 0.5f}, {0, 1, 1, 0}, {0, 0.5f, 1, 0.5f}, {1, 1, 2, 0},
      {1, 0.5f, 2, 0.5f}, {2, 1, 3, 0}, {2, 0.5f, 3, 0.5f}, {3, 1, 3, 0}};
  std::vector<LinearTap> up4to8Wrap = up4to8Mirror;
  // Only the two end taps reach outside the source: neighbour -1 becomes 3 and neighbour 4 becomes
  // 0, even though the latter has no weight.
  up4to8Wrap.front() = {3, 0.5f, 0, 0.5f};
  up4to8Wrap.back() = {3, 1, 0, 0};
  const std::vector<LinearCase> cases = {
      {8,
       4,
       false,
       {{0, 0.5f, 0, 0.5f}, {1, 0.5f, 2, 0.5f}, {3, 0.5f, 4, 0.5f}, {5, 0.5f, 6, 0.5f}}},
      {8,
       4,
       true,
       {{7, 0.5f, 0, 0.5f}, {1, 0.5f, 2, 0.5f}, {3, 0.5f, 4, 0.5f}, {5, 0.5f, 6, 0.5f}}},
      {4, 8, false, up4to8Mirror},
      {4, 8, true, up4to8Wrap},
      {1, 2, false, {{0, 0.5f, 0, 0.5f}, {0, 1, 0, 0}}},
      {1, 2, true, {{0, 0.5f, 0, 0.5f}, {0, 1, 0, 0}}},
  };
  for (const LinearCase& c : cases) {
    const auto taps = BuildLinearTaps(c.source, c.dest, c.wrap);
    ASSERT_TRUE(taps);
    for (uint32_t i = 0; i < c.dest; ++i) {
      SCOPED_TRACE(testing::Message() << c.source << " -> " << c.dest
                                      << (c.wrap ? " wrap" : " mirror") << " tap " << i);
      // These weights are 0, 0.5 and 1, which floats hold exactly, so no tolerance is needed.
      EXPECT_EQ(taps[i].index0, c.taps[i].index0);
      EXPECT_EQ(taps[i].weight0, c.taps[i].weight0);
      EXPECT_EQ(taps[i].index1, c.taps[i].index1);
      EXPECT_EQ(taps[i].weight1, c.taps[i].weight1);
    }
  }
}

TEST(LinearTaps, ThreeToFiveWeightsFollowPositions) {
  // Positions -0.5, 0.1, 0.7, 1.3, 1.9.
  const int32_t index0[] = {0, 0, 0, 1, 1};
  const int32_t index1[] = {0, 1, 1, 2, 2};
  // The first weight is one minus the fraction of the position: 0.7 lies between 0 and 1 and gives
  // 0.3. Position -0.5 has its left neighbour -1 mirrored back to 0.
  const float weight0[] = {0.5f, 0.9f, 0.3f, 0.7f, 0.1f};
  const auto taps = BuildLinearTaps(3, 5, false);
  ASSERT_TRUE(taps);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(taps[i].index0, index0[i]) << i;
    EXPECT_EQ(taps[i].index1, index1[i]) << i;
    EXPECT_NEAR(taps[i].weight0, weight0[i], 1e-6f) << i;
    EXPECT_EQ(taps[i].weight1, 1.0f - taps[i].weight0) << i;
  }
}

TEST(LinearTaps, SweepStaysInRangeAndInterpolatesPositions) {
  for (int wrap = 0; wrap < 2; ++wrap) {
    for (uint32_t s = 1; s <= 40; ++s) {
      for (uint32_t d = 1; d <= 40; ++d) {
        const auto taps = BuildLinearTaps(s, d, wrap != 0);
        ASSERT_TRUE(taps);
        for (uint32_t i = 0; i < d; ++i) {
          const LinearTap& t = taps[i];
          ASSERT_GE(t.index0, 0);
          ASSERT_LT(t.index0, static_cast<int32_t>(s));
          ASSERT_GE(t.index1, 0);
          ASSERT_LT(t.index1, static_cast<int32_t>(s));
          ASSERT_NEAR(t.weight0 + t.weight1, 1.0f, 1e-6f);
          ASSERT_GE(t.weight0, 0.0f);
          ASSERT_GE(t.weight1, 0.0f);
          // Away from the edges the two neighbours blend to the sample position.
          const double x = static_cast<double>(i) * s / d - 0.5;
          // Outside this range a neighbour has been folded back into the source, so the blend of
          // indices no longer equals the position.
          if (x >= 0 && x <= s - 1) {
            ASSERT_NEAR(t.index0 * t.weight0 + t.index1 * t.weight1, x, 1e-4)
                << s << " -> " << d << " tap " << i;
          }
        }
      }
    }
  }
}

TEST(LinearTaps, EmptyOrUnindexableSidesGiveNoTable) {
  EXPECT_FALSE(BuildLinearTaps(4, 0, true));
  EXPECT_FALSE(BuildLinearTaps(0, 4, true));
  EXPECT_FALSE(BuildLinearTaps(0, 0, false));
  EXPECT_FALSE(BuildLinearTaps(0x80000000u, 4, false));  // indices are signed 32-bit
}

// Other tests build on this value: a tent tap must weigh more than it, and a row counts as
// complete once its sum plus it reaches one.
TEST(TentTable, EpsilonIsTheGivenBitPattern) {
  const float eps = TentEpsilon();
  uint32_t bits;
  std::memcpy(&bits, &eps, sizeof bits);
  EXPECT_EQ(bits, 0x3727C5ACu);
  EXPECT_EQ(eps, 0.00001f);
}

struct TentCase {
  uint32_t source, dest;
  bool wrap;
  uint32_t index;  // source index whose entry is checked
  std::vector<TentTap> taps;
};

TEST(TentTable, EntriesOfKnownSizes) {
  // A source pixel spreads as a tent two source pixels wide, and its taps, dest / source in total,
  // are the tent's areas over the destination pixels. For 8 -> 4, source 1 is centred at 0.75 and
  // reaches from 0.25 to 1.25; an eighth of it lies past 1, so destination 1 gets 0.0625 of the
  // total 0.5 and destination 0 gets 0.4375.
  const std::vector<TentCase> cases = {
      {8, 4, false, 0, {{0, 0.5f}}},
      {8, 4, false, 1, {{0, 0.4375f}, {1, 0.0625f}}},
      {8, 4, false, 2, {{0, 0.0625f}, {1, 0.4375f}}},
      {8, 4, false, 7, {{3, 0.5f}}},
      {8, 4, true, 0, {{3, 0.0625f}, {0, 0.4375f}}},
      {4, 8, false, 0, {{0, 1}, {1, 0.75f}, {2, 0.25f}}},
      {4, 8, false, 1, {{1, 0.25f}, {2, 0.75f}, {3, 0.75f}, {4, 0.25f}}},
      {4, 8, false, 3, {{5, 0.25f}, {6, 0.75f}, {7, 1}}},
      {1, 2, false, 0, {{0, 1}, {1, 1}}},
      {1, 2, true, 0, {{1, 0.25f}, {0, 0.75f}, {1, 0.75f}, {0, 0.25f}}},
      // Equal sizes still blur.
      {4, 4, false, 0, {{0, 0.875f}, {1, 0.125f}}},
      {4, 4, false, 1, {{0, 0.125f}, {1, 0.75f}, {2, 0.125f}}},
  };
  for (const TentCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << " -> " << c.dest
                                    << (c.wrap ? " wrap" : " mirror") << " source " << c.index);
    const auto table = BuildTentTable(c.source, c.dest, c.wrap);
    ASSERT_TRUE(table);
    const Entries entries = ReadTentTable(table.get(), c.source);
    const std::vector<TentTap>& got = entries[c.index];
    ASSERT_EQ(got.size(), c.taps.size());
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].index, c.taps[k].index) << "tap " << k;
      EXPECT_EQ(got[k].weight, c.taps[k].weight) << "tap " << k;
    }
  }
}

// Sums the weights each destination index receives, in the order a filter adds them.
std::vector<float> DestinationSums(const Entries& entries, uint32_t dest) {
  // The sums stay in float and follow the source order, because the rounding of each addition
  // decides whether a row reaches completion.
  std::vector<float> sums(dest, 0.0f);
  for (const auto& taps : entries)
    for (const TentTap& t : taps) sums[t.index] += t.weight;
  return sums;
}

TEST(TentTable, WrappedRowsThirtySixToSixtyEight) {
  const auto table = BuildTentTable(36, 68, true);
  ASSERT_TRUE(table);
  const Entries entries = ReadTentTable(table.get(), 36);
  const std::vector<float> sums = DestinationSums(entries, 68);
  // Row 67 falls short of completion and is only flushed at the end.
  EXPECT_NEAR(sums[67], 0.9999892f, 2e-7f);
  // Adding the epsilon to 0.9999892 gives about 0.9999992, which is still below one.
  EXPECT_LT(sums[67] + TentEpsilon(), 1.0f);
  // Row 0 is fed by the first source row and, wrapping, by the last.
  bool lastFeedsRow0 = false;
  for (const TentTap& t : entries[35]) lastFeedsRow0 |= t.index == 0;
  EXPECT_TRUE(lastFeedsRow0);
  EXPECT_GE(sums[0] + TentEpsilon(), 1.0f);
}

TEST(TentTable, SweepWeightsSumToOneInBothModes) {
  const float eps = TentEpsilon();
  for (int wrap = 0; wrap < 2; ++wrap) {
    for (uint32_t s = 1; s <= 48; ++s) {
      for (uint32_t d = 1; d <= 48; ++d) {
        SCOPED_TRACE(testing::Message() << s << " -> " << d << (wrap ? " wrap" : " mirror"));
        const auto table = BuildTentTable(s, d, wrap != 0);
        ASSERT_TRUE(table);
        const Entries entries = ReadTentTable(table.get(), s);
        for (const auto& taps : entries) {
          for (size_t k = 0; k < taps.size(); ++k) {
            ASSERT_GE(taps[k].index, 0);
            ASSERT_LT(taps[k].index, static_cast<int32_t>(d));
            ASSERT_GT(taps[k].weight, eps);
            if (k > 0) {
              // Neighbouring areas that fold onto one index are merged, as the 0.25 and 0.75 of
              // source 0 in 4 -> 8 mirrored become 1. An index may still return later in the
              // entry: 1 -> 2 wrapping lists 1, 0, 1, 0.
              ASSERT_NE(taps[k].index, taps[k - 1].index);
            }
          }
        }
        const std::vector<float> sums = DestinationSums(entries, d);
        // The tolerance leaves room for a shortfall such as the 1.1e-5 of row 67 in 36 -> 68.
        for (uint32_t i = 0; i < d; ++i) ASSERT_NEAR(sums[i], 1.0f, 2e-5f) << "dest " << i;
      }
    }
  }
}

// Each destination index needs at least one 8-byte tap, so 0x80000000 of them take 16 GiB, a
// product that wraps to 0 in 32-bit arithmetic.
TEST(TentTable, EmptySidesAndOversizedTablesGiveNoTable) {
  EXPECT_FALSE(BuildTentTable(0, 4, false));
  EXPECT_FALSE(BuildTentTable(4, 0, true));
  // Byte offsets are signed 32-bit: a table that would need more is refused up front.
  EXPECT_FALSE(BuildTentTable(1, 0x80000000u, true));
  EXPECT_FALSE(BuildTentTable(4, 0xFFFFFFFFu, false));
}

}  // namespace
