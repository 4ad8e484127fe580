/*
 * Swaps separators on the wide form of a path, between the UTF-8 conversions, so bytes that are
 * not valid UTF-8 keep their escapes.
 */
#include "platform/wince/path_conversion.h"

#include "platform/wince/text_encoding.h"

namespace wince {

std::wstring HostPathToCe(const std::string& hostPath) {
  std::wstring path = Utf8ToWide(hostPath);
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

std::string CePathToHost(const std::wstring& cePath) {
  std::wstring path = cePath;
  for (wchar_t& c : path) {
    if (c == L'\\') c = L'/';
  }
  return WideToUtf8(path);
}

}  // namespace wince
