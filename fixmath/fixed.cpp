#include "fixmath/fixed.h"

#include <cmath>
#include <cstring>

Fixed SinTable[SINE_TABLE_SIZE];

void BuildSineTable() {
  // 2*pi/32768 as the single-precision constant with bit pattern 0x39490FDB.
  const uint32_t stepBits = 0x39490FDBu;
  float step;
  std::memcpy(&step, &stepBits, sizeof step);
  // Each entry from its own index: single-precision rounding of the larger
  // arguments makes some entries of the last quarter differ from the first.
  for (int32_t i = 0; i < SINE_TABLE_SIZE; ++i) {
    const float a = static_cast<float>(i) * step;
    const float s = static_cast<float>(std::sin(static_cast<double>(a)));
    SinTable[i] = static_cast<Fixed>(s * 65536.0f);
  }
}

uint32_t IntSqrt(uint32_t w) {
  if (w == 0) return 0;  // Newton below would divide by zero
  // Start from a power of two that is never below the root.
  uint32_t g = 1;
  uint32_t t = w;
  if (w > 1) {
    do {
      g *= 2;
      t /= 2;
    } while (g < t);
  }
  uint32_t previous;
  do {
    previous = g;
    g = (g + w / g) / 2;
  } while (g < previous);
  return previous;
}

namespace {

// x*x + y*y + z*z with 64-bit products. The squares are non-negative, so the
// unsigned sum holds the exact value (at most 3 * 2^62) and cannot overflow.
uint64_t SquaredLength(Fixed x, Fixed y, Fixed z) {
  return static_cast<uint64_t>(static_cast<int64_t>(x) * x) +
         static_cast<uint64_t>(static_cast<int64_t>(y) * y) +
         static_cast<uint64_t>(static_cast<int64_t>(z) * z);
}

}  // namespace

FixedVec3 NormalizeFixed3(Fixed x, Fixed y, Fixed z) {
  // The squared length must fit an unsigned 16.16 number. Vectors of length 256
  // and more are halved until it does; the direction is all that matters here.
  uint64_t sum = SquaredLength(x, y, z);
  while ((sum >> 16) > UINT32_MAX) {
    x >>= 1;
    y >>= 1;
    z >>= 1;
    sum = SquaredLength(x, y, z);
  }
  const uint32_t w = static_cast<uint32_t>(sum >> 16);
  if (w == 0) return {0, 0, 0};
  // The root of a 16.16 number is an 8.8 value; times 256 it is the length as a
  // Fixed. w is divided as the unsigned value it is: read as signed, lengths from
  // about 181 up would flip the result's direction.
  const int64_t length = static_cast<int64_t>(IntSqrt(w)) * 256;
  const Fixed inv =
      static_cast<Fixed>(static_cast<uint32_t>((length * 65536) / static_cast<int64_t>(w)));
  return {FixedMul(x, inv), FixedMul(y, inv), FixedMul(z, inv)};
}
