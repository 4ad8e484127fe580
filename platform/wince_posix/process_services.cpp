// The process services the desktop and the headless hosts share: the monotonic clock,
// Sleep, and the program's own file (through /proc).
#include <unistd.h>

#include <chrono>
#include <climits>
#include <thread>
#include <vector>

#include "platform/wince/host.h"

namespace wince {
namespace host {

int64_t MonotonicNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SleepMilliseconds(DWORD milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::string ExecutablePath() {
  std::vector<char> link(PATH_MAX + 1);
  const ssize_t n = readlink("/proc/self/exe", link.data(), link.size() - 1);
  if (n <= 0) return std::string();
  return std::string(link.data(), static_cast<size_t>(n));
}

}  // namespace host
}  // namespace wince
