/*
 * Merges the shell's report with a forced switch: the display is gone if either says so, and the
 * loss counts are added.
 */
#include "platform/d3dm/display_link.h"

#include "platform/wince/shell_surface.h"

namespace {

bool g_forcedAway = false;
uint32_t g_forcedLosses = 0;

}  // namespace

DisplayStatus QueryDisplay() {
  return {g_forcedAway || wince::IsDisplayTakenAway(), wince::DisplayLossCount() + g_forcedLosses};
}

void SetDisplayForcedAway(bool away) {
  // Only the step from false to true counts, so repeating true adds no loss.
  if (away && !g_forcedAway) ++g_forcedLosses;
  g_forcedAway = away;
}

bool DisplayForcedAway() {
  return g_forcedAway;
}
