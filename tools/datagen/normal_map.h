// Tangent-space normal maps from height fields: red along u (the tangent), green
// along image-up (the reversed binormal), blue along the surface normal, each
// mapped from [-1, 1]; the height rides along in alpha.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/datagen/float_image.h"

// Every level of the full chain, level 0 first, as unit normals in r, g, b
// (still in [-1, 1]) and height in a. strength scales the slopes: the height
// field's unit rise over one texel tilts the normal by atan(strength).
std::vector<FloatImage> NormalMapChain(const HeightField& height, float strength);

// The file a normal map of the demo is: the whole chain as an A8R8G8B8 DDS file,
// normals mapped to [0, 255] in red, green and blue, the height in alpha. The data
// generator writes its sets with it, gravelux-tex normalmap a user's height picture.
// Empty when the height field is empty.
std::vector<uint8_t> NormalMapFile(const HeightField& height, float strength);
