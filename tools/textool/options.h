// What every command shares on its command line: the exit codes, the usage error
// that ends a command with exit 2, and the typed values its options carry (the
// command-line library hands them over as text, so that each wrong value is
// named in the tool's own words).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Exit codes of every command.
constexpr int kExitOk = 0;       // done
constexpr int kExitRefused = 1;  // the library (or the output file) refused the work
constexpr int kExitUsage = 2;    // the command line is wrong

// Thrown for a wrong command line; the command's name and a hint to --help are
// added where it is caught.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

// Typed values; each throws UsageError naming the option when the text is not one.
// A decimal count 0 to 0xFFFFFFFE.
uint32_t ParseCount(const std::string& option, const std::string& text);
// "WxH", both 1 to 65535.
void ParseSize(const std::string& option, const std::string& text, uint32_t* width,
               uint32_t* height);
// Up to eight hex digits, with or without "0x": 0xAARRGGBB.
uint32_t ParseColor(const std::string& option, const std::string& text);
// A comma-separated list of u, v and w: the filter word's mirror bits.
uint32_t ParseMirror(const std::string& option, const std::string& text);
// A format name (see FormatFromName).
int32_t ParseFormat(const std::string& option, const std::string& text);
uint32_t ParseFilter(const std::string& option, const std::string& text);
