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

// Rows of a texture level whose bytes are final while the texture is being made:
// pixel rows [firstRow, endRow) of level `level` (width x height, in `format`) of a
// texture whose level 0 is topWidth x topHeight. `bits` is the level's first storage
// row (a row of 4x4 blocks for DXT), rows `pitch` bytes apart, readable for the
// length of the call.
struct FinishedRows {
  uint32_t level;
  int32_t format;
  uint32_t width, height, topWidth, topHeight;
  uint32_t firstRow, endRow;
  const uint8_t* bits;
  uint32_t pitch;
};

// Told of every row of every level once, as soon as it is final; a texture made on
// the library's pool tells it band by band from the pool's threads, several at once
// and in no particular order, so it must be safe to call from any thread. It must
// not throw or call back into the library.
class RowObserver {
 public:
  virtual void RowsFinished(const FinishedRows& rows) = 0;

 protected:
  ~RowObserver() = default;
};

// Tells the observer of the whole of a level, read through a read-only lock.
int32_t TellWholeLevel(IDirect3DMobileTexture* texture, uint32_t level, RowObserver* observer);

// Writes srcRect of the pixels at srcBits into level `level` of the texture, as
// WritePixelsToSurface does with no destination rectangle, and fills every level below
// it from the one above, as GenerateMipLevels does with the box filter mipFilter: the
// same bytes, with the levels overlapping on the library's pool, each band of a level
// starting as soon as the bands of the level above that it reads have finished.
// chainPalette is GenerateMipLevels' palette. observer (may be null) is told of each
// band as it finishes. Returns kChainDeclined, having touched nothing, when there is no
// pool of more than one thread, the texture can not be locked for writing, mipFilter is
// no box filter or a rectangle is empty; the caller then makes the levels one by one.
constexpr int32_t kChainDeclined = 1;
int32_t WriteLevelAndBoxChain(IDirect3DMobileTexture* texture, uint32_t level,
                              const uint8_t* destPalette, const void* srcBits, int32_t srcFormat,
                              uint32_t srcPitch, const uint8_t* srcPalette, const RECT* srcRect,
                              uint32_t filter, uint32_t colorKey, const uint8_t* chainPalette,
                              uint32_t mipFilter, uint32_t dxtQuality, RowObserver* observer);
