// Command-line parsing shared by every command: options with and without values,
// the typed values they carry, and the usage error that ends a command with exit 2.
#pragma once

#include <cstdint>
#include <map>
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

struct OptionDef {
  const char* name;  // without the leading "--"
  bool takesValue;
};

// The words of a command line after the command's name. "--name value" and
// "--name=value" both give a value; "--" ends the options; "-h" is "--help".
// An option given twice keeps its last value.
class ParsedArgs {
 public:
  // Throws UsageError for an unknown option or a missing value.
  ParsedArgs(const std::vector<std::string>& words, const std::vector<OptionDef>& defs);

  bool Has(const std::string& name) const { return values_.count(name) != 0; }
  // The option's value; null when it was not given.
  const std::string* Value(const std::string& name) const;
  // The later of two options that cancel each other ("--dither", "--no-dither"):
  // +1 for the first name, -1 for the second, 0 for neither.
  int Choice(const std::string& yes, const std::string& no) const;
  bool Help() const { return Has("help"); }
  const std::vector<std::string>& Positionals() const { return positionals_; }

 private:
  std::vector<std::string> positionals_;
  std::map<std::string, std::string> values_;
  std::map<std::string, size_t> order_;  // position of the option's last use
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
int32_t ParseFormat(const std::string& option, const std::string& text);
uint32_t ParseFilter(const std::string& option, const std::string& text);
