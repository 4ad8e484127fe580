// Widening of an n-bit colour channel to 8 bits, rounding to nearest, so that the
// largest value becomes 255 and 0 stays 0.
#pragma once

#include <cstdint>

template <uint32_t Bits>
constexpr uint32_t ExpandChannel(uint32_t value) {
  constexpr uint32_t kMax = (1u << Bits) - 1;
  return (value * 255 + kMax / 2) / kMax;
}

constexpr uint32_t PackArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

constexpr uint32_t ExpandRgb565(uint32_t v) {
  return PackArgb(255, ExpandChannel<5>((v >> 11) & 0x1F), ExpandChannel<6>((v >> 5) & 0x3F),
                  ExpandChannel<5>(v & 0x1F));
}
