// Where the sixteen 3-bit indices of an interpolated alpha half live: bytes 2 to 7 of
// the half, two little-endian 24-bit groups of eight, the index of pixel 8g + i at bits
// 3i of group g. One reader and one writer for the encoders, the decoder and the codec.
#pragma once

#include <cstdint>
#include <cstring>

namespace dxt {

// The two 24-bit index groups of the alpha half at `half`.
inline void ReadAlphaIndexGroups(const uint8_t* half, uint32_t groups[2]) {
  for (int g = 0; g < 2; ++g) {
    const uint8_t* p = half + 2 + 3 * g;
    groups[g] = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                static_cast<uint32_t>(p[2]) << 16;
  }
}

// Stores sixteen indices (each 0 to 7) into the alpha half at `half`.
template <class Index>
inline void WriteAlphaIndices(const Index index[16], uint8_t* half) {
  for (int g = 0; g < 2; ++g) {
    uint32_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint32_t>(index[8 * g + i]) << (3 * i);
    half[2 + 3 * g] = static_cast<uint8_t>(bits);
    half[3 + 3 * g] = static_cast<uint8_t>(bits >> 8);
    half[4 + 3 * g] = static_cast<uint8_t>(bits >> 16);
  }
}

// The same from sixteen index bytes, eight at a time: each step joins neighbouring
// fields of a 64-bit word (3 bits in bytes, 6 in 16-bit halves, 12 in 32-bit ones).
inline void WriteAlphaIndexBytes(const uint8_t index[16], uint8_t* half) {
  for (int g = 0; g < 2; ++g) {
    uint64_t x;
    std::memcpy(&x, index + 8 * g, sizeof x);
    x = (x | x >> 5) & 0x003F003F003F003Full;
    x = (x | x >> 10) & 0x00000FFF00000FFFull;
    x = (x | x >> 20) & 0xFFFFFFull;
    half[2 + 3 * g] = static_cast<uint8_t>(x);
    half[3 + 3 * g] = static_cast<uint8_t>(x >> 8);
    half[4 + 3 * g] = static_cast<uint8_t>(x >> 16);
  }
}

}  // namespace dxt
