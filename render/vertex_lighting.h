// The per-vertex light colours of the scene pass, in integer arithmetic.
#pragma once

#include <cstdint>

#include "data/source_vertex.h"
#include "fixmath/fixed.h"

// The unit vector toward the light expressed in the vertex's tangent frame, packed
// as 0x00RRGGBB: red along the tangent, green along the reversed binormal, blue
// along the normal, each mapped from [-1, 1] to [0, 255].
uint32_t EncodeTangentLight(const SourceVertex& v, const FixedVec3& toLight);

// Plain diffuse lighting: N.l as a grey level 0x00gggggg, negative values black.
uint32_t EncodeDiffuseGrey(const SourceVertex& v, const FixedVec3& toLight);
