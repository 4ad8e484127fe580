/*
 * Maps a format to its storage unit and derives a surface's pitch, row count and byte size from
 * that unit. The layout comes first, and only one obtained with a true result may go into the
 * geometry, which divides by its block sizes.
 */
#include "platform/d3dm/formats.h"

// On false the layout is left unwritten.
bool GetFormatLayout(D3DMFORMAT format, FormatLayout* layout) {
  switch (format) {
    case D3DMFMT_R8G8B8:
      *layout = {1, 1, 3};
      return true;
    case D3DMFMT_A8R8G8B8:
    case D3DMFMT_X8R8G8B8:
      *layout = {1, 1, 4};
      return true;
    case D3DMFMT_R5G6B5:
    case D3DMFMT_X1R5G5B5:
    case D3DMFMT_A1R5G5B5:
    case D3DMFMT_A4R4G4B4:
    case D3DMFMT_A8R3G3B2:
    case D3DMFMT_X4R4G4B4:
    case D3DMFMT_A8P8:
      *layout = {1, 1, 2};
      return true;
    case D3DMFMT_R3G3B2:
    case D3DMFMT_P8:
    case D3DMFMT_A8:
      *layout = {1, 1, 1};
      return true;
    case D3DMFMT_UYVY:
    case D3DMFMT_YUY2:
      *layout = {2, 1, 4};
      return true;
    case D3DMFMT_DXT1:
      *layout = {4, 4, 8};
      return true;
    case D3DMFMT_DXT2:
    case D3DMFMT_DXT3:
    case D3DMFMT_DXT4:
    case D3DMFMT_DXT5:
      *layout = {4, 4, 16};
      return true;
    default:
      return false;
  }
}

SurfaceGeometry ComputeSurfaceGeometry(const FormatLayout& layout, uint32_t width,
                                       uint32_t height) {
  // Rounds up to whole units: a DXT surface 5 pixels wide needs (5 + 3) / 4 = 2 blocks.
  const uint64_t unitsAcross = (uint64_t{width} + layout.blockWidth - 1) / layout.blockWidth;
  const uint64_t unitsDown = (uint64_t{height} + layout.blockHeight - 1) / layout.blockHeight;
  uint64_t pitch = (unitsAcross == 0 ? 1 : unitsAcross) * layout.blockBytes;
  // Rounds up to a multiple of 4: five 3-byte pixels take 15 bytes and get a pitch of 16. Block
  // formats are multiples of 4 already.
  pitch = (pitch + 3) & ~uint64_t{3};
  const uint64_t rows = unitsDown == 0 ? 1 : unitsDown;
  // Callers bound width and height far below where these could overflow 32 bits.
  return {static_cast<uint32_t>(pitch), static_cast<uint32_t>(rows), pitch * rows};
}
