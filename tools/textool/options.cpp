/*
 * Turns the text of command-line options into counts, sizes, colours, mirror bits and format or
 * filter codes. The numeric parsers share one strict digit reader and differ in base and upper
 * bound, while the format and filter parsers look the name up and list the known ones on a miss.
 * Each gives a complete value or throws a UsageError that quotes the option and the text.
 */
#include "tools/textool/options.h"

#include <cctype>

#include "texlib/surface_desc.h"
#include "tools/textool/names.h"

namespace {

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

// Digits of the given base only, no sign, no spaces; false on overflow past max.
bool ParseDigits(const std::string& text, int base, uint64_t max, uint64_t* value) {
  // Without this, ParseCount would take an empty text as 0.
  if (text.empty()) return false;
  uint64_t v = 0;
  for (char c : text) {
    // The ctype functions are undefined for negative values, which a plain char may hold.
    const unsigned char u = static_cast<unsigned char>(c);
    unsigned digit;
    if (std::isdigit(u)) {
      digit = static_cast<unsigned>(u - '0');
    } else if (base == 16 && std::isxdigit(u)) {
      digit = static_cast<unsigned>(std::tolower(u) - 'a' + 10);
    } else {
      return false;
    }
    v = v * static_cast<uint64_t>(base) + digit;
    // Checked after each digit, so v is at most 32 bits wide before the next multiplication and
    // cannot wrap. With max 65535, "65536" reaches 6553 * 10 + 6 and is refused.
    if (v > max) return false;
  }
  *value = v;
  return true;
}

}  // namespace

uint32_t ParseCount(const std::string& option, const std::string& text) {
  uint64_t v = 0;
  if (!ParseDigits(text, 10, 0xFFFFFFFEu, &v)) {
    throw UsageError("--" + option + " wants a whole number, not " + Quoted(text));
  }
  return static_cast<uint32_t>(v);
}

void ParseSize(const std::string& option, const std::string& text, uint32_t* width,
               uint32_t* height) {
  // Splits at the first x; in "64x32x1" the rest, "32x1", then fails as digits.
  const size_t x = text.find_first_of("xX");
  uint64_t w = 0, h = 0;
  if (x == std::string::npos || !ParseDigits(text.substr(0, x), 10, 65535, &w) ||
      !ParseDigits(text.substr(x + 1), 10, 65535, &h) || w == 0 || h == 0) {
    throw UsageError("--" + option + " wants WIDTHxHEIGHT, each 1 to 65535, not " + Quoted(text));
  }
  *width = static_cast<uint32_t>(w);
  *height = static_cast<uint32_t>(h);
}

uint32_t ParseColor(const std::string& option, const std::string& text) {
  std::string digits = text;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.erase(0, 2);
  }
  uint64_t v = 0;
  // The length test also refuses nine digits whose leading zeros keep the value in range. Fewer
  // than eight are taken as the low digits: "FF" is 0x000000FF, with alpha 0.
  if (digits.size() > 8 || !ParseDigits(digits, 16, 0xFFFFFFFFu, &v)) {
    throw UsageError("--" + option + " wants a colour 0xAARRGGBB, not " + Quoted(text));
  }
  return static_cast<uint32_t>(v);
}

uint32_t ParseMirror(const std::string& option, const std::string& text) {
  uint32_t bits = 0;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string item =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (item == "u" || item == "U") {
      bits |= FILTER_MIRROR_U;
    } else if (item == "v" || item == "V") {
      bits |= FILTER_MIRROR_V;
    } else if (item == "w" || item == "W") {
      bits |= FILTER_MIRROR_W;
    } else {
      throw UsageError("--" + option + " wants a list of u, v and w, not " + Quoted(text));
    }
    if (comma == std::string::npos) return bits;
    // After a trailing comma start equals the text's length; substr then gives an empty item,
    // which is refused.
    start = comma + 1;
  }
}

int32_t ParseFormat(const std::string& option, const std::string& text) {
  int32_t format = 0;
  if (!FormatFromName(text, &format)) {
    throw UsageError("--" + option + ": unknown format " + Quoted(text) +
                     " (known: " + FormatNameList() + ")");
  }
  return format;
}

uint32_t ParseFilter(const std::string& option, const std::string& text) {
  uint32_t filter = 0;
  if (!FilterFromName(text, &filter)) {
    throw UsageError("--" + option + ": unknown filter " + Quoted(text) +
                     " (known: " + FilterNameList() + ")");
  }
  return filter;
}
