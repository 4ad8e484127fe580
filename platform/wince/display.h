// The SDL side of the emulated device: the host window that shows the device screen,
// host events, and the composed screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wince {

// Opens the host window if the display allows one; without a display the device
// runs headless and everything but the host window keeps working.
void EnsureDisplay();
// Turns pending host events (pointer, keys, window events, close requests, signals,
// requests of other processes) into device input and messages.
void PumpHostEvents();
// Composes and shows the screen when something changed since the last time, at most
// once a display refresh, and only while a person can see the host window.
void RefreshScreen();
// Composes and shows the screen now if a person can see the host window; otherwise it
// stays dirty.
void ShowScreenNow();
// Waits up to the given time for a host event (GetMessageW's idle wait).
void WaitForHostEvent(int milliseconds);
// Brings the host window to the front (restoring it when minimised).
void RaiseHostWindow();
// Mouse capture of the host window follows the shell's capture.
void SetHostCapture(bool captured);
// The display taken away: the host window minimised, or forced by a test.
bool DisplayTakenAway();
void ForceDisplayTakenAway(bool takenAway);
uint32_t DisplayLossCounter();
// The composed device screen, kScreenWidth x kScreenHeight XRGB8888.
const std::vector<uint32_t>& ComposedScreen();
// Queues the host window's close request as SDL delivers it; false without a host
// display.
bool PushHostCloseRequest();
// Closes the host window and SDL.
void ShutdownDisplay();

}  // namespace wince
