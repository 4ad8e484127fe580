/*
 * Decides whether the eight-wide passes may be chosen, by combining a process-wide switch with a
 * processor check that is made once and kept.
 */
#include "platform/d3dm/pipeline/wide_lanes.h"

namespace pipeline {
namespace {

bool g_wideWanted = true;

bool ProcessorHasWideLanes() {
#if defined(GRAVELUX_WIDE_LANES)
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return available;
#else
  return false;
#endif
}

}  // namespace

bool WideLanes() {
  return g_wideWanted && ProcessorHasWideLanes();
}

bool UseWideLanes(bool wide) {
  g_wideWanted = wide;
  return WideLanes();
}

}  // namespace pipeline
