#include "platform/wince/clock.h"

#include <chrono>
#include <thread>
#include <utility>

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

const std::chrono::steady_clock::time_point kProcessStart = std::chrono::steady_clock::now();

}  // namespace

void SetPerformanceCounter(std::function<int64_t()> counter, int64_t frequency) {
  ClockState& s = State();
  s.counter = std::move(counter);
  s.frequency = s.counter ? frequency : kMonotonicFrequency;
}

void SetSleepFunction(std::function<void(DWORD)> sleep) {
  State().sleep = std::move(sleep);
}

DWORD MonotonicMilliseconds() {
  const auto elapsed = std::chrono::steady_clock::now() - kProcessStart;
  // The tick count wraps after 49.7 days, as on the device.
  return static_cast<DWORD>(static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
}

}  // namespace wince

using namespace wince;

void Sleep(DWORD milliseconds) {
  if (State().sleep) {
    State().sleep(milliseconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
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
    counter->QuadPart = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
  }
  return TRUE;
}
