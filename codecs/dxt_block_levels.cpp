// Whole blocks at the fast and high encoder levels: the colour set and fit of
// codecs/dxt_color_fit.h with the alpha fits of codecs/dxt_alpha_fit.h. The device
// level is codecs/dxt_encode.cpp, untouched by these.
#include "codecs/dxt_alpha_fit.h"
#include "codecs/dxt_block.h"
#include "codecs/dxt_color_fit.h"
#include "codecs/dxt_color_set.h"

namespace {

constexpr uint32_t kFast = 1, kHigh = 2;

dxt::ColorFit Fit(const dxt::ColorSet& set, dxt::ColorModes modes, uint32_t quality) {
  return quality == kHigh ? dxt::FitColorsHigh(set, modes) : dxt::FitColorsFast(set, modes);
}

// Whether some pixel is transparent in DXT1 (alpha below 128).
bool AnyTransparent(const BlockPixels& pixels) {
  uint32_t clear = 0;
  for (uint32_t p : pixels.pixels) clear |= ~p;
  return (clear & 0x80000000u) != 0;
}

// The colour half of a DXT1 block: transparent pixels (alpha below 128) take index 3
// of the three-colour palette, so they stay exactly as transparent as they were.
void Dxt1Colors(const BlockPixels& pixels, uint8_t* block, uint32_t quality) {
  if (quality == kFast && !AnyTransparent(pixels)) {
    return dxt::FitOpaqueColorsFast(pixels, dxt::ColorModes::Both, block);
  }
  const dxt::ColorSet set = dxt::GatherColorSet(pixels, true, quality == kHigh);
  if (set.count == 0) {
    // Nothing opaque: every index 3 of the three-colour palette.
    for (int k = 0; k < 4; ++k) block[k] = k < 2 ? 0 : 0xFF;
    for (int k = 4; k < 8; ++k) block[k] = 0xFF;
    return;
  }
  const dxt::ColorModes modes =
      set.transparent ? dxt::ColorModes::ThreeOnly : dxt::ColorModes::Both;
  dxt::StoreColorFit(set, Fit(set, modes, quality), block);
}

// The colour half of DXT2 to DXT5 keeps to the four-colour palette, which every
// decoder reads alike there.
void OpaqueColors(const BlockPixels& pixels, uint8_t* block, uint32_t quality) {
  if (quality == kFast) return dxt::FitOpaqueColorsFast(pixels, dxt::ColorModes::FourOnly, block);
  const dxt::ColorSet set = dxt::GatherColorSet(pixels, false, quality == kHigh);
  dxt::StoreColorFit(set, Fit(set, dxt::ColorModes::FourOnly, quality), block);
}

bool IsLevel(uint32_t quality) {
  return quality == kFast || quality == kHigh;
}

}  // namespace

void EncodeDxt1Blocks(BlockPixels* pixels, uint32_t count, uint8_t* blocks, uint32_t quality) {
  if (!IsLevel(quality)) return EncodeDxt1Blocks(pixels, count, blocks);
  for (uint32_t n = 0; n < count; ++n) Dxt1Colors(pixels[n], blocks + 8 * n, quality);
}

void EncodeDxt3Blocks(const BlockPixels* pixels, uint32_t count, uint8_t* blocks,
                      uint32_t quality) {
  if (!IsLevel(quality)) return EncodeDxt3Blocks(pixels, count, blocks);
  for (uint32_t n = 0; n < count; ++n) {
    dxt::FitExplicitAlpha(pixels[n], blocks + 16 * n);
    OpaqueColors(pixels[n], blocks + 16 * n + 8, quality);
  }
}

void EncodeDxt5Blocks(const BlockPixels* pixels, uint32_t count, uint8_t* blocks,
                      uint32_t quality) {
  if (!IsLevel(quality)) return EncodeDxt5Blocks(pixels, count, blocks);
  for (uint32_t n = 0; n < count; ++n) {
    dxt::FitInterpolatedAlpha(pixels[n], blocks + 16 * n, quality == kHigh);
    OpaqueColors(pixels[n], blocks + 16 * n + 8, quality);
  }
}
