// The main window's procedure: turns window messages into calls on the application
// object. Nothing is drawn here; all drawing happens in the main loop.
#include <cstring>

#include "app/demo_app.h"
#include "app/resources/resource_ids.h"

namespace {
SHACTIVATEINFO g_activateInfo;

// A message of the private range above WM_USER that the device's shell may send to
// the foreground window. The window answers it with 0 itself instead of passing it to
// default processing, so its answer does not depend on what the shell's default
// procedure makes of its private messages.
constexpr UINT kShellPrivateMessage = WM_USER + 0xD1;  // 0x4D1

void OnCommand(HWND window, uint32_t command) {
  if (command == IDM_EXIT) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    return;
  }
  if (!g_app) return;
  switch (command) {
    case IDM_COLORMAP:
      g_app->flags ^= FLAG_COLOR_MAP;
      break;
    case IDM_NORMALMAP:
      g_app->flags ^= FLAG_NORMAL_MAP;
      break;
    case IDM_TEXTURE0:
    case IDM_TEXTURE1:
    case IDM_TEXTURE2:
    case IDM_TEXTURE3:
      g_app->SelectTextureSet(static_cast<int>(command - IDM_TEXTURE0));
      break;
    case IDM_ABOUT:
      g_app->flags ^= FLAG_ABOUT;
      break;
    case IDM_CAMERARESET:
      g_app->ResetCamera();
      break;
    case IDM_AUTOROTATE:
      g_app->flags ^= FLAG_AUTO_ROTATE;
      break;
    case IDM_LIGHTROTATE:
      g_app->flags ^= FLAG_LIGHT_ROTATE;
      break;
    default:
      break;  // IDM_MENU and unknown commands do nothing
  }
}

void OnKeyDown(WPARAM wParam) {
  if (!g_app) return;
  switch (wParam & 0xFF) {
    case VK_LEFT:
      g_app->MoveCamera(-FIXED_ONE, 0, 0);
      break;
    case VK_UP:
      g_app->MoveCamera(0, FIXED_ONE, 0);
      break;
    case VK_RIGHT:
      g_app->MoveCamera(FIXED_ONE, 0, 0);
      break;
    case VK_DOWN:
      g_app->MoveCamera(0, -FIXED_ONE, 0);
      break;
    default:
      break;  // every other key is swallowed
  }
}
}  // namespace

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      std::memset(&g_activateInfo, 0, sizeof g_activateInfo);
      g_activateInfo.cbSize = SHACTIVATEINFO_DEVICE_SIZE;
      return 0;
    case WM_DESTROY:
      if (g_app) {
        if (g_app->menuBar) {
          DestroyWindow(g_app->menuBar);
          g_app->menuBar = nullptr;
        }
        g_app->Shutdown();
      }
      PostQuitMessage(0);
      return 0;
    case WM_ACTIVATE:
      SHHandleWMActivate(window, wParam, lParam, &g_activateInfo, 0);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_SETTINGCHANGE:
      SHHandleWMSettingChange(window, wParam, lParam, &g_activateInfo);
      return 0;
    case WM_KEYDOWN:
      OnKeyDown(wParam);
      return 0;
    case WM_COMMAND:
      OnCommand(window, LOWORD(wParam));
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL:
      if (g_app) g_app->OnStylus(message, wParam, lParam);
      return 0;
    case kShellPrivateMessage:
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}
