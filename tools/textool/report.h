// The tool's messages on standard error: refusals ("gravelux-tex: ..."), warnings
// ("gravelux-tex: warning: ..."), status lines, which --quiet silences, and the one
// live progress line that the others are written above. Standard output is left to
// data (info's descriptions, or a file written to "-"). Safe to call from several
// threads: each message is written whole.
#pragma once

#include <string>

// Silences status lines and the progress line from now on.
void SetQuiet(bool quiet);
bool Quiet();

// Writes the message as a refusal; returns kExitRefused.
int Refuse(const std::string& message);
void Warn(const std::string& message);
// A line saying what was done, unless quiet.
void Status(const std::string& message);

// printf into a string, for the messages above.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Draws (or redraws) the live line, which the next message moves below itself;
// an empty text wipes it. Only for a terminal: the caller checks.
void ShowLiveLine(const std::string& text);
