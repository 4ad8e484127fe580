// The emulated device the desktop host stands for.
#pragma once

#include <string>

namespace wince {

// The emulated device a process belongs to, as a file name: one host display is one
// device. From SDL_VIDEODRIVER, DISPLAY and WAYLAND_DISPLAY (each may be null): the
// dummy and offscreen drivers share the key "headless"; otherwise the display SDL will
// open ("x11-:0", "wayland-wayland-0"), X11 first as SDL tries it.
std::string DeviceKey(const char* videoDriver, const char* x11Display, const char* waylandDisplay);

}  // namespace wince
