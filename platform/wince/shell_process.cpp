#include "platform/wince/shell_process.h"

#include "platform/wince/close_signals.h"
#include "platform/wince/display.h"
#include "platform/wince/instance_registry.h"
#include "platform/wince/module.h"

namespace wince {

HINSTANCE StartShellProcess(const ModuleResources* resources) {
  const HINSTANCE instance = RegisterModule(resources);
  SetMainModule(instance);
  InstallCloseSignals();
  SetSharingAcrossProcesses(true);
  return instance;
}

void EndShellProcess() {
  ShutdownRegistry();
  ShutdownDisplay();
}

}  // namespace wince
