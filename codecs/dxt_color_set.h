// The colours a block's colour half has to represent, gathered once for the fits of
// the fast and high encoder levels: the distinct colours of the pixels that take part
// (DXT1's transparent pixels do not), each with the number of pixels that share it,
// and the principal axis they spread along. Channels are 0 .. 255 floats, weighted
// alike, so a fit's error is the sum of squared RGB differences.
#pragma once

#include <cstdint>

#include "codecs/dxt_block.h"

namespace dxt {

struct ColorSet {
  int count = 0;              // colours (distinct ones when merged)
  float r[16], g[16], b[16];  // the colours; entries from count on are zero
  float weight[16];           // pixels of each colour; zero from count on
  uint8_t slot[16];           // for each block pixel, its colour's entry (or 0xFF: left out)
  bool transparent = false;   // some pixels are left out: three-colour mode with index 3
  float totalWeight = 0;      // pixels that take part
  bool oneColor = true;       // every pixel that takes part has the same colour
};

// With dxt1Alpha, pixels of alpha below 128 are left out and marked transparent. With
// merge, equal colours share one entry (fewer entries for the fits to walk); without,
// every pixel that takes part has its own, which is quicker to gather.
ColorSet GatherColorSet(const BlockPixels& pixels, bool dxt1Alpha, bool merge);

// The weighted mean and the direction of greatest spread (unit length; a fixed
// direction when the colours do not spread), after `rounds` of power iteration.
void PrincipalAxis(const ColorSet& set, int rounds, float mean[3], float axis[3]);

}  // namespace dxt
