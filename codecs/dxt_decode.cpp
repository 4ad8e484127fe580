// Block decoders. All arithmetic is on integers; the 8-bit results are what the
// codec turns into colours.
#include <cstring>

#include "codecs/dxt_alpha_indices.h"
#include "codecs/dxt_block.h"
#include "codecs/dxt_palette.h"
#include "codecs/lanes.h"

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
#if GRAVELUX_LANES
  // A row of four pixels at a time: each lane picks its colour with masks made from
  // the two bits of its index, so the colours stay in registers.
  const U4 c0 = {p.color[0], p.color[0], p.color[0], p.color[0]};
  const U4 c2 = {p.color[2], p.color[2], p.color[2], p.color[2]};
  const U4 c01 = c0 ^ U4 { p.color[1], p.color[1], p.color[1], p.color[1] };
  const U4 c23 = c2 ^ U4 { p.color[3], p.color[3], p.color[3], p.color[3] };
  const U4 lowBit = {1u, 4u, 16u, 64u}, highBit = {2u, 8u, 32u, 128u};
  for (int row = 0; row < 4; ++row) {
    const uint32_t bits = p.indices >> (8 * row);
    const U4 v = {bits, bits, bits, bits};
    const U4 low = (U4)((v & lowBit) != 0);  // all ones where the index is odd
    const U4 high = (U4)((v & highBit) != 0);
    const U4 pickLow = c0 ^ (c01 & low);   // colour 0 or 1
    const U4 pickHigh = c2 ^ (c23 & low);  // colour 2 or 3
    const U4 pixels = pickLow ^ ((pickLow ^ pickHigh) & high);
    std::memcpy(&out.pixels[4 * row], &pixels, sizeof pixels);
  }
#else
  for (int i = 0; i < 16; ++i) out.pixels[i] = p.color[(p.indices >> (2 * i)) & 3];
#endif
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

// The between values truncate, / 7 and / 5: the library's decode, on which its round
// trips and its encoder levels' error measure (FitInterpolatedAlpha) are built. The
// software device's sampler (ApplyInterpolatedAlpha, platform/d3dm/dxt_decode.cpp)
// rounds to the nearest instead, as the device reads a block. Both stay as they are;
// the device's alpha may be one above this one.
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

void DecodeAlphaBlock(const uint8_t* block, uint8_t values[16]) {
  uint32_t table[8];
  DecodeAlphaTable(block[0], block[1], table);
  uint32_t groups[2];
  dxt::ReadAlphaIndexGroups(block, groups);
  for (int i = 0; i < 16; ++i) {
    values[i] = static_cast<uint8_t>(table[(groups[i >> 3] >> (3 * (i & 7))) & 7]);
  }
}

void DecodeDxt5Block(const uint8_t* block, BlockPixels& out) {
  DecodeColorBlock(block + 8, out);
  uint8_t alphas[16];
  DecodeAlphaBlock(block, alphas);
  for (int i = 0; i < 16; ++i) {
    uint32_t& p = out.pixels[i];
    p = (p & 0x00FFFFFFu) | static_cast<uint32_t>(alphas[i]) << 24;
  }
}
