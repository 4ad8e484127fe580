// Direct same-size conversion between the 8-bit-per-channel formats (R8G8B8,
// X8R8G8B8, A8R8G8B8) and the 16-bit ones (R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4), in
// both directions, without the rows of float colours. Every output bit is the one the
// codecs' read and write give, dithered or rounded alike.
#pragma once

#include <cstdint>

#include "codecs/pixel_codec.h"

// Converts all of source into dest (same width, height and depth) and returns true;
// returns false with nothing written when the pair is not one of the above, the
// source has a colour key, or dest writes with a table other than the two standard
// ones.
bool ConvertRgbDirect(const PixelCodec& source, const PixelCodec& dest);

// The narrowing direction runs on the widest integer lanes the processor has: 256 bits
// (AVX2), 128 bits (SSSE3), or the compiler's portable vectors (0). For tests that
// compare the forms: caps the width at `bits` (256, 128 or 0) and returns the width now
// taken. Every form gives the same bytes.
uint32_t UseRgbLanes(uint32_t bits);
