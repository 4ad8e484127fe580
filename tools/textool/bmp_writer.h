// 32-bit "BM" files, top row first, with alpha in the fourth byte of each pixel.
#pragma once

#include <cstdint>
#include <vector>

// The file of a width x height image whose pixels are 0xAARRGGBB words, top row
// first (stored blue, green, red, alpha; a negative height marks the top-down order).
// Empty when the size is zero or the file would pass 4 GiB.
std::vector<uint8_t> BuildBmp32(const uint32_t* pixels, uint32_t width, uint32_t height);
