/*
 * Keeps one process-wide flag, set from the processor's AVX2 support on first use, which callers
 * read to choose a width and may clear or restore, but cannot turn on without AVX2.
 */
#include "codecs/dxt_lanes.h"

#include <atomic>

namespace dxt {
namespace {

// Whether the processor runs the 8-lane forms.
bool ProcessorHasEightLanes() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

std::atomic<bool>& EightLaneSwitch() {
  static std::atomic<bool> on{ProcessorHasEightLanes()};
  return on;
}

}  // namespace

bool EightLanes() {
  return EightLaneSwitch().load(std::memory_order_relaxed);
}

bool UseEightLanes(bool on) {
  EightLaneSwitch().store(on && ProcessorHasEightLanes(), std::memory_order_relaxed);
  return EightLanes();
}

}  // namespace dxt
