/*
 * Answers the timing calls from the host's monotonic clock unless a replacement function is set.
 * The setters store replacements in one shared state, which Sleep and the performance counter
 * calls consult each time. GetTickCount bypasses it, so ticks keep following the host clock while
 * a test drives the counter.
 */
#include "platform/wince/clock.h"

#include <utility>

#include "platform/wince/host.h"

namespace wince {
namespace {

// The monotonic clock in nanoseconds: frequency 1 GHz, so the program's
// ticks-per-10-microseconds is a whole 10000.
constexpr int64_t kMonotonicFrequency = 1000000000;

struct ClockState {
  std::function<int64_t()> counter;
  int64_t frequency = kMonotonicFrequency;
  std::function<void(DWORD)> sleep;
};

ClockState& State() {
  static ClockState state;
  return state;
}

// Read during static initialisation, so milliseconds count from startup, not from the first query.
const int64_t kProcessStart = host::MonotonicNanoseconds();

}  // namespace

void SetPerformanceCounter(std::function<int64_t()> counter, int64_t frequency) {
  ClockState& s = State();
  s.counter = std::move(counter);
  // Tests the stored function because the argument has been moved from; with null, the passed
  // frequency is ignored.
  s.frequency = s.counter ? frequency : kMonotonicFrequency;
}

void SetSleepFunction(std::function<void(DWORD)> sleep) {
  State().sleep = std::move(sleep);
}

DWORD MonotonicMilliseconds() {
  const int64_t elapsed = host::MonotonicNanoseconds() - kProcessStart;
  // The tick count wraps after 49.7 days, as on the device.
  return static_cast<DWORD>(static_cast<uint64_t>(elapsed / 1000000));
}

}  // namespace wince

using namespace wince;

void Sleep(DWORD milliseconds) {
  if (State().sleep) {
    State().sleep(milliseconds);
    return;
  }
  host::SleepMilliseconds(milliseconds);
}

DWORD GetTickCount() {
  return MonotonicMilliseconds();
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  frequency->QuadPart = State().frequency;
  return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter) {
  if (!counter) return FALSE;
  if (State().counter) {
    counter->QuadPart = State().counter();
  } else {
    counter->QuadPart = host::MonotonicNanoseconds();
  }
  return TRUE;
}
