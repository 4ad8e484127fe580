// DXT block decoding for the sampler copies. DXT2 and DXT4 hold premultiplied
// colours; they are decoded as stored, which is what the sampler returns for them.
#include <cstdint>

#include "platform/d3dm/channel_expand.h"
#include "platform/d3dm/texel_decode.h"

namespace {

struct Rgb {
  uint32_t r, g, b;
};

Rgb Unpack565(uint32_t v) {
  return {ExpandChannel<5>((v >> 11) & 0x1F), ExpandChannel<6>((v >> 5) & 0x3F),
          ExpandChannel<5>(v & 0x1F)};
}

// The colour half of every DXT block: two 5:6:5 end points and sixteen 2-bit
// indices. allowThreeColor lets DXT1 pick the mode with a transparent fourth entry.
void DecodeColorBlock(const uint8_t* block, bool allowThreeColor, uint32_t texels[16]) {
  const uint32_t c0 = block[0] | (uint32_t{block[1]} << 8);
  const uint32_t c1 = block[2] | (uint32_t{block[3]} << 8);
  const Rgb e0 = Unpack565(c0), e1 = Unpack565(c1);
  uint32_t palette[4];
  palette[0] = PackArgb(255, e0.r, e0.g, e0.b);
  palette[1] = PackArgb(255, e1.r, e1.g, e1.b);
  if (c0 > c1 || !allowThreeColor) {
    palette[2] = PackArgb(255, (2 * e0.r + e1.r + 1) / 3, (2 * e0.g + e1.g + 1) / 3,
                          (2 * e0.b + e1.b + 1) / 3);
    palette[3] = PackArgb(255, (e0.r + 2 * e1.r + 1) / 3, (e0.g + 2 * e1.g + 1) / 3,
                          (e0.b + 2 * e1.b + 1) / 3);
  } else {
    palette[2] = PackArgb(255, (e0.r + e1.r) / 2, (e0.g + e1.g) / 2, (e0.b + e1.b) / 2);
    palette[3] = 0;  // transparent black
  }
  for (uint32_t i = 0; i < 16; ++i) {
    const uint32_t index = (block[4 + i / 4] >> (2 * (i % 4))) & 3;
    texels[i] = palette[index];
  }
}

// Sixteen explicit 4-bit alphas (DXT2, DXT3).
void ApplyExplicitAlpha(const uint8_t* block, uint32_t texels[16]) {
  for (uint32_t i = 0; i < 16; ++i) {
    const uint32_t a = (block[i / 2] >> (4 * (i % 2))) & 0xF;
    texels[i] = (texels[i] & 0x00FFFFFFu) | (ExpandChannel<4>(a) << 24);
  }
}

// Two 8-bit end points and sixteen 3-bit indices (DXT4, DXT5). The between values
// round to the nearest, (... + 3) / 7 and (... + 2) / 5, as this sampler's colour
// thirds do: this is how the device reads a block. The texture library's decoder
// (DecodeAlphaTable, codecs/dxt_decode.cpp) truncates instead, because the library's
// round trips and its encoder's error measure are built on that table. Both stay as
// they are; a block's alpha sampled here may be one above the library's decode.
void ApplyInterpolatedAlpha(const uint8_t* block, uint32_t texels[16]) {
  const uint32_t a0 = block[0], a1 = block[1];
  uint32_t alphas[8] = {a0, a1};
  if (a0 > a1) {
    for (uint32_t i = 1; i < 7; ++i) alphas[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
  } else {
    for (uint32_t i = 1; i < 5; ++i) alphas[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
    alphas[6] = 0;
    alphas[7] = 255;
  }
  uint64_t bits = 0;
  for (uint32_t i = 0; i < 6; ++i) bits |= uint64_t{block[2 + i]} << (8 * i);
  for (uint32_t i = 0; i < 16; ++i) {
    const uint32_t index = static_cast<uint32_t>(bits >> (3 * i)) & 7;
    texels[i] = (texels[i] & 0x00FFFFFFu) | (alphas[index] << 24);
  }
}

}  // namespace

void DecodeDxtBlock(D3DMFORMAT format, const uint8_t* block, uint32_t texels[16]) {
  if (format == D3DMFMT_DXT1) {
    DecodeColorBlock(block, true, texels);
    return;
  }
  DecodeColorBlock(block + 8, false, texels);
  if (format == D3DMFMT_DXT2 || format == D3DMFMT_DXT3) {
    ApplyExplicitAlpha(block, texels);
  } else {
    ApplyInterpolatedAlpha(block, texels);
  }
}
