// The colour half of a DXT block for every pair of 5-bit and of 6-bit endpoints, in
// both modes, against the plain formula: four colours at 1/3 and 2/3 of the way
// rounded to nearest; three colours with the midpoint rounded down and transparent
// black. The library's block decoder widens endpoints by repeating their top bits,
// the software device's texel decoder (like its other 16-bit formats) by rounding
// v x 255 / (2^n - 1); each is held to the formula on its own widening.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

#include "codecs/dxt_block.h"
#include "platform/d3dm/texel_decode.h"

namespace {

struct Channel565 {
  const char* name;
  uint32_t shift, bits, byteShift;  // in the 5:6:5 word; in 0xAARRGGBB
};
const Channel565 kChannels[] = {{"red", 11, 5, 16}, {"green", 5, 6, 8}, {"blue", 0, 5, 0}};

using Widening = uint32_t (*)(uint32_t v, uint32_t bits);

uint32_t RepeatTopBits(uint32_t v, uint32_t bits) {
  return v << (8 - bits) | v >> (2 * bits - 8);
}

uint32_t RoundToFullScale(uint32_t v, uint32_t bits) {
  return static_cast<uint32_t>(std::lround(v * 255.0 / ((1u << bits) - 1)));
}

// Pixels 0 to 3 take indices 0, 1, 2, 3; the rest index 0.
constexpr uint32_t kIndexWord = 0xE4;

// Colour `index` of the palette of endpoints c0 and c1, every channel by the formula.
uint32_t Palette(Widening widen, uint32_t c0, uint32_t c1, int index) {
  const bool four = c0 > c1;
  if (index == 3 && !four) return 0;
  uint32_t out = 0xFF000000u;
  for (const Channel565& ch : kChannels) {
    const uint32_t mask = (1u << ch.bits) - 1;
    const double e0 = widen((c0 >> ch.shift) & mask, ch.bits);
    const double e1 = widen((c1 >> ch.shift) & mask, ch.bits);
    double v = index == 0 ? e0 : e1;
    if (index == 2) v = four ? std::lround((2 * e0 + e1) / 3) : std::floor((e0 + e1) / 2);
    if (index == 3) v = std::lround((e0 + 2 * e1) / 3);
    out |= static_cast<uint32_t>(v) << ch.byteShift;
  }
  return out;
}

// A colour half with endpoints c0 and c1 whose pixels 0 to 3 take indices 0 to 3.
using Block = std::array<uint8_t, 8>;
Block MakeBlock(uint32_t c0, uint32_t c1) {
  return {static_cast<uint8_t>(c0),
          static_cast<uint8_t>(c0 >> 8),
          static_cast<uint8_t>(c1),
          static_cast<uint8_t>(c1 >> 8),
          static_cast<uint8_t>(kIndexWord),
          0,
          0,
          0};
}

using Decoder = std::function<void(const uint8_t block[8], uint32_t out[16])>;

void ExpectPalette(const char* who, Widening widen, const Decoder& decode) {
  int blocks = 0;
  for (const Channel565& ch : kChannels) {
    const uint32_t top = 1u << ch.bits;
    for (uint32_t a = 0; a < top; ++a) {
      for (uint32_t b = 0; b < top; ++b) {
        for (bool four : {true, false}) {
          // The other channels are 0 in both endpoints, except one that decides the
          // mode when this channel cannot: red is compared first, then green.
          uint32_t c0 = a << ch.shift, c1 = b << ch.shift;
          if (c0 == c1 || (c0 > c1) != four) {
            if (ch.shift == 11 && a != b) continue;  // red alone decides
            const uint32_t other = ch.shift == 11 ? 5u : 11u;
            c0 |= (four ? 1u : 0u) << other;
            c1 |= (four ? 0u : 1u) << other;
          }
          if ((c0 > c1) != four) continue;
          const Block block = MakeBlock(c0, c1);
          uint32_t px[16];
          decode(block.data(), px);
          ++blocks;
          const uint32_t want[4] = {Palette(widen, c0, c1, 0), Palette(widen, c0, c1, 1),
                                    Palette(widen, c0, c1, 2), Palette(widen, c0, c1, 3)};
          for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(px[i], want[i])
                << who << " " << ch.name << " " << a << "," << b << (four ? " four" : " three")
                << " index " << i << std::hex << " got " << px[i] << " want " << want[i];
          }
        }
      }
    }
  }
  EXPECT_GT(blocks, 2 * (32 * 32 + 64 * 64));
  // Equal endpoints, every one of them: three-colour mode, the midpoint is the
  // endpoint itself and index 3 is transparent black.
  for (uint32_t c = 0; c < 65536; ++c) {
    const Block block = MakeBlock(c, c);
    uint32_t px[16];
    decode(block.data(), px);
    const uint32_t e =
        0xFF000000u | widen(c >> 11, 5) << 16 | widen((c >> 5) & 63, 6) << 8 | widen(c & 31, 5);
    ASSERT_EQ(px[0], e) << who << " " << c;
    ASSERT_EQ(px[2], e) << who << " " << c;
    ASSERT_EQ(px[3], 0u) << who << " " << c;
  }
}

TEST(DxtInterpolation, LibraryBlockDecoderForEveryEndpointPair) {
  ExpectPalette("library", RepeatTopBits, [](const uint8_t block[8], uint32_t out[16]) {
    BlockPixels p;
    DecodeDxt1Block(block, p);
    std::memcpy(out, p.pixels, sizeof p.pixels);
  });
}

TEST(DxtInterpolation, DeviceTexelDecoderForEveryEndpointPair) {
  ExpectPalette("device", RoundToFullScale, [](const uint8_t block[8], uint32_t out[16]) {
    DecodeDxtBlock(D3DMFMT_DXT1, block, out);
  });
}

}  // namespace
