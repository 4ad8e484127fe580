#include "texlib/converters.h"

// Triangle resampling is not built yet: decline so the job fails cleanly.
int32_t FilterTriangle2D(BlitJob&) { return E_FAIL; }
int32_t FilterTriangle3D(BlitJob&) { return E_FAIL; }
