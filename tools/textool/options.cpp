#include "tools/textool/options.h"

#include <cctype>

#include "texlib/surface_desc.h"
#include "tools/textool/names.h"

namespace {

const OptionDef* FindDef(const std::vector<OptionDef>& defs, const std::string& name) {
  for (const OptionDef& def : defs) {
    if (name == def.name) return &def;
  }
  return nullptr;
}

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

// Digits of the given base only, no sign, no spaces; false on overflow past max.
bool ParseDigits(const std::string& text, int base, uint64_t max, uint64_t* value) {
  if (text.empty()) return false;
  uint64_t v = 0;
  for (char c : text) {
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
    if (v > max) return false;
  }
  *value = v;
  return true;
}

}  // namespace

ParsedArgs::ParsedArgs(const std::vector<std::string>& words, const std::vector<OptionDef>& defs) {
  bool optionsEnded = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      positionals_.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = word == "-h" ? "help" : word.substr(word[1] == '-' ? 2 : 1);
    std::string value;
    bool hasValue = false;
    const size_t equals = name.find('=');
    if (equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.erase(equals);
      hasValue = true;
    }
    const OptionDef* def = name == "help" ? nullptr : FindDef(defs, name);
    if (name != "help" && (def == nullptr || word[1] != '-')) {
      throw UsageError("unknown option " + Quoted(word));
    }
    const bool takesValue = def != nullptr && def->takesValue;
    if (takesValue && !hasValue) {
      if (i + 1 >= words.size()) throw UsageError("option --" + name + " needs a value");
      value = words[++i];
    } else if (!takesValue && hasValue) {
      throw UsageError("option --" + name + " takes no value");
    }
    values_[name] = value;
    order_[name] = i;
  }
}

const std::string* ParsedArgs::Value(const std::string& name) const {
  const auto it = values_.find(name);
  return it == values_.end() ? nullptr : &it->second;
}

int ParsedArgs::Choice(const std::string& yes, const std::string& no) const {
  const auto y = order_.find(yes), n = order_.find(no);
  if (y == order_.end() && n == order_.end()) return 0;
  if (n == order_.end()) return 1;
  if (y == order_.end()) return -1;
  return y->second > n->second ? 1 : -1;
}

uint32_t ParseCount(const std::string& option, const std::string& text) {
  uint64_t v = 0;
  if (!ParseDigits(text, 10, 0xFFFFFFFEu, &v)) {
    throw UsageError("--" + option + " wants a whole number, not " + Quoted(text));
  }
  return static_cast<uint32_t>(v);
}

void ParseSize(const std::string& option, const std::string& text, uint32_t* width,
               uint32_t* height) {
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
