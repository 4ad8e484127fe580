// The device screen: composing the taskbar, the windows and their presented pixels,
// and the menu bars into one picture, and handing it to the host when it is due.
#include "platform/wince/display.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <new>

#include "platform/wince/host.h"
#include "platform/wince/menu_bar.h"
#include "platform/wince/shell_state.h"
#include "platform/wince/shell_surface.h"
#include "platform/wince/text_renderer.h"

namespace wince {
namespace {

constexpr uint32_t kTaskbarColor = 0x153A66;
constexpr uint32_t kTaskbarLineColor = 0x3C6EA8;
constexpr uint32_t kTaskbarTextColor = 0xFFFFFF;

struct Display {
  bool tried = false;
  bool opened = false;  // the host window is open, or the device runs headless
  bool paced = false;   // presents wait for the host's next refresh while it shows
  std::chrono::steady_clock::time_point lastShown{};
  bool minimised = false;
  bool forcedAway = false;
  uint32_t lossCount = 0;
  std::vector<uint32_t> screen;  // sized when first composed
  int lastMinute = -1;
};

Display& State() {
  static Display display;
  return display;
}

// Whether a person can see the host window now. Composing for nobody is wasted work:
// the screen then stays dirty until it can be seen or a caller reads it back.
bool HostShowsScreen() {
  return !State().minimised && host::ShowsScreen();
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
  if (w.presented && !w.presented->empty()) {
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
      const uint8_t* src = w.presented->data() + static_cast<size_t>(sy - w.rect.top) * rowBytes +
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

// False when there is no memory for the screen; nothing is composed then.
bool Compose() {
  Display& d = State();
  Shell& s = GetShell();
  if (d.screen.empty()) {
    try {
      d.screen.resize(static_cast<size_t>(kScreenWidth) * kScreenHeight);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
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
  return true;
}

// Shows a dirty screen on the host at most once a display refresh: a program presenting
// thousands of frames a second pays for the frames a monitor can show. What is held
// back goes out on a later present or message pump, which runs every frame and every
// idle wait.
void ShowWhenDue() {
  Display& d = State();
  if (!GetShell().screenDirty || !HostShowsScreen()) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - d.lastShown < host::RefreshPeriod()) return;
  d.lastShown = now;
  ShowScreenNow();
}

}  // namespace

bool EnsureDisplay() {
  Display& d = State();
  if (!d.tried) {
    d.tried = true;
    d.opened = host::OpenWindow();
  }
  return d.opened;
}

void PumpHostEvents() {
  host::PumpEvents();
}

void SetHostWindowMinimised(bool minimised) {
  Display& d = State();
  if (minimised && !d.minimised) ++d.lossCount;
  if (!minimised && d.minimised) MarkScreenDirty();
  d.minimised = minimised;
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
  if (!Compose()) return;
  GetShell().screenDirty = false;
  const Window* active = FindWindowById(GetShell().active);
  host::ShowScreen(State().screen.data(),
                   active && !active->title.empty() ? active->title : L"gravelux");
}

void WaitForHostEvent(int milliseconds) {
  host::WaitForEvent(milliseconds);
}

void RaiseHostWindow() {
  host::RaiseWindow();
  MarkScreenDirty();
}

void SetHostCapture(bool captured) {
  host::SetCapture(captured);
}

bool IsDisplayTakenAway() {
  return State().forcedAway || State().minimised;
}

void ForceDisplayTakenAway(bool takenAway) {
  Display& d = State();
  if (takenAway && !d.forcedAway && !d.minimised) ++d.lossCount;
  if (!takenAway && d.forcedAway) MarkScreenDirty();
  d.forcedAway = takenAway;
}

uint32_t DisplayLossCount() {
  return State().lossCount;
}

const std::vector<uint32_t>& ComposedScreen() {
  Compose();
  return State().screen;
}

void SetPresentPacing(bool paced) {
  State().paced = paced;
}

bool PushHostCloseRequest() {
  return host::PushCloseRequest();
}

void ShutdownDisplay() {
  ShutdownText();
  host::CloseWindow();
  State().tried = false;
}

namespace {

// What every present checks: a live window of this process and a well-formed block.
Window* PresentTarget(HWND hwnd, const void* pixels, int32_t width, int32_t height,
                      int32_t pitchBytes, ShellPixelFormat format) {
  Window* w = FindLocalWindow(hwnd);
  const int32_t bytesPerPixel = format == ShellPixelFormat::kRgb565 ? 2 : 4;
  if (!w || !pixels || width < 1 || height < 1 || width > 4096 || height > 4096 ||
      pitchBytes < width * bytesPerPixel ||
      (format != ShellPixelFormat::kRgb565 && format != ShellPixelFormat::kXrgb8888)) {
    return nullptr;
  }
  return w;
}

// The new block is in place: record its shape and show it.
void Presented(Window* w, int32_t width, int32_t height, ShellPixelFormat format) {
  w->presentedWidth = width;
  w->presentedHeight = height;
  w->presentedFormat = static_cast<uint32_t>(format);
  MarkScreenDirty();
  host::FramePresented();
  if (State().paced && HostShowsScreen() && host::WaitForRefresh()) {
    // What a person sees is paced like the device's screen: at most one frame a
    // refresh, shown when the refresh comes.
    ShowScreenNow();
  } else {
    ShowWhenDue();
  }
}

}  // namespace

// The surface the 3D device presents into.
bool PresentToWindow(HWND hwnd, const void* pixels, int32_t width, int32_t height,
                     int32_t pitchBytes, ShellPixelFormat format) {
  Window* w = PresentTarget(hwnd, pixels, width, height, pitchBytes, format);
  if (!w) return false;
  // Kept as given and widened only when composed: headless, nobody composes at all.
  const size_t bytesPerPixel = format == ShellPixelFormat::kRgb565 ? 2 : 4;
  const size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel;
  const size_t bytes = rowBytes * static_cast<size_t>(height);
  // The window's own block is reused; one it shares with someone is left to them.
  if (!w->presented || w->presented.use_count() != 1 || w->presented->size() != bytes) {
    try {
      w->presented = std::make_shared<std::vector<uint8_t>>(bytes);
    } catch (const std::bad_alloc&) {
      return false;  // no memory for the block: nothing kept, as for a malformed one
    }
  }
  const auto* base = static_cast<const uint8_t*>(pixels);
  uint8_t* out = w->presented->data();
  if (static_cast<size_t>(pitchBytes) == rowBytes) {
    std::memcpy(out, base, bytes);
  } else {
    for (int32_t y = 0; y < height; ++y) {
      std::memcpy(out + static_cast<size_t>(y) * rowBytes,
                  base + static_cast<size_t>(y) * static_cast<size_t>(pitchBytes), rowBytes);
    }
  }
  Presented(w, width, height, format);
  return true;
}

bool PresentBlockToWindow(HWND hwnd, std::shared_ptr<std::vector<uint8_t>> block, int32_t width,
                          int32_t height, ShellPixelFormat format) {
  const int32_t bytesPerPixel = format == ShellPixelFormat::kRgb565 ? 2 : 4;
  const int32_t pitch = width > 0 && width <= 4096 ? width * bytesPerPixel : 0;
  Window* w = PresentTarget(hwnd, block ? block->data() : nullptr, width, height, pitch, format);
  if (!w || block->size() < static_cast<size_t>(pitch) * static_cast<size_t>(height)) {
    return false;
  }
  w->presented = std::move(block);
  Presented(w, width, height, format);
  return true;
}

bool GetWindowClientSize(HWND hwnd, int32_t* width, int32_t* height) {
  const Window* w = FindLocalWindow(hwnd);
  if (!w || !width || !height) return false;
  *width = w->Width();
  *height = w->Height();
  return true;
}

}  // namespace wince
