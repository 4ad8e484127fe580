// A window class whose procedure records every message it receives.
#pragma once

#include <vector>

#include "app/wince.h"

// RecordingProc appends each message to one shared list before acting on it, and a shared settings
// object decides how it answers creation, destruction and painting. Register the class first and
// set the behaviour before creating a window, since WM_CREATE arrives inside CreateWindowExW. Both
// objects outlive a test, so reset them between tests.
struct Received {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// What the procedure does besides recording.
struct RecordingBehaviour {
  bool quitOnDestroy = true;    // PostQuitMessage(0) on WM_DESTROY
  // -1 makes CreateWindowExW destroy the window and return null.
  LRESULT createResult = 0;     // what WM_CREATE returns
  // When false, the update region stays invalid and WM_PAINT keeps coming back.
  bool validateOnPaint = true;  // BeginPaint/EndPaint on WM_PAINT
};

inline std::vector<Received>& ReceivedMessages() {
  static std::vector<Received> messages;
  return messages;
}

inline RecordingBehaviour& Behaviour() {
  static RecordingBehaviour behaviour;
  return behaviour;
}

inline LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Recorded before the switch, so messages sent from within BeginPaint or DefWindowProcW follow
  // the one that caused them.
  ReceivedMessages().push_back({hwnd, message, wParam, lParam});
  switch (message) {
    case WM_CREATE:
      return Behaviour().createResult;
    case WM_DESTROY:
      if (Behaviour().quitOnDestroy) PostQuitMessage(0);
      return 0;
    case WM_PAINT:
      if (Behaviour().validateOnPaint) {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
      }
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

inline void RegisterRecordingClass(const wchar_t* name = L"Recording") {
  WNDCLASSW wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = RecordingProc;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = name;
  RegisterClassW(&wc);
}

inline HWND CreateRecordingWindow(const wchar_t* title = L"recording",
                                  const wchar_t* className = L"Recording") {
  return CreateWindowExW(0, className, title, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
}

// Messages of one kind received since the record was last cleared.
inline std::vector<Received> ReceivedOfKind(UINT message) {
  // Copies in arrival order, still usable after ResetRecording.
  std::vector<Received> out;
  for (const Received& r : ReceivedMessages()) {
    if (r.message == message) out.push_back(r);
  }
  return out;
}

inline void ResetRecording() {
  // References to the list itself survive this; references to its elements do not.
  ReceivedMessages().clear();
  Behaviour() = RecordingBehaviour{};
}
