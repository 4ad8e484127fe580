// Direct same-size conversion between the 8-bit-per-channel formats (R8G8B8,
// X8R8G8B8, A8R8G8B8) and the 16-bit ones (R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4), in
// both directions, without the rows of float colours. Every output bit is the one the
// codecs' read and write give, dithered or rounded alike.
#pragma once

#include "codecs/pixel_codec.h"

// Converts all of source into dest (same width, height and depth) and returns true;
// returns false with nothing written when the pair is not one of the above, the
// source has a colour key, or dest writes with a table other than the two standard
// ones.
bool ConvertRgbDirect(const PixelCodec& source, const PixelCodec& dest);

// Turns the 256-bit form of the narrowing direction off (false) or back on where the
// processor has it, for tests that compare it with the 128-bit one; returns whether
// it is now taken. Both give the same bytes.
bool UseWideRgbLanes(bool wide);
