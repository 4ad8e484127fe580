/*
 * Builds the soft-key bar from a module's menu-bar record, runs its pop-up and paints both.
 * SHCreateMenuBar parses the record into a MenuBarData and attaches it to a bar window;
 * MenuBarProc then passes pointer and key messages to OnPointer and OnKey. These end in PressKey
 * or Choose, which post WM_COMMAND to the parent. Shell::menuMode holds the id of the bar whose
 * pop-up is open, and Open and Close must keep it in step with openKey and itemRects. Hit testing
 * and drawing work in screen coordinates.
 */
#include "platform/wince/menu_bar.h"

#include <algorithm>

#include "platform/wince/module.h"
#include "platform/wince/out_of_memory.h"
#include "platform/wince/shell_state.h"
#include "platform/wince/text_renderer.h"

namespace wince {
namespace {

const wchar_t kMenuBarClass[] = L"SoftKeyBar";
constexpr int kMaxSoftKeys = 2;
// The header is two 16-bit values, the menu id and the button count; the buttons follow at once.
constexpr size_t kRecordHeader = 4;
// ParseMenuBar reads from each button the command at offset 2, state at 4, style at 5, string id
// at 6 and pop-up index at 10.
constexpr size_t kButtonSize = 12;
constexpr int32_t kItemHeight = 36;
constexpr int32_t kSeparatorHeight = 11;
constexpr int32_t kItemPadding = 16;
constexpr int32_t kMinPopupWidth = 160;

constexpr uint32_t kBarColor = 0x2E3640;
constexpr uint32_t kBarLineColor = 0x5B6775;
constexpr uint32_t kKeyActiveColor = 0x3A74C4;
constexpr uint32_t kKeyTextColor = 0xFFFFFF;
constexpr uint32_t kKeyDisabledColor = 0x8A929C;
constexpr uint32_t kPopupColor = 0xF4F4F4;
constexpr uint32_t kPopupBorderColor = 0x3A3A3A;
constexpr uint32_t kItemTextColor = 0x141414;
constexpr uint32_t kSeparatorColor = 0xA8A8A8;

// Puts the low byte first and reads single bytes, so neither the host's byte order nor the
// alignment of the record matters.
uint16_t ReadU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (static_cast<uint16_t>(p[1]) << 8));
}

// Gives null for a window without menu-bar data or one being destroyed, so callers can pass
// menuMode or an id from zOrder as it stands.
Window* BarWindow(uint32_t id) {
  Window* w = FindWindowById(id);
  return w && w->menuBar && !w->destroying ? w : nullptr;
}

// Reads the menu-bar record and everything it names; false when anything is missing
// or does not fit.
bool ParseMenuBar(const ModuleResources* module, uint32_t recordId, MenuBarData* out) {
  // On failure the output may be partly filled, so the caller must discard it.
  const RawDataResource* record = FindRawData(module, recordId);
  if (!record || !record->bytes || record->size < kRecordHeader) return false;
  const uint8_t* bytes = record->bytes;
  const uint16_t menuId = ReadU16(bytes);
  const uint16_t count = ReadU16(bytes + 2);
  if (count < 1 || count > kMaxSoftKeys) return false;
  // Two keys need 4 + 12 * 2 = 28 bytes. A longer record is accepted and its tail ignored.
  if (record->size < kRecordHeader + kButtonSize * count) return false;
  const MenuResource* menu = FindMenu(module, menuId);
  if (!menu || (menu->popupCount > 0 && !menu->popups)) return false;
  // The pop-ups are read before the keys because each drop-down key's index is checked against
  // their number.
  for (uint32_t p = 0; p < menu->popupCount; ++p) {
    const PopupMenuResource& popup = menu->popups[p];
    if (popup.itemCount > 0 && !popup.items) return false;
    std::vector<PopupItem> items;
    for (uint32_t i = 0; i < popup.itemCount; ++i) {
      PopupItem item;
      // An item with null text is a separator; it keeps its place in the list, so item indexes
      // match the resource.
      item.separator = popup.items[i].text == nullptr;
      item.text = item.separator ? L"" : popup.items[i].text;
      item.command = popup.items[i].command;
      items.push_back(item);
    }
    out->popups.push_back(items);
  }
  for (uint16_t b = 0; b < count; ++b) {
    const uint8_t* p = bytes + kRecordHeader + kButtonSize * b;
    SoftKey key;
    key.command = ReadU16(p + 2);
    key.state = p[4];
    key.style = p[5];
    const wchar_t* text = FindString(module, ReadU16(p + 6));
    if (!text) return false;
    key.text = text;
    // A key without this style keeps popup at -1, which makes PressKey send its command instead of
    // opening anything.
    if (key.style & TBSTYLE_DROPDOWN) {
      const uint16_t popup = ReadU16(p + 10);
      if (popup >= out->popups.size()) return false;
      key.popup = popup;
    }
    out->keys.push_back(key);
  }
  return true;
}

bool RegisterBarClass() {
  Shell& s = GetShell();
  // The class table is searched by the lower-case form of kMenuBarClass, so the two spellings must
  // change together. Later bars reuse the class registered by the first.
  if (s.classes.count(L"softkeybar") != 0) return true;
  WNDCLASSW wc{};
  wc.lpfnWndProc = MenuBarProc;
  wc.lpszClassName = kMenuBarClass;
  return RegisterClassW(&wc) != 0;
}

// Multiplying before dividing makes neighbours share an edge and the last key end exactly at the
// width: 241 pixels and two keys give 0..120 and 120..241.
RECT KeyClientRect(const MenuBarData& data, int key, int32_t width, int32_t height) {
  const int32_t n = static_cast<int32_t>(data.keys.size());
  return RECT{key * width / n, 0, (key + 1) * width / n, height};
}

// The right and bottom edges are outside, so a point on the edge shared by two keys belongs to one
// of them only.
bool Inside(const RECT& r, int32_t x, int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Takes screen coordinates, hence the shift of each key's rectangle by the bar's origin. Returns
// -1 when no key is hit.
int KeyAt(const Window& bar, int32_t sx, int32_t sy) {
  const MenuBarData& d = *bar.menuBar;
  for (int k = 0; k < static_cast<int>(d.keys.size()); ++k) {
    RECT r = KeyClientRect(d, k, bar.Width(), bar.Height());
    r.left += bar.rect.left, r.right += bar.rect.left;
    r.top += bar.rect.top, r.bottom += bar.rect.top;
    if (Inside(r, sx, sy)) return k;
  }
  return -1;
}

// itemRects has an entry for separators too, so the result is also an index into the pop-up's
// items. With no pop-up open the list is empty and the result is -1.
int ItemAt(const MenuBarData& d, int32_t sx, int32_t sy) {
  for (int i = 0; i < static_cast<int>(d.itemRects.size()); ++i) {
    if (Inside(d.itemRects[i], sx, sy)) return i;
  }
  return -1;
}

// Harmless when nothing is open. It leaves pressedKey alone, and clears menuMode only when this
// bar holds it, so another bar's open pop-up keeps its keys.
void Close(Window& bar) {
  MenuBarData& d = *bar.menuBar;
  d.openKey = d.highlight = d.pressedItem = -1;
  d.itemRects.clear();
  d.popupRect = RECT{};
  Shell& s = GetShell();
  if (s.menuMode == bar.id) s.menuMode = 0;
  MarkScreenDirty();
}

// Opens the pop-up of a key above it, lined up with the key's outer edge.
void Open(Window& bar, int key) {
  // Only one pop-up may be open at a time. This also empties itemRects when another key of this
  // bar was open, which the push_back calls below rely on.
  CloseAnyMenu();
  MenuBarData& d = *bar.menuBar;
  const std::vector<PopupItem>& items = d.popups[static_cast<size_t>(d.keys[key].popup)];
  int32_t width = kMinPopupWidth;
  int32_t height = 2;  // border
  for (const PopupItem& item : items) {
    if (!item.separator)
      width = std::max(width, TextWidth(item.text, TextSize::kMenu) + 2 * kItemPadding);
    // One item and one separator give 2 + 36 + 11 = 49 pixels.
    height += item.separator ? kSeparatorHeight : kItemHeight;
  }
  width = std::min(width, kScreenWidth);
  height = std::min(height, bar.rect.top - kTaskbarHeight);
  // The last key's pop-up is aligned to the bar's right edge. A lone key is also the last, but the
  // key > 0 test keeps it on the left.
  const bool rightmost = key == static_cast<int>(d.keys.size()) - 1 && key > 0;
  const int32_t left = rightmost ? bar.rect.right - width : bar.rect.left;
  d.popupRect = RECT{left, bar.rect.top - height, left + width, bar.rect.top};
  int32_t y = d.popupRect.top + 1;
  for (const PopupItem& item : items) {
    const int32_t h = item.separator ? kSeparatorHeight : kItemHeight;
    d.itemRects.push_back(RECT{left + 1, y, left + width - 1, y + h});
    y += h;
  }
  d.openKey = key;
  d.highlight = -1;
  // No item counts as pressed yet, so releasing the tap that opened the pop-up chooses nothing.
  d.pressedItem = -1;
  // From here on MenuBarForKey names this bar for every key press.
  GetShell().menuMode = bar.id;
  MarkScreenDirty();
}

void Choose(Window& bar, int item) {
  MenuBarData& d = *bar.menuBar;
  if (d.openKey < 0) return;
  const std::vector<PopupItem>& items = d.popups[static_cast<size_t>(d.keys[d.openKey].popup)];
  // Return with nothing highlighted arrives here as -1. That and a separator leave the pop-up
  // open.
  if (item < 0 || item >= static_cast<int>(items.size()) || items[item].separator) return;
  const uint16_t command = items[item].command;
  const HWND parent = d.parent;
  Close(bar);
  // Posted rather than sent, so the parent handles the command from its message loop, after the
  // pop-up has closed.
  PostMessageW(parent, WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

// A soft key pressed: its pop-up opens (or closes when it is the open one), or its
// command goes to the parent.
void PressKey(Window& bar, int key) {
  MenuBarData& d = *bar.menuBar;
  // F2 on a bar with a single key is stopped here.
  if (key < 0 || key >= static_cast<int>(d.keys.size())) return;
  const SoftKey& k = d.keys[key];
  // A disabled key does nothing at all, not even close a pop-up that another key has open.
  if (!(k.state & TBSTATE_ENABLED)) return;
  if (d.openKey == key) {
    Close(bar);
  } else if (k.popup >= 0) {
    Open(bar, key);
  } else {
    // Another key's pop-up may be open; it closes before the command goes out.
    Close(bar);
    PostMessageW(d.parent, WM_COMMAND, MAKEWPARAM(k.command, 0), 0);
  }
}

// Needs an open pop-up, since openKey is used as an index unchecked; OnKey tests it first.
void MoveHighlight(Window& bar, int step) {
  MenuBarData& d = *bar.menuBar;
  const std::vector<PopupItem>& items = d.popups[static_cast<size_t>(d.keys[d.openKey].popup)];
  const int n = static_cast<int>(items.size());
  if (n == 0) return;
  // With no highlight the search starts just outside the list, so the first Down tries item 0 and
  // the first Up item n - 1.
  int i = d.highlight < 0 ? (step > 0 ? -1 : n) : d.highlight;
  // At most one full round, so a pop-up made only of separators ends the loop with the highlight
  // unchanged.
  for (int tries = 0; tries < n; ++tries) {
    // The remainder of a negative number is negative in C++, hence the added n: from 0 one step up
    // with n = 4 gives -1, then 3.
    i = ((i + step) % n + n) % n;
    if (!items[i].separator) {
      d.highlight = i;
      MarkScreenDirty();
      return;
    }
  }
}

LRESULT OnPointer(Window& bar, UINT message, LPARAM lParam) {
  MenuBarData& d = *bar.menuBar;
  // The message's point is relative to the bar. The pop-up lies above it, so points there have a
  // negative y, which the signed GET_Y_LPARAM preserves.
  const int32_t sx = bar.rect.left + GET_X_LPARAM(lParam);
  const int32_t sy = bar.rect.top + GET_Y_LPARAM(lParam);
  const int key = KeyAt(bar, sx, sy);
  const int item = d.openKey >= 0 ? ItemAt(d, sx, sy) : -1;
  switch (message) {
    case WM_LBUTTONDOWN:
      if (d.openKey >= 0 && Inside(d.popupRect, sx, sy)) {
        // A separator may be the pressed item but is never highlighted, and Choose turns it down
        // on release. A press on the border stores -1.
        d.pressedItem = item;
        d.highlight = item >= 0 && !d.popups[d.keys[d.openKey].popup][item].separator ? item : -1;
        MarkScreenDirty();
      } else if (key >= 0) {
        // Drop-down keys act on the press. While a pop-up is open, command keys do too.
        if (d.keys[key].popup >= 0 || d.openKey >= 0) {
          PressKey(bar, key);
        } else {
          d.pressedKey = key;  // a command key acts when it is released over itself
          MarkScreenDirty();
        }
      } else {
        Close(bar);  // a tap elsewhere only closes the pop-up
      }
      break;
    case WM_MOUSEMOVE:
      // The highlight follows the pointer only during a drag that began on an item; over a
      // separator or outside the items it goes out.
      if (d.openKey >= 0 && d.pressedItem >= 0) {
        const int h = item >= 0 && !d.popups[d.keys[d.openKey].popup][item].separator ? item : -1;
        if (h != d.highlight) {
          d.highlight = h;
          MarkScreenDirty();
        }
      }
      break;
    case WM_LBUTTONUP:
      if (d.pressedKey >= 0) {
        const int pressed = d.pressedKey;
        // Cleared before PressKey, so the key is no longer drawn as held whether or not the
        // release counts.
        d.pressedKey = -1;
        MarkScreenDirty();
        if (pressed == key) PressKey(bar, key);
      } else if (d.openKey >= 0 && d.pressedItem >= 0) {
        // Pressing item 1 and releasing over item 2 chooses neither and leaves the pop-up open.
        const bool same = item == d.pressedItem;
        d.pressedItem = -1;
        if (same) Choose(bar, item);
      }
      break;
    default:
      break;
  }
  return 0;
}

LRESULT OnKey(Window& bar, UINT vk) {
  MenuBarData& d = *bar.menuBar;
  // The soft keys work with or without an open pop-up; the keys further down need one.
  if (vk == VK_F1 || vk == VK_F2) {
    PressKey(bar, vk == VK_F1 ? 0 : 1);
    return 0;
  }
  if (d.openKey < 0) return 0;
  switch (vk) {
    case VK_UP:
      MoveHighlight(bar, -1);
      break;
    case VK_DOWN:
      MoveHighlight(bar, 1);
      break;
    case VK_RETURN:
      Choose(bar, d.highlight);
      break;
    case VK_ESCAPE:
      Close(bar);
      break;
    default:
      break;  // other keys are swallowed while the pop-up is open
  }
  return 0;
}

}  // namespace

LRESULT CALLBACK MenuBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* bar = FindLocalWindow(hwnd);
  // Messages that arrive before CreateMenuBarUnguarded has attached the key data get the default
  // handling.
  if (!bar || !bar->menuBar) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The empty pair only validates the window; otherwise TakePaint would offer WM_PAINT again
      // and again. The pixels come from DrawMenuBar.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
      return OnPointer(*bar, message, lParam);
    case WM_KEYDOWN:
      return OnKey(*bar, static_cast<UINT>(wParam & 0xFF));
    case WM_DESTROY:
      // Calls Close directly because CloseAnyMenu passes over a bar already marked as destroying.
      if (GetShell().menuMode == bar->id) Close(*bar);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

void CloseAnyMenu() {
  Shell& s = GetShell();
  if (Window* bar = BarWindow(s.menuMode)) Close(*bar);
  // Also drops an id whose bar is gone or being destroyed, for which Close was not called.
  s.menuMode = 0;
}

uint32_t MenuBarForKey(UINT vk) {
  Shell& s = GetShell();
  // An open pop-up claims every key, not just F1 and F2.
  if (BarWindow(s.menuMode)) return s.menuMode;
  if (vk != VK_F1 && vk != VK_F2) return 0;
  const Window* active = FindWindowById(s.active);
  if (!active) return 0;
  // Searches from the end of zOrder, so among several visible bars of the active window the last
  // in that order gets the key.
  for (auto it = s.zOrder.rbegin(); it != s.zOrder.rend(); ++it) {
    const Window* w = BarWindow(*it);
    if (w && w->visible && w->menuBar->parent == active->handle) return w->id;
  }
  return 0;
}

void DrawMenuBar(const Window& bar, Canvas& canvas) {
  const MenuBarData& d = *bar.menuBar;
  canvas.FillRect(bar.rect, kBarColor);
  canvas.FillRect(bar.rect.left, bar.rect.top, bar.rect.right, bar.rect.top + 1, kBarLineColor);
  const int32_t textHeight = TextHeight(TextSize::kMenu);
  for (int k = 0; k < static_cast<int>(d.keys.size()); ++k) {
    RECT r = KeyClientRect(d, k, bar.Width(), bar.Height());
    r.left += bar.rect.left, r.right += bar.rect.left;
    r.top += bar.rect.top, r.bottom += bar.rect.top;
    if (k == d.openKey || k == d.pressedKey) {
      canvas.FillRect(r.left + 1, r.top + 1, r.right - 1, r.bottom, kKeyActiveColor);
    }
    // The dividing line is drawn at the left edge of every key but the first.
    if (k > 0) canvas.FillRect(r.left, r.top + 10, r.left + 1, r.bottom - 10, kBarLineColor);
    const SoftKey& key = d.keys[k];
    const int32_t w = TextWidth(key.text, TextSize::kMenu);
    const uint32_t color = (key.state & TBSTATE_ENABLED) ? kKeyTextColor : kKeyDisabledColor;
    // Centres the text: a key from 0 to 120 with text 40 wide starts it at (0 + 120 - 40) / 2 =
    // 40, leaving 40 on both sides.
    DrawText(canvas, (r.left + r.right - w) / 2, (r.top + r.bottom - textHeight) / 2, key.text,
             color, TextSize::kMenu);
  }
  // The pop-up lies outside the bar's own rectangle and is painted after the keys.
  if (d.openKey < 0) return;
  const std::vector<PopupItem>& items = d.popups[static_cast<size_t>(d.keys[d.openKey].popup)];
  canvas.FillRect(d.popupRect, kPopupColor);
  canvas.FrameRect(d.popupRect, kPopupBorderColor);
  for (size_t i = 0; i < items.size() && i < d.itemRects.size(); ++i) {
    const RECT& r = d.itemRects[i];
    if (items[i].separator) {
      const int32_t y = (r.top + r.bottom) / 2;
      canvas.FillRect(r.left + 6, y, r.right - 6, y + 1, kSeparatorColor);
      continue;
    }
    const bool lit = static_cast<int>(i) == d.highlight;
    if (lit) canvas.FillRect(r, kKeyActiveColor);
    DrawText(canvas, r.left + kItemPadding, (r.top + r.bottom - textHeight) / 2, items[i].text,
             lit ? kKeyTextColor : kItemTextColor, TextSize::kMenu);
  }
}

bool SoftKeyScreenRect(HWND barHandle, int key, RECT* rect) {
  const Window* bar = FindLocalWindow(barHandle);
  // On failure the caller's rectangle is left untouched.
  if (!bar || !bar->menuBar || key < 0 || key >= static_cast<int>(bar->menuBar->keys.size())) {
    return false;
  }
  RECT r = KeyClientRect(*bar->menuBar, key, bar->Width(), bar->Height());
  r.left += bar->rect.left, r.right += bar->rect.left;
  r.top += bar->rect.top, r.bottom += bar->rect.top;
  *rect = r;
  return true;
}

bool OpenPopupItemScreenRect(int item, RECT* rect) {
  const Window* bar = BarWindow(GetShell().menuMode);
  if (!bar || item < 0 || item >= static_cast<int>(bar->menuBar->itemRects.size())) return false;
  *rect = bar->menuBar->itemRects[static_cast<size_t>(item)];
  return true;
}

// Hidden bars count too, unlike in MenuBarForKey, and the search runs from the start of zOrder.
// Null when the parent has no bar.
HWND MenuBarOwnedBy(HWND parent) {
  Shell& s = GetShell();
  for (uint32_t id : s.zOrder) {
    const Window* w = BarWindow(id);
    if (w && w->menuBar->parent == parent) return w->handle;
  }
  return nullptr;
}

}  // namespace wince

using namespace wince;

namespace {

BOOL CreateMenuBarUnguarded(SHMENUBARINFO* info) {
  if (!info ||
      (info->cbSize != SHMENUBARINFO_DEVICE_SIZE && info->cbSize != sizeof(SHMENUBARINFO))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Cleared early so that the failures below leave no old handle in the caller's structure.
  info->hwndMB = nullptr;
  Window* parent = FindLocalWindow(info->hwndParent);
  if (!parent) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  auto data = std::make_unique<MenuBarData>();
  data->parent = info->hwndParent;
  if (!ParseMenuBar(ResourcesOf(info->hInstRes), info->nToolBarId, data.get())) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return FALSE;
  }
  if (!RegisterBarClass()) return FALSE;
  // Created hidden so that no activation runs before the bar knows its keys.
  const HWND hwnd =
      CreateWindowExW(0, kMenuBarClass, L"", 0, 0, kScreenHeight - kMenuBarHeight, kScreenWidth,
                      kMenuBarHeight, info->hwndParent, nullptr, info->hInstRes, nullptr);
  Window* bar = FindLocalWindow(hwnd);
  if (!bar) return FALSE;
  // The data must be in place before the bar is shown and raised, because BarWindow and
  // MenuBarProc recognise a bar by it.
  bar->menuBar = std::move(data);
  bar->visible = true;
  BringToFront(bar->id);
  MarkScreenDirty();
  info->hwndMB = hwnd;
  return TRUE;
}

}  // namespace

BOOL SHCreateMenuBar(SHMENUBARINFO* info) {
  return wince::FailOnOutOfMemory<BOOL>(FALSE, [&] { return CreateMenuBarUnguarded(info); });
}

namespace {
bool ValidActivateInfo(const SHACTIVATEINFO* info) {
  return info &&
         (info->cbSize == SHACTIVATEINFO_DEVICE_SIZE || info->cbSize == sizeof(SHACTIVATEINFO));
}
}  // namespace

BOOL SHHandleWMActivate(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info,
                        DWORD flags) {
  (void)lParam, (void)flags;
  Window* w = FindLocalWindow(hwnd);
  if (!w || !ValidActivateInfo(info)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Shell& s = GetShell();
  if (LOWORD(wParam) != WA_INACTIVE) {
    info->fActive = 1;
    // The window's menu bars come back in front of it, shown.
    for (auto& entry : s.windows) {
      Window& bar = *entry.second;
      if (bar.menuBar && !bar.destroying && bar.parent == hwnd && !bar.visible) {
        bar.visible = true;
        bar.invalid = true;
      }
    }
    const uint32_t id = w->id;
    // Raises the window only while it is still listed in zOrder.
    if (std::find(s.zOrder.begin(), s.zOrder.end(), id) != s.zOrder.end()) BringToFront(id);
    // The remembered window may have been destroyed in the meantime, hence the IsWindow test.
    if (info->hwndLastFocus && IsWindow(info->hwndLastFocus)) SetFocus(info->hwndLastFocus);
  } else {
    info->fActive = 0;
    // Saved for the next activation, so the caller must keep the same structure between the two
    // calls.
    info->hwndLastFocus = GetFocus();
    if (const Window* bar = FindWindowById(s.menuMode)) {
      // Only a pop-up belonging to the window that loses activation is closed.
      if (bar->menuBar && bar->menuBar->parent == hwnd) CloseAnyMenu();
    }
  }
  MarkScreenDirty();
  return TRUE;
}

// Checks its arguments and reports success; neither the window nor the structure is changed.
BOOL SHHandleWMSettingChange(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info) {
  (void)wParam, (void)lParam;
  if (!FindLocalWindow(hwnd) || !ValidActivateInfo(info)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}
