// Start and end of a process that runs on the shell.
#pragma once

#include "app/wince.h"

namespace wince {

// Registers the program's resources as the main module and prepares signals; returns
// the module instance that WinMain receives.
HINSTANCE StartShellProcess(const ModuleResources* resources);
// Withdraws this process's windows from other processes and closes the host window.
void EndShellProcess();

}  // namespace wince
