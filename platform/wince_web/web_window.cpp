// The browser host's window: the page's canvas shows the 480x640 device screen, and
// the page's pointer, touch, key, wheel and visibility events become device input.
//
// The program's main loop keeps its shape (PeekMessageW, then one frame). The page
// gets control back once a frame: the first PeekMessageW after a present waits, through
// Asyncify, for the browser's next animation frame, so frames are paced by
// requestAnimationFrame and the page stays responsive. Yielding there rather than in
// Present keeps the yield on the direct call path from WinMain: every call between
// WinMain and the wait is a direct one, so Asyncify need not instrument the indirect
// calls (window procedures, the device's interfaces) that the drawing runs through.
// For the same reason the page is not given back while a window procedure runs: a
// PeekMessageW there does not wait, and a Sleep there passes the time in place (the
// page's events then arrive only after the procedure has returned).
//
// With "bench" in the page's query the wait is a plain task instead of an animation
// frame and the screen is shown once a display refresh, so the page measures how fast
// the program draws rather than the display's rate.
#include <emscripten.h>

#include <chrono>
#include <vector>

#include "platform/wince/display.h"
#include "platform/wince/host.h"
#include "platform/wince/input_router.h"
#include "platform/wince/shell_state.h"
#include "platform/wince/text_encoding.h"

namespace {

// The page's side: events queued by the listeners the page installed (index.html),
// the canvas, the title and the frame counter the tests and the benchmark read.
// clang-format off
EM_JS(int, gravelux_take_event, (int32_t * out), {
  const queue = Module.graveluxEvents;
  if (!queue || queue.length == 0) return 0;
  const e = queue.shift();
  for (let i = 0; i < 5; ++i) HEAP32[(out >> 2) + i] = e[i] | 0;
  return 1;
});

EM_JS(int, gravelux_bench_mode, (), { return Module.graveluxBench ? 1 : 0; });

// The image is a view of the program's memory, made again only when the memory has
// grown (which replaces its buffer): showing a screen copies it once, into the canvas.
EM_JS(void, gravelux_show, (const uint32_t* rgba, int width, int height, const char* title), {
  const canvas = Module.canvas;
  if (!canvas) return;
  if (!Module.graveluxContext) Module.graveluxContext = canvas.getContext("2d");
  let image = Module.graveluxImage;
  if (!image || image.data.buffer !== HEAPU8.buffer || image.data.byteOffset !== rgba) {
    image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4),
                          width, height);
    Module.graveluxImage = image;
  }
  Module.graveluxContext.putImageData(image, 0, 0);
  const text = UTF8ToString(title);
  if (document.title != text) document.title = text;
});

// The device screen goes dark when the program has ended.
EM_JS(void, gravelux_clear, (), {
  const canvas = Module.canvas;
  if (!canvas) return;
  const context = canvas.getContext("2d");
  context.fillStyle = "#000";
  context.fillRect(0, 0, canvas.width, canvas.height);
});

EM_JS(int, gravelux_page_visible, (), { return document.visibilityState != "hidden" ? 1 : 0; });

EM_JS(void, gravelux_report_frames, (double frames), { Module.graveluxFrames = frames; });

// A message to itself comes back as the next task, without the clamping of nested
// timeouts.
EM_ASYNC_JS(void, gravelux_wait_for_frame, (int bench), {
  await new Promise(resolve => {
    if (!bench) return requestAnimationFrame(resolve);
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(0);
  });
});
// clang-format on

}  // namespace

namespace wince {
namespace {

enum EventKind {
  kPointerDown = 1,
  kPointerUp = 2,
  kPointerMove = 3,
  kWheel = 4,
  kKeyDown = 5,
  kKeyUp = 6,
  kVisibility = 7,
};

struct WebDisplay {
  bool open = false;
  bool bench = false;
  // The screen in the canvas's byte order (R, G, B, A), as little-endian words.
  std::vector<uint32_t> rgba = std::vector<uint32_t>(kScreenWidth * kScreenHeight);
  bool presentedSinceWait = false;
  int64_t lastWait = 0;
  double frames = 0;
};

WebDisplay& State() {
  static WebDisplay display;
  return display;
}

PointerButton ButtonOf(int32_t button) {
  switch (button) {
    case 0:
      return PointerButton::kLeft;
    case 1:
      return PointerButton::kMiddle;
    case 2:
      return PointerButton::kRight;
    default:
      return PointerButton::kNone;
  }
}

void HandleEvent(const int32_t (&e)[5]) {
  RawInput in;
  in.time = ShellTickCount();
  switch (e[0]) {
    case kPointerDown:
    case kPointerUp:
      in.kind = e[0] == kPointerDown ? InputKind::kButtonDown : InputKind::kButtonUp;
      in.button = ButtonOf(e[1]);
      if (in.button == PointerButton::kNone) return;
      in.x = e[2], in.y = e[3];
      break;
    case kPointerMove:
      in.kind = InputKind::kMove;
      in.x = e[2], in.y = e[3];
      break;
    case kWheel:
      if (e[1] == 0) return;
      in.kind = InputKind::kWheel;
      in.wheelDelta = e[1];
      in.x = e[2], in.y = e[3];
      break;
    case kKeyDown:
    case kKeyUp:
      if (e[1] == 0) return;
      in.kind = e[0] == kKeyDown ? InputKind::kKeyDown : InputKind::kKeyUp;
      in.vk = static_cast<UINT>(e[1]);
      in.character = static_cast<uint32_t>(e[2]);
      in.repeat = e[3] != 0;
      break;
    case kVisibility:
      SetHostWindowMinimised(e[1] != 0);
      return;
    default:
      return;
  }
  QueueInput(in);
}

// Gives the page back to the browser until its next frame.
void WaitForPage() {
  WebDisplay& d = State();
  gravelux_report_frames(d.frames);
  gravelux_wait_for_frame(d.bench ? 1 : 0);
  d.presentedSinceWait = false;
  d.lastWait = host::MonotonicNanoseconds();
}

}  // namespace

namespace host {

bool OpenWindow() {
  WebDisplay& d = State();
  d.open = true;
  d.bench = gravelux_bench_mode() != 0;
  d.lastWait = MonotonicNanoseconds();
  return true;
}

void PumpEvents() {
  WebDisplay& d = State();
  // Once a frame; and at least every tenth of a second for a program that polls
  // without presenting, so the page never stops answering.
  constexpr int64_t kLongestRun = 100000000;
  if (GetShell().procedureDepth == 0 &&
      (d.presentedSinceWait || MonotonicNanoseconds() - d.lastWait > kLongestRun)) {
    WaitForPage();
  }
  int32_t e[5];
  while (gravelux_take_event(e)) HandleEvent(e);
}

void WaitForEvent(int milliseconds) {
  SleepMilliseconds(static_cast<DWORD>(milliseconds));
  State().lastWait = MonotonicNanoseconds();
}

bool ShowsScreen() {
  return State().open && gravelux_page_visible() != 0;
}

std::chrono::steady_clock::duration RefreshPeriod() {
  // Every present is shown: the wait for the next animation frame paces them.
  if (!State().bench) return std::chrono::steady_clock::duration::zero();
  return std::chrono::microseconds(16667);
}

// The page's animation frames pace the presents already (PumpEvents waits for the
// next one after every frame).
bool WaitForRefresh() {
  return false;
}

void FramePresented() {
  WebDisplay& d = State();
  d.presentedSinceWait = true;
  d.frames += 1;
}

void ShowScreen(const uint32_t* pixels, const std::wstring& title) {
  WebDisplay& d = State();
  uint32_t* out = d.rgba.data();
  for (int32_t i = 0; i < kScreenWidth * kScreenHeight; ++i) {
    const uint32_t p = pixels[i];
    out[i] = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
  }
  gravelux_show(out, kScreenWidth, kScreenHeight, WideToUtf8(title).c_str());
}

// A page cannot raise its own tab, and the browser captures the pointer for the
// canvas itself (the page asks for pointer capture on every press).
void RaiseWindow() {}
void SetCapture(bool) {}

// Closing the tab ends the page without asking the program.
bool PushCloseRequest() {
  return false;
}

void CloseWindow() {
  State().open = false;
  gravelux_clear();
}

}  // namespace host
}  // namespace wince
