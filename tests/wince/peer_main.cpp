// A second process for the single-instance tests: opens a window of the class given
// on the command line, then a second window in front of it, reports "ready", and
// reports "activated" whenever the first window comes to the front. Ends on WM_QUIT.
#include <unistd.h>

#include <cstdio>

#include "app/wince.h"
#include "platform/wince/shell_process.h"
#include "platform/wince/text_encoding.h"

namespace {

HWND g_first = nullptr;

LRESULT CALLBACK PeerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ACTIVATE && hwnd == g_first && LOWORD(wParam) != WA_INACTIVE) {
    std::printf("activated\n");
    std::fflush(stdout);
  }
  if (message == WM_DESTROY && hwnd == g_first) PostQuitMessage(3);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

const ModuleResources kNoResources = {};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  alarm(60);  // never outlive a broken test
  wince::StartShellProcess(&kNoResources);
  const std::wstring className = wince::Utf8ToWide(argv[1]);
  WNDCLASSW wc{};
  wc.lpfnWndProc = PeerProc;
  wc.lpszClassName = className.c_str();
  RegisterClassW(&wc);
  WNDCLASSW other{};
  other.lpfnWndProc = PeerProc;
  other.lpszClassName = L"PeerOther";
  RegisterClassW(&other);
  g_first = CreateWindowExW(0, className.c_str(), L"peer", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  CreateWindowExW(0, L"PeerOther", L"other", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                  CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  // Close requests by signal reach the front window; the first one ends the peer.
  std::printf("ready\n");
  std::fflush(stdout);
  MSG msg;
  int code = 1;
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    if (msg.message == WM_CLOSE && msg.hwnd != g_first) {
      DestroyWindow(msg.hwnd);
      PostMessageW(g_first, WM_CLOSE, 0, 0);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  code = static_cast<int>(msg.wParam);
  wince::EndShellProcess();
  return code;
}
