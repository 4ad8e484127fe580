// gravelux-tex: the texture library from the shell. Reads bitmap and DDS files the
// way the program does, converts them into device textures and writes them back.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "tools/textool/commands.h"
#include "tools/textool/options.h"

namespace {

constexpr char kHelp[] =
    "Usage: gravelux-tex COMMAND [ARGUMENTS]\n"
    "\n"
    "Prepares and inspects textures with the gravelux texture library.\n"
    "\n"
    "Commands:\n"
    "  info FILE...          what the library reads from bitmap and DDS files\n"
    "  convert IN OUT.dds    load IN as a device texture and write all its levels\n"
    "  decode IN OUT.bmp     one level of IN as a 32-bit bitmap with alpha\n"
    "\n"
    "'gravelux-tex COMMAND --help' describes each command and its options.\n"
    "Exit status: 0 success, 1 the library refused the input (its result code is\n"
    "named), 2 a wrong command line.\n";

struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>&);
};

constexpr Command kCommands[] = {
    {"info", RunInfo},
    {"convert", RunConvert},
    {"decode", RunDecode},
};

int UsageFailure(const std::string& where, const std::string& message) {
  std::fprintf(stderr, "gravelux-tex%s: %s\nTry 'gravelux-tex%s --help'.\n", where.c_str(),
               message.c_str(), where.c_str());
  return kExitUsage;
}

}  // namespace

int Refuse(const std::string& message) {
  std::fprintf(stderr, "gravelux-tex: %s\n", message.c_str());
  return kExitRefused;
}

int main(int argc, char** argv) {
  if (argc < 2) return UsageFailure("", "name a command");
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  for (const Command& command : kCommands) {
    if (name != command.name) continue;
    const std::vector<std::string> words(argv + 2, argv + argc);
    try {
      return command.run(words);
    } catch (const UsageError& e) {
      return UsageFailure(" " + name, e.what());
    } catch (const std::bad_alloc&) {
      return Refuse(name + ": out of memory");
    }
  }
  return UsageFailure("", "unknown command '" + name + "'");
}
