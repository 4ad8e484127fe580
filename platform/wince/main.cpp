// The process entry: starts the emulated device and runs the program's WinMain.
#include <string>

#include "app/wince.h"
#include "platform/wince/shell_process.h"
#include "platform/wince/text_encoding.h"

int main(int argc, char** argv) {
  const HINSTANCE instance = wince::StartShellProcess(&g_moduleResources);
  std::wstring commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += L' ';
    commandLine += wince::Utf8ToWide(argv[i]);
  }
  const int exitCode = WinMain(instance, nullptr, commandLine.data(), SW_SHOW);
  wince::EndShellProcess();
  return exitCode;
}
