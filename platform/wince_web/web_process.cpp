// The browser host's process services. A page is one device: the program's file is
// /gravelux/gravelux in the page's own virtual file system, its data files beside it;
// time is the page's monotonic clock, and Sleep gives the page back to the browser
// for the time asked (the program's stack is kept by Asyncify meanwhile).
#include <emscripten.h>

#include "platform/wince/host.h"
#include "platform/wince/shell_state.h"

namespace wince {
namespace host {

void StartProcess() {}

void EndProcess() {
  EM_ASM({
    const status = document.getElementById("status");
    if (status) status.textContent = "The demo has ended. Reload the page to start it again.";
  });
}

int64_t MonotonicNanoseconds() {
  // emscripten_get_now: milliseconds as a double, from performance.now().
  return static_cast<int64_t>(emscripten_get_now() * 1e6);
}

void SleepMilliseconds(DWORD milliseconds) {
  // Only on the direct call path from WinMain can the program be suspended (see
  // web_window.cpp); inside a window procedure the pause is spent here.
  if (GetShell().procedureDepth != 0) {
    const double end = emscripten_get_now() + milliseconds;
    while (emscripten_get_now() < end) {
    }
    return;
  }
  emscripten_sleep(milliseconds);
}

std::string ExecutablePath() {
  return "/gravelux/gravelux";
}

}  // namespace host
}  // namespace wince
