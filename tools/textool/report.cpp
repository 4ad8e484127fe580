/*
 * Writes messages to standard error around one live progress line. One lock guards both the stream
 * and the remembered live text, so a message from any thread wipes that line, prints itself and
 * draws the line again beneath.
 */
#include "tools/textool/report.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "tools/textool/options.h"

namespace {

// Back to the first column, then erase to the end of the line.
constexpr char kWipe[] = "\r\033[K";

std::atomic<bool> gQuiet{false};
std::mutex gLock;
std::string gLive;  // the progress line now on the terminal, if any

void Line(const std::string& text) {
  std::lock_guard<std::mutex> lock(gLock);
  if (!gLive.empty()) std::fputs(kWipe, stderr);
  std::fprintf(stderr, "%s\n%s", text.c_str(), gLive.c_str());
  std::fflush(stderr);
}

}  // namespace

void SetQuiet(bool quiet) {
  gQuiet = quiet;
}

bool Quiet() {
  return gQuiet;
}

int Refuse(const std::string& message) {
  Line("gravelux-tex: " + message);
  return kExitRefused;
}

void Warn(const std::string& message) {
  Line("gravelux-tex: warning: " + message);
}

void Status(const std::string& message) {
  if (!gQuiet) Line(message);
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring call uses up args, so the second one needs its own copy.
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

void ShowLiveLine(const std::string& text) {
  std::lock_guard<std::mutex> lock(gLock);
  // With nothing drawn there is nothing to wipe, so no control codes are sent.
  if (text.empty() && gLive.empty()) return;
  std::fprintf(stderr, "%s%s", kWipe, text.c_str());
  std::fflush(stderr);
  gLive = text;
}
