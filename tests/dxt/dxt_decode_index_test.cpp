// Every pixel of a colour half takes the colour of its own 2-bit index, whatever the
// indices of its neighbours: the decoder handles pixels side by side, so a pattern in
// which all pixels of a column share an index would hide a mix-up between them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codecs/dxt_block.h"

namespace {

std::vector<uint8_t> ColorHalf(uint16_t c0, uint16_t c1, uint32_t indices) {
  return {static_cast<uint8_t>(c0),
          static_cast<uint8_t>(c0 >> 8),
          static_cast<uint8_t>(c1),
          static_cast<uint8_t>(c1 >> 8),
          static_cast<uint8_t>(indices),
          static_cast<uint8_t>(indices >> 8),
          static_cast<uint8_t>(indices >> 16),
          static_cast<uint8_t>(indices >> 24)};
}

TEST(DxtDecode, EveryPixelTakesItsOwnIndex) {
  // Four-colour and three-colour mode, endpoints that differ in every channel.
  const uint16_t endpoints[][2] = {{0xF81F, 0x07E0}, {0x07E0, 0xF81F}};
  std::vector<uint32_t> words;
  for (uint32_t k = 0; k < 4; ++k) {
    uint32_t w = 0;
    for (uint32_t i = 0; i < 16; ++i) w |= ((i + k) % 4) << (2 * i);
    words.push_back(w);
  }
  uint32_t state = 99;
  for (int n = 0; n < 64; ++n) words.push_back(state = state * 1664525u + 1013904223u);

  for (const auto& e : endpoints) {
    // The palette, each colour read from a block whose pixels all take that index.
    uint32_t palette[4];
    for (uint32_t j = 0; j < 4; ++j) {
      uint32_t all = 0;
      for (int i = 0; i < 16; ++i) all |= j << (2 * i);
      BlockPixels uniform;
      DecodeColorBlock(ColorHalf(e[0], e[1], all).data(), uniform);
      palette[j] = uniform.pixels[0];
    }
    for (uint32_t word : words) {
      const std::vector<uint8_t> half = ColorHalf(e[0], e[1], word);
      std::vector<uint8_t> dxt3(8, 0xFF), dxt5 = {255, 255, 0, 0, 0, 0, 0, 0};
      dxt3.insert(dxt3.end(), half.begin(), half.end());
      dxt5.insert(dxt5.end(), half.begin(), half.end());
      BlockPixels dxt1Out, dxt3Out, dxt5Out;
      DecodeDxt1Block(half.data(), dxt1Out);
      DecodeDxt3Block(dxt3.data(), dxt3Out);
      DecodeDxt5Block(dxt5.data(), dxt5Out);
      for (int i = 0; i < 16; ++i) {
        const uint32_t want = palette[(word >> (2 * i)) & 3];
        ASSERT_EQ(dxt1Out.pixels[i], want) << std::hex << word << " pixel " << std::dec << i;
        // The colour half of DXT3 and DXT5 under an alpha half of 255 everywhere.
        ASSERT_EQ(dxt3Out.pixels[i], want | 0xFF000000u) << std::hex << word << " pixel " << i;
        ASSERT_EQ(dxt5Out.pixels[i], want | 0xFF000000u) << std::hex << word << " pixel " << i;
      }
    }
  }
}

}  // namespace
