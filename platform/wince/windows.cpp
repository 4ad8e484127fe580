// Window classes and windows: creation and destruction, z-order, activation, focus,
// capture, rectangles and painting.
#include <unistd.h>

#include <algorithm>
#include <cwchar>

#include "platform/wince/display.h"
#include "platform/wince/instance_registry.h"
#include "platform/wince/menu_bar.h"
#include "platform/wince/out_of_memory.h"
#include "platform/wince/shell_state.h"
#include "platform/wince/text_encoding.h"

namespace wince {

// Defined out of line because the header only declares MenuBarData, and the unique_ptr needs the
// complete type to delete it.
Window::~Window() = default;

namespace {

constexpr int kStockObjectCount = 6;  // white, light grey, grey, dark grey, black, null brush

// What a window shows where nothing was presented: its class's background brush.
uint32_t StockBrushColor(int index) {
  // The last entry only fills the null brush's place: BrushColor refuses that index before it asks
  // for a colour.
  static const uint32_t kColors[kStockObjectCount] = {0xFFFFFF, 0xC0C0C0, 0x808080,
                                                      0x404040, 0x000000, 0x000000};
  return kColors[index];
}

bool IsTopLevel(const Window& w) {
  return !w.IsChild();
}

}  // namespace

Shell& GetShell() {
  static Shell* shell = new Shell();  // lives until exit; windows may outlive main()
  return *shell;
}

// A handle keeps 20 bits of window id and the process id in the bits above, as many
// as a pointer has left: all 22 of a Linux process id in 64 bits; in a 32-bit address
// space (a browser page, always a device of its own) the low 10.
constexpr uint32_t kProcessIdMask = sizeof(uintptr_t) >= 8 ? 0x3FFFFF : 0x3FF;

// Masked to the bits a handle can hold, so it compares equal to a process id read back from a
// handle. With the 10-bit mask, process 5000 becomes 904 here and in its handles alike.
uint32_t ProcessId() {
  static const uint32_t pid = static_cast<uint32_t>(getpid()) & kProcessIdMask;
  return pid;
}

// Process 3 and window 5 give (0x300000 | 5) << 2 = 0xC00014. The id is cut to 20 bits, so ids
// must stay in that range to be found again.
HWND MakeWindowHandle(uint32_t pid, uint32_t id) {
  const uintptr_t value = ((static_cast<uintptr_t>(pid) << 20) | (id & 0xFFFFF)) << 2;
  return reinterpret_cast<HWND>(value);
}

// Undoes MakeWindowHandle: 0xC00014 >> 2 is 0x300005, which splits into process 3 and window 5.
// The shift drops the two low bits, so a marked handle decodes like a plain one. Id 0 is refused
// because no window has it.
bool DecodeWindowHandle(HWND hwnd, uint32_t* pid, uint32_t* id) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(hwnd) >> 2;
  if (value == 0) return false;
  *pid = static_cast<uint32_t>(value >> 20);
  *id = static_cast<uint32_t>(value & 0xFFFFF);
  return *id != 0;
}

// Also finds a window that is being destroyed, so callers that need a live one must test
// destroying themselves or use FindLocalWindow.
Window* FindWindowById(uint32_t id) {
  Shell& s = GetShell();
  auto it = s.windows.find(id);
  return it == s.windows.end() ? nullptr : it->second.get();
}

// A handle with marked low bits is not found; SetForegroundWindow clears them first. Once
// destroying is set the handle stops working for the window calls, while CallWindowProcedure still
// reaches the window by its id to deliver WM_DESTROY.
Window* FindLocalWindow(HWND hwnd) {
  uint32_t pid = 0;
  uint32_t id = 0;
  if ((reinterpret_cast<uintptr_t>(hwnd) & 3) != 0) return nullptr;
  if (!DecodeWindowHandle(hwnd, &pid, &id) || pid != ProcessId()) return nullptr;
  Window* w = FindWindowById(id);
  return w && !w->destroying ? w : nullptr;
}

// Creates an empty queue at a thread's first use. Map entries do not move, so the reference holds
// until ResetShellState clears the queues.
ThreadQueue& QueueOf(std::thread::id thread) {
  return GetShell().queues[thread];
}
ThreadQueue& CurrentQueue() {
  return QueueOf(std::this_thread::get_id());
}

void MarkScreenDirty() {
  GetShell().screenDirty = true;
}

// Sends a message at once, past the queue; a window that no longer exists answers 0. The procedure
// can create, activate or destroy windows, so callers must look a window up again by id or handle
// before they touch it after this call.
LRESULT CallWindowProcedure(uint32_t id, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = FindWindowById(id);
  if (!w || !w->proc) return 0;
  // The procedure may destroy the window: nothing of it is touched afterwards.
  const WNDPROC proc = w->proc;
  const HWND handle = w->handle;
  // Counting down in a destructor keeps the depth right even when a procedure throws and the
  // exception unwinds to FailOnOutOfMemory.
  struct Depth {
    int& depth;
    explicit Depth(int& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
  } depth(GetShell().procedureDepth);
  return proc(handle, message, wParam, lParam);
}

// With the order 1, 2, 3 and window 2 owned by 1, raising 1 first gives 2, 3, 1 and then moves its
// owned window: 3, 1, 2. An id outside the z-order, such as a child's, changes nothing.
void BringToFront(uint32_t id) {
  Shell& s = GetShell();
  auto it = std::find(s.zOrder.begin(), s.zOrder.end(), id);
  if (it == s.zOrder.end()) return;
  s.zOrder.erase(it);
  s.zOrder.push_back(id);
  // Windows it owns (its menu bars) stay in front of it.
  const Window* w = FindWindowById(id);
  // Collected before any of them moves, because changing the z-order would invalidate the loop
  // over it. The owned windows keep their order among themselves.
  std::vector<uint32_t> owned;
  for (uint32_t other : s.zOrder) {
    const Window* o = FindWindowById(other);
    if (o && w && o->parent == w->handle) owned.push_back(other);
  }
  for (uint32_t o : owned) {
    s.zOrder.erase(std::find(s.zOrder.begin(), s.zOrder.end(), o));
    s.zOrder.push_back(o);
  }
  MarkScreenDirty();
}

// Each WM_ACTIVATE runs program code that may activate yet another window, so s.active is compared
// with id again before every later step, and an overtaken activation stops there. Children, menu
// bars and windows being destroyed are ignored. A window that is already active is still raised
// but gets no message.
void ActivateWindow(uint32_t id, WORD how) {
  Shell& s = GetShell();
  if (id != 0) {
    Window* w = FindWindowById(id);
    if (!w || w->destroying || w->IsChild() || w->menuBar) return;
    BringToFront(id);
  }
  const uint32_t previous = s.active;
  if (previous == id) return;
  s.active = id;
  MarkScreenDirty();
  const Window* prevWindow = FindWindowById(previous);
  const Window* newWindow = FindWindowById(id);
  // Both handles are read before the first message, since the old window's procedure may destroy
  // either window. After that newWindow is only tested for null and never followed.
  const HWND prevHandle = prevWindow ? prevWindow->handle : nullptr;
  const HWND newHandle = newWindow ? newWindow->handle : nullptr;
  if (prevWindow) {
    CallWindowProcedure(previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0),
                        reinterpret_cast<LPARAM>(newHandle));
  }
  if (newWindow && s.active == id) {
    CallWindowProcedure(id, WM_ACTIVATE, MAKEWPARAM(how, 0), reinterpret_cast<LPARAM>(prevHandle));
  }
  // Keys go to the newly active window unless the focus already lies inside it.
  Window* now = FindWindowById(s.active);
  if (now && s.active == id) {
    const Window* f = FindWindowById(s.focus);
    bool inside = false;
    // Climbs from the focus window through its parents up to the top-level one. Without this walk,
    // activating a window would take the focus away from a child in it that already has it.
    for (const Window* p = f; p; p = p->IsChild() ? FindLocalWindow(p->parent) : nullptr) {
      if (p->id == id) inside = true;
    }
    if (!inside) SetFocus(now->handle);
  }
}

// The right and bottom edges lie outside a window: one spanning 0 to 480 contains x = 479 but not
// 480. Menu bars get a pass of their own first, so a bar wins even over a top-level window in
// front of it.
uint32_t WindowAtPoint(int32_t x, int32_t y) {
  Shell& s = GetShell();
  const auto contains = [&](const Window& w) {
    return w.visible && !w.destroying && x >= w.rect.left && x < w.rect.right && y >= w.rect.top &&
           y < w.rect.bottom;
  };
  for (auto it = s.zOrder.rbegin(); it != s.zOrder.rend(); ++it) {
    const Window* w = FindWindowById(*it);
    if (w && w->menuBar && contains(*w)) return w->id;
  }
  for (auto it = s.zOrder.rbegin(); it != s.zOrder.rend(); ++it) {
    const Window* w = FindWindowById(*it);
    if (!w || w->menuBar || !contains(*w)) continue;
    // The deepest visible child under the point.
    uint32_t hit = w->id;
    bool descended = true;
    while (descended) {
      descended = false;
      const Window* parent = FindWindowById(hit);
      // The map runs in ascending id order and a later match replaces an earlier one, so among
      // overlapping siblings the highest id wins. Each round goes one level deeper, until no child
      // contains the point.
      for (auto& entry : s.windows) {
        const Window& c = *entry.second;
        if (c.IsChild() && c.parent == parent->handle && contains(c)) {
          hit = c.id;
          descended = true;
        }
      }
    }
    return hit;
  }
  return 0;
}

DWORD ShellTickCount() {
  return GetTickCount();
}

// Windows go first, while classes, queues and focus state still exist for the procedures that
// receive WM_DESTROY. The tables are cleared only after that, and publishing comes last, when no
// window is left.
void ResetShellState() {
  Shell& s = GetShell();
  CloseAnyMenu();
  // Destroy top-level windows (children and owned windows go with them).
  while (!s.zOrder.empty()) {
    const uint32_t id = s.zOrder.back();
    const Window* w = FindWindowById(id);
    if (w) {
      DestroyWindow(w->handle);
    }
    // DestroyWindow refuses a window made by another thread. Taking the id out here as well lets
    // the loop end in that case; the record is then freed by the clear below without a WM_DESTROY.
    auto it = std::find(s.zOrder.begin(), s.zOrder.end(), id);
    if (it != s.zOrder.end()) s.zOrder.erase(it);
  }
  // The window id and atom counters are not reset, so a handle kept from before does not match the
  // next window created.
  s.windows.clear();
  s.classes.clear();
  s.queues.clear();
  s.input.clear();
  s.keyCharacters.clear();
  s.active = s.focus = s.capture = s.menuMode = 0;
  s.buttons = 0;
  s.pointer = POINT{0, 0};
  s.screenDirty = true;
  SetHostCapture(false);
  ForceDisplayTakenAway(false);
  PublishWindows();
}

}  // namespace wince

using namespace wince;

// Adding one keeps object 0 from becoming the null handle: the six objects get 0x10 to 0x60.
// BrushColor reads the number back from this form.
HGDIOBJ GetStockObject(int object) {
  if (object < 0 || object >= kStockObjectCount) return nullptr;
  return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(object + 1) << 4);
}

namespace wince {
// The colour a brush paints; false for the null brush or an unknown one.
bool BrushColor(HBRUSH brush, uint32_t* color) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(brush);
  if (value == 0 || (value & 0xF) != 0) return false;
  const uintptr_t index = (value >> 4) - 1;
  // 0x10 gives index 0, white; 0x60 gives index 5, the null brush, which paints nothing and ends
  // here with larger indices.
  if (index >= static_cast<uintptr_t>(kStockObjectCount) - 1) return false;
  *color = StockBrushColor(static_cast<int>(index));
  return true;
}
}  // namespace wince

namespace {

// Classes are keyed by folded name, so "Main" and "MAIN" clash, while the spelling given is kept
// for the windows. Failure returns 0 and sets the last error.
ATOM RegisterClassUnguarded(const WNDCLASSW* wc) {
  if (!wc || !wc->lpfnWndProc || !wc->lpszClassName || wc->lpszClassName[0] == 0 ||
      wc->cbClsExtra < 0 || wc->cbWndExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Shell& s = GetShell();
  const std::wstring key = FoldCase(wc->lpszClassName);
  if (s.classes.count(key) != 0) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  WindowClass c;
  c.name = wc->lpszClassName;
  c.proc = wc->lpfnWndProc;
  c.style = wc->style;
  c.background = wc->hbrBackground;
  c.instance = wc->hInstance;
  c.atom = s.nextAtom++;
  // An ATOM has 16 bits, so the one after 0xFFFF is 0, the failure value; numbering starts over at
  // 0xC000 instead.
  if (s.nextAtom == 0) s.nextAtom = 0xC000;
  s.classes[key] = c;
  return c.atom;
}

}  // namespace

ATOM RegisterClassW(const WNDCLASSW* wc) {
  return wince::FailOnOutOfMemory<ATOM>(ATOM{0}, [&] { return RegisterClassUnguarded(wc); });
}

// A class stays registered while a live window uses it. The instance plays no part, as the process
// has one class table keyed by name alone.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  (void)instance;
  if (!className) return FALSE;
  Shell& s = GetShell();
  const std::wstring key = FoldCase(className);
  auto it = s.classes.find(key);
  if (it == s.classes.end()) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return FALSE;
  }
  // A window already being destroyed does not hold its class back: it carries its own copy of the
  // procedure and the background.
  for (auto& entry : s.windows) {
    if (!entry.second->destroying && FoldCase(entry.second->className) == key) return FALSE;
  }
  s.classes.erase(it);
  return TRUE;
}

namespace {

// Everything that can be refused is checked before the window exists. It is then entered in the
// tables and sent WM_CREATE, WM_SIZE and WM_MOVE in that order, and a top-level window is
// published and activated last. Program code runs at each message, so from the first one on the
// window is reached only by id or handle.
HWND CreateWindowUnguarded(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                           int y, int width, int height, HWND parent, HMENU menu,
                           HINSTANCE instance, LPVOID param) {
  Shell& s = GetShell();
  if (!className) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto cls = s.classes.find(FoldCase(className));
  if (cls == s.classes.end()) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  // A parent or owner must be a live window of this process; a handle from another process fails
  // here.
  Window* parentWindow = nullptr;
  if (parent) {
    parentWindow = FindLocalWindow(parent);
    if (!parentWindow) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
  }
  if ((style & WS_CHILD) && !parentWindow) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A top-level window needs the device screen: a program that must be seen and has no
  // display gets no window (the host has said why).
  if (!(style & WS_CHILD) && !EnsureDisplay()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  // Skip ids still in use when the counter wraps.
  uint32_t id = s.nextWindowId;
  while (id == 0 || s.windows.count(id) != 0) id = (id + 1) & 0xFFFFF;
  // The counter stays within the 20 bits a handle can carry. The id after 0xFFFFF is 0, which the
  // search above passes over.
  s.nextWindowId = (id + 1) & 0xFFFFF;

  auto window = std::make_unique<Window>();
  Window& w = *window;
  w.id = id;
  w.handle = MakeWindowHandle(ProcessId(), id);
  w.className = cls->second.name;
  w.proc = cls->second.proc;
  w.background = cls->second.background;
  w.title = windowName ? windowName : L"";
  w.style = style;
  w.exStyle = exStyle;
  w.parent = parent;
  w.instance = instance;
  w.thread = std::this_thread::get_id();
  w.visible = (style & WS_VISIBLE) != 0;
  // A child's position is relative to its parent but stored in screen coordinates: at (10, 20),
  // sized 100 x 30, in a parent at (0, 52), it becomes 10, 72, 110, 102. CW_USEDEFAULT counts as
  // 0, and negative sizes become 0.
  if (style & WS_CHILD) {
    const int32_t cx = x == CW_USEDEFAULT ? 0 : x;
    const int32_t cy = (x == CW_USEDEFAULT || y == CW_USEDEFAULT) ? 0 : y;
    const int32_t cw = width == CW_USEDEFAULT ? 0 : std::max(width, 0);
    const int32_t ch = height == CW_USEDEFAULT ? 0 : std::max(height, 0);
    w.rect = RECT{parentWindow->rect.left + cx, parentWindow->rect.top + cy,
                  parentWindow->rect.left + cx + cw, parentWindow->rect.top + cy + ch};
  } else {
    // Default placement: the screen below the taskbar.
    const int32_t tx = x == CW_USEDEFAULT ? 0 : x;
    // A default x makes y default too, whatever y says. With every value default the rectangle is
    // 0, 52, 480, 640, which is 588 high.
    const int32_t ty = (x == CW_USEDEFAULT || y == CW_USEDEFAULT) ? kTaskbarHeight : y;
    const int32_t tw = width == CW_USEDEFAULT ? kScreenWidth : std::max(width, 0);
    const int32_t th =
        height == CW_USEDEFAULT ? kScreenHeight - kTaskbarHeight : std::max(height, 0);
    w.rect = RECT{tx, ty, tx + tw, ty + th};
  }
  // Copied out now because the reference w dangles once a procedure has destroyed the window.
  const HWND handle = w.handle;
  const bool topLevel = IsTopLevel(w);
  const bool visible = w.visible;
  const int32_t cw = w.Width();
  const int32_t ch = w.Height();
  const int32_t clientX = w.rect.left;
  const int32_t clientY = w.rect.top;
  // Entered before WM_CREATE, so that the procedure can already use its own handle in calls that
  // look the window up.
  s.windows[id] = std::move(window);
  if (topLevel) s.zOrder.push_back(id);
  MarkScreenDirty();

  // Carries the placement worked out above, so the procedure does not see CW_USEDEFAULT in it.
  CREATESTRUCTW cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cx = cw;
  cs.cy = ch;
  cs.x = clientX;
  cs.y = clientY;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  // The procedure refuses the window by answering -1. It still goes through DestroyWindow, so it
  // receives WM_DESTROY and any children it made in WM_CREATE are removed with it.
  if (CallWindowProcedure(id, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  if (!FindLocalWindow(handle)) return nullptr;  // destroyed during WM_CREATE
  CallWindowProcedure(id, WM_SIZE, SIZE_RESTORED,
                      MAKELPARAM(static_cast<WORD>(cw), static_cast<WORD>(ch)));
  CallWindowProcedure(id, WM_MOVE, 0,
                      MAKELPARAM(static_cast<WORD>(clientX), static_cast<WORD>(clientY)));
  if (topLevel && FindLocalWindow(handle)) {
    PublishWindows();
    if (visible && !FindLocalWindow(handle)->menuBar) ActivateWindow(id, WA_ACTIVE);
  }
  // Activation runs procedures as well, so the handle is returned only if the window has survived
  // that.
  return FindLocalWindow(handle) ? handle : nullptr;
}

}  // namespace

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  return wince::FailOnOutOfMemory<HWND>(nullptr, [&] {
    return CreateWindowUnguarded(exStyle, className, windowName, style, x, y, width, height, parent,
                                 menu, instance, param);
  });
}

// The window is hidden and gives up the foreground while it can still be found; then it is marked,
// told with WM_DESTROY, followed by its dependants and erased. Only the thread that made a window
// may destroy it; any other gets FALSE and an invalid handle error.
BOOL DestroyWindow(HWND hwnd) {
  Shell& s = GetShell();
  Window* w = FindLocalWindow(hwnd);
  if (!w || w->thread != std::this_thread::get_id()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const uint32_t id = w->id;
  const bool topLevel = IsTopLevel(*w);
  w->visible = false;
  MarkScreenDirty();
  if (s.menuMode == id) CloseAnyMenu();
  // The foreground passes to the next top-level window before this one goes.
  if (s.active == id) {
    uint32_t next = 0;
    // Searches from the front for the first visible window that can be active; menu bars cannot.
    // With none left, next stays 0 and no window is in the foreground.
    for (auto it = s.zOrder.rbegin(); it != s.zOrder.rend(); ++it) {
      const Window* o = FindWindowById(*it);
      if (o && o->id != id && o->visible && !o->destroying && !o->menuBar) {
        next = o->id;
        break;
      }
    }
    ActivateWindow(next, WA_ACTIVE);
  }
  // Handing over the foreground ran other code, which may have destroyed this window already, so
  // the earlier pointer is not trusted.
  w = FindWindowById(id);
  if (!w || w->destroying) return FALSE;
  // From here FindLocalWindow no longer finds it, so a DestroyWindow on the same handle from
  // inside WM_DESTROY fails instead of recursing.
  w->destroying = true;
  if (s.capture == id) ReleaseCapture();
  if (s.focus == id) s.focus = 0;

  CallWindowProcedure(id, WM_DESTROY, 0, 0);
  // Children and owned windows the procedure left behind go too.
  std::vector<HWND> dependants;
  // Handles are gathered first because each destruction erases from this map. Every call below
  // takes care of its own dependants, and one that has gone before its turn merely returns FALSE.
  for (auto& entry : s.windows) {
    if (entry.second->parent == hwnd && !entry.second->destroying) {
      dependants.push_back(entry.second->handle);
    }
  }
  for (HWND d : dependants) DestroyWindow(d);

  auto z = std::find(s.zOrder.begin(), s.zOrder.end(), id);
  if (z != s.zOrder.end()) s.zOrder.erase(z);
  // A last sweep after all the program code has run. Ids come round again when the counter wraps,
  // so an entry left here could later point at an unrelated window.
  if (s.capture == id) s.capture = 0;
  if (s.focus == id) s.focus = 0;
  if (s.active == id) s.active = 0;
  if (s.menuMode == id) s.menuMode = 0;
  s.windows.erase(id);
  if (topLevel) PublishWindows();
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  return FindLocalWindow(hwnd) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  const Window* w = FindLocalWindow(hwnd);
  return w && w->visible ? TRUE : FALSE;
}

// Returns whether the window was visible before, not whether the call succeeded. Minimising counts
// as hiding. Showing a window that is already visible sends no WM_SHOWWINDOW but still activates
// it, unless SW_SHOWNA asks for no activation.
BOOL ShowWindow(HWND hwnd, int showCommand) {
  Shell& s = GetShell();
  Window* w = FindLocalWindow(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const uint32_t id = w->id;
  const BOOL wasVisible = w->visible ? TRUE : FALSE;
  const bool show = showCommand != SW_HIDE && showCommand != SW_MINIMIZE;
  if (show != w->visible) {
    w->visible = show;
    // A window that appears needs painting; a hidden one drops its pending paint.
    w->invalid = show;
    MarkScreenDirty();
    CallWindowProcedure(id, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  }
  w = FindWindowById(id);
  if (!w || w->destroying) return wasVisible;
  if (show && !w->IsChild() && !w->menuBar && showCommand != SW_SHOWNA) {
    ActivateWindow(id, WA_ACTIVE);
  } else if (!show && s.active == id) {
    // Hiding the foreground window passes the foreground on by the same search as DestroyWindow.
    uint32_t next = 0;
    for (auto it = s.zOrder.rbegin(); it != s.zOrder.rend(); ++it) {
      const Window* o = FindWindowById(*it);
      if (o && o->id != id && o->visible && !o->destroying && !o->menuBar) {
        next = o->id;
        break;
      }
    }
    ActivateWindow(next, WA_ACTIVE);
  }
  return wasVisible;
}

// Sends WM_PAINT directly instead of waiting for the queue. The flag is not cleared here: the
// procedure does that through BeginPaint or ValidateRect, and until it does the window stays due
// for painting.
BOOL UpdateWindow(HWND hwnd) {
  Window* w = FindLocalWindow(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (w->visible && w->invalid) CallWindowProcedure(w->id, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  const Window* w = FindLocalWindow(hwnd);
  if (!w || !rect) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = w->rect;
  return TRUE;
}

// Windows have no frame, so the client area is the whole window rectangle moved to the origin.
BOOL GetClientRect(HWND hwnd, RECT* rect) {
  const Window* w = FindLocalWindow(hwnd);
  if (!w || !rect) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = RECT{0, 0, w->Width(), w->Height()};
  return TRUE;
}

// Positions of children are given relative to the parent and those of top-level windows in screen
// coordinates; a negative size becomes 0. The new rectangles are all stored before any message
// goes out, so a procedure sees the finished layout. WM_SIZE goes out only for a changed size,
// WM_MOVE only for a changed position.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  Shell& s = GetShell();
  Window* w = FindLocalWindow(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  int32_t left = x;
  int32_t top = y;
  if (w->IsChild()) {
    if (const Window* p = FindLocalWindow(w->parent)) {
      left += p->rect.left;
      top += p->rect.top;
    }
  }
  const RECT old = w->rect;
  const RECT now{left, top, left + std::max(width, 0), top + std::max(height, 0)};
  const int32_t dx = now.left - old.left;
  const int32_t dy = now.top - old.top;
  w->rect = now;
  // Children keep their place relative to the parent.
  if (dx != 0 || dy != 0) {
    // A work list reaches every level of children. If the parent moves from (0, 52) to (20, 72),
    // dx and dy are 20 and a child at left 10 goes to 30. Owned top-level windows stay where they
    // are, and the children shifted here get no WM_MOVE.
    std::vector<uint32_t> pending{w->id};
    while (!pending.empty()) {
      const HWND parentHandle = FindWindowById(pending.back())->handle;
      pending.pop_back();
      for (auto& entry : s.windows) {
        Window& c = *entry.second;
        if (c.IsChild() && c.parent == parentHandle) {
          c.rect.left += dx, c.rect.right += dx, c.rect.top += dy, c.rect.bottom += dy;
          pending.push_back(c.id);
        }
      }
    }
  }
  if (repaint) w->invalid = true;
  MarkScreenDirty();
  // Kept because the WM_SIZE procedure may destroy the window; the WM_MOVE after it then finds
  // nothing and does no harm.
  const uint32_t id = w->id;
  const LONG clientLeft = x;
  const LONG clientTop = y;
  if (now.right - now.left != old.right - old.left ||
      now.bottom - now.top != old.bottom - old.top) {
    CallWindowProcedure(id, WM_SIZE, SIZE_RESTORED,
                        MAKELPARAM(static_cast<WORD>(now.right - now.left),
                                   static_cast<WORD>(now.bottom - now.top)));
  }
  if (dx != 0 || dy != 0) {
    CallWindowProcedure(id, WM_MOVE, 0,
                        MAKELPARAM(static_cast<WORD>(clientLeft), static_cast<WORD>(clientTop)));
  }
  return TRUE;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  Window* w = FindLocalWindow(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  w->title = text ? text : L"";
  MarkScreenDirty();
  // FindWindowW can search by title, so other processes need the new one.
  if (!w->IsChild()) PublishWindows();
  return TRUE;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount) {
  const Window* w = FindLocalWindow(hwnd);
  if (!w || !buffer || maxCount <= 0) return 0;
  // One place is kept for the terminating zero: "Notepad" with a maxCount of 5 gives "Note" and
  // the result 4.
  const size_t n = std::min(w->title.size(), static_cast<size_t>(maxCount - 1));
  wmemcpy(buffer, w->title.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

// Invalidity is one flag per window, so a rectangle still marks the whole window. A null handle
// marks every window of the process.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  (void)rect, (void)erase;
  Shell& s = GetShell();
  if (!hwnd) {
    for (auto& entry : s.windows) entry.second->invalid = true;
    MarkScreenDirty();
    return TRUE;
  }
  Window* w = FindLocalWindow(hwnd);
  if (!w) return FALSE;
  w->invalid = true;
  MarkScreenDirty();
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  (void)rect;
  Window* w = FindLocalWindow(hwnd);
  if (!w) return FALSE;
  w->invalid = false;
  return TRUE;
}

namespace {

// Searches front to back, so the frontmost match wins; hidden windows count too. A null argument
// matches anything, classes compare without regard to case and titles exactly. Other processes are
// asked only when this one has no match.
HWND FindWindowUnguarded(LPCWSTR className, LPCWSTR windowName) {
  Shell& s = GetShell();
  const std::wstring key = className ? FoldCase(className) : std::wstring();
  for (auto it = s.zOrder.rbegin(); it != s.zOrder.rend(); ++it) {
    const Window* w = FindWindowById(*it);
    if (!w || w->destroying) continue;
    if (className && FoldCase(w->className) != key) continue;
    if (windowName && w->title != windowName) continue;
    return w->handle;
  }
  return FindRemoteWindow(className, windowName);
}

}  // namespace

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  return wince::FailOnOutOfMemory<HWND>(nullptr,
                                        [&] { return FindWindowUnguarded(className, windowName); });
}

BOOL SetForegroundWindow(HWND hwnd) {
  // Callers may mark the handle in its low bits; the window is the same.
  const HWND plain = reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(hwnd) & ~uintptr_t{3});
  uint32_t pid = 0;
  uint32_t id = 0;
  if (!DecodeWindowHandle(plain, &pid, &id)) return FALSE;
  // A window of another process cannot be activated through this shell's state, so its process is
  // asked, and the answer to that request is the result.
  if (pid != ProcessId()) return RequestRemoteRaise(pid, id) ? TRUE : FALSE;
  Window* w = FindLocalWindow(plain);
  if (!w) return FALSE;
  // A child or a menu bar brings its top-level window.
  while (w && w->IsChild()) w = FindLocalWindow(w->parent);
  if (w && w->menuBar) w = FindLocalWindow(w->parent);
  if (!w) return FALSE;
  ActivateWindow(w->id, WA_ACTIVE);
  RaiseHostWindow();
  return TRUE;
}

HWND GetForegroundWindow() {
  const Window* w = FindWindowById(GetShell().active);
  return w ? w->handle : nullptr;
}

HWND GetActiveWindow() {
  return GetForegroundWindow();
}

// Returns the window that had the focus before, or null when there was none or the handle is
// invalid. Setting the same window again sends nothing, and a null handle clears the focus without
// WM_KILLFOCUS.
HWND SetFocus(HWND hwnd) {
  Shell& s = GetShell();
  const Window* old = FindWindowById(s.focus);
  const HWND oldHandle = old ? old->handle : nullptr;
  if (!hwnd) {
    s.focus = 0;
    return oldHandle;
  }
  Window* w = FindLocalWindow(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (s.focus == w->id) return oldHandle;
  const uint32_t id = w->id;
  // Stored before WM_KILLFOCUS, so GetFocus already names the new window during it. That procedure
  // may move the focus again, in which case WM_SETFOCUS is left out for this window.
  s.focus = id;
  if (old) CallWindowProcedure(old->id, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (s.focus == id) CallWindowProcedure(id, WM_SETFOCUS, reinterpret_cast<WPARAM>(oldHandle), 0);
  return oldHandle;
}

HWND GetFocus() {
  const Window* w = FindWindowById(GetShell().focus);
  return w ? w->handle : nullptr;
}

HWND SetCapture(HWND hwnd) {
  Shell& s = GetShell();
  const Window* old = FindWindowById(s.capture);
  const HWND oldHandle = old ? old->handle : nullptr;
  Window* w = FindLocalWindow(hwnd);
  // An invalid or null handle leaves the current capture in place; only ReleaseCapture or the end
  // of the window gives it up.
  if (!w) return oldHandle;
  s.capture = w->id;
  // The host's capture is switched together with the shell's, here and in ReleaseCapture.
  SetHostCapture(true);
  return oldHandle;
}

BOOL ReleaseCapture() {
  Shell& s = GetShell();
  s.capture = 0;
  SetHostCapture(false);
  return TRUE;
}

HWND GetCapture() {
  const Window* w = FindWindowById(GetShell().capture);
  return w ? w->handle : nullptr;
}

// The client origin is the window's top-left corner: in a window at (0, 52), client point (10, 5)
// is screen point (10, 57).
BOOL ClientToScreen(HWND hwnd, POINT* point) {
  const Window* w = FindLocalWindow(hwnd);
  if (!w || !point) return FALSE;
  point->x += w->rect.left;
  point->y += w->rect.top;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  const Window* w = FindLocalWindow(hwnd);
  if (!w || !point) return FALSE;
  point->x -= w->rect.left;
  point->y -= w->rect.top;
  return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  Window* w = FindLocalWindow(hwnd);
  if (!w || !paint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *paint = PAINTSTRUCT{};
  // The shell paints the class background itself when it composes the screen.
  paint->hdc = reinterpret_cast<HDC>(static_cast<uintptr_t>(w->id) << 4);
  paint->fErase = FALSE;
  paint->rcPaint = RECT{0, 0, w->Width(), w->Height()};
  // Clearing the flag here is what ends the WM_PAINT cycle; the paint rectangle covers the whole
  // client area because no smaller region is recorded.
  w->invalid = false;
  MarkScreenDirty();
  return paint->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  (void)paint;
  return FindLocalWindow(hwnd) ? TRUE : FALSE;
}
