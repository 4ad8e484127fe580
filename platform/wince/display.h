// The device screen as the shell sees it: composed from the taskbar, the windows and
// the menu bars, shown through the host (host.h) when something changed and a person
// can see it, and taken away from the 3D device while the host window is minimised.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wince {

// Opens the host window if the display allows one; without a display the device
// runs headless and everything but the host window keeps working. False when the
// process is a program that must be seen and there is no display for it.
bool EnsureDisplay();
// Turns pending host events (pointer, keys, window events, close requests, signals,
// requests of other processes) into device input and messages.
void PumpHostEvents();
// Composes and shows the screen when something changed since the last time, at most
// once a display refresh, and only while a person can see the host window.
void RefreshScreen();
// Composes and shows the screen now if a person can see the host window; otherwise it
// stays dirty.
void ShowScreenNow();
// The host reports its window minimised (or hidden) and restored.
void SetHostWindowMinimised(bool minimised);
// Waits up to the given time for a host event (GetMessageW's idle wait).
void WaitForHostEvent(int milliseconds);
// Brings the host window to the front (restoring it when minimised).
void RaiseHostWindow();
// Mouse capture of the host window follows the shell's capture.
void SetHostCapture(bool captured);
// Takes the display away as minimising the host window does, or gives it back (a
// test's switch). The queries are IsDisplayTakenAway and DisplayLossCount in
// shell_surface.h.
void ForceDisplayTakenAway(bool takenAway);
// The composed device screen, kScreenWidth x kScreenHeight XRGB8888.
const std::vector<uint32_t>& ComposedScreen();
// Queues the host window's close request as the host delivers it; false without a
// host window.
bool PushHostCloseRequest();
// Whether a present waits for the host display's next refresh while a person can see
// the host window (off unless a program started through the shell asks for it; headless
// it never waits).
void SetPresentPacing(bool paced);
// Closes the host window and frees the shell's fonts.
void ShutdownDisplay();

}  // namespace wince
