// The host of a process that never shows the device screen (the texture tool): the
// shell's windows live only in memory, no event ever arrives, the shell's texts are
// measured by an estimate and not drawn, and no other process sees this one's windows.
// Time, Sleep and the program's own file are the POSIX ones beside this file.
#include <chrono>

#include "platform/wince/host.h"
#include "platform/wince/text_renderer.h"

namespace wince {
namespace host {

void StartProcess() {}
void EndProcess() {}

// Headless: the device runs without a window, and nothing here speaks to a user.
bool OpenWindow() {
  return true;
}
void PumpEvents() {}
void WaitForEvent(int milliseconds) {
  if (milliseconds > 0) SleepMilliseconds(static_cast<DWORD>(milliseconds));
}
bool ShowsScreen() {
  return false;
}
std::chrono::steady_clock::duration RefreshPeriod() {
  return std::chrono::microseconds(1000000 / 60);
}
void FramePresented() {}
bool WaitForRefresh() {
  return false;
}
void ShowScreen(const uint32_t*, const std::wstring&) {}
void RaiseWindow() {}
void SetCapture(bool) {}
bool PushCloseRequest() {
  return false;
}
void CloseWindow() {}

}  // namespace host

// The estimate the desktop host falls back on without its font.
int32_t TextWidth(const std::wstring& text, TextSize size) {
  const int points = size == TextSize::kMenu ? kMenuTextPoints : kTaskbarTextPoints;
  return static_cast<int32_t>(text.size()) * points * 3 / 5;
}
int32_t TextHeight(TextSize size) {
  const int points = size == TextSize::kMenu ? kMenuTextPoints : kTaskbarTextPoints;
  return points * 6 / 5;
}
void DrawText(Canvas&, int32_t, int32_t, const std::wstring&, uint32_t, TextSize) {}
void ShutdownText() {}

}  // namespace wince
