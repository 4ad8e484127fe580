// The instance registry of a host on which every process is a device of its own: a
// browser page (a second tab of the same demo too), or the tools' host without a window
// system. No process sees another's windows, so FindWindowW finds only this process's
// windows and a second start is a second instance.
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
