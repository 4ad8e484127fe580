// Signed 16.16 fixed-point numbers, table angles, the sine table, the integer
// square root and vector normalisation. All geometry and lighting arithmetic of
// the program runs on these, because the target processors have no FPU.
#pragma once

#include <cstdint>

using Fixed = int32_t;  // 16.16: 1.0 is 0x10000
using Angle = int32_t;  // 32768 units per turn; lookups use the low 15 bits only

struct FixedVec3 {
  Fixed x, y, z;
};

constexpr Fixed FIXED_ONE = 0x10000;
constexpr int32_t ANGLE_MASK = 0x7FFF;
constexpr int32_t ANGLE_QUARTER = 8192;
constexpr int32_t SINE_TABLE_SIZE = 32768 + ANGLE_QUARTER;

// One period plus a quarter, so a cosine reads index (a & 0x7FFF) + 8192 without
// wrapping. Filled once by BuildSineTable before anything reads it.
extern Fixed SinTable[SINE_TABLE_SIZE];

void BuildSineTable();

inline Fixed FixedSin(Angle a) {
  return SinTable[a & ANGLE_MASK];
}
inline Fixed FixedCos(Angle a) {
  return SinTable[(a & ANGLE_MASK) + ANGLE_QUARTER];
}

namespace fixmath_detail {
// Low 32 bits of a 64-bit value, as the target's registers keep them.
inline Fixed Low32(int64_t v) {
  return static_cast<Fixed>(static_cast<uint32_t>(v));
}
// 64-bit sum that wraps instead of overflowing (only reachable with extreme inputs).
inline int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
}  // namespace fixmath_detail

// 64-bit product shifted right arithmetically by 16: a floor, not a rounding
// (-1 * 1 raw unit gives -1).
inline Fixed FixedMul(Fixed a, Fixed b) {
  return fixmath_detail::Low32((static_cast<int64_t>(a) * b) >> 16);
}

// Sums of products: every product in 64 bits, summed in 64 bits, shifted once.
// This can differ in the last bit from summing separately shifted products.
inline Fixed FixedDot2(Fixed a0, Fixed b0, Fixed a1, Fixed b1) {
  using namespace fixmath_detail;
  return Low32(WrapAdd(static_cast<int64_t>(a0) * b0, static_cast<int64_t>(a1) * b1) >> 16);
}

inline Fixed FixedDot3(Fixed a0, Fixed b0, Fixed a1, Fixed b1, Fixed a2, Fixed b2) {
  using namespace fixmath_detail;
  int64_t sum = WrapAdd(static_cast<int64_t>(a0) * b0, static_cast<int64_t>(a1) * b1);
  return Low32(WrapAdd(sum, static_cast<int64_t>(a2) * b2) >> 16);
}

// Two's-complement helpers that wrap like the target instead of overflowing.
inline Fixed FixedNeg(Fixed a) {
  return static_cast<Fixed>(0u - static_cast<uint32_t>(a));
}
inline Fixed FixedAdd(Fixed a, Fixed b) {
  return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline Fixed FixedSub(Fixed a, Fixed b) {
  return static_cast<Fixed>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Largest r with r * r <= w. IntSqrt(0) is 0.
uint32_t IntSqrt(uint32_t w);

// The vector scaled to unit length through the floor root of its squared
// length; (0, 0, 0) stays (0, 0, 0).
FixedVec3 NormalizeFixed3(Fixed x, Fixed y, Fixed z);
