// Conversions between the program's wide strings and the host's UTF-8 bytes. Bytes
// that are not valid UTF-8 become the code points 0xDC80 to 0xDCFF and turn back into
// the same bytes, so any host path survives a round trip through a wide string.
#pragma once

#include <string>

namespace wince {

std::wstring Utf8ToWide(const std::string& bytes);
std::string WideToUtf8(const std::wstring& text);
std::string WideToUtf8(const wchar_t* text);  // null gives an empty string

// Case-insensitive form of a class name (ASCII letters folded).
std::wstring FoldCase(const std::wstring& text);

}  // namespace wince
