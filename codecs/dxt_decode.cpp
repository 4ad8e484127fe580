// Block decoders. All arithmetic is on integers; the 8-bit results are what the
// codec turns into colours.
#include <cstring>

#include "codecs/dxt_block.h"

namespace {

inline uint32_t Load16(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}

inline uint32_t Load32(const uint8_t* p) {
  return Load16(p) | Load16(p + 2) << 16;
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

constexpr uint32_t kOpaque = 0xFF000000u;

inline uint32_t Palette(const uint8_t* block, uint32_t palette[4]) {
  const uint32_t color0 = Load16(block);
  const uint32_t color1 = Load16(block + 2);
  const uint32_t e0 = Expand565(static_cast<uint16_t>(color0));
  const uint32_t e1 = Expand565(static_cast<uint16_t>(color1));
  palette[0] = e0 | kOpaque;
  palette[1] = e1 | kOpaque;
  if (color0 > color1) {
    palette[2] = OneThird(e0, e1) | kOpaque;
    palette[3] = OneThird(e1, e0) | kOpaque;
  } else {
    palette[2] = Midpoint(e0, e1) | kOpaque;
    palette[3] = 0;  // transparent black
  }
  return Load32(block + 4);
}

}  // namespace

uint32_t Expand565(uint16_t color) {
  const uint32_t b5 = color & 31u;
  const uint32_t g6 = (color >> 5) & 63u;
  const uint32_t r5 = static_cast<uint32_t>(color) >> 11;
  const uint32_t blue = b5 << 3 | b5 >> 2;
  const uint32_t green = g6 << 2 | g6 >> 4;
  const uint32_t red = r5 << 3 | r5 >> 2;
  return red << 16 | green << 8 | blue;
}

uint32_t DecodeColorPalette(const uint8_t* block, uint32_t palette[4]) {
  return Palette(block, palette);
}

void DecodeColorBlock(const uint8_t* block, BlockPixels& out) {
  if (block == nullptr) {
    std::memset(out.pixels, 0, sizeof out.pixels);
    return;
  }
  uint32_t palette[4];
  const uint32_t indices = Palette(block, palette);
  for (int i = 0; i < 16; ++i) out.pixels[i] = palette[(indices >> (2 * i)) & 3];
}

void DecodeDxt1Block(const uint8_t* block, BlockPixels& out) {
  // Transparent pixels are made all zero. The only colour the colour half decodes with
  // alpha 0 is index 3 of the three-colour mode, which is already all zero, so the
  // colour half is the whole block.
  DecodeColorBlock(block, out);
}

void DecodeDxt3Block(const uint8_t* block, BlockPixels& out) {
  DecodeColorBlock(block + 8, out);
  for (int r = 0; r < 4; ++r) {
    const uint32_t row = Load16(block + 2 * r);
    for (int c = 0; c < 4; ++c) {
      const uint32_t n = (row >> (4 * c)) & 15;
      uint32_t& p = out.pixels[4 * r + c];
      p = (p & 0x00FFFFFFu) | (n | n << 4) << 24;
    }
  }
}

void DecodeAlphaTable(uint32_t a0, uint32_t a1, uint32_t table[8]) {
  table[0] = a0;
  table[1] = a1;
  if (a0 > a1) {
    for (uint32_t k = 1; k <= 6; ++k) table[k + 1] = ((7 - k) * a0 + k * a1) / 7;
  } else {
    for (uint32_t k = 1; k <= 4; ++k) table[k + 1] = ((5 - k) * a0 + k * a1) / 5;
    table[6] = 0;
    table[7] = 255;
  }
}

void DecodeDxt5Block(const uint8_t* block, BlockPixels& out) {
  DecodeColorBlock(block + 8, out);
  uint32_t table[8];
  DecodeAlphaTable(block[0], block[1], table);
  const uint32_t groups[2] = {
      static_cast<uint32_t>(block[2]) | static_cast<uint32_t>(block[3]) << 8 |
          static_cast<uint32_t>(block[4]) << 16,
      static_cast<uint32_t>(block[5]) | static_cast<uint32_t>(block[6]) << 8 |
          static_cast<uint32_t>(block[7]) << 16};
  for (int i = 0; i < 16; ++i) {
    const uint32_t index = (groups[i >> 3] >> (3 * (i & 7))) & 7;
    uint32_t& p = out.pixels[i];
    p = (p & 0x00FFFFFFu) | table[index] << 24;
  }
}
