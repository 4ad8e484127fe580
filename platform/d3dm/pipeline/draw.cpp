#include "platform/d3dm/pipeline/draw.h"

// The pipeline is not built yet: draws nothing.
int32_t DrawIndexedPrimitives(DeviceState&, uint32_t, int32_t, uint32_t, uint32_t, uint32_t,
                              uint32_t) {
  return 0;
}
