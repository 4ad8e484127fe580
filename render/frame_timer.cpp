#include "render/frame_timer.h"

#include "app/wince.h"
#include "render/debug_trace.h"

namespace {
constexpr int64_t kUnitsPerSecond = 100000;  // 10-microsecond units
constexpr uint32_t kReportInterval = 64;     // frames between two reports
}  // namespace

void FrameTimer::Restart() {
  LARGE_INTEGER frequency;
  frequency.QuadPart = 0;
  QueryPerformanceFrequency(&frequency);
  // A counter slower than 100 kHz would give 0 ticks per unit; one tick per unit
  // keeps Now() defined (time then runs fast by the ratio, which only such a
  // counter can cause).
  ticksPer10us = frequency.QuadPart / kUnitsPerSecond;
  if (ticksPer10us < 1) ticksPer10us = 1;
  lastUpdate = 0;
  frameCount = 0;
  fps100 = 0;
}

int64_t FrameTimer::Now() const {
  LARGE_INTEGER counter;
  counter.QuadPart = 0;
  QueryPerformanceCounter(&counter);
  return counter.QuadPart / ticksPer10us;
}

void FrameTimer::CountFrame(int64_t now) {
  frameCount = static_cast<int32_t>(static_cast<uint32_t>(frameCount) + 1u);
  // Unsigned difference read back as signed: a reading far from lastUpdate cannot
  // overflow the subtraction.
  const int64_t elapsed =
      static_cast<int64_t>(static_cast<uint64_t>(now) - static_cast<uint64_t>(lastUpdate));
  if (elapsed < kUnitsPerSecond) return;  // also a reading before lastUpdate
  fps100 = static_cast<int32_t>(static_cast<int64_t>(frameCount) * 10000000 / elapsed);
  frameCount = 0;
  lastUpdate = now;
}

bool ReportFrameRate(const FrameTimer& timer, FrameRateReport& report, int32_t& fpsHundredths,
                     FrameRateTrace* trace) {
  const uint32_t call = report.calls++;
  if (call % kReportInterval != kReportInterval - 1) return false;
  const int32_t rate = timer.fps100;
  if (rate == 0) return false;
  report.sum += rate;
  report.reports += 1;
  const int32_t average = static_cast<int32_t>(report.sum / report.reports);
  const int32_t frameMs = average > 0 ? static_cast<int32_t>(100000.0f / average) : 0;
  DebugTrace("fps=%d.%02d (ave %d.%02d) %dmsec", rate / 100, rate - 100 * (rate / 100),
             average / 100, average - 100 * (average / 100), frameMs);
  if (trace) *trace = FrameRateTrace{rate, average, frameMs};
  fpsHundredths = rate;
  return true;
}
