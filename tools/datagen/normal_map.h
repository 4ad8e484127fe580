// Tangent-space normal maps from height fields: red along u (the tangent), green
// along image-up (the reversed binormal), blue along the surface normal, each
// mapped from [-1, 1]; the height rides along in alpha.
#pragma once

#include <vector>

#include "tools/datagen/float_image.h"

// Every level of the full chain, level 0 first, as unit normals in r, g, b
// (still in [-1, 1]) and height in a. strength scales the slopes: the height
// field's unit rise over one texel tilts the normal by atan(strength).
std::vector<FloatImage> NormalMapChain(const HeightField& height, float strength);
