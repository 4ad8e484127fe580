// DDS files as other writers produce them, brought into a form the library
// reads: 24-bit RGB, other channel orders, luminance, DX10 headers whose
// format has a legacy form, and BC4/BC5 blocks decoded to plain pixels. Files
// the library reads as they are pass through untouched; the rest are refused
// with the name of what they hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class DdsRewrite { AsIs, Rewritten, Refused };

struct DdsRewriteOptions {
  // Two-channel files (BC5, R8G8) hold the x and y of unit normals: blue becomes
  // their z, sqrt(1 - x^2 - y^2), instead of 0.
  bool normalZ = false;
};

// bytes: a whole file starting with "DDS ". AsIs: the library reads it as it is.
// Rewritten: `out` holds a DDS the library reads (same faces and levels), and
// `message` says what the file held and what it became ("R8G8B8 as X8R8G8B8").
// Refused: `message` names the variant.
DdsRewrite RewriteDdsForLibrary(const uint8_t* bytes, size_t size, std::vector<uint8_t>& out,
                                std::string& message, const DdsRewriteOptions& options = {});
