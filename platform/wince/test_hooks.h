// Test and tool access to the shell: device input, soft-key taps, message pumping,
// the clock, the display. Never included by the program.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "app/wince.h"

namespace wince_test {

// Gives test resources an instance handle; as the main module they are also what a
// null resource instance and GetModuleHandleW(null) mean.
HINSTANCE RegisterTestModule(const ModuleResources* resources, bool asMainModule = false);
// Destroys every window (sending WM_DESTROY), and forgets classes, queued messages,
// input, capture and any forced display loss.
void ResetShell();

// Lets this process see and be seen by other processes of the user (FindWindowW,
// SetForegroundWindow). Off by default in processes that do not start through the
// shell's main(), so side-by-side tests stay apart.
void ShareWindowsAcrossProcesses(bool share);

// Device input in screen coordinates (480 x 640, the taskbar at the top). It is routed
// when the message queue reaches it, as real input is.
enum class Button { kLeft, kRight, kMiddle };
void InjectButton(Button button, bool down, int x, int y);
void InjectStylusDown(int x, int y);
void InjectStylusMove(int x, int y);
void InjectStylusUp(int x, int y);
// delta: 120 per notch, positive away from the user.
void InjectWheel(int delta, int x, int y);
// character: what the key types (for WM_CHAR), 0 for none.
void InjectKey(UINT vk, bool down, uint32_t character = 0);
// A stylus tap at the centre of a soft key of a menu bar; false if there is none.
bool TapSoftKey(HWND menuBar, int key);
// A stylus tap at the centre of an item (separators count) of the open pop-up.
bool TapMenuItem(int item);
// The number of items (separators included) of the open pop-up; 0 when none is open.
int OpenPopupItems();
// The menu bar created for a parent window, or null.
HWND MenuBarOf(HWND parent);
// The close button of the host window: a real close request of the host when it has a window.
void RequestHostClose();

// Removes one message and dispatches it (after TranslateMessage). False when none
// was waiting; WM_QUIT is removed but not dispatched, and returned in *msg.
bool PumpOneMessage(MSG* msg = nullptr);
struct PumpResult {
  int dispatched = 0;
  bool quit = false;
  int quitCode = 0;
};
// Dispatches messages until none waits or WM_QUIT is removed.
PumpResult PumpUntilIdle(int maxMessages = 100000);

// Replace the performance counter and Sleep (null restores the real ones).
void SetPerformanceCounter(std::function<int64_t()> counter, int64_t frequency);
void SetSleep(std::function<void(DWORD)> sleep);

// Takes the display away from the 3D device (as minimising the host window does) or
// gives it back.
void SetDisplayTakenAway(bool takenAway);
// The device screen as the shell composes it: 480 x 640 pixels 0x00RRGGBB.
std::vector<uint32_t> ReadScreen();

}  // namespace wince_test
