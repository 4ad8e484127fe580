/*
 * Drives the shell from a test through its own input queue and message calls. Injected input is
 * stamped with the shell's tick count and only queued, so a test injects first and pumps
 * afterwards to see the effect. Taps are built from injected stylus events, and the remaining
 * hooks pass straight on to shell functions.
 */
#include "platform/wince/test_hooks.h"

#include <utility>

#include "platform/wince/clock.h"
#include "platform/wince/display.h"
#include "platform/wince/input_router.h"
#include "platform/wince/instance_registry.h"
#include "platform/wince/menu_bar.h"
#include "platform/wince/module.h"
#include "platform/wince/shell_state.h"

namespace wince_test {
namespace {

wince::PointerButton ToPointer(Button b) {
  switch (b) {
    case Button::kLeft:
      return wince::PointerButton::kLeft;
    case Button::kRight:
      return wince::PointerButton::kRight;
    default:
      return wince::PointerButton::kMiddle;
  }
}

void Inject(wince::InputKind kind, wince::PointerButton button, int x, int y) {
  wince::RawInput in;
  in.kind = kind;
  in.button = button;
  in.x = x;
  in.y = y;
  in.time = wince::ShellTickCount();
  wince::QueueInput(in);
}

// Integer division picks the centre: edges 10 and 25 give x = 17. Down and up are queued at the
// same point, and nothing reacts until messages are pumped.
void TapAt(const RECT& r) {
  const int x = (r.left + r.right) / 2;
  const int y = (r.top + r.bottom) / 2;
  InjectStylusDown(x, y);
  InjectStylusUp(x, y);
}

}  // namespace

HINSTANCE RegisterTestModule(const ModuleResources* resources, bool asMainModule) {
  const HINSTANCE instance = wince::RegisterModule(resources);
  if (asMainModule) wince::SetMainModule(instance);
  return instance;
}

void ResetShell() {
  wince::ResetShellState();
}

void ShareWindowsAcrossProcesses(bool share) {
  wince::SetSharingAcrossProcesses(share);
}

void InjectButton(Button button, bool down, int x, int y) {
  Inject(down ? wince::InputKind::kButtonDown : wince::InputKind::kButtonUp, ToPointer(button), x,
         y);
}

void InjectStylusDown(int x, int y) {
  InjectButton(Button::kLeft, true, x, y);
}
void InjectStylusUp(int x, int y) {
  InjectButton(Button::kLeft, false, x, y);
}
void InjectStylusMove(int x, int y) {
  Inject(wince::InputKind::kMove, wince::PointerButton::kNone, x, y);
}

void InjectWheel(int delta, int x, int y) {
  wince::RawInput in;
  in.kind = wince::InputKind::kWheel;
  in.wheelDelta = delta;
  in.x = x;
  in.y = y;
  in.time = wince::ShellTickCount();
  wince::QueueInput(in);
}

void InjectKey(UINT vk, bool down, uint32_t character) {
  wince::RawInput in;
  in.kind = down ? wince::InputKind::kKeyDown : wince::InputKind::kKeyUp;
  in.vk = vk;
  in.character = character;
  in.time = wince::ShellTickCount();
  wince::QueueInput(in);
}

bool TapSoftKey(HWND menuBar, int key) {
  RECT r;
  if (!wince::SoftKeyScreenRect(menuBar, key, &r)) return false;
  TapAt(r);
  return true;
}

bool TapMenuItem(int item) {
  RECT r;
  if (!wince::OpenPopupItemScreenRect(item, &r)) return false;
  TapAt(r);
  return true;
}

// Probes item indices from 0 until one has no rectangle: with three items, 0 to 2 succeed, 3
// fails, and the result is 3.
int OpenPopupItems() {
  int n = 0;
  RECT r;
  while (wince::OpenPopupItemScreenRect(n, &r)) ++n;
  return n;
}

HWND MenuBarOf(HWND parent) {
  return wince::MenuBarOwnedBy(parent);
}

void RequestHostClose() {
  wince::PostCloseToForeground();
}

bool PumpOneMessage(MSG* out) {
  MSG msg;
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (out) *out = msg;
  // True means a message was removed, so the caller must look at the message itself to tell
  // quitting from a dispatch.
  if (msg.message == WM_QUIT) return true;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
  return true;
}

// WM_QUIT is not counted in dispatched. The limit is tested before the pump, so no message beyond
// it is removed; reaching it returns quit = false, just as an empty queue does.
PumpResult PumpUntilIdle(int maxMessages) {
  PumpResult result;
  MSG msg;
  while (result.dispatched < maxMessages && PumpOneMessage(&msg)) {
    if (msg.message == WM_QUIT) {
      result.quit = true;
      // wParam is unsigned; going through the signed type of pointer width keeps a negative exit
      // code, so -1 comes back as -1.
      result.quitCode = static_cast<int>(static_cast<intptr_t>(msg.wParam));
      break;
    }
    ++result.dispatched;
  }
  return result;
}

void SetPerformanceCounter(std::function<int64_t()> counter, int64_t frequency) {
  wince::SetPerformanceCounter(std::move(counter), frequency);
}

void SetSleep(std::function<void(DWORD)> sleep) {
  wince::SetSleepFunction(std::move(sleep));
}

void SetDisplayTakenAway(bool takenAway) {
  wince::ForceDisplayTakenAway(takenAway);
}

std::vector<uint32_t> ReadScreen() {
  return wince::ComposedScreen();
}

}  // namespace wince_test
