// The device's view of the display: whether the shell has taken it away, and a test
// switch that takes it away as a minimised window would.
#pragma once

#include <cstdint>

struct DisplayStatus {
  bool takenNow;       // the display belongs to something else at this moment
  uint32_t lossCount;  // times it has been taken away so far
};

DisplayStatus QueryDisplay();
void SetDisplayForcedAway(bool away);
bool DisplayForcedAway();
