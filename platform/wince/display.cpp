// The host window: one SDL window showing the whole device screen, scaled to fit
// (whole factors where they fit, aspect kept), and the host events it delivers.
#include "platform/wince/display.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <thread>

#include "platform/wince/close_signals.h"
#include "platform/wince/input_router.h"
#include "platform/wince/instance_registry.h"
#include "platform/wince/menu_bar.h"
#include "platform/wince/module.h"
#include "platform/wince/shell_state.h"
#include "platform/wince/shell_surface.h"
#include "platform/wince/text_encoding.h"
#include "platform/wince/text_renderer.h"

namespace wince {
namespace {

constexpr uint32_t kTaskbarColor = 0x153A66;
constexpr uint32_t kTaskbarLineColor = 0x3C6EA8;
constexpr uint32_t kTaskbarTextColor = 0xFFFFFF;

struct Display {
  bool tried = false;
  bool video = false;  // SDL video is up
  SDL_Window* window = nullptr;
  bool offscreen = false;  // a video driver with no screen (dummy, offscreen): nobody looks
  std::chrono::steady_clock::duration refreshPeriod = std::chrono::microseconds(16667);
  std::chrono::steady_clock::time_point lastShown{};
  bool minimised = false;
  bool forcedAway = false;
  uint32_t lossCount = 0;
  std::vector<uint32_t> screen = std::vector<uint32_t>(kScreenWidth * kScreenHeight);
  int lastMinute = -1;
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

void SetMinimised(bool minimised) {
  Display& d = State();
  if (minimised && !d.minimised) ++d.lossCount;
  if (!minimised && d.minimised) MarkScreenDirty();
  d.minimised = minimised;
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

// Rows are read through memcpy: rows of odd widths need not keep words aligned.
void ConvertXrgbRow(const uint8_t* row, uint32_t* __restrict out, int32_t width) {
  std::memcpy(out, row, static_cast<size_t>(width) * sizeof(uint32_t));
  for (int32_t x = 0; x < width; ++x) out[x] &= 0xFFFFFF;
}

// R5G6B5 widened to 8 bits a channel by repeating each field's top bits (white stays
// white). Every output bit comes from one byte of the input, so two 256-entry tables,
// one per byte, OR-ed together give the pixel.
struct Rgb565Tables {
  uint32_t high[256];
  uint32_t low[256];
  Rgb565Tables() {
    for (uint32_t v = 0; v < 256; ++v) {
      const uint32_t r5 = v >> 3;
      high[v] = (((r5 << 3) | (r5 >> 2)) << 16) | (((v & 7) << 5) << 8) | (((v >> 1) & 3) << 8);
      low[v] = (((v >> 3) & 0x1C) << 8) | (((v & 0x1F) << 3) | ((v & 0x1F) >> 2));
    }
  }
};

void ConvertRgb565Row(const uint8_t* __restrict row, uint32_t* __restrict out, int32_t width) {
  static const Rgb565Tables tables;
  for (int32_t x = 0; x < width; ++x) {
    out[x] = tables.low[row[2 * x]] | tables.high[row[2 * x + 1]];
  }
}

void DrawWindowTree(const Window& w, Canvas& canvas) {
  if (!w.visible || w.destroying) return;
  uint32_t color = 0;
  // The background shows only where no presented block covers the window.
  const bool covered = w.presentedWidth >= w.Width() && w.presentedHeight >= w.Height();
  if (!covered && BrushColor(w.background, &color)) canvas.FillRect(w.rect, color);
  if (!w.presented.empty()) {
    // Rows clipped once to the window and the screen, then widened straight into it.
    const int32_t left = std::max<int32_t>(w.rect.left, 0);
    const int32_t right =
        std::min<int32_t>({w.rect.left + std::min(w.presentedWidth, w.Width()), canvas.width});
    const int32_t top = std::max<int32_t>(w.rect.top, 0);
    const int32_t bottom =
        std::min<int32_t>({w.rect.top + std::min(w.presentedHeight, w.Height()), canvas.height});
    const bool rgb565 = w.presentedFormat == static_cast<uint32_t>(ShellPixelFormat::kRgb565);
    const size_t bytesPerPixel = rgb565 ? 2 : 4;
    const size_t rowBytes = static_cast<size_t>(w.presentedWidth) * bytesPerPixel;
    for (int32_t sy = top; sy < bottom && left < right; ++sy) {
      const uint8_t* src = w.presented.data() + static_cast<size_t>(sy - w.rect.top) * rowBytes +
                           static_cast<size_t>(left - w.rect.left) * bytesPerPixel;
      uint32_t* dst = canvas.pixels + static_cast<size_t>(sy) * canvas.width + left;
      if (rgb565) {
        ConvertRgb565Row(src, dst, right - left);
      } else {
        ConvertXrgbRow(src, dst, right - left);
      }
    }
  }
  for (auto& entry : GetShell().windows) {
    const Window& c = *entry.second;
    if (c.IsChild() && c.parent == w.handle) DrawWindowTree(c, canvas);
  }
}

void DrawTaskbar(Canvas& canvas) {
  canvas.FillRect(0, 0, kScreenWidth, kTaskbarHeight, kTaskbarColor);
  canvas.FillRect(0, kTaskbarHeight - 1, kScreenWidth, kTaskbarHeight, kTaskbarLineColor);
  const int32_t textY = (kTaskbarHeight - TextHeight(TextSize::kTaskbar)) / 2;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  State().lastMinute = local.tm_hour * 60 + local.tm_min;
  wchar_t clock[8];
  swprintf(clock, 8, L"%d:%02d", local.tm_hour, local.tm_min);
  const int32_t clockWidth = TextWidth(clock, TextSize::kTaskbar);
  DrawText(canvas, kScreenWidth - 12 - clockWidth, textY, clock, kTaskbarTextColor,
           TextSize::kTaskbar);
  if (const Window* active = FindWindowById(GetShell().active)) {
    // The title is cut to the room left of the clock.
    std::wstring title = active->title;
    while (!title.empty() &&
           TextWidth(title, TextSize::kTaskbar) > kScreenWidth - 36 - clockWidth) {
      title.pop_back();
    }
    DrawText(canvas, 12, textY, title, kTaskbarTextColor, TextSize::kTaskbar);
  }
}

void Compose() {
  Display& d = State();
  Shell& s = GetShell();
  Canvas canvas{d.screen.data(), kScreenWidth, kScreenHeight};
  canvas.FillRect(0, 0, kScreenWidth, kScreenHeight, 0);
  for (uint32_t id : s.zOrder) {
    const Window* w = FindWindowById(id);
    if (w && !w->menuBar) DrawWindowTree(*w, canvas);
  }
  DrawTaskbar(canvas);
  for (uint32_t id : s.zOrder) {
    const Window* w = FindWindowById(id);
    if (w && w->menuBar && w->visible && !w->destroying) DrawMenuBar(*w, canvas);
  }
}

void ShowOnHost() {
  Display& d = State();
  if (!d.window || d.minimised) return;
  const Window* active = FindWindowById(GetShell().active);
  const std::wstring title = active && !active->title.empty() ? active->title : L"gravelux";
  if (title != d.hostTitle) {
    d.hostTitle = title;
    SDL_SetWindowTitle(d.window, WideToUtf8(title).c_str());
  }
  SDL_Surface* target = SDL_GetWindowSurface(d.window);
  if (!target) return;
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
      d.screen.data(), kScreenWidth, kScreenHeight, 32, kScreenWidth * 4, SDL_PIXELFORMAT_RGB888);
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

// Whether a person can see the host window now. Composing for nobody is wasted work:
// the screen then stays dirty until it can be seen or a caller reads it back.
bool HostShowsScreen() {
  const Display& d = State();
  return d.window && !d.offscreen && !d.minimised &&
         (SDL_GetWindowFlags(d.window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
}

// Shows a dirty screen on the host at most once a display refresh: a program presenting
// thousands of frames a second pays for the frames a monitor can show. What is held
// back goes out on a later present or message pump, which runs every frame and every
// idle wait.
void ShowWhenDue() {
  Display& d = State();
  if (!GetShell().screenDirty || !HostShowsScreen()) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - d.lastShown < d.refreshPeriod) return;
  d.lastShown = now;
  ShowScreenNow();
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
          SetMinimised(true);
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
          SetMinimised(false);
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

}  // namespace

void EnsureDisplay() {
  Display& d = State();
  if (d.tried) return;
  d.tried = true;
  InstallCloseSignals();
  // The shell handles SIGINT and SIGTERM itself.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The screen is composed in memory; a plain shared-memory framebuffer shows it
  // without a detour through a GL context (software GL where there is no GPU).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;  // no display: headless
  d.video = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  d.offscreen =
      driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
  d.window = SDL_CreateWindow("gravelux", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              kScreenWidth, kScreenHeight, SDL_WINDOW_RESIZABLE);
  SDL_DisplayMode mode{};
  if (d.window &&
      SDL_GetCurrentDisplayMode(std::max(SDL_GetWindowDisplayIndex(d.window), 0), &mode) == 0 &&
      mode.refresh_rate > 0) {
    d.refreshPeriod = std::chrono::microseconds(1000000 / mode.refresh_rate);
  }
  SetIconFromResources();
}

void PumpHostEvents() {
  if (TakeCloseSignal()) PostCloseToForeground();
  PollRaiseRequests();
  Display& d = State();
  if (!d.video) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(e);
  if (d.window) SetMinimised((SDL_GetWindowFlags(d.window) & SDL_WINDOW_MINIMIZED) != 0);
}

void RefreshScreen() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  if (local.tm_hour * 60 + local.tm_min != State().lastMinute) MarkScreenDirty();
  ShowWhenDue();
}

void ShowScreenNow() {
  if (!HostShowsScreen()) return;  // stays dirty until someone can see it
  GetShell().screenDirty = false;
  Compose();
  ShowOnHost();
}

void WaitForHostEvent(int milliseconds) {
  if (State().video) {
    SDL_WaitEventTimeout(nullptr, milliseconds);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

void RaiseHostWindow() {
  Display& d = State();
  if (!d.window) return;
  if (SDL_GetWindowFlags(d.window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(d.window);
  SDL_RaiseWindow(d.window);
  MarkScreenDirty();
}

void SetHostCapture(bool captured) {
  if (State().video) SDL_CaptureMouse(captured ? SDL_TRUE : SDL_FALSE);
}

bool DisplayTakenAway() {
  return State().forcedAway || State().minimised;
}

void ForceDisplayTakenAway(bool takenAway) {
  Display& d = State();
  if (takenAway && !d.forcedAway && !d.minimised) ++d.lossCount;
  if (!takenAway && d.forcedAway) MarkScreenDirty();
  d.forcedAway = takenAway;
}

uint32_t DisplayLossCounter() {
  return State().lossCount;
}

const std::vector<uint32_t>& ComposedScreen() {
  Compose();
  return State().screen;
}

bool PushHostCloseRequest() {
  if (!State().video) return false;
  SDL_Event e{};
  e.type = SDL_QUIT;
  return SDL_PushEvent(&e) == 1;
}

void ShutdownDisplay() {
  Display& d = State();
  ShutdownText();
  if (d.window) SDL_DestroyWindow(d.window);
  d.window = nullptr;
  if (d.video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  d.video = false;
  d.tried = false;
}

// The surface the 3D device presents into.
bool PresentToWindow(HWND hwnd, const void* pixels, int32_t width, int32_t height,
                     int32_t pitchBytes, ShellPixelFormat format) {
  Window* w = FindLocalWindow(hwnd);
  const int32_t bytesPerPixel = format == ShellPixelFormat::kRgb565 ? 2 : 4;
  if (!w || !pixels || width < 1 || height < 1 || width > 4096 || height > 4096 ||
      pitchBytes < width * bytesPerPixel ||
      (format != ShellPixelFormat::kRgb565 && format != ShellPixelFormat::kXrgb8888)) {
    return false;
  }
  // Kept as given and widened only when composed: headless, nobody composes at all.
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
  w->presented.resize(rowBytes * static_cast<size_t>(height));
  w->presentedWidth = width;
  w->presentedHeight = height;
  w->presentedFormat = static_cast<uint32_t>(format);
  const auto* base = static_cast<const uint8_t*>(pixels);
  if (static_cast<size_t>(pitchBytes) == rowBytes) {
    std::memcpy(w->presented.data(), base, rowBytes * static_cast<size_t>(height));
  } else {
    for (int32_t y = 0; y < height; ++y) {
      std::memcpy(w->presented.data() + static_cast<size_t>(y) * rowBytes,
                  base + static_cast<size_t>(y) * static_cast<size_t>(pitchBytes), rowBytes);
    }
  }
  MarkScreenDirty();
  ShowWhenDue();
  return true;
}

bool IsDisplayTakenAway() {
  return DisplayTakenAway();
}
uint32_t DisplayLossCount() {
  return DisplayLossCounter();
}

bool GetWindowClientSize(HWND hwnd, int32_t* width, int32_t* height) {
  const Window* w = FindLocalWindow(hwnd);
  if (!w || !width || !height) return false;
  *width = w->Width();
  *height = w->Height();
  return true;
}

}  // namespace wince
