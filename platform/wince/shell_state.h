// The emulated device's window system: every window, class and queue of this process.
// One instance per process, reached through GetShell(). Windows, their classes and
// their queues are used from the thread that made them (the program has one thread).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/wince.h"

namespace wince {

// The device screen.
constexpr int32_t kScreenWidth = 480;
constexpr int32_t kScreenHeight = 640;
constexpr int32_t kTaskbarHeight = 52;
constexpr int32_t kMenuBarHeight = 52;

struct MenuBarData;

struct WindowClass {
  std::wstring name;
  WNDPROC proc = nullptr;
  UINT style = 0;
  HBRUSH background = nullptr;
  HINSTANCE instance = nullptr;
  ATOM atom = 0;
};

struct Window {
  uint32_t id = 0;
  HWND handle = nullptr;
  std::wstring className;
  WNDPROC proc = nullptr;
  HBRUSH background = nullptr;
  std::wstring title;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;  // parent of a child window, owner of a top-level one
  HINSTANCE instance = nullptr;
  RECT rect{};  // screen coordinates
  bool visible = false;
  bool invalid = true;
  bool destroying = false;
  std::thread::id thread;
  std::unique_ptr<MenuBarData> menuBar;  // set for soft-key menu bars
  // Pixels last presented into the client area, top-left anchored, kept as given (rows
  // packed, presentedFormat) and widened to XRGB8888 only when the screen is composed.
  // The block may be shared with the device that presented it; whoever holds it alone
  // may write into it, nobody else does.
  std::shared_ptr<std::vector<uint8_t>> presented;
  int32_t presentedWidth = 0;
  int32_t presentedHeight = 0;
  uint32_t presentedFormat = 0;  // a ShellPixelFormat value

  ~Window();
  bool IsChild() const { return (style & WS_CHILD) != 0; }
  int32_t Width() const { return rect.right - rect.left; }
  int32_t Height() const { return rect.bottom - rect.top; }
};

// Device input before it is routed to a window: routing happens when the message is
// retrieved, so a pop-up opened by an earlier event already catches the next one.
enum class InputKind { kButtonDown, kButtonUp, kMove, kWheel, kKeyDown, kKeyUp };
enum class PointerButton { kNone, kLeft, kRight, kMiddle };

struct RawInput {
  InputKind kind = InputKind::kMove;
  PointerButton button = PointerButton::kNone;
  int32_t x = 0;  // screen coordinates
  int32_t y = 0;
  int32_t wheelDelta = 0;
  UINT vk = 0;
  uint32_t character = 0;  // the character a key press types, 0 for none
  bool repeat = false;
  DWORD time = 0;
};

struct ThreadQueue {
  std::deque<MSG> posted;  // WM_QUIT sits here as a marker where PostQuitMessage put it
  bool quitPosted = false;
};

struct Shell {
  std::map<uint32_t, std::unique_ptr<Window>> windows;
  std::vector<uint32_t> zOrder;                 // top-level windows, back to front
  std::map<std::wstring, WindowClass> classes;  // by lower-case name
  std::map<std::thread::id, ThreadQueue> queues;
  std::deque<RawInput> input;
  uint32_t nextWindowId = 1;
  ATOM nextAtom = 0xC000;
  uint32_t active = 0;    // the foreground top-level window
  uint32_t focus = 0;     // the window that receives keys
  uint32_t capture = 0;   // the window that receives all pointer input
  uint32_t menuMode = 0;  // a menu bar whose pop-up is open
  POINT pointer{};
  WPARAM buttons = 0;  // MK_ flags held now
  // Character typed by each virtual key at its last press, for TranslateMessage.
  std::map<UINT, uint32_t> keyCharacters;
  bool screenDirty = true;
  // Window procedures running now, nested: a host that suspends the program (the
  // browser's) does so only where no procedure is on the stack.
  int procedureDepth = 0;
};

Shell& GetShell();
// Destroys every window and forgets classes, queues and input (test isolation).
void ResetShellState();

// Handles: ((pid << 20) | id) << 2, so handles of other processes are told apart and
// the two low bits are free.
HWND MakeWindowHandle(uint32_t pid, uint32_t id);
bool DecodeWindowHandle(HWND hwnd, uint32_t* pid, uint32_t* id);
uint32_t ProcessId();

// The live window of this process behind a handle, or null. Destroyed windows and
// windows of other processes are not found.
Window* FindLocalWindow(HWND hwnd);
Window* FindWindowById(uint32_t id);
ThreadQueue& QueueOf(std::thread::id thread);
ThreadQueue& CurrentQueue();

// Top-level window that becomes the foreground window, with WM_ACTIVATE sent to the
// old and the new one. 0 clears the foreground window.
void ActivateWindow(uint32_t id, WORD how);
// Moves a top-level window to the front of the z-order.
void BringToFront(uint32_t id);
// The window under a screen point: menu bars first, then top-level windows front to
// back, then their children. 0 when the point is on no window.
uint32_t WindowAtPoint(int32_t x, int32_t y);
void MarkScreenDirty();
// The colour a brush paints; false for the null brush or an unknown one.
bool BrushColor(HBRUSH brush, uint32_t* color);

DWORD ShellTickCount();
LRESULT CallWindowProcedure(uint32_t id, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace wince
