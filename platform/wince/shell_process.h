// Start and end of a process that runs on the shell.
#pragma once

#include "app/wince.h"

namespace wince {

// Registers the program's resources as the main module and prepares signals; returns
// the module instance that WinMain receives.
HINSTANCE StartShellProcess(const ModuleResources* resources);
// Withdraws this process's windows from other processes and closes the host window.
void EndShellProcess();

// Starts the shell, runs the program's WinMain with no command line and ends the shell;
// the result is the exit code. Presents are paced to the host display when asked.
// Memory exhausted anywhere in the run ends it with a message and 1.
int RunProgram(const ModuleResources* resources, bool paced);

// True in a program started through the shell (StartShellProcess): it must be seen, and
// the shell tells its user what the device would have passed over in silence (no
// display to show it on, a file it asked for that cannot be read). Tests and tools that
// use the shell directly keep quiet and run headless where there is no display.
bool ShellSpeaksToUser();
void SetShellSpeaksToUser(bool speaks);

}  // namespace wince
