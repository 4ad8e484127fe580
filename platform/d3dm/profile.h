// The capability profile of a software device: everything the program can learn
// about the hardware it runs on. The default is a typical device; tests create
// devices with other profiles through the test hooks.
#pragma once

#include <cstdint>

#include "render/d3dm.h"

struct D3dmProfile {
  D3DMCAPS caps;
  D3DMFORMAT displayFormat;  // R5G6B5, X1R5G5B5, X8R8G8B8 or A8R8G8B8
  UINT displayWidth, displayHeight, refreshRate;
  // Bit n set: CheckDeviceFormat accepts format number n for textures, and
  // CreateTexture creates textures of it.
  uint64_t textureFormats;
};

// The bit of a format number in textureFormats; 0 for numbers outside 0 to 63.
constexpr uint64_t D3dmFormatBit(D3DMFORMAT format) {
  return (format >= 0 && format < 64) ? uint64_t{1} << format : 0;
}

// Power-of-two textures up to 1024 x 1024 with mip maps, every resource kind in video
// or system memory, a 480 x 640 R5G6B5 display, and textures in R5G6B5, X1R5G5B5,
// A1R5G5B5, A4R4G4B4, X8R8G8B8, A8R8G8B8 and DXT1 to DXT5.
D3dmProfile DefaultD3dmProfile();

// The profile given to Direct3D Mobile objects created from now on (the default
// until a test sets another).
const D3dmProfile& CurrentD3dmProfile();
void SetCurrentD3dmProfile(const D3dmProfile& profile);
