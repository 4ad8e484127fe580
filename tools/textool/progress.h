// A progress line on standard error for work that runs long: it appears once the
// work has taken longer than a second, shows the current step and the time spent
// (or, for a batch, the files done and the time left), is refreshed while a long
// library call runs, and is wiped when the work ends.
// When standard error is not a terminal, or with --quiet, it never appears.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

class ProgressLine {
 public:
  // The delay before the line appears is one second, or the milliseconds in the
  // environment variable GRAVELUX_TEX_PROGRESS_DELAY_MS.
  ProgressLine();
  ~ProgressLine() { Finish(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // The step now running, e.g. "encoding DXT5".
  void Step(const std::string& text);
  // Files done of a batch's total: the line then shows the count, the percentage
  // and an estimate of the time left instead of a step.
  void Count(size_t done, size_t total);
  // Wipes the line (if it was shown) and stops refreshing it. Harmless twice.
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;
  void Refresh();  // with mutex_ held
  void Tick();

  bool enabled_ = false;
  bool shown_ = false;
  bool stopping_ = false;
  std::chrono::milliseconds delay_{1000};
  Clock::time_point start_;
  std::string step_;
  size_t done_ = 0, total_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread ticker_;
};
