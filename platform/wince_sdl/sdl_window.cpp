// The desktop host's window: one SDL window showing the whole device screen, scaled
// to fit (whole factors where they fit, aspect kept), and the host events it delivers.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/wince/display.h"
#include "platform/wince/host.h"
#include "platform/wince/input_router.h"
#include "platform/wince/instance_registry.h"
#include "platform/wince/module.h"
#include "platform/wince/shell_process.h"
#include "platform/wince/shell_state.h"
#include "platform/wince/text_encoding.h"
#include "platform/wince_posix/program_name.h"
#include "platform/wince_sdl/close_signals.h"

namespace wince {
namespace {

struct Display {
  bool video = false;  // SDL video is up
  SDL_Window* window = nullptr;
  bool offscreen = false;  // a video driver with no screen (dummy, offscreen): nobody looks
  std::chrono::steady_clock::duration refreshPeriod = std::chrono::microseconds(16667);
  std::chrono::steady_clock::time_point nextRefresh{};
  std::wstring hostTitle;
};

Display& State() {
  static Display display;
  return display;
}

// Where the device screen lands in the host window.
SDL_Rect ScreenPlacement(int hostWidth, int hostHeight) {
  double scale = std::min(static_cast<double>(hostWidth) / kScreenWidth,
                          static_cast<double>(hostHeight) / kScreenHeight);
  if (scale >= 1.0) scale = std::floor(scale);
  if (scale <= 0.0) scale = 1.0;
  SDL_Rect r;
  r.w = static_cast<int>(kScreenWidth * scale);
  r.h = static_cast<int>(kScreenHeight * scale);
  r.x = (hostWidth - r.w) / 2;
  r.y = (hostHeight - r.h) / 2;
  return r;
}

// A host window position in device screen coordinates (outside the screen too).
POINT ToDevice(int hx, int hy) {
  Display& d = State();
  int w = kScreenWidth;
  int h = kScreenHeight;
  if (d.window) SDL_GetWindowSize(d.window, &w, &h);
  const SDL_Rect r = ScreenPlacement(w, h);
  const double x = std::floor(static_cast<double>(hx - r.x) * kScreenWidth / r.w);
  const double y = std::floor(static_cast<double>(hy - r.y) * kScreenHeight / r.h);
  return POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
}

void SetIconFromResources() {
  Display& d = State();
  const IconGroupResource* group = FindIconGroup(ResourcesOf(MainModule()));
  if (!d.window || !group || !group->images) return;
  const IconImageResource* best = nullptr;
  for (uint32_t i = 0; i < group->imageCount; ++i) {
    const IconImageResource& image = group->images[i];
    if (!image.bgrPixels || image.width == 0 || image.height == 0 || image.width > 256 ||
        image.height > 256) {
      continue;
    }
    // 32 x 32 is what window managers show best; otherwise the largest.
    if (!best || image.width == 32 || (best->width != 32 && image.width > best->width)) {
      best = &image;
    }
  }
  if (!best) return;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint8_t*>(best->bgrPixels), static_cast<int>(best->width),
      static_cast<int>(best->height), 24, static_cast<int>(best->width * 3), SDL_PIXELFORMAT_BGR24);
  if (!icon) return;
  SDL_SetWindowIcon(d.window, icon);
  SDL_FreeSurface(icon);
}

UINT VirtualKey(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<UINT>('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<UINT>('0' + (key - SDLK_0));
  switch (key) {
    case SDLK_LEFT:
      return VK_LEFT;
    case SDLK_RIGHT:
      return VK_RIGHT;
    case SDLK_UP:
      return VK_UP;
    case SDLK_DOWN:
      return VK_DOWN;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return VK_RETURN;
    case SDLK_ESCAPE:
      return VK_ESCAPE;
    case SDLK_SPACE:
      return VK_SPACE;
    case SDLK_BACKSPACE:
      return VK_BACK;
    case SDLK_TAB:
      return VK_TAB;
    case SDLK_DELETE:
      return VK_DELETE;
    case SDLK_HOME:
      return VK_HOME;
    case SDLK_END:
      return VK_END;
    case SDLK_PAGEUP:
      return VK_PRIOR;
    case SDLK_PAGEDOWN:
      return VK_NEXT;
    case SDLK_F1:
      return VK_F1;
    case SDLK_F2:
      return VK_F2;
    case SDLK_F3:
      return VK_F3;
    case SDLK_F4:
      return VK_F4;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return VK_CONTROL;
    default:
      return 0;
  }
}

uint32_t TypedCharacter(const SDL_Keysym& key) {
  const bool shift = (key.mod & KMOD_SHIFT) != 0;
  if (key.sym >= SDLK_a && key.sym <= SDLK_z) {
    return static_cast<uint32_t>((shift ? 'A' : 'a') + (key.sym - SDLK_a));
  }
  if (key.sym >= SDLK_0 && key.sym <= SDLK_9) return static_cast<uint32_t>(key.sym);
  switch (key.sym) {
    case SDLK_SPACE:
      return ' ';
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return '\r';
    case SDLK_ESCAPE:
      return 0x1B;
    case SDLK_BACKSPACE:
      return 0x08;
    case SDLK_TAB:
      return '\t';
    default:
      return 0;
  }
}

PointerButton ButtonOf(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return PointerButton::kLeft;
    case SDL_BUTTON_RIGHT:
      return PointerButton::kRight;
    case SDL_BUTTON_MIDDLE:
      return PointerButton::kMiddle;
    default:
      return PointerButton::kNone;
  }
}

void HandleEvent(const SDL_Event& e) {
  RawInput in;
  in.time = ShellTickCount();
  switch (e.type) {
    case SDL_QUIT:
      PostCloseToForeground();
      return;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          SetHostWindowMinimised(true);
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
          SetHostWindowMinimised(false);
          break;
        case SDL_WINDOWEVENT_CLOSE:
          PostCloseToForeground();
          break;
        default:
          MarkScreenDirty();  // exposed, resized: show the screen again
          break;
      }
      return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      in.button = ButtonOf(e.button.button);
      if (in.button == PointerButton::kNone) return;
      in.kind = e.type == SDL_MOUSEBUTTONDOWN ? InputKind::kButtonDown : InputKind::kButtonUp;
      const POINT p = ToDevice(e.button.x, e.button.y);
      in.x = p.x, in.y = p.y;
      break;
    }
    case SDL_MOUSEMOTION: {
      in.kind = InputKind::kMove;
      const POINT p = ToDevice(e.motion.x, e.motion.y);
      in.x = p.x, in.y = p.y;
      break;
    }
    case SDL_MOUSEWHEEL: {
      int y = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
      if (y == 0) return;
      in.kind = InputKind::kWheel;
      in.wheelDelta = std::max(-273, std::min(273, y)) * WHEEL_DELTA;
      int mx = 0;
      int my = 0;
      SDL_GetMouseState(&mx, &my);
      const POINT p = ToDevice(mx, my);
      in.x = p.x, in.y = p.y;
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      in.vk = VirtualKey(e.key.keysym.sym);
      if (in.vk == 0) return;
      in.kind = e.type == SDL_KEYDOWN ? InputKind::kKeyDown : InputKind::kKeyUp;
      in.repeat = e.key.repeat != 0;
      in.character = TypedCharacter(e.key.keysym);
      break;
    default:
      return;
  }
  QueueInput(in);
}

bool NonEmpty(const char* value) {
  return value && value[0] != 0;
}

// Why a program that must be seen has no window, and how to run it without one.
void ReportNoDisplay(const char* reason) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  std::fprintf(stderr,
               "%s: no display to show the device screen on (DISPLAY=%s, WAYLAND_DISPLAY=%s: %s). "
               "For a run without a display, set SDL_VIDEODRIVER=dummy.\n",
               ProgramName(), NonEmpty(display) ? display : "unset",
               NonEmpty(wayland) ? wayland : "unset",
               NonEmpty(reason) ? reason : "no video driver");
}

}  // namespace

namespace host {

bool OpenWindow() {
  Display& d = State();
  InstallCloseSignals();
  // The shell handles SIGINT and SIGTERM itself.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The screen is composed in memory; a plain shared-memory framebuffer shows it
  // without a detour through a GL context (software GL where there is no GPU).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A program that must be seen opens the display named by DISPLAY or WAYLAND_DISPLAY
  // (the one DeviceKey keys its device by) and no other, unless SDL_VIDEODRIVER names
  // a driver: left to itself SDL falls back to drivers that show nothing to anybody,
  // and the program would run on unseen.
  if (ShellSpeaksToUser() && !NonEmpty(std::getenv("SDL_VIDEODRIVER"))) {
    const char* display = NonEmpty(std::getenv("DISPLAY"))           ? "x11"
                          : NonEmpty(std::getenv("WAYLAND_DISPLAY")) ? "wayland"
                                                                     : nullptr;
    if (!display) {
      ReportNoDisplay("neither is set");
      return false;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, display);
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (!ShellSpeaksToUser()) return true;  // a test or tool: headless
    ReportNoDisplay(SDL_GetError());
    return false;
  }
  d.video = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  d.offscreen =
      driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
  d.window = SDL_CreateWindow("gravelux", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              kScreenWidth, kScreenHeight, SDL_WINDOW_RESIZABLE);
  if (!d.window && !d.offscreen && ShellSpeaksToUser()) {
    ReportNoDisplay(SDL_GetError());
    return false;
  }
  SDL_DisplayMode mode{};
  if (d.window &&
      SDL_GetCurrentDisplayMode(std::max(SDL_GetWindowDisplayIndex(d.window), 0), &mode) == 0 &&
      mode.refresh_rate > 0) {
    d.refreshPeriod = std::chrono::microseconds(1000000 / mode.refresh_rate);
  }
  SetIconFromResources();
  return true;
}

void PumpEvents() {
  if (TakeCloseSignal()) PostCloseToForeground();
  PollRaiseRequests();
  Display& d = State();
  if (!d.video) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(e);
  if (d.window) SetHostWindowMinimised((SDL_GetWindowFlags(d.window) & SDL_WINDOW_MINIMIZED) != 0);
}

void WaitForEvent(int milliseconds) {
  if (State().video) {
    SDL_WaitEventTimeout(nullptr, milliseconds);
  } else {
    SleepMilliseconds(static_cast<DWORD>(milliseconds));
  }
}

bool ShowsScreen() {
  const Display& d = State();
  return d.window && !d.offscreen &&
         (SDL_GetWindowFlags(d.window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
}

std::chrono::steady_clock::duration RefreshPeriod() {
  return State().refreshPeriod;
}

void FramePresented() {}

// The window surface has no vertical sync, so a timer at the display's refresh rate
// stands in for it: refreshes fall on a fixed grid, and a frame that took longer than
// a refresh starts the grid again from now instead of hurrying to catch up.
bool WaitForRefresh() {
  Display& d = State();
  const auto now = std::chrono::steady_clock::now();
  if (d.nextRefresh + d.refreshPeriod < now) {
    d.nextRefresh = now;
  } else if (d.nextRefresh > now) {
    std::this_thread::sleep_until(d.nextRefresh);
  }
  d.nextRefresh += d.refreshPeriod;
  return true;
}

void ShowScreen(const uint32_t* pixels, const std::wstring& title) {
  Display& d = State();
  if (!d.window) return;
  if (title != d.hostTitle) {
    d.hostTitle = title;
    SDL_SetWindowTitle(d.window, WideToUtf8(title).c_str());
  }
  SDL_Surface* target = SDL_GetWindowSurface(d.window);
  if (!target) return;
  SDL_Surface* source =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), kScreenWidth, kScreenHeight,
                                         32, kScreenWidth * 4, SDL_PIXELFORMAT_RGB888);
  if (!source) return;
  SDL_Rect placement = ScreenPlacement(target->w, target->h);
  SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
  if (placement.w == kScreenWidth && placement.h == kScreenHeight) {
    SDL_BlitSurface(source, nullptr, target, &placement);
  } else {
    SDL_BlitScaled(source, nullptr, target, &placement);
  }
  SDL_FreeSurface(source);
  SDL_UpdateWindowSurface(d.window);
}

void RaiseWindow() {
  Display& d = State();
  if (!d.window) return;
  if (SDL_GetWindowFlags(d.window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(d.window);
  SDL_RaiseWindow(d.window);
}

void SetCapture(bool captured) {
  if (State().video) SDL_CaptureMouse(captured ? SDL_TRUE : SDL_FALSE);
}

bool PushCloseRequest() {
  if (!State().video) return false;
  SDL_Event e{};
  e.type = SDL_QUIT;
  return SDL_PushEvent(&e) == 1;
}

void CloseWindow() {
  Display& d = State();
  if (d.window) SDL_DestroyWindow(d.window);
  d.window = nullptr;
  if (d.video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  d.video = false;
}

}  // namespace host
}  // namespace wince
