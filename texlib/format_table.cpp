#include "texlib/format_table.h"

// clang-format off
const FormatDesc kFormatTable[kFormatTableRows] = {
    // format  kind  bpp  reserved alpha red green blue  substitute probe
    {1,  0, 24, {0, 0, 8, 8, 8}, 0, 1},   // R8G8B8
    {2,  0, 32, {0, 8, 8, 8, 8}, 1, 1},   // A8R8G8B8
    {3,  0, 32, {0, 0, 8, 8, 8}, 1, 1},   // X8R8G8B8
    {4,  0, 16, {0, 0, 5, 6, 5}, 1, 1},   // R5G6B5
    {5,  0, 16, {0, 0, 5, 5, 5}, 1, 1},   // X1R5G5B5
    {11, 1, 16, {0, 8, 8, 8, 8}, 1, 1},   // A8P8
    {12, 1, 8,  {0, 8, 8, 8, 8}, 1, 1},   // P8
    {6,  0, 16, {0, 1, 5, 5, 5}, 1, 1},   // A1R5G5B5
    {7,  0, 16, {0, 4, 4, 4, 4}, 1, 1},   // A4R4G4B4
    {8,  0, 8,  {0, 0, 3, 3, 2}, 1, 1},   // R3G3B2
    {13, 0, 8,  {0, 8, 0, 0, 0}, 1, 1},   // A8
    {9,  0, 16, {0, 8, 3, 3, 2}, 1, 1},   // A8R3G3B2
    {10, 0, 16, {0, 0, 4, 4, 4}, 1, 1},   // X4R4G4B4
    {14, 0, 16, {0, 0, 8, 8, 8}, 0, 1},   // UYVY
    {15, 0, 16, {0, 0, 8, 8, 8}, 0, 1},   // YUY2
    {16, 0, 16, {0, 1, 5, 6, 5}, 0, 1},   // DXT1
    {17, 0, 16, {0, 4, 5, 6, 5}, 0, 1},   // DXT2
    {18, 0, 16, {0, 4, 5, 6, 5}, 0, 1},   // DXT3
    {19, 0, 16, {0, 3, 5, 6, 5}, 0, 1},   // DXT4
    {20, 0, 16, {0, 3, 5, 6, 5}, 0, 1},   // DXT5
    {21, 4, 32, {0, 0, 0, 0, 32}, 1, 1},  // D32
    {22, 4, 16, {0, 0, 0, 1, 15}, 1, 1},  // D15S1
    {23, 4, 32, {0, 0, 0, 8, 24}, 1, 1},  // D24S8
    {24, 4, 16, {0, 0, 0, 0, 16}, 1, 1},  // D16
    {25, 4, 32, {0, 0, 0, 0, 24}, 1, 1},  // D24X8
    {26, 4, 32, {0, 0, 0, 4, 24}, 1, 1},  // D24X4S4
};
// clang-format on

const FormatDesc kDefaultFormatDesc = {0, 0, 32, {0, 8, 8, 8, 8}, 0, 0};

const FormatDesc& FindFormatDesc(int32_t format) {
  for (const FormatDesc& row : kFormatTable) {
    if (row.format == format) return row;
  }
  return kDefaultFormatDesc;
}

uint32_t FormatDistance(const FormatDesc& requested, const FormatDesc& candidate) {
  if (candidate.substitute == 0) return FORMAT_UNUSABLE;
  // A colour format may stand in for a palette format; no other kinds mix.
  if (requested.kind != candidate.kind &&
      !(requested.kind == FMT_KIND_PALETTE && candidate.kind == FMT_KIND_COLOR)) {
    return FORMAT_UNUSABLE;
  }
  // Losing a channel outweighs any precision lost, which outweighs a channel gained,
  // which outweighs precision gained.
  uint32_t score = 0;
  for (int i = 0; i < 5; ++i) {
    const uint32_t r = requested.channelBits[i];
    const uint32_t c = candidate.channelBits[i];
    if (c > r) {
      score += r == 0 ? 256u : c - r;
    } else if (c < r) {
      score += c == 0 ? 0x1000000u : (r - c) << 16;
    }
  }
  return score;
}
