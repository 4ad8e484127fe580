/*
 * Keeps a progress line up to date from two sides: the working thread reports through Step and
 * Count, and a ticker thread redraws in between so that the time moves on. Both go through Refresh
 * under one mutex, and it draws nothing until the delay has passed. Finish must run before the
 * object goes, which the destructor sees to.
 */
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
  // Trailing text or a negative number falls back to one second; 0 shows the line at once.
  if (*end != 0 || ms < 0) return std::chrono::milliseconds(1000);
  return std::chrono::milliseconds(ms);
}

}  // namespace

ProgressLine::ProgressLine() : start_(Clock::now()) {
  enabled_ = isatty(STDERR_FILENO) == 1 && !Quiet();
  if (!enabled_) return;
  delay_ = DelayFromEnvironment();
  // Started last, because Tick reads delay_ straight away.
  ticker_ = std::thread([this] { Tick(); });
}

void ProgressLine::Step(const std::string& text) {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  step_ = text;
  Refresh();
}

void ProgressLine::Count(size_t done, size_t total) {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  done_ = done;
  total_ = total;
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
  // Joined with the mutex released, since Tick needs it to see stopping_ and leave.
  if (ticker_.joinable()) ticker_.join();
  enabled_ = false;
}

void ProgressLine::Refresh() {
  // The stopping_ test keeps the ticker's last round from redrawing a line that Finish has wiped.
  if (stopping_ || (step_.empty() && total_ == 0)) return;
  const auto elapsed = Clock::now() - start_;
  if (elapsed < delay_) return;
  const double seconds = std::chrono::duration<double>(elapsed).count();
  char text[160];
  if (total_ > 0) {
    const int length = std::snprintf(text, sizeof text, "gravelux-tex: %zu of %zu files, %.0f%%",
                                     done_, total_, 100.0 * double(done_) / double(total_));
    if (done_ > 0 && done_ < total_ && length > 0) {
      // Assumes the remaining files take the average time so far: 10 of 40 done in 5 s leaves 0.5
      // * 30 = 15 s.
      const double left = seconds / double(done_) * double(total_ - done_);
      std::snprintf(text + length, sizeof text - size_t(length), ", about %.0f s left", left + 0.5);
    }
    ShowLiveLine(text);
  } else {
    std::snprintf(text, sizeof text, " ... %.1f s", seconds);
    ShowLiveLine("gravelux-tex: " + step_ + text);
  }
  shown_ = true;
}

void ProgressLine::Tick() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    // Until the delay has passed, sleep to exactly that moment; then refresh often
    // enough that the seconds count visibly.
    const auto now = Clock::now();
    const auto due = start_ + delay_;
    // Releases the mutex while it waits. Waking early does no harm, as Refresh checks the delay
    // itself.
    wake_.wait_for(lock, due > now ? due - now : kRefreshEvery);
    Refresh();
  }
}
