#include "platform/wince/shell_process.h"

#include "platform/wince/display.h"
#include "platform/wince/host.h"
#include "platform/wince/module.h"

namespace wince {

HINSTANCE StartShellProcess(const ModuleResources* resources) {
  const HINSTANCE instance = RegisterModule(resources);
  SetMainModule(instance);
  host::StartProcess();
  return instance;
}

void EndShellProcess() {
  host::EndProcess();
  ShutdownDisplay();
}

}  // namespace wince
