// The library's front doors: a device texture from an image file or from image
// bytes in memory, with every creation value that is left open settled from the
// image, fitted to the device, every level filled.
#pragma once

#include <cstdint>

#include "app/wince.h"
#include "render/d3dm.h"
#include "texlib/image_surface.h"
#include "texlib/surface_desc.h"

class RowObserver;

// The creation values after the source, in order: width and height (0 or all bits:
// the image's), levels (0 or all bits: a full chain), usage (all bits: 0), format
// (0: derived from the image), pool, filter (FILTER_DEFAULT: triangle with dither)
// for the levels the file holds, mipFilter (FILTER_DEFAULT: box) for the levels
// generated, colorKey (0xAARRGGBB, 0: none), info (optional summary of the image),
// palette (optional 256 R, G, B, A entries; receives the image's palette after
// keying, and keeps palette formats as they are), texture (receives the result),
// dxtQuality (the block encoder of a DXT texture's levels, a DXT_QUALITY_ value),
// observer (optional: told of every row of every level once it is final, from the
// library's pool threads when a pool is set; see RowObserver).
// On failure *texture is not written and nothing is left behind.
int32_t TextureFromImageBytes(IDirect3DMobileDevice* device, const void* bytes, int32_t length,
                              uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                              int32_t format, uint32_t pool, uint32_t filter, uint32_t mipFilter,
                              uint32_t colorKey, ImageInfo* info, uint8_t* palette,
                              IDirect3DMobileTexture** texture,
                              uint32_t dxtQuality = DXT_QUALITY_DEVICE,
                              RowObserver* observer = nullptr);

// The same from a file, mapped read-only for the length of the call. A file that
// can not be opened, mapped or sized gives ERR_INVALID_DATA.
int32_t TextureFromImageFile(IDirect3DMobileDevice* device, LPCWSTR path, uint32_t width,
                             uint32_t height, uint32_t levels, uint32_t usage, int32_t format,
                             uint32_t pool, uint32_t filter, uint32_t mipFilter, uint32_t colorKey,
                             ImageInfo* info, uint8_t* palette, IDirect3DMobileTexture** texture,
                             uint32_t dxtQuality = DXT_QUALITY_DEVICE);
