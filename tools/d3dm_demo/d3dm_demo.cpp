// Clears a full-size window to one colour with the software Direct3D Mobile device
// and presents it every frame, recovering when the display is taken away
// (minimise and restore the window to see it).
//
// Command line: [seconds N] [color RRGGBB]. With no time given it runs until the
// window is closed.
#include <cwchar>

#include "app/wince.h"
#include "render/d3dm.h"

namespace {

// Turns the window's destruction into WM_QUIT, which ends the loop in WinMain. Closing the window
// and reaching the time limit both end up here.
LRESULT CALLBACK DemoProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Takes the back buffer size from the client area at the moment of the call. WinMain calls this
// once and hands the same structure to Reset later.
D3DMPRESENT_PARAMETERS PresentParameters(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  D3DMPRESENT_PARAMETERS p{};
  p.BackBufferWidth = static_cast<UINT>(client.right - client.left);
  p.BackBufferHeight = static_cast<UINT>(client.bottom - client.top);
  p.BackBufferFormat = D3DMFMT_UNKNOWN;
  p.SwapEffect = D3DMSWAPEFFECT_DISCARD;
  p.Windowed = TRUE;
  p.EnableAutoDepthStencil = TRUE;
  p.AutoDepthStencilFormat = D3DMFMT_D16;
  p.FullScreen_PresentationInterval = D3DMPRESENT_INTERVAL_IMMEDIATE;
  return p;
}

}  // namespace

const ModuleResources g_moduleResources = {};

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int showCommand) {
  int seconds = 0;
  unsigned color = 0x2060A0;
  // Options may come in either order. %n is not counted in swscanf's result, so 1 means the number
  // was read and `used` holds the length to skip: 10 for " seconds 5". The first text that fits
  // neither form stops the parsing, and the values set so far stand.
  for (const wchar_t* p = commandLine; p && *p;) {
    int used = 0;
    if (std::swscanf(p, L" seconds %d%n", &seconds, &used) == 1 ||
        std::swscanf(p, L" color %x%n", &color, &used) == 1) {
      p += used;
    } else {
      break;
    }
  }

  WNDCLASSW wc{};
  wc.lpfnWndProc = DemoProc;
  wc.hInstance = instance;
  wc.lpszClassName = L"D3dmDemo";
  RegisterClassW(&wc);
  HWND window =
      CreateWindowExW(0, L"D3dmDemo", L"d3dm demo", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  ShowWindow(window, showCommand);
  UpdateWindow(window);

  IDirect3DMobile* d3d = Direct3DMobileCreate(D3DM_SDK_VERSION);
  if (!d3d) return 2;
  D3DMPRESENT_PARAMETERS params = PresentParameters(window);
  IDirect3DMobileDevice* device = nullptr;
  if (d3d->CreateDevice(0, D3DMDEVTYPE_DEFAULT, window, 0, &params, &device) < 0) {
    d3d->Release();
    return 3;
  }

  const DWORD start = GetTickCount();
  bool lost = false;
  int exitCode = 0;
  for (;;) {
    MSG msg;
    // Takes one message per pass and starts over, so a frame is drawn only once the queue is
    // empty.
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        exitCode = static_cast<int>(msg.wParam);
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      continue;
    }
    // The unsigned difference stays right when the tick count wraps. DestroyWindow runs DemoProc
    // before it returns, so the next passes meet WM_QUIT before they could reach this test again.
    if (seconds > 0 && GetTickCount() - start >= DWORD(seconds) * 1000) {
      DestroyWindow(window);
      continue;
    }
    if (lost) {
      // Reset is tried only once the device reports that it can be reset. Until then the loop
      // sleeps and retries, still handling messages, so the window can be restored or closed
      // meanwhile.
      if (device->TestCooperativeLevel() == D3DMERR_DEVICENOTRESET &&
          device->Reset(&params) == D3DM_OK) {
        lost = false;
      } else {
        Sleep(33);
        continue;
      }
    }
    device->BeginScene();
    // The colour is given without alpha, so opaque is added here: 0x2060A0 clears to 0xFF2060A0.
    device->Clear(0, nullptr, D3DMCLEAR_TARGET | D3DMCLEAR_ZBUFFER, 0xFF000000u | color, 1.0f, 0);
    device->EndScene();
    lost = device->Present(nullptr, nullptr, nullptr, nullptr) == D3DMERR_DEVICELOST;
    Sleep(16);
  }
  device->Release();
  d3d->Release();
  return exitCode;
}
