// The browser host's instance registry. Every page, a second tab of the same demo
// too, is a device of its own: it never sees the windows of another page, so
// FindWindowW finds only this page's windows and a second tab starts a second demo.
#include "platform/wince/instance_registry.h"

namespace wince {

void SetSharingAcrossProcesses(bool) {}
bool SharingAcrossProcesses() {
  return false;
}
void PublishWindows() {}
HWND FindRemoteWindow(const wchar_t*, const wchar_t*) {
  return nullptr;
}
bool RequestRemoteRaise(uint32_t, uint32_t) {
  return false;
}
void PollRaiseRequests() {}
void ShutdownRegistry() {}

}  // namespace wince
