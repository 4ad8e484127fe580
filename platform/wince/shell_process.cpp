/*
 * Brackets the program's run: the start registers its resources as the main module and turns user
 * messages on before the host starts; the end stops the host process before the display.
 */
#include "platform/wince/shell_process.h"

#include "platform/wince/display.h"
#include "platform/wince/host.h"
#include "platform/wince/module.h"

namespace wince {
namespace {

bool g_speaksToUser = false;

}  // namespace

bool ShellSpeaksToUser() {
  return g_speaksToUser;
}

void SetShellSpeaksToUser(bool speaks) {
  g_speaksToUser = speaks;
}

HINSTANCE StartShellProcess(const ModuleResources* resources) {
  const HINSTANCE instance = RegisterModule(resources);
  SetMainModule(instance);
  g_speaksToUser = true;
  host::StartProcess();
  return instance;
}

void EndShellProcess() {
  host::EndProcess();
  ShutdownDisplay();
}

}  // namespace wince
