#include "fixmath/matrix.h"

#include <cmath>

const FixedMatrix IdentityMatrix = {{
    FIXED_ONE, 0, 0, 0,  //
    0, FIXED_ONE, 0, 0,  //
    0, 0, FIXED_ONE, 0,  //
    0, 0, 0, FIXED_ONE,  //
}};

namespace {

// Rows p and q become (c*Mp + s*Mq, -s*Mp + c*Mq) over columns 0..lastColumn,
// both from the old values. The sign goes on the sine before the product.
void RotateRows(FixedMatrix& m, int p, int q, Fixed s, Fixed c, int lastColumn) {
  const Fixed ns = FixedNeg(s);
  for (int j = 0; j <= lastColumn; ++j) {
    const Fixed mp = m.m[4 * p + j];
    const Fixed mq = m.m[4 * q + j];
    m.m[4 * p + j] = FixedDot2(c, mp, s, mq);
    m.m[4 * q + j] = FixedDot2(ns, mp, c, mq);
  }
}

// A 64-bit quotient truncated toward zero, low 32 bits kept; a zero divisor
// (a degenerate argument) gives 0 instead of a trap.
Fixed Divide64(int64_t numerator, int64_t divisor) {
  if (divisor == 0) return 0;
  return static_cast<Fixed>(static_cast<uint32_t>(numerator / divisor));
}

// sin or cos evaluated in double, rounded to single, scaled to 16.16 in single.
Fixed FloatToFixedTruncated(double value) {
  return static_cast<Fixed>(static_cast<float>(value) * 65536.0f);
}

}  // namespace

void RotateX(FixedMatrix& m, Angle a) {
  RotateRows(m, 1, 2, FixedSin(a), FixedCos(a), 3);
}

// Ry has -s in (0, 2): row 0 becomes c*M0 - s*M2, row 2 becomes s*M0 + c*M2,
// which is RotateRows with the sine negated.
void RotateY(FixedMatrix& m, Angle a) {
  RotateRows(m, 0, 2, FixedNeg(FixedSin(a)), FixedCos(a), 3);
}

void RotateY3(FixedMatrix& m, Angle a) {
  RotateRows(m, 0, 2, FixedNeg(FixedSin(a)), FixedCos(a), 2);
}

void RotateZ(FixedMatrix& m, Angle a) {
  RotateRows(m, 0, 1, FixedSin(a), FixedCos(a), 3);
}

void TranslateLocal(FixedMatrix& m, Fixed dx, Fixed dy, Fixed dz) {
  for (int j = 0; j < 4; ++j) {
    m.m[12 + j] = FixedAdd(m.m[12 + j], FixedDot3(dx, m.m[j], dy, m.m[4 + j], dz, m.m[8 + j]));
  }
}

void InvertRigid(FixedMatrix& out, const FixedMatrix& m) {
  const Fixed tx = m.m[12], ty = m.m[13], tz = m.m[14];
  // The translation is -t times the transpose; negated after the shift.
  for (int i = 0; i < 3; ++i) {
    out.m[12 + i] = FixedNeg(FixedDot3(tx, m.m[4 * i], ty, m.m[4 * i + 1], tz, m.m[4 * i + 2]));
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out.m[4 * i + j] = m.m[4 * j + i];
    out.m[4 * i + 3] = 0;
  }
  out.m[15] = FIXED_ONE;
}

FixedVec3 TransformDirection(const FixedVec3& v, const FixedMatrix& m) {
  return {FixedDot3(v.x, m.m[0], v.y, m.m[4], v.z, m.m[8]),
          FixedDot3(v.x, m.m[1], v.y, m.m[5], v.z, m.m[9]),
          FixedDot3(v.x, m.m[2], v.y, m.m[6], v.z, m.m[10])};
}

void BuildPerspective(FixedMatrix& out, Fixed width, Fixed height, Fixed zNear, Fixed zFar,
                      Fixed fieldOfView) {
  out = IdentityMatrix;
  const float half = static_cast<float>(fieldOfView >> 1) * (1.0f / 65536.0f);
  const Fixed s = FloatToFixedTruncated(std::sin(static_cast<double>(half)));
  const Fixed c = FloatToFixedTruncated(std::cos(static_cast<double>(half)));
  const Fixed cot = Divide64(static_cast<int64_t>(c) * 65536, s);
  const Fixed q = Divide64(static_cast<int64_t>(zFar) * 65536, FixedSub(zFar, zNear));
  const Fixed aspect = Divide64(static_cast<int64_t>(width) * 65536, height);
  out.m[0] = cot;
  out.m[5] = FixedMul(aspect, cot);
  out.m[10] = q;
  out.m[11] = FIXED_ONE;
  out.m[14] = FixedMul(FixedNeg(q), zNear);
  out.m[15] = 0;
}
