// gravelux-tex: the texture library from the shell. Reads image files, converts
// them into device textures the way the program would and writes them back.
//
// The command line is parsed by CLI11: subcommands, short and long options,
// "--name value" and "--name=value", "--" before operands that start with "-",
// generated help and --version all follow its conventions. Values are checked by
// the tool itself afterwards (options.h), so each wrong one is named in its words.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "tools/textool/commands.h"
#include "tools/textool/file_io.h"
#include "tools/textool/options.h"
#include "tools/textool/report.h"

namespace {

constexpr char kDescription[] =
    "Prepares and inspects textures with the gravelux texture library.\n";

constexpr char kFooter[] =
    "Reads PNG (libpng), JPEG (libjpeg-turbo), TGA, bitmap (V4/V5 bit fields and\n"
    "alpha included) and DDS files; '-' is standard input or output. Outputs are\n"
    "written to a temporary file beside them and renamed into place when complete;\n"
    "an output naming an input is refused. Status lines go to standard error.\n"
    "\n"
    "'gravelux-tex COMMAND --help' describes each command and its options.\n"
    "Exit status: 0 success, 1 a file was refused (the cause is named), 2 a wrong\n"
    "command line.";

struct Command {
  const char* name;
  const char* summary;
  CommandRun (*add)(CLI::App&);
};

constexpr Command kCommands[] = {
    {"info", "what the tool reads from image files", AddInfoCommand},
    {"convert", "image files into device textures, written as DDS files", AddConvertCommand},
    {"decode", "one level of an image file as a PNG, BMP or TGA picture", AddDecodeCommand},
    {"normalmap", "a height picture into a normal map, as the demo's data files are made",
     AddNormalmapCommand},
};

int UsageFailure(const std::string& where, const std::string& message) {
  std::fprintf(stderr, "gravelux-tex%s: %s\nTry 'gravelux-tex%s --help'.\n", where.c_str(),
               message.c_str(), where.c_str());
  return kExitUsage;
}

// " convert" for the command that was parsed, "" before one was.
std::string Where(const CLI::App& tool) {
  const std::vector<CLI::App*> chosen = tool.get_subcommands();
  return chosen.empty() ? "" : " " + chosen.front()->get_name();
}

bool gQuietFlag = false;

void AddQuietFlag(CLI::App& command) {
  command.add_flag("-q,--quiet", gQuietFlag, "no status lines and no progress line");
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App tool(kDescription, "gravelux-tex");
  tool.set_version_flag("--version", "gravelux-tex " GRAVELUX_VERSION);
  tool.footer(kFooter);
  tool.require_subcommand(1);
  tool.get_formatter()->column_width(26);

  std::vector<std::pair<CLI::App*, CommandRun>> commands;
  for (const Command& command : kCommands) {
    CLI::App* sub = tool.add_subcommand(command.name, command.summary);
    AddQuietFlag(*sub);
    commands.emplace_back(sub, command.add(*sub));
  }

  // The two mistakes CLI11 would name only vaguely ("a subcommand is required").
  if (argc < 2) return UsageFailure("", "name a command");
  const std::string first = argv[1];
  if (first.empty() || first[0] != '-') {
    bool known = false;
    for (const auto& command : commands) known = known || command.first->get_name() == first;
    if (!known) return UsageFailure("", "unknown command '" + first + "'");
  }

  try {
    tool.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(tool.help().c_str(), stdout);
    return kExitOk;
  } catch (const CLI::CallForVersion& e) {
    std::printf("%s\n", e.what());
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    return UsageFailure(Where(tool), e.what());
  }
  SetQuiet(gQuietFlag);
  RemoveTemporariesOnSignals();
  for (const auto& command : commands) {
    if (!command.first->parsed()) continue;
    try {
      return command.second();
    } catch (const UsageError& e) {
      return UsageFailure(Where(tool), e.what());
    } catch (const std::bad_alloc&) {
      return Refuse(command.first->get_name() + ": out of memory");
    }
  }
  return UsageFailure("", "name a command");
}
