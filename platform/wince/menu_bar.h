// The soft-key menu bar: a window at the bottom of the screen with two soft keys read
// from the menu-bar record, each opening a pop-up of the menu the record names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/wince.h"
#include "platform/wince/canvas.h"

namespace wince {

struct Window;

struct SoftKey {
  std::wstring text;
  uint16_t command = 0;
  uint8_t state = 0;
  uint8_t style = 0;
  int popup = -1;  // index into MenuBarData::popups, -1: the key sends its command
};

struct PopupItem {
  std::wstring text;
  uint16_t command = 0;
  bool separator = false;
};

struct MenuBarData {
  HWND parent = nullptr;
  std::vector<SoftKey> keys;
  std::vector<std::vector<PopupItem>> popups;
  int pressedKey = -1;  // a command key held down
  int openKey = -1;     // the key whose pop-up is open
  int highlight = -1;   // the highlighted item of the open pop-up
  int pressedItem = -1;
  RECT popupRect{};             // screen coordinates
  std::vector<RECT> itemRects;  // screen coordinates
};

LRESULT CALLBACK MenuBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Closes the open pop-up, if any.
void CloseAnyMenu();
// The menu bar that a key press goes to instead of the focus window: the bar with the
// open pop-up, or for F1 and F2 the foreground window's menu bar. 0 for none.
uint32_t MenuBarForKey(UINT vk);
// Draws a menu bar and its open pop-up.
void DrawMenuBar(const Window& bar, Canvas& canvas);

// Geometry for test hooks, in screen coordinates.
bool SoftKeyScreenRect(HWND bar, int key, RECT* rect);
bool OpenPopupItemScreenRect(int item, RECT* rect);
HWND MenuBarOwnedBy(HWND parent);

}  // namespace wince
