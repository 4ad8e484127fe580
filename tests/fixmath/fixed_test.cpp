#include "fixmath/fixed.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class FixedMathSine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildSineTable(); }
};

TEST_F(FixedMathSine, ReferenceEntries) {
  const struct {
    int index;
    Fixed value;
  } cases[] = {{0, 0},        {1, 12},         {100, 1256},   {4096, 46340},
               {8191, 65536}, {8192, 65536},   {8193, 65536}, {16382, 25},
               {16384, 0},    {24576, -65536}, {32767, -12},  {40959, 65536}};
  for (const auto& c : cases) EXPECT_EQ(SinTable[c.index], c.value) << "entry " << c.index;
}

TEST_F(FixedMathSine, RangeIsExactlyPlusMinusOne) {
  Fixed lo = SinTable[0], hi = SinTable[0];
  for (Fixed v : SinTable) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_EQ(lo, -65536);
  EXPECT_EQ(hi, 65536);
}

// The last quarter is computed from its own indices, not copied: rounding of
// the larger arguments makes 60 entries exactly one unit greater.
TEST_F(FixedMathSine, LastQuarterIsComputedNotCopied) {
  int greater = 0, other = 0;
  for (int i = 0; i < ANGLE_QUARTER; ++i) {
    const Fixed d = SinTable[32768 + i] - SinTable[i];
    if (d == 1) {
      ++greater;
    } else if (d != 0) {
      ++other;
    }
  }
  EXPECT_EQ(greater, 60);
  EXPECT_EQ(other, 0);
}

TEST_F(FixedMathSine, LookupsMaskTheAngle) {
  EXPECT_EQ(FixedSin(0), 0);
  EXPECT_EQ(FixedCos(0), 65536);
  EXPECT_EQ(FixedSin(8192), 65536);
  EXPECT_EQ(FixedCos(8192), 0);
  EXPECT_EQ(FixedSin(8190), 65535);
  EXPECT_EQ(FixedCos(8190), 25);
  EXPECT_EQ(FixedSin(-1), -12);              // entry 32767
  EXPECT_EQ(FixedCos(-1), SinTable[40959]);  // the cosine reads the extra quarter
  for (Angle n : {0, 1, 100, 4096, 8191, 20000, 32767}) {
    for (Angle wrap : {32768, 32768 * 7, -32768, -32768 * 1000}) {
      EXPECT_EQ(FixedSin(n + wrap), FixedSin(n)) << n << " + " << wrap;
      EXPECT_EQ(FixedCos(n + wrap), FixedCos(n)) << n << " + " << wrap;
    }
  }
  // Counters wrap through the whole 32-bit range.
  EXPECT_EQ(FixedSin(INT32_MIN), SinTable[0]);
  EXPECT_EQ(FixedSin(INT32_MAX), SinTable[32767]);
  EXPECT_EQ(FixedCos(INT32_MAX), SinTable[32767 + 8192]);
}

TEST(FixedMathMul, FloorsAndKeepsLow32Bits) {
  const struct {
    Fixed a, b, product;
  } cases[] = {
      {-1, 1, -1},  // floor, not toward zero
      {1, 1, 0},
      {-65537, 32768, -32769},  // -32768.5 floors to -32769
      {65537, 32768, 32768},    // 32768.5 floors to 32768
      {-65536, 65536, -65536},
      {0x18000, 0x18000, 0x24000},  // 1.5 * 1.5 = 2.25
      {INT32_MIN, 65536, INT32_MIN},
      {0x7FFFFFFF, 0x7FFFFFFF, static_cast<Fixed>(0xFFFF0000u)},  // bits 16..47
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FixedMul(c.a, c.b), c.product) << c.a << " * " << c.b;
    EXPECT_EQ(FixedMul(c.b, c.a), c.product) << c.b << " * " << c.a;
  }
}

// Sums of products are shifted once: half units in two products add up.
TEST(FixedMathMul, SumsOfProductsShiftOnce) {
  EXPECT_EQ(FixedDot2(0x8000, 1, 0x8000, 1), 1);
  EXPECT_EQ(FixedMul(0x8000, 1) + FixedMul(0x8000, 1), 0);
  EXPECT_EQ(FixedDot3(0x5556, 1, 0x5556, 1, 0x5556, 1), 1);
  EXPECT_EQ(FixedDot2(-1, 1, 0, 0), -1);
  EXPECT_EQ(FixedDot3(65536, 3 << 16, -65536, 1 << 16, 2 << 16, 1 << 15), 3 << 16);
  // Extreme inputs wrap like the target's registers instead of overflowing.
  EXPECT_EQ(FixedDot3(INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, 0, 0),
            static_cast<Fixed>(static_cast<uint32_t>((uint64_t{1} << 63) >> 16)));
}

TEST(FixedMathSqrt, FloorRootAtEveryBoundary) {
  EXPECT_EQ(IntSqrt(0), 0u);
  EXPECT_EQ(IntSqrt(19), 4u);
  EXPECT_EQ(IntSqrt(0xFFFFFFFFu), 65535u);
  int failures = 0;
  for (uint32_t r = 1; r <= 65535 && failures < 10; ++r) {
    const uint32_t sq = r * r;
    const uint32_t cases[][2] = {{sq - 1, r - 1}, {sq, r}, {sq + 2 * r, r}};
    for (const auto& c : cases) {
      if (IntSqrt(c[0]) != c[1]) {
        ADD_FAILURE() << "IntSqrt(" << c[0] << ") = " << IntSqrt(c[0]) << ", want " << c[1];
        ++failures;
      }
    }
  }
}

TEST(FixedMathNormalize, WorkedExampleAndZero) {
  const FixedVec3 n = NormalizeFixed3(65536, -65536, 2 * 65536);
  EXPECT_EQ(n.x, 26752);
  EXPECT_EQ(n.y, -26752);
  EXPECT_EQ(n.z, 53504);
  const FixedVec3 z = NormalizeFixed3(0, 0, 0);
  EXPECT_EQ(z.x, 0);
  EXPECT_EQ(z.y, 0);
  EXPECT_EQ(z.z, 0);
  // A squared length below one raw unit counts as zero.
  const FixedVec3 tiny = NormalizeFixed3(100, -100, 100);
  EXPECT_EQ(tiny.x, 0);
  EXPECT_EQ(tiny.y, 0);
  EXPECT_EQ(tiny.z, 0);
}

// Long vectors keep their direction: a squared length of 32768.0 and more does
// not fit a signed Fixed, and from 65536.0 on not even an unsigned one.
TEST(FixedMathNormalize, LongVectorsKeepTheirDirection) {
  const struct {
    FixedVec3 in;
    FixedVec3 unit;  // expected within a few units
  } cases[] = {
      {{200 << 16, 0, 0}, {65536, 0, 0}},
      {{0, -(250 << 16), 0}, {0, -65536, 0}},
      {{300 << 16, 0, -(300 << 16)}, {46341, 0, -46341}},
      {{INT32_MIN, INT32_MIN, INT32_MIN}, {-37837, -37837, -37837}},
      {{INT32_MAX, 0, 0}, {65536, 0, 0}},
  };
  for (const auto& c : cases) {
    const FixedVec3 n = NormalizeFixed3(c.in.x, c.in.y, c.in.z);
    const Fixed tolerance = 700;  // the floor root of an 8.8 length near 256: about 1%
    EXPECT_NEAR(n.x, c.unit.x, tolerance) << c.in.x << "," << c.in.y << "," << c.in.z;
    EXPECT_NEAR(n.y, c.unit.y, tolerance) << c.in.x << "," << c.in.y << "," << c.in.z;
    EXPECT_NEAR(n.z, c.unit.z, tolerance) << c.in.x << "," << c.in.y << "," << c.in.z;
  }
}

// The floor root makes results at most about a unit long and shorter by up to
// 1/r; for long vectors the truncated inverse length (about 2^24 / r) adds its own.
TEST(FixedMathNormalize, ResultsAreNearUnitLength) {
  const FixedVec3 inputs[] = {
      {65536, 0, 0},          {0, -(3 << 16), 0},         {3 << 16, 4 << 16, 0},
      {-20000, 30000, 40000}, {100 << 16, 1, -(5 << 16)}, {46341, 46341, 0}};
  for (const auto& v : inputs) {
    const FixedVec3 n = NormalizeFixed3(v.x, v.y, v.z);
    const double len = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
    const double sq = (double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z) / 65536.0;
    const double r = std::floor(std::sqrt(sq));
    EXPECT_LE(len, 65536.0 + 2.0) << v.x << "," << v.y << "," << v.z;
    EXPECT_GE(len, 65536.0 * (1.0 - 1.0 / r - r / 16777216.0) - 3.0)
        << v.x << "," << v.y << "," << v.z;
    // Direction kept: every component has the input's sign (or is zero).
    EXPECT_GE(double(n.x) * v.x, 0.0);
    EXPECT_GE(double(n.y) * v.y, 0.0);
    EXPECT_GE(double(n.z) * v.z, 0.0);
  }
}

}  // namespace
