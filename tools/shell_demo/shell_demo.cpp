// A small program on the shell: a window with a two-key soft-key menu bar. Choosing
// an item shows it in the window title (and so in the taskbar) and prints it; "Exit"
// closes the window and ends the program.
//
// Command line (optional): "open" taps the left soft key once started, so that its
// pop-up shows; "choose N" then also taps item N of that pop-up.
#include <cstdio>
#include <cwchar>
#include <string>

#include "app/wince.h"
#include "platform/wince/test_hooks.h"

namespace {

constexpr UINT kMenuBarId = 100;
constexpr WORD kExit = 200;

const MenuItemResource kLeftItems[] = {
    {L"Hello", 201}, {L"World", 202}, {nullptr, 0}, {L"Exit", kExit}};
const MenuItemResource kRightItems[] = {{L"Red", 301}, {L"Green", 302}, {L"Blue", 303}};
const PopupMenuResource kPopups[] = {{L"Left", kLeftItems, 4}, {L"Right", kRightItems, 3}};
const MenuResource kMenus[] = {{kMenuBarId, kPopups, 2}};
// Menu 100, two drop-down keys with the strings 10 and 11 and pop-ups 0 and 1.
const uint8_t kMenuBarRecord[] = {
    100,  0,    2,    0,                              //
    0xFE, 0xFF, 200,  0, 4, 0x18, 10, 0, 0, 0, 0, 0,  //
    0xFE, 0xFF, 0x2D, 1, 4, 0x18, 11, 0, 0, 0, 1, 0,  //
};
const RawDataResource kRawData[] = {{kMenuBarId, kMenuBarRecord, sizeof(kMenuBarRecord)}};
const StringResource kStrings[] = {{10, L"Demo"}, {11, L"Colour"}};

// A 32 x 32 icon: a blue disc on orange.
struct Icon {
  uint8_t pixels[32 * 32 * 3];
  Icon() {
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const int dx = x - 16;
        const int dy = y - 16;
        const bool disc = dx * dx + dy * dy < 144;
        uint8_t* p = pixels + (y * 32 + x) * 3;
        p[0] = disc ? 0xD0 : 0x20;  // blue
        p[1] = disc ? 0x60 : 0x90;  // green
        p[2] = disc ? 0x20 : 0xF0;  // red
      }
    }
  }
};
const Icon kIcon;
const IconImageResource kIconImages[] = {{32, 32, kIcon.pixels}};
const IconGroupResource kIcons[] = {{L"IDI_DEMO", kIconImages, 1}};

const wchar_t* ItemName(WORD command) {
  for (const PopupMenuResource& popup : kPopups) {
    for (uint32_t i = 0; i < popup.itemCount; ++i) {
      if (popup.items[i].text && popup.items[i].command == command) return popup.items[i].text;
    }
  }
  return L"?";
}

HWND g_menuBar = nullptr;

LRESULT CALLBACK DemoProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      const WORD command = LOWORD(wParam);
      std::printf("command %u\n", command);
      std::fflush(stdout);
      if (command == kExit) {
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
      } else {
        std::wstring title = L"Chose ";
        title += ItemName(command);
        SetWindowTextW(hwnd, title.c_str());
      }
      return 0;
    }
    case WM_DESTROY:
      if (g_menuBar) DestroyWindow(g_menuBar);
      g_menuBar = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace

const ModuleResources g_moduleResources = {kMenus, 1, kRawData, 1, kStrings, 2, kIcons, 1};

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int showCommand) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DemoProc;
  wc.hInstance = instance;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
  wc.lpszClassName = L"ShellDemo";
  RegisterClassW(&wc);
  HWND window =
      CreateWindowExW(0, L"ShellDemo", L"Shell demo", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  SHMENUBARINFO info{};
  info.cbSize = sizeof(info);
  info.hwndParent = window;
  info.nToolBarId = kMenuBarId;
  info.hInstRes = instance;
  if (SHCreateMenuBar(&info)) g_menuBar = info.hwndMB;
  RECT bar{};
  RECT rect{};
  GetWindowRect(window, &rect);
  if (g_menuBar) GetWindowRect(g_menuBar, &bar);
  MoveWindow(window, rect.left, rect.top, rect.right - rect.left,
             rect.bottom - rect.top - (bar.bottom - bar.top), FALSE);
  ShowWindow(window, showCommand);
  UpdateWindow(window);

  // Scripted taps, for looking at the pop-up or choosing an item without a pointer.
  int item = -1;
  const bool open = std::wcsncmp(commandLine, L"open", 4) == 0;
  const bool choose = std::swscanf(commandLine, L"choose %d", &item) == 1;
  if ((open || choose) && g_menuBar) wince_test::TapSoftKey(g_menuBar, 0);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    if (choose && item >= 0 && wince_test::OpenPopupItems() > 0) {
      wince_test::TapMenuItem(item);
      item = -1;
    }
  }
  return static_cast<int>(msg.wParam);
}
