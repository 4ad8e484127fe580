// Entry of the software device's fixed-function pipeline: the device calls it from
// DrawIndexedPrimitive with its current state.
#pragma once

#include <cstdint>

struct DeviceState;

// Draws primCount primitives of primType from the bound stream and indices with the
// device's current render, stage and transform state. Returns 0 or a negative code.
int32_t DrawIndexedPrimitives(DeviceState& state, uint32_t primType, int32_t baseVertex,
                              uint32_t minIndex, uint32_t numVertices, uint32_t startIndex,
                              uint32_t primCount);
