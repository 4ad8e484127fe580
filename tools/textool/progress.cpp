#include "tools/textool/progress.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tools/textool/report.h"

namespace {

constexpr std::chrono::milliseconds kRefreshEvery{250};

std::chrono::milliseconds DelayFromEnvironment() {
  const char* text = std::getenv("GRAVELUX_TEX_PROGRESS_DELAY_MS");
  if (text == nullptr || *text == 0) return std::chrono::milliseconds(1000);
  char* end = nullptr;
  const long ms = std::strtol(text, &end, 10);
  if (*end != 0 || ms < 0) return std::chrono::milliseconds(1000);
  return std::chrono::milliseconds(ms);
}

}  // namespace

ProgressLine::ProgressLine() : start_(Clock::now()) {
  enabled_ = isatty(STDERR_FILENO) == 1 && !Quiet();
  if (!enabled_) return;
  delay_ = DelayFromEnvironment();
  ticker_ = std::thread([this] { Tick(); });
}

void ProgressLine::Step(const std::string& text) {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  step_ = text;
  Refresh();
}

void ProgressLine::Finish() {
  if (!enabled_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    if (shown_) {
      ShowLiveLine("");
      shown_ = false;
    }
  }
  wake_.notify_all();
  if (ticker_.joinable()) ticker_.join();
  enabled_ = false;
}

void ProgressLine::Refresh() {
  if (stopping_ || step_.empty()) return;
  const auto elapsed = Clock::now() - start_;
  if (elapsed < delay_) return;
  const double seconds = std::chrono::duration<double>(elapsed).count();
  char time[32];
  std::snprintf(time, sizeof time, " ... %.1f s", seconds);
  ShowLiveLine("gravelux-tex: " + step_ + time);
  shown_ = true;
}

void ProgressLine::Tick() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    // Until the delay has passed, sleep to exactly that moment; then refresh often
    // enough that the seconds count visibly.
    const auto now = Clock::now();
    const auto due = start_ + delay_;
    wake_.wait_for(lock, due > now ? due - now : kRefreshEvery);
    Refresh();
  }
}
