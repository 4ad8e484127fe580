// Frame timing in 10-microsecond units and the frames-per-second figure, in
// hundredths, that the overlay prints.
#pragma once

#include <cstdint>

class FrameTimer {
 public:
  FrameTimer() { Restart(); }

  // Reads the counter frequency and starts measuring afresh.
  void Restart();
  // The current time in 10-microsecond units.
  int64_t Now() const;
  // Counts one frame at time now and refreshes fps100 once a second has passed.
  void CountFrame(int64_t now);

  int64_t ticksPer10us = 1;
  int64_t lastUpdate = 0;
  int32_t frameCount = 0;
  int32_t fps100 = 0;
};

// State of the once-per-frame report, kept for the whole run. The sums are 64-bit
// so that hours at thousands of frames per second cannot overflow them.
struct FrameRateReport {
  uint32_t calls = 0;
  int64_t sum = 0;
  int64_t reports = 0;
};

// What the report hands to the trace hook: rate and average in hundredths, frame
// time in milliseconds.
struct FrameRateTrace {
  int32_t rate;
  int32_t average;
  int32_t frameMilliseconds;
};

// Every 64th call, copies the timer's rate into fpsHundredths (unless it is still 0)
// and traces it with the running average. Returns true when it reported; the trace
// values go to *trace when given.
bool ReportFrameRate(const FrameTimer& timer, FrameRateReport& report, int32_t& fpsHundredths,
                     FrameRateTrace* trace = nullptr);
