// The message queue of each thread and the calls that fill and drain it.
//
// PeekMessageW looks, in this order, at: messages posted to the thread (WM_QUIT among
// them at the place where PostQuitMessage put it, so messages posted before the quit
// come first and messages posted after it stay behind), device input, and last a
// WM_PAINT for a visible window that needs painting.
#include <algorithm>

#include "platform/wince/display.h"
#include "platform/wince/input_router.h"
#include "platform/wince/shell_state.h"

namespace wince {
namespace {

bool PassesFilter(const MSG& m, HWND filter, UINT filterMin, UINT filterMax) {
  // The quit message belongs to the thread and passes every window filter.
  if (filter && m.message != WM_QUIT && m.hwnd != filter) return false;
  if (filterMin == 0 && filterMax == 0) return true;
  return m.message >= filterMin && m.message <= filterMax;
}

bool TakePosted(MSG* msg, HWND filter, UINT filterMin, UINT filterMax, bool remove) {
  ThreadQueue& q = CurrentQueue();
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!PassesFilter(*it, filter, filterMin, filterMax)) continue;
    *msg = *it;
    if (remove) {
      if (it->message == WM_QUIT) q.quitPosted = false;
      q.posted.erase(it);
    }
    return true;
  }
  return false;
}

bool TakePaint(MSG* msg, HWND filter, UINT filterMin, UINT filterMax) {
  Shell& s = GetShell();
  const auto thread = std::this_thread::get_id();
  for (auto& entry : s.windows) {
    const Window& w = *entry.second;
    if (!w.visible || !w.invalid || w.destroying || w.thread != thread) continue;
    MSG m{};
    m.hwnd = w.handle;
    m.message = WM_PAINT;
    m.time = ShellTickCount();
    m.pt = s.pointer;
    if (!PassesFilter(m, filter, filterMin, filterMax)) continue;
    // WM_PAINT stays until the window is validated, whatever the remove flag.
    *msg = m;
    return true;
  }
  return false;
}

}  // namespace
}  // namespace wince

using namespace wince;

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  PumpHostEvents();
  const bool remove = (removeFlags & PM_REMOVE) != 0;
  if (TakePosted(msg, hwnd, filterMin, filterMax, remove)) return TRUE;
  if (TakeInputMessage(msg, hwnd, filterMin, filterMax, remove)) return TRUE;
  if (TakePaint(msg, hwnd, filterMin, filterMax)) return TRUE;
  RefreshScreen();
  return FALSE;
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  while (!PeekMessageW(msg, hwnd, filterMin, filterMax, PM_REMOVE)) WaitForHostEvent(10);
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN) return FALSE;
  Shell& s = GetShell();
  auto it = s.keyCharacters.find(static_cast<UINT>(msg->wParam));
  if (it == s.keyCharacters.end() || it->second == 0) return FALSE;
  // The character goes in front of everything posted since, as if typed now.
  ThreadQueue& q = CurrentQueue();
  MSG c = *msg;
  c.message = WM_CHAR;
  c.wParam = it->second;
  q.posted.push_front(c);
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  Window* w = FindLocalWindow(msg->hwnd);
  if (!w || w->thread != std::this_thread::get_id()) return 0;
  return CallWindowProcedure(w->id, msg->message, msg->wParam, msg->lParam);
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = FindLocalWindow(hwnd);
  // Messages are sent only within the window's own thread.
  if (!w || w->thread != std::this_thread::get_id()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return CallWindowProcedure(w->id, message, wParam, lParam);
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = ShellTickCount();
  m.pt = GetShell().pointer;
  if (!hwnd) {
    // A thread message: it goes to the caller's own queue.
    CurrentQueue().posted.push_back(m);
    return TRUE;
  }
  Window* w = FindLocalWindow(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  QueueOf(w->thread).posted.push_back(m);
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  ThreadQueue& q = CurrentQueue();
  // One quit per thread at a time; a second request keeps the first place and code.
  if (q.quitPosted) return;
  MSG m{};
  m.message = WM_QUIT;
  m.wParam = static_cast<WPARAM>(static_cast<intptr_t>(exitCode));
  m.time = ShellTickCount();
  q.posted.push_back(m);
  q.quitPosted = true;
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // the shell paints the background itself
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) SetFocus(hwnd);
      return 0;
    default:
      return 0;
  }
}
