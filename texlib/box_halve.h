// Float-free 2x2 halving of raw pixels for the common formats: every channel becomes
// (c00 + c01 + c10 + c11 + 2) >> 2. The job's codecs share the format, the source is
// even-sized and at least 2x2, the destination half of it; bits of no channel are 0.
#pragma once

#include <cstdint>

#include "texlib/surface_desc.h"

int32_t BoxHalveA8R8G8B8(BlitJob& job);
int32_t BoxHalveX8R8G8B8(BlitJob& job);
int32_t BoxHalveR5G6B5(BlitJob& job);
int32_t BoxHalveX1R5G5B5(BlitJob& job);
int32_t BoxHalveA1R5G5B5(BlitJob& job);
int32_t BoxHalveA4R4G4B4(BlitJob& job);
int32_t BoxHalveR3G3B2(BlitJob& job);
int32_t BoxHalveA8R3G3B2(BlitJob& job);
int32_t BoxHalveX4R4G4B4(BlitJob& job);
int32_t BoxHalveA8(BlitJob& job);

// The routine for a format, or null for formats without one.
using BoxHalveRoutine = int32_t (*)(BlitJob&);
BoxHalveRoutine FindBoxHalveRoutine(uint32_t format);
