// The clock services and their replacements for tests.
#pragma once

#include <cstdint>
#include <functional>

#include "app/wince.h"

namespace wince {

// Replaces the performance counter (null restores the monotonic clock).
void SetPerformanceCounter(std::function<int64_t()> counter, int64_t frequency);
// Replaces Sleep (null restores the real pause).
void SetSleepFunction(std::function<void(DWORD)> sleep);
// Milliseconds on the monotonic clock since the process started (never replaced).
DWORD MonotonicMilliseconds();

}  // namespace wince
