// The pixel formats the texture library knows, how to look one up by number, and how
// well one format can stand in for another.
#pragma once

#include <cstdint>

constexpr uint32_t FMT_KIND_COLOR = 0;    // RGB, alpha-only, YUV and DXT formats
constexpr uint32_t FMT_KIND_PALETTE = 1;  // palette-index formats
constexpr uint32_t FMT_KIND_DEPTH = 4;    // depth-stencil formats

constexpr uint32_t FORMAT_UNUSABLE = 0xFFFFFFFFu;

// Channel columns of FormatDesc::channelBits. Depth rows hold stencil in the green
// column and depth in the blue one; palette rows describe their palette entries.
enum FormatChannel : uint32_t {
  CHANNEL_RESERVED = 0,
  CHANNEL_ALPHA = 1,
  CHANNEL_RED = 2,
  CHANNEL_GREEN = 3,
  CHANNEL_BLUE = 4,
};

struct FormatDesc {
  int32_t format;
  uint32_t kind;
  uint32_t bitsPerPixel;
  uint32_t channelBits[5];  // reserved, alpha, red, green, blue
  uint32_t substitute;      // 1: may replace another format; 0: only chosen when asked for
  uint32_t probe;           // 1: offered to the device in the format search
};

constexpr uint32_t kFormatTableRows = 26;

// The rows in their fixed order (the order breaks ties in the format search).
extern const FormatDesc kFormatTable[kFormatTableRows];

// Returned for any number that no row carries: an 8-8-8-8 ARGB-like description.
extern const FormatDesc kDefaultFormatDesc;

// The first row of that number, else the default description.
const FormatDesc& FindFormatDesc(int32_t format);

// 0 for a perfect replacement, larger for worse ones, FORMAT_UNUSABLE when the
// candidate can not replace the requested format.
uint32_t FormatDistance(const FormatDesc& requested, const FormatDesc& candidate);
