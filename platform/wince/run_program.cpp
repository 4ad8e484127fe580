// The program's run on the emulated device, from the start of the shell to the exit code.
#include <cstdio>
#include <new>

#include "platform/wince/display.h"
#include "platform/wince/shell_process.h"
#include "platform/wince_posix/program_name.h"

namespace wince {

int RunProgram(const ModuleResources* resources, bool paced) {
  // Memory can run out where the program allocates with new, before its own failure
  // handling could act; that ends the start the same way: a message and exit code 1.
  try {
    const HINSTANCE instance = StartShellProcess(resources);
    SetPresentPacing(paced);
    wchar_t noCommandLine[] = L"";
    const int exitCode = WinMain(instance, nullptr, noCommandLine, SW_SHOW);
    EndShellProcess();
    return exitCode;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: out of memory; the program could not go on.\n", ProgramName());
    return 1;
  }
}

}  // namespace wince
