// Which render-state and texture-stage-state numbers the device knows and which
// values it takes for each. Everything else is refused, so the stored arrays only
// ever hold values the pipeline is ready for.
#pragma once

#include <cstdint>

// Known state number: value accepted. Unknown number: *known is false.
bool RenderStateValueValid(int32_t state, uint32_t value, bool* known);
bool StageStateValueValid(int32_t state, uint32_t value, bool* known);
