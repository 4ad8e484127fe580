// The Direct3D Mobile interface as the program uses it. On the device this is the
// system's header; here it is ours, implemented by the software device under
// platform/d3dm/.
#pragma once

#include <cstdint>

// Pixel formats. The texture library uses these numbers as its format numbers.
enum D3DMFORMAT : int32_t {
  D3DMFMT_UNKNOWN = 0,
  D3DMFMT_R8G8B8 = 1,
  D3DMFMT_A8R8G8B8 = 2,
  D3DMFMT_X8R8G8B8 = 3,
  D3DMFMT_R5G6B5 = 4,
  D3DMFMT_X1R5G5B5 = 5,
  D3DMFMT_A1R5G5B5 = 6,
  D3DMFMT_A4R4G4B4 = 7,
  D3DMFMT_R3G3B2 = 8,
  D3DMFMT_A8R3G3B2 = 9,
  D3DMFMT_X4R4G4B4 = 10,
  D3DMFMT_A8P8 = 11,
  D3DMFMT_P8 = 12,
  D3DMFMT_A8 = 13,
  D3DMFMT_UYVY = 14,
  D3DMFMT_YUY2 = 15,
  D3DMFMT_DXT1 = 16,
  D3DMFMT_DXT2 = 17,
  D3DMFMT_DXT3 = 18,
  D3DMFMT_DXT4 = 19,
  D3DMFMT_DXT5 = 20,
  D3DMFMT_D32 = 21,
  D3DMFMT_D15S1 = 22,
  D3DMFMT_D24S8 = 23,
  D3DMFMT_D16 = 24,
  D3DMFMT_D24X8 = 25,
  D3DMFMT_D24X4S4 = 26,
  D3DMFMT_INDEX16 = 27,
  D3DMFMT_INDEX32 = 28,
  D3DMFMT_VERTEXDATA = 29,
  D3DMFMT_D3DMVALUE_FLOAT = 30,
  D3DMFMT_D3DMVALUE_FIXED = 31,
};

// (The rest of the interface — objects, records, states and codes — follows.)
