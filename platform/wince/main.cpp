// The process entry: starts the emulated device and runs the program's WinMain.
//
// The program takes no command line. The emulated device takes one option of its own:
// --unpaced (or GRAVELUX_UNPACED=1 in the environment) shows every frame the program
// presents, as fast as it presents them, instead of one a display refresh.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/wince.h"
#include "platform/wince/shell_process.h"
#include "platform/wince_posix/program_name.h"

namespace {

bool UnpacedByEnvironment() {
  const char* value = std::getenv("GRAVELUX_UNPACED");
  return value && value[0] != 0 && std::strcmp(value, "0") != 0;
}

void PrintUsage(std::FILE* to, const char* program) {
  std::fprintf(to,
               "usage: %s [--unpaced]\n"
               "  --unpaced  draw flat out instead of one frame a display refresh\n"
               "             (GRAVELUX_UNPACED=1 does the same)\n",
               program);
}

}  // namespace

int main(int argc, char** argv) {
  const char* program = wince::ProgramName();
  bool unpaced = UnpacedByEnvironment();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--unpaced") == 0) {
      unpaced = true;
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      PrintUsage(stdout, program);
      return 0;
    } else {
      std::fprintf(stderr, "%s: unknown argument '%s'\n", program, argv[i]);
      PrintUsage(stderr, program);
      return 2;
    }
  }
  return wince::RunProgram(&g_moduleResources, !unpaced);
}
