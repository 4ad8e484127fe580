// Block decoders. All arithmetic is on integers; the 8-bit results are what the
// codec turns into colours.
#include <cstring>

#include "codecs/dxt_block.h"
#include "codecs/dxt_palette.h"

using dxt::Load16;

uint32_t Expand565(uint16_t color) {
  return dxt::Widen565(color);
}

void DecodeColorBlock(const uint8_t* block, BlockPixels& out) {
  if (block == nullptr) {
    std::memset(out.pixels, 0, sizeof out.pixels);
    return;
  }
  const dxt::ColorPalette p = dxt::ReadColorPalette(block);
  for (int i = 0; i < 16; ++i) out.pixels[i] = p.color[(p.indices >> (2 * i)) & 3];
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
