// The CE file namespace is the host's, written with backslashes: /home/me/app is
// \home\me\app. The file services accept either separator.
#pragma once

#include <string>

namespace wince {

// A host path as the program sees it: every '/' becomes '\'.
std::wstring HostPathToCe(const std::string& hostPath);
// A program path as the host opens it: every '\' becomes '/'.
std::string CePathToHost(const std::wstring& cePath);

}  // namespace wince
