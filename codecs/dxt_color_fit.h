// Colour-half fits of the fast and high encoder levels. Both judge a pair of 5:6:5
// endpoints by the exact colours the decoder makes of it and the sum of squared RGB
// differences of every pixel from its nearest colour.
//
// fast: endpoints from the extremes of the colours along their principal axis, then
//   a least-squares refinement of the endpoints for the chosen indices;
//   four colours for opaque blocks. Colours that all round to one 5:6:5 colour try
//   their mean through the one-colour tables.
// high: the fast fit first; where it leaves more than a small error, a cluster fit
//   over every ordered split of the colours along the principal axis into the four
//   groups of the palette (three for DXT1 blocks with transparent pixels), the
//   endpoints of each split solved by least squares and judged snapped to the 5:6:5
//   grid; opaque DXT1 blocks also try the three-colour palette from the four-colour
//   result. The best is refined in the quantised space: least squares for its
//   indices, then single steps of one channel of one endpoint or of both while
//   they help.
// Blocks of one colour take the endpoint pair whose palette comes closest to it.
#pragma once

#include <cstdint>

#include "codecs/dxt_color_set.h"

namespace dxt {

enum class ColorModes {
  FourOnly,   // DXT2 to DXT5: the four-colour palette (or one colour)
  Both,       // opaque DXT1: four colours, or three with the midpoint
  ThreeOnly,  // DXT1 with transparent pixels: three colours and index 3
};

struct ColorFit {
  uint32_t color0 = 0, color1 = 0;  // as stored; color0 > color1 means four colours
  uint8_t index[16] = {};           // the stored index of each colour of the set
  float error = 3.4e38f;
};

// The error of an endpoint pair in stored order and, unless index is null, the best
// index of every colour of the set. In three-colour order index 3 is never chosen: it
// is transparent in DXT1.
float EvaluateEndpoints(const ColorSet& set, uint32_t color0, uint32_t color1, uint8_t index[16]);

ColorFit FitColorsFast(const ColorSet& set, ColorModes modes);
// The fast fit of a block whose every pixel takes part (modes FourOnly or Both), stored
// as the 8 bytes of the colour half: FitColorsFast's steps from the pixels themselves
// (with a second least-squares round for blocks it leaves far off), at the widest
// vectors the processor offers.
void FitOpaqueColorsFast(const BlockPixels& pixels, ColorModes modes, uint8_t* block);
// The same on 128-bit vectors whatever the processor offers: the same bytes, for tests
// to compare with the widest form.
void FitOpaqueColorsFastNarrow(const BlockPixels& pixels, ColorModes modes, uint8_t* block);

// For one colour of 0 .. 255 channels, the 5:6:5 endpoint pairs whose interpolated
// colour comes nearest: index 2 of the four-colour palette (third, larger endpoint
// first) and the three-colour midpoint (half).
void OneColorPairs(int r, int g, int b, uint32_t third[2], uint32_t half[2]);
ColorFit FitColorsHigh(const ColorSet& set, ColorModes modes);

// The 8 bytes of the colour half: the fit's endpoints and indices, index 3 on the
// pixels left out of the set.
void StoreColorFit(const ColorSet& set, const ColorFit& fit, uint8_t* block);

}  // namespace dxt
