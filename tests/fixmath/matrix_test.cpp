#include "fixmath/matrix.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr Fixed ONE = 65536;

class FixedMathMatrix : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildSineTable(); }

  static void ExpectMatrix(const FixedMatrix& got, const Fixed (&want)[16]) {
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(got.m[i], want[i]) << "element (" << i / 4 << ", " << i % 4 << ")";
    }
  }

  // A matrix with every element distinct and non-zero, translation included.
  static FixedMatrix Scrambled() {
    FixedMatrix m;
    for (int i = 0; i < 16; ++i) m.m[i] = (i + 1) * 12345 * ((i & 1) ? -1 : 1);
    return m;
  }
};

TEST_F(FixedMathMatrix, QuarterTurnsOfIdentity) {
  const struct {
    void (*rotate)(FixedMatrix&, Angle);
    Fixed want[16];
  } cases[] = {
      {RotateX, {ONE, 0, 0, 0, 0, 0, ONE, 0, 0, -ONE, 0, 0, 0, 0, 0, ONE}},
      {RotateY, {0, 0, -ONE, 0, 0, ONE, 0, 0, ONE, 0, 0, 0, 0, 0, 0, ONE}},
      {RotateY3, {0, 0, -ONE, 0, 0, ONE, 0, 0, ONE, 0, 0, 0, 0, 0, 0, ONE}},
      {RotateZ, {0, ONE, 0, 0, -ONE, 0, 0, 0, 0, 0, ONE, 0, 0, 0, 0, ONE}},
  };
  for (const auto& c : cases) {
    FixedMatrix m = IdentityMatrix;
    c.rotate(m, 8192);
    ExpectMatrix(m, c.want);
  }
}

// The rotation is applied on the left: it acts in the matrix's own frame and
// leaves the translation row alone.
TEST_F(FixedMathMatrix, RotationsChangeOnlyTheirRows) {
  const struct {
    void (*rotate)(FixedMatrix&, Angle);
    int rowA, rowB;
  } cases[] = {{RotateX, 1, 2}, {RotateY, 0, 2}, {RotateZ, 0, 1}};
  for (const auto& c : cases) {
    const FixedMatrix before = Scrambled();
    FixedMatrix m = before;
    c.rotate(m, 3000);
    for (int i = 0; i < 16; ++i) {
      const int row = i / 4;
      if (row == c.rowA || row == c.rowB) {
        EXPECT_NE(m.m[i], before.m[i]) << i;
      } else {
        EXPECT_EQ(m.m[i], before.m[i]) << i;
      }
    }
  }
}

// Both products of a new element are summed before the one shift.
TEST_F(FixedMathMatrix, RotationShiftsTheSumOnce) {
  FixedMatrix m = {};
  m.m[0] = 1;        // (0, 0)
  m.m[4] = 1;        // (1, 0)
  RotateZ(m, 4096);  // s = c = 46340: (46340 + 46340) >> 16 = 1, each alone would be 0
  EXPECT_EQ(m.m[0], 1);
  EXPECT_EQ(m.m[4], 0);
}

TEST_F(FixedMathMatrix, RotateY3MatchesRotateYExceptColumn3) {
  FixedMatrix a = Scrambled();
  a.m[3] = 0;
  a.m[11] = 0;
  FixedMatrix b = a;
  RotateY(a, 5555);
  RotateY3(b, 5555);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(a.m[i], b.m[i]) << i;

  FixedMatrix c = Scrambled();
  FixedMatrix d = c;
  RotateY(c, 5555);
  RotateY3(d, 5555);
  EXPECT_EQ(d.m[3], Scrambled().m[3]);
  EXPECT_EQ(d.m[11], Scrambled().m[11]);
  EXPECT_NE(c.m[3], d.m[3]);
  for (int i : {0, 1, 2, 8, 9, 10}) EXPECT_EQ(c.m[i], d.m[i]) << i;
}

TEST_F(FixedMathMatrix, TranslateLocalMovesAlongOwnAxes) {
  FixedMatrix m = IdentityMatrix;
  TranslateLocal(m, 0, 0, 8 * ONE);
  ExpectMatrix(m, {ONE, 0, 0, 0, 0, ONE, 0, 0, 0, 0, ONE, 0, 0, 0, 524288, ONE});

  // After a quarter turn about y the local x axis points to world -z... and
  // row 0 is (0, 0, -1): a step along local x moves the origin to -z.
  FixedMatrix r = IdentityMatrix;
  RotateY(r, 8192);
  TranslateLocal(r, 2 * ONE, 0, 0);
  EXPECT_EQ(r.m[12], 0);
  EXPECT_EQ(r.m[13], 0);
  EXPECT_EQ(r.m[14], -2 * ONE);
  EXPECT_EQ(r.m[15], ONE);

  // The three products are summed before the shift.
  FixedMatrix h = {};
  h.m[0] = h.m[4] = h.m[8] = 1;
  TranslateLocal(h, 0x5556, 0x5556, 0x5556);
  EXPECT_EQ(h.m[12], 1);
}

TEST_F(FixedMathMatrix, InvertRigid) {
  FixedMatrix t = IdentityMatrix;
  t.m[12] = ONE;
  t.m[13] = 2 * ONE;
  t.m[14] = 3 * ONE;
  FixedMatrix inv;
  InvertRigid(inv, t);
  ExpectMatrix(inv, {ONE, 0, 0, 0, 0, ONE, 0, 0, 0, 0, ONE, 0, -ONE, -2 * ONE, -3 * ONE, ONE});

  FixedMatrix r = IdentityMatrix;
  RotateX(r, 1234);
  RotateZ(r, 777);
  InvertRigid(inv, r);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_EQ(inv.m[4 * i + j], r.m[4 * j + i]);
    EXPECT_EQ(inv.m[4 * i + 3], 0);
    EXPECT_EQ(inv.m[12 + i], 0);
  }
  EXPECT_EQ(inv.m[15], ONE);

  // A rotated and moved frame: its inverse takes the frame's origin back to 0,
  // within the rounding of a few products.
  FixedMatrix w = IdentityMatrix;
  RotateY(w, 3000);
  RotateX(w, 1000);
  w.m[12] = -ONE;
  w.m[13] = ONE / 2;
  w.m[14] = 8 * ONE;
  InvertRigid(inv, w);
  for (int j = 0; j < 3; ++j) {
    const Fixed p =
        FixedDot3(w.m[12], inv.m[j], w.m[13], inv.m[4 + j], w.m[14], inv.m[8 + j]) + inv.m[12 + j];
    EXPECT_LE(std::abs(p), 4) << j;
  }
}

TEST_F(FixedMathMatrix, TransformDirectionUsesUpper3x3Only) {
  FixedMatrix m = IdentityMatrix;
  RotateZ(m, 8192);  // x axis -> +y, y axis -> -x
  m.m[3] = m.m[7] = m.m[11] = 12345;
  m.m[12] = m.m[13] = m.m[14] = 99 * ONE;
  const FixedVec3 v = TransformDirection({ONE, 2 * ONE, 3 * ONE}, m);
  EXPECT_EQ(v.x, -2 * ONE);
  EXPECT_EQ(v.y, ONE);
  EXPECT_EQ(v.z, 3 * ONE);
  // One shift for the three products.
  FixedMatrix h = {};
  h.m[0] = h.m[4] = h.m[8] = 1;
  EXPECT_EQ(TransformDirection({0x5556, 0x5556, 0x5556}, h).x, 1);
}

TEST_F(FixedMathMatrix, PerspectiveWorkedValues) {
  const struct {
    int width, height;
    Fixed o11;
  } cases[] = {{240, 268, 219191}, {480, 588, 199807}};
  for (const auto& c : cases) {
    FixedMatrix p;
    p.m[1] = 777;  // must be reset from the identity
    BuildPerspective(p, c.width * ONE, c.height * ONE, ONE, 1000 * ONE, 34290);
    ExpectMatrix(p, {244768, 0, 0, 0, 0, c.o11, 0, 0, 0, 0, 65601, 65536, 0, 0, -65601, 0});
  }
}

// Degenerate arguments must not trap.
TEST_F(FixedMathMatrix, PerspectiveDegenerateArgumentsDoNotDivideByZero) {
  FixedMatrix p;
  BuildPerspective(p, 240 * ONE, 0, ONE, ONE, 0);
  EXPECT_EQ(p.m[0], 0);
  EXPECT_EQ(p.m[5], 0);
  EXPECT_EQ(p.m[10], 0);
  EXPECT_EQ(p.m[11], ONE);
  EXPECT_EQ(p.m[15], 0);
}

}  // namespace
