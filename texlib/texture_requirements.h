// Fits a texture's size, level count and format to what a device can hold,
// before the texture is created.
#pragma once

#include <cstdint>

#include "render/d3dm.h"

// Every pointer but the device may be null: the value is then computed as if
// left open (all bits set asks for the default) and not written. On success the
// given values are rewritten with the ones to use and 0 is returned; on failure
// (D3DMERR_INVALIDCALL for bad arguments, D3DMERR_NOTAVAILABLE when the device takes
// no usable format) nothing is written.
int32_t ResolveTextureParams(IDirect3DMobileDevice* device, uint32_t* width, uint32_t* height,
                             uint32_t* depth, uint32_t* levels, uint32_t usage, int32_t* format,
                             uint32_t pool);
