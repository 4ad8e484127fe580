// The tool's commands. Each takes the words after its name, writes its results to
// standard output and its complaints to standard error, and returns the exit code;
// a wrong command line throws UsageError.
#pragma once

#include <string>
#include <vector>

int RunInfo(const std::vector<std::string>& words);
int RunConvert(const std::vector<std::string>& words);
int RunDecode(const std::vector<std::string>& words);

// "gravelux-tex: " and the message, on standard error; returns kExitRefused.
int Refuse(const std::string& message);
