// The tool's commands. Each adds its options and operands to its subcommand of the
// tool's command line and returns the function that runs it once the line is parsed: it writes
// its data to standard output and its messages to standard error (report.h) and
// returns the exit code; a wrong value on the command line throws UsageError.
#pragma once

#include <functional>

namespace CLI {
class App;
}

using CommandRun = std::function<int()>;

CommandRun AddInfoCommand(CLI::App& command);
CommandRun AddConvertCommand(CLI::App& command);
CommandRun AddDecodeCommand(CLI::App& command);
CommandRun AddNormalmapCommand(CLI::App& command);
