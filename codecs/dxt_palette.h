// The integer arithmetic of a colour half: its two 5:6:5 endpoints widened to 8 bits
// and the two colours between them. Inline, so that the decoders and the DXT codec
// keep the four colours in registers.
#pragma once

#include <cstdint>

namespace dxt {

inline uint32_t Load16(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}

inline uint32_t Load32(const uint8_t* p) {
  return Load16(p) | Load16(p + 2) << 16;
}

// Bit replication: 0x00RRGGBB.
inline uint32_t Widen565(uint32_t c) {
  const uint32_t b5 = c & 31u, g6 = (c >> 5) & 63u, r5 = (c >> 11) & 31u;
  return (r5 << 3 | r5 >> 2) << 16 | (g6 << 2 | g6 >> 4) << 8 | (b5 << 3 | b5 >> 2);
}

// Per channel of two 0x00RRGGBB words: (2a + b + 1) / 3. The sum is at most 766, and
// for x below 2^16, (x * 0xAAAB) >> 17 is x / 3.
inline uint32_t Third(uint32_t a, uint32_t b, uint32_t shift) {
  const uint32_t x = 2 * ((a >> shift) & 255) + ((b >> shift) & 255) + 1;
  return ((x * 0xAAABu) >> 17) << shift;
}

inline uint32_t OneThird(uint32_t a, uint32_t b) {
  return Third(a, b, 16) | Third(a, b, 8) | Third(a, b, 0);
}

// Per channel: (a + b) / 2, truncating, without letting a carry cross into the next
// channel.
inline uint32_t Midpoint(uint32_t a, uint32_t b) {
  return (a & b) + (((a ^ b) & 0xFEFEFEFEu) >> 1);
}

// The four colours as 0xAARRGGBB (the fourth transparent black in three-colour mode)
// and the index word, pixel i at bit 2i.
struct ColorPalette {
  uint32_t color[4];
  uint32_t indices;
};

inline ColorPalette ReadColorPalette(const uint8_t* block) {
  constexpr uint32_t kOpaque = 0xFF000000u;
  const uint32_t color0 = Load16(block), color1 = Load16(block + 2);
  const uint32_t e0 = Widen565(color0), e1 = Widen565(color1);
  ColorPalette p;
  p.color[0] = e0 | kOpaque;
  p.color[1] = e1 | kOpaque;
  if (color0 > color1) {
    p.color[2] = OneThird(e0, e1) | kOpaque;
    p.color[3] = OneThird(e1, e0) | kOpaque;
  } else {
    p.color[2] = Midpoint(e0, e1) | kOpaque;
    p.color[3] = 0;
  }
  p.indices = Load32(block + 4);
  return p;
}

}  // namespace dxt
