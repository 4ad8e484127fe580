// Image file parsing: "BM" bitmap files, DDS files and bare device-independent
// bitmaps, turned into a tree of ImageSurface nodes without converting a pixel.
#pragma once

#include <cstdint>

#include "texlib/image_surface.h"

// Tries the bitmap-file, DDS and bare-bitmap parsers in that order on a cleared
// root; the first that accepts the bytes wins. length is used as unsigned.
// Returns 0, or ERR_INVALID_DATA with the root left empty when none accepts them.
// info, when given, receives the summary of the parsed image.
int32_t ParseImage(ImageSurface* root, const uint8_t* bytes, int32_t length, ImageInfo* info);

// The three parsers. Each fills the tree below root and returns 0, or returns
// E_FAIL, E_NOTIMPL or E_OUTOFMEMORY and leaves what it built for FreeImageTree.
int32_t ParseBmpFile(ImageSurface* root, const uint8_t* bytes, uint32_t length);
int32_t ParseDdsFile(ImageSurface* root, const uint8_t* bytes, uint32_t length);
int32_t ParseDib(ImageSurface* root, const uint8_t* bytes, uint32_t length);
