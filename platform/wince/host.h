// What the shell asks of the machine it runs on. The shell itself (windows, queues,
// input routing, the menu bar and pop-ups, composing the device screen) is the same
// everywhere; exactly one host is linked with it and implements these calls: the
// desktop host on SDL2 (platform/wince_sdl) or the browser host on an HTML canvas
// (platform/wince_web). The instance registry (instance_registry.h) and the shell's
// text (text_renderer.h) are host services too, declared beside their users.
//
// A host tells the shell about its events through the shell's own calls: QueueInput
// and PostCloseToForeground (input_router.h), MarkScreenDirty (shell_state.h) and
// SetHostWindowMinimised (display.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "app/wince.h"

namespace wince {
namespace host {

// The process starts and ends on the shell (close signals, the instance registry).
void StartProcess();
void EndProcess();

// Opens the window that shows the device screen, once, if the host can; without one
// the device runs headless and everything else keeps working. A program started
// through the shell (ShellSpeaksToUser) must be seen: for it, no display and no
// headless run asked for is an error that the host reports, and the result is false.
bool OpenWindow();
// Delivers pending host events (pointer, keys, window events, close requests, requests
// of other processes) to the shell.
void PumpEvents();
// Waits up to the given time for a host event (GetMessageW's idle wait).
void WaitForEvent(int milliseconds);
// Whether a person can see the host window now.
bool ShowsScreen();
// How often the host can show a new screen.
std::chrono::steady_clock::duration RefreshPeriod();
// The 3D device presented a frame into a window.
void FramePresented();
// Waits for the host display's next refresh (its vertical sync, or a timer at its
// refresh rate), so that a program presenting flat out shows one frame a refresh.
// False, at once, from a host whose frames are paced some other way.
bool WaitForRefresh();
// Shows a composed device screen (kScreenWidth x kScreenHeight, 0x00RRGGBB) and the
// title of the foreground window.
void ShowScreen(const uint32_t* pixels, const std::wstring& title);
// Brings the host window to the front (restoring it when minimised).
void RaiseWindow();
// Pointer capture of the host window follows the shell's capture.
void SetCapture(bool captured);
// Queues the host window's close request as the host delivers it; false without a
// host window.
bool PushCloseRequest();
// Closes the host window.
void CloseWindow();

// Nanoseconds on a monotonic clock.
int64_t MonotonicNanoseconds();
// Pauses the calling thread.
void SleepMilliseconds(DWORD milliseconds);
// The host path of the running program's file; empty when unknown.
std::string ExecutablePath();

}  // namespace host
}  // namespace wince
