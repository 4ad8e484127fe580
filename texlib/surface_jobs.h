// Surface jobs: the bridge between the device's surfaces and the library's conversion
// jobs. Each call locks, describes both sides, runs one job, unlocks. Every reference and lock
// taken is given back before return, on success and on failure.
#pragma once

#include <cstdint>

#include "render/d3dm.h"
#include "texlib/surface_desc.h"

// Writes the pixels of srcRect (relative to srcBits, rows srcPitch bytes apart) into
// destRect of dest (null: the whole surface), converting format and size. A surface
// that can not be locked directly is written through a temporary image surface.
// filter FILTER_DEFAULT means triangle with dither. Palettes are 256 entries of
// R, G, B, A bytes, or null; colorKey 0xAARRGGBB, 0 for none. dxtQuality picks the
// block encoder of a DXT destination (a DXT_QUALITY_ value; others are ignored).
int32_t WritePixelsToSurface(IDirect3DMobileSurface* dest, const uint8_t* destPalette,
                             const RECT* destRect, const void* srcBits, int32_t srcFormat,
                             uint32_t srcPitch, const uint8_t* srcPalette, const RECT* srcRect,
                             uint32_t filter, uint32_t colorKey,
                             uint32_t dxtQuality = DXT_QUALITY_DEVICE);

// The same with srcRect of a device surface as the source (null: the whole surface).
int32_t CopySurfaceToSurface(IDirect3DMobileSurface* dest, const uint8_t* destPalette,
                             const RECT* destRect, IDirect3DMobileSurface* src,
                             const uint8_t* srcPalette, const RECT* srcRect, uint32_t filter,
                             uint32_t colorKey, uint32_t dxtQuality = DXT_QUALITY_DEVICE);

// Fills the levels below srcLevel (0xFFFFFFFF: level 0) from it. filter FILTER_DEFAULT
// means box. Point and box make each level from the one above; the other filters make
// every level from srcLevel itself.
int32_t GenerateMipLevels(IDirect3DMobileTexture* texture, const uint8_t* palette,
                          uint32_t srcLevel, uint32_t filter,
                          uint32_t dxtQuality = DXT_QUALITY_DEVICE);
