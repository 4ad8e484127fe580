#include "platform/wince/input_router.h"

#include "platform/wince/menu_bar.h"

namespace wince {
namespace {

WPARAM ButtonFlag(PointerButton b) {
  switch (b) {
    case PointerButton::kLeft:
      return MK_LBUTTON;
    case PointerButton::kRight:
      return MK_RBUTTON;
    case PointerButton::kMiddle:
      return MK_MBUTTON;
    default:
      return 0;
  }
}

UINT ButtonMessage(PointerButton b, bool down) {
  switch (b) {
    case PointerButton::kLeft:
      return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case PointerButton::kRight:
      return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    default:
      return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
  }
}

// Client coordinates as two signed 16-bit values; points far outside are clamped to
// the 16-bit range rather than wrapped.
LPARAM PackPoint(int32_t x, int32_t y) {
  const auto clamp16 = [](int32_t v) {
    return static_cast<WORD>(static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v));
  };
  return MAKELPARAM(clamp16(x), clamp16(y));
}

bool Passes(const MSG& m, HWND filter, UINT filterMin, UINT filterMax) {
  if (filter && m.hwnd != filter) return false;
  if (filterMin == 0 && filterMax == 0) return true;
  return m.message >= filterMin && m.message <= filterMax;
}

// The window that a queued input goes to, and the message it makes; false when the
// input reaches no window. Button state and the pointer position are updated by the
// caller once the message is taken.
bool Route(const RawInput& in, WPARAM buttons, MSG* m, uint32_t* target) {
  Shell& s = GetShell();
  *m = MSG{};
  m->time = in.time;
  m->pt = POINT{in.x, in.y};
  switch (in.kind) {
    case InputKind::kButtonDown:
    case InputKind::kButtonUp:
    case InputKind::kMove: {
      // An open pop-up takes all pointer input, then the capture, then the window
      // under the point.
      uint32_t id = s.menuMode;
      if (!FindWindowById(id)) id = FindWindowById(s.capture) ? s.capture : 0;
      if (id == 0) id = WindowAtPoint(in.x, in.y);
      const Window* w = FindWindowById(id);
      if (!w) return false;
      const bool down = in.kind == InputKind::kButtonDown;
      WPARAM held = buttons;
      if (in.kind == InputKind::kButtonDown) held |= ButtonFlag(in.button);
      if (in.kind == InputKind::kButtonUp) held &= ~ButtonFlag(in.button);
      m->hwnd = w->handle;
      m->message = in.kind == InputKind::kMove ? WM_MOUSEMOVE : ButtonMessage(in.button, down);
      m->wParam = held;
      m->lParam = PackPoint(in.x - w->rect.left, in.y - w->rect.top);
      *target = id;
      return true;
    }
    case InputKind::kWheel: {
      uint32_t id = FindWindowById(s.capture) ? s.capture : s.focus;
      if (!FindWindowById(id)) id = s.active;
      const Window* w = FindWindowById(id);
      if (!w) return false;
      m->hwnd = w->handle;
      m->message = WM_MOUSEWHEEL;
      m->wParam = MAKEWPARAM(static_cast<WORD>(buttons),
                             static_cast<WORD>(static_cast<int16_t>(in.wheelDelta)));
      m->lParam = PackPoint(in.x, in.y);  // the wheel reports screen coordinates
      *target = id;
      return true;
    }
    case InputKind::kKeyDown:
    case InputKind::kKeyUp: {
      uint32_t id = in.kind == InputKind::kKeyDown ? MenuBarForKey(in.vk) : 0;
      if (id == 0 && in.kind == InputKind::kKeyUp && FindWindowById(s.menuMode)) id = s.menuMode;
      if (id == 0) id = FindWindowById(s.focus) ? s.focus : s.active;
      const Window* w = FindWindowById(id);
      if (!w) return false;
      m->hwnd = w->handle;
      m->message = in.kind == InputKind::kKeyDown ? WM_KEYDOWN : WM_KEYUP;
      m->wParam = in.vk;
      // Repeat count 1; bit 30: the key was down before; bits 30 and 31 on release.
      uint32_t flags = 1;
      if (in.kind == InputKind::kKeyDown && in.repeat) flags |= 1u << 30;
      if (in.kind == InputKind::kKeyUp) flags |= (1u << 30) | (1u << 31);
      m->lParam = static_cast<LPARAM>(flags);
      *target = id;
      return true;
    }
  }
  return false;
}

}  // namespace

void QueueInput(const RawInput& input) {
  GetShell().input.push_back(input);
}

bool TakeInputMessage(MSG* msg, HWND filter, UINT filterMin, UINT filterMax, bool remove) {
  Shell& s = GetShell();
  while (!s.input.empty()) {
    const RawInput in = s.input.front();
    MSG m;
    uint32_t target = 0;
    const bool routed = Route(in, s.buttons, &m, &target);
    const Window* w = routed ? FindWindowById(target) : nullptr;
    if (!w || w->thread != std::this_thread::get_id()) {
      // Reaches no window of ours: the input is used up all the same.
      s.input.pop_front();
      if (in.kind == InputKind::kButtonDown) s.buttons |= ButtonFlag(in.button);
      if (in.kind == InputKind::kButtonUp) s.buttons &= ~ButtonFlag(in.button);
      if (in.kind != InputKind::kKeyDown && in.kind != InputKind::kKeyUp) s.pointer = m.pt;
      continue;
    }
    if (!Passes(m, filter, filterMin, filterMax)) return false;
    if (remove) {
      s.input.pop_front();
      if (in.kind == InputKind::kButtonDown) s.buttons |= ButtonFlag(in.button);
      if (in.kind == InputKind::kButtonUp) s.buttons &= ~ButtonFlag(in.button);
      if (in.kind == InputKind::kKeyDown) s.keyCharacters[in.vk] = in.character;
      if (in.kind != InputKind::kKeyDown && in.kind != InputKind::kKeyUp) s.pointer = m.pt;
      // A press on another top-level window brings it to the front first.
      if (in.kind == InputKind::kButtonDown && s.menuMode == 0) {
        const Window* top = w;
        while (top && top->IsChild()) top = FindLocalWindow(top->parent);
        if (top && !top->menuBar && top->id != s.active) {
          const HWND handle = m.hwnd;
          ActivateWindow(top->id, WA_CLICKACTIVE);
          if (!FindLocalWindow(handle)) continue;
        }
      }
    }
    *msg = m;
    return true;
  }
  return false;
}

void PostCloseToForeground() {
  Shell& s = GetShell();
  uint32_t id = s.active;
  if (!FindWindowById(id)) {
    id = 0;
    for (auto it = s.zOrder.rbegin(); it != s.zOrder.rend() && id == 0; ++it) {
      const Window* w = FindWindowById(*it);
      if (w && !w->menuBar && !w->destroying) id = w->id;
    }
  }
  if (const Window* w = FindWindowById(id)) PostMessageW(w->handle, WM_CLOSE, 0, 0);
}

}  // namespace wince
