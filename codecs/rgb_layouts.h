// The bit layouts of the RGB and alpha formats: where each channel sits in a pixel
// word and how wide it is, and the little-endian loads and stores of those words.
// The float codecs and the direct integer conversions instantiate their row loops
// on these, so both read the same table of formats.
#pragma once

#include <cstdint>

namespace rgb_layout {

// One channel of a pixel word: Bits wide at Shift. Bits 0 means the format lacks it:
// it reads as 1.0 and writes nothing (full scale 0).
template <uint32_t Shift, uint32_t Bits>
struct Field {
  static constexpr uint32_t kShift = Shift;
  static constexpr uint32_t kBits = Bits;
  static constexpr uint32_t kMask = Bits == 0 ? 0 : (1u << Bits) - 1u;
  static constexpr float kFullScale = static_cast<float>(kMask);
  static constexpr float kReciprocal = Bits != 0 ? 1.0f / kFullScale : 1.0f;
};
using None = Field<0, 0>;

// The four channels and the pixel size of a format.
template <uint32_t Bytes, class R, class G, class B, class A>
struct Layout {
  static constexpr uint32_t kBytes = Bytes;
  using Red = R;
  using Green = G;
  using Blue = B;
  using Alpha = A;
};

using R8G8B8 = Layout<3, Field<16, 8>, Field<8, 8>, Field<0, 8>, None>;
using A8R8G8B8 = Layout<4, Field<16, 8>, Field<8, 8>, Field<0, 8>, Field<24, 8>>;
using X8R8G8B8 = Layout<4, Field<16, 8>, Field<8, 8>, Field<0, 8>, None>;
using R5G6B5 = Layout<2, Field<11, 5>, Field<5, 6>, Field<0, 5>, None>;
using X1R5G5B5 = Layout<2, Field<10, 5>, Field<5, 5>, Field<0, 5>, None>;
using A1R5G5B5 = Layout<2, Field<10, 5>, Field<5, 5>, Field<0, 5>, Field<15, 1>>;
using A4R4G4B4 = Layout<2, Field<8, 4>, Field<4, 4>, Field<0, 4>, Field<12, 4>>;
using R3G3B2 = Layout<1, Field<5, 3>, Field<2, 3>, Field<0, 2>, None>;
using A8R3G3B2 = Layout<2, Field<5, 3>, Field<2, 3>, Field<0, 2>, Field<8, 8>>;
using X4R4G4B4 = Layout<2, Field<8, 4>, Field<4, 4>, Field<0, 4>, None>;
using A8 = Layout<1, None, None, None, Field<0, 8>>;

// Multi-byte pixels are little-endian words whatever the host.
template <uint32_t Bytes>
inline uint32_t LoadPixel(const uint8_t* p) {
  uint32_t v = p[0];
  if constexpr (Bytes > 1) v |= static_cast<uint32_t>(p[1]) << 8;
  if constexpr (Bytes > 2) v |= static_cast<uint32_t>(p[2]) << 16;
  if constexpr (Bytes > 3) v |= static_cast<uint32_t>(p[3]) << 24;
  return v;
}

template <uint32_t Bytes>
inline void StorePixel(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  if constexpr (Bytes > 1) p[1] = static_cast<uint8_t>(v >> 8);
  if constexpr (Bytes > 2) p[2] = static_cast<uint8_t>(v >> 16);
  if constexpr (Bytes > 3) p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace rgb_layout
