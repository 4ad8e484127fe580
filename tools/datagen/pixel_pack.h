// Stored forms of the generated images: 8-bit ARGB, X8RGB, R5G6B5, and the DXT
// formats encoded by the texture library's own conversion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/datagen/float_image.h"

// Texels with r, g, b, a in [0, 1], as little-endian 0xAARRGGBB words.
std::vector<uint8_t> PackArgb8888(const FloatImage& image);
// Normals in [-1, 1] mapped to [0, 255]; alpha as in PackArgb8888.
std::vector<uint8_t> PackNormalsArgb8888(const FloatImage& image);

// The image in format (one of the formats the DDS writer stores); an empty
// vector and a message in error when the conversion fails.
std::vector<uint8_t> PackLevel(const FloatImage& image, int32_t format, std::string* error);

// A bottom-up 24-bit "BM" file of the image.
std::vector<uint8_t> BuildBmp24(const FloatImage& image);
