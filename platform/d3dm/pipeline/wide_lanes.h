// Eight-wide forms of the busiest pixel passes, for x86-64 processors with 256-bit
// integer and float lanes. They are chosen at run time, per draw, and give exactly
// the bits of the four-wide forms (every lane does the same operations in the same
// order), so a frame does not depend on the processor it was drawn on.
#pragma once

#include "platform/d3dm/pipeline/simd.h"

#if defined(GRAVELUX_SSE2) && defined(__x86_64__) && defined(__GNUC__)
#define GRAVELUX_WIDE_LANES 1
#define GRAVELUX_WIDE __attribute__((target("avx2")))
#endif

namespace pipeline {

// True when draws planned now take the eight-wide forms: the processor has them and
// they have not been turned off.
bool WideLanes();

// Turns the eight-wide forms off (false) or back on where the processor has them, for
// tests that compare the two; returns WideLanes().
bool UseWideLanes(bool wide);

}  // namespace pipeline
