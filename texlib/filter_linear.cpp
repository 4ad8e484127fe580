#include "texlib/converters.h"

// Linear resampling is not built yet: decline so the next converter takes the job.
int32_t FilterLinear2D(BlitJob&) { return E_FAIL; }
int32_t FilterLinear3D(BlitJob&) { return E_FAIL; }
