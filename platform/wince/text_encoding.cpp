/*
 * Converts strictly, so that no byte is lost. A byte that begins no valid UTF-8 sequence is stored
 * alone as a low-surrogate value, which encoding turns back into that byte. The two cannot be
 * confused, because the decoder refuses surrogates written as UTF-8.
 */
#include "platform/wince/text_encoding.h"

#include <cstdint>

namespace wince {
namespace {

constexpr uint32_t kEscapeBase = 0xDC00;  // + byte value (0x80 to 0xFF)
constexpr uint32_t kReplacement = 0xFFFD;

// Length of a valid UTF-8 sequence starting at i, and its code point; 0 when invalid.
size_t DecodeSequence(const std::string& s, size_t i, uint32_t* codePoint) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t lead = byte(i);
  size_t length;
  uint32_t value;
  // Smallest code point that needs this length: C0 AF decodes to 0x2F, below 0x80, and is refused
  // as overlong.
  uint32_t minimum;
  if (lead < 0x80) {
    *codePoint = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  // Checked before any continuation byte is read, so a sequence cut off by the end of the string
  // is invalid.
  if (i + length > s.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode are not valid UTF-8.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *codePoint = value;
  return length;
}

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::wstring Utf8ToWide(const std::string& bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    uint32_t c = 0;
    const size_t n = DecodeSequence(bytes, i, &c);
    if (n == 0) {
      out += static_cast<wchar_t>(kEscapeBase + static_cast<uint8_t>(bytes[i]));
      // Only one byte is consumed, so decoding resumes at the next: E2 41 gives 0xDCE2 and then
      // 'A'.
      ++i;
    } else {
      // A code point above 0xFFFF stays in one element, which relies on a 32-bit wchar_t.
      out += static_cast<wchar_t>(c);
      i += n;
    }
  }
  return out;
}

std::string WideToUtf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (const wchar_t wc : text) {
    const uint32_t c = static_cast<uint32_t>(wc);
    if (c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) {
      out += static_cast<char>(c - kEscapeBase);
    } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
      // Other surrogates stand for no byte, so they are replaced and do not survive a round trip.
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

std::string WideToUtf8(const wchar_t* text) {
  return text ? WideToUtf8(std::wstring(text)) : std::string();
}

std::wstring FoldCase(const std::wstring& text) {
  std::wstring out = text;
  for (wchar_t& c : out) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return out;
}

}  // namespace wince
