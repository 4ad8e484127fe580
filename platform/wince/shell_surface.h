// What the shell offers the other platform stand-ins (the software 3D device): a way
// to show finished pixels in a window and to learn whether the display has been taken
// away. Never included by the program.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/wince.h"

namespace wince {

enum class ShellPixelFormat : uint32_t {
  kXrgb8888 = 1,  // 32-bit words 0x00RRGGBB, the top byte ignored
  kRgb565 = 2,    // 16-bit words rrrrrggggggbbbbb
};

// Copies width x height pixels (rows pitchBytes apart, top row first) into the client
// area of hwnd, anchored at its top-left corner and clipped to it, and shows the
// device screen at once. The pixels stay in the window and are shown again on every
// later redraw of the screen until the next call or until the window is destroyed.
// False (nothing kept) when hwnd is not a live window of this process or the block is
// malformed (null pixels, a size below 1, a pitch shorter than a row).
bool PresentToWindow(HWND hwnd, const void* pixels, int32_t width, int32_t height,
                     int32_t pitchBytes, ShellPixelFormat format);

// As PresentToWindow, for a block of packed rows (at least width x height pixels) that
// the window keeps by reference instead of copying. The window only reads the block;
// the caller must not write into it while anyone else still holds it (the window lets
// go of it on the next present into it or when it is destroyed). False, nothing kept,
// as for PresentToWindow, and when the block is null or too short.
bool PresentBlockToWindow(HWND hwnd, std::shared_ptr<std::vector<uint8_t>> block, int32_t width,
                          int32_t height, ShellPixelFormat format);

// True while the display belongs to something else: the host window is minimised (or
// a test has taken the display away). A 3D device is lost for as long as this holds.
bool IsDisplayTakenAway();

// Counts the times the display has been taken away since the process started. A 3D
// device that remembers the value can tell that the display went away and came back
// between two of its calls, even if it never saw IsDisplayTakenAway() answer true.
uint32_t DisplayLossCount();

// The client size of a live window of this process; false for anything else.
bool GetWindowClientSize(HWND hwnd, int32_t* width, int32_t* height);

}  // namespace wince
