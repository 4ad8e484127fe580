// Flexible vertex formats: which codes the device accepts and how large a vertex is.
#pragma once

#include <cstdint>

#include "render/d3dm.h"

// Bytes per vertex of fvf, or 0 when the code is not one the device accepts (an
// unknown bit, both normal kinds, more than four texture sets, a 16.16 texture set
// beyond the count).
uint32_t FvfVertexSize(DWORD fvf);
