/*
 * Turns a region of stored pixels into 32-bit ARGB texels, writing them at their surface
 * coordinates in a full-size output array. The region is clipped to the surface first. Formats
 * stored a pixel at a time then go through a per-pixel switch, while block formats are decoded a
 * whole unit at a time into a small buffer and copied out, leaving off what lies past the edge.
 */
#include "platform/d3dm/texel_decode.h"

#include <cstring>

#include "platform/d3dm/channel_expand.h"
#include "platform/d3dm/formats.h"

namespace {

uint32_t Load16(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8);
}
uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  // Copying the bytes avoids an unaligned or wrongly typed read, as p may sit at any address. The
  // result follows the byte order of the machine.
  std::memcpy(&v, p, 4);
  return v;
}

// One pixel of a format stored a pixel at a time.
uint32_t DecodePixel(D3DMFORMAT format, const uint8_t* p) {
  switch (format) {
    case D3DMFMT_R8G8B8:
      // The bytes lie blue, green, red in memory, so the red channel is the third byte.
      return PackArgb(255, p[2], p[1], p[0]);
    case D3DMFMT_A8R8G8B8:
      return Load32(p);
    case D3DMFMT_X8R8G8B8:
      return Load32(p) | 0xFF000000u;
    case D3DMFMT_R5G6B5:
      return ExpandRgb565(Load16(p));
    case D3DMFMT_X1R5G5B5:
    case D3DMFMT_A1R5G5B5: {
      const uint32_t v = Load16(p);
      // The single alpha bit becomes 0 or 255; the X format ignores that bit and is opaque.
      const uint32_t a = (format == D3DMFMT_X1R5G5B5 || (v & 0x8000)) ? 255 : 0;
      return PackArgb(a, ExpandChannel<5>((v >> 10) & 0x1F), ExpandChannel<5>((v >> 5) & 0x1F),
                      ExpandChannel<5>(v & 0x1F));
    }
    case D3DMFMT_A4R4G4B4:
    case D3DMFMT_X4R4G4B4: {
      const uint32_t v = Load16(p);
      const uint32_t a = format == D3DMFMT_X4R4G4B4 ? 255 : ExpandChannel<4>(v >> 12);
      return PackArgb(a, ExpandChannel<4>((v >> 8) & 0xF), ExpandChannel<4>((v >> 4) & 0xF),
                      ExpandChannel<4>(v & 0xF));
    }
    case D3DMFMT_R3G3B2:
    case D3DMFMT_A8R3G3B2: {
      // Filling the high byte with 0xFF lets the format without alpha share the code below. A
      // stored 0xE0 becomes 0xFFE0: alpha 255, red 7 out of 7, green and blue 0.
      const uint32_t v = format == D3DMFMT_R3G3B2 ? (0xFF00u | p[0]) : Load16(p);
      return PackArgb(v >> 8, ExpandChannel<3>((v >> 5) & 0x7), ExpandChannel<3>((v >> 2) & 0x7),
                      ExpandChannel<2>(v & 0x3));
    }
    case D3DMFMT_A8:
      return PackArgb(p[0], 0, 0, 0);
    case D3DMFMT_P8:
      return PackArgb(255, p[0], p[0], p[0]);
    case D3DMFMT_A8P8:
      return PackArgb(p[1], p[0], p[0], p[0]);
    default:
      return 0;
  }
}

}  // namespace

bool DecodeTexels(D3DMFORMAT format, const DecodeRegion& r, uint32_t* out) {
  FormatLayout layout;
  if (!GetFormatLayout(format, &layout)) return false;
  const uint32_t x1 = r.x1 < r.width ? r.x1 : r.width;
  const uint32_t y1 = r.y1 < r.height ? r.y1 : r.height;
  // An empty region, or one wholly outside the surface, counts as success and leaves the output
  // untouched.
  if (r.x0 >= x1 || r.y0 >= y1) return true;

  if (layout.blockWidth == 1) {
    for (uint32_t y = r.y0; y < y1; ++y) {
      const uint8_t* row = r.bits + size_t{y} * r.pitch;
      // Output rows are spaced by the surface width, not the region width, so a partial decode
      // lands in place and leaves its surroundings alone.
      uint32_t* dst = out + size_t{y} * r.width;
      for (uint32_t x = r.x0; x < x1; ++x)
        dst[x] = DecodePixel(format, row + x * layout.blockBytes);
    }
    return true;
  }

  // Block formats: every unit that the region touches, clipped to the surface.
  const uint32_t bx0 = r.x0 / layout.blockWidth, bx1 = (x1 - 1) / layout.blockWidth + 1;
  // The end rounds up so that a partly touched block is included. With blocks 4 high, rows 5 to 8
  // (y0 = 5, y1 = 9) give by0 = 1 and by1 = 8 / 4 + 1 = 3, so block rows 1 and 2 are decoded.
  const uint32_t by0 = r.y0 / layout.blockHeight, by1 = (y1 - 1) / layout.blockHeight + 1;
  for (uint32_t by = by0; by < by1; ++by) {
    const uint8_t* row = r.bits + size_t{by} * r.pitch;
    for (uint32_t bx = bx0; bx < bx1; ++bx) {
      const uint8_t* unit = row + size_t{bx} * layout.blockBytes;
      uint32_t texels[16];
      // The block height selects the decoder: 4 means a DXT block of 16 texels, and anything else
      // is taken as a YUV pair of two. The buffer has room for either.
      if (layout.blockHeight == 4) {
        DecodeDxtBlock(format, unit, texels);
      } else {
        DecodeYuvPair(format, unit, texels);
      }
      for (uint32_t j = 0; j < layout.blockHeight; ++j) {
        const uint32_t y = by * layout.blockHeight + j;
        // The last block may hang over the edge. On a surface 6 high, block row 1 covers rows 4 to
        // 7, and copying stops at j = 2; without this the write would run past the output.
        if (y >= r.height) break;
        for (uint32_t i = 0; i < layout.blockWidth; ++i) {
          const uint32_t x = bx * layout.blockWidth + i;
          if (x >= r.width) break;
          out[size_t{y} * r.width + x] = texels[j * layout.blockWidth + i];
        }
      }
    }
  }
  return true;
}
