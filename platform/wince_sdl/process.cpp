// The desktop host's process start and end: close signals and the instance registry
// for a program started through the shell (time, Sleep and the program's own file are
// the POSIX ones of platform/wince_posix).
#include "platform/wince/host.h"
#include "platform/wince/instance_registry.h"
#include "platform/wince_sdl/close_signals.h"

namespace wince {
namespace host {

void StartProcess() {
  InstallCloseSignals();
  SetSharingAcrossProcesses(true);
}

void EndProcess() {
  ShutdownRegistry();
}

}  // namespace host
}  // namespace wince
