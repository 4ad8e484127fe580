#include "tools/textool/names.h"

#include <cctype>
#include <cstdio>
#include <utility>

#include "render/d3dm.h"
#include "texlib/surface_desc.h"

namespace {

// Index = format number; 0 has no name.
constexpr const char* kFormatNames[] = {
    nullptr,    "R8G8B8", "A8R8G8B8", "X8R8G8B8", "R5G6B5", "X1R5G5B5", "A1R5G5B5",
    "A4R4G4B4", "R3G3B2", "A8R3G3B2", "X4R4G4B4", "A8P8",   "P8",       "A8",
    "UYVY",     "YUY2",   "DXT1",     "DXT2",     "DXT3",   "DXT4",     "DXT5",
    "D32",      "D15S1",  "D24S8",    "D16",      "D24X8",  "D24X4S4",
};
constexpr int32_t kFormatCount = static_cast<int32_t>(sizeof(kFormatNames) / sizeof(*kFormatNames));

// Index = filter number; 0 has no name.
constexpr const char* kFilterNames[] = {nullptr, "NONE", "POINT", "LINEAR", "TRIANGLE", "BOX"};
constexpr uint32_t kFilterCount = sizeof(kFilterNames) / sizeof(*kFilterNames);

struct NamedResult {
  int32_t code;
  const char* name;
};

// The library's own codes first: where a device code has the same value
// (invalid call, not available) the library's name is the one users see.
constexpr NamedResult kResults[] = {
    // The device's two codes the library returns, printed by the names the tool has
    // always shown for them.
    {D3DMERR_INVALIDCALL, "ERR_INVALID_CALL"},
    {D3DMERR_NOTAVAILABLE, "ERR_NOT_AVAILABLE"},
    {ERR_INVALID_DATA, "ERR_INVALID_DATA"},
    {E_FAIL, "E_FAIL"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_NOTIMPL, "E_NOTIMPL"},
    {D3DMERR_DEVICELOST, "D3DMERR_DEVICELOST"},
    {D3DMERR_DEVICENOTRESET, "D3DMERR_DEVICENOTRESET"},
    {D3DMERR_OUTOFVIDEOMEMORY, "D3DMERR_OUTOFVIDEOMEMORY"},
    {D3DMERR_DRIVERINTERNALERROR, "D3DMERR_DRIVERINTERNALERROR"},
};

// Upper case, with an optional prefix (given in upper case) removed.
std::string Canonical(const std::string& name, const char* prefix) {
  std::string upper;
  for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string p(prefix);
  if (upper.size() > p.size() && upper.compare(0, p.size(), p) == 0) upper.erase(0, p.size());
  return upper;
}

template <size_t N>
std::string JoinNames(const char* const (&names)[N]) {
  std::string list;
  for (const char* name : names) {
    if (name == nullptr) continue;
    if (!list.empty()) list += ", ";
    list += name;
  }
  return list;
}

}  // namespace

std::string FormatName(int32_t format) {
  if (format > 0 && format < kFormatCount) return kFormatNames[format];
  return "format " + std::to_string(format);
}

bool FormatFromName(const std::string& name, int32_t* format) {
  const std::string wanted = Canonical(name, "D3DMFMT_");
  // The block formats' other names.
  for (const auto& alias :
       {std::make_pair("BC1", D3DMFMT_DXT1), std::make_pair("BC2", D3DMFMT_DXT3),
        std::make_pair("BC3", D3DMFMT_DXT5)}) {
    if (wanted == alias.first) {
      *format = alias.second;
      return true;
    }
  }
  for (int32_t f = 1; f < kFormatCount; ++f) {
    if (wanted == kFormatNames[f]) {
      *format = f;
      return true;
    }
  }
  return false;
}

std::string FormatNameList() {
  return JoinNames(kFormatNames);
}

std::string FilterName(uint32_t filter) {
  const uint32_t type = FilterType(filter);
  if (type > 0 && type < kFilterCount) return kFilterNames[type];
  return "filter " + std::to_string(type);
}

bool FilterFromName(const std::string& name, uint32_t* filter) {
  const std::string wanted = Canonical(name, "FILTER_");
  for (uint32_t f = 1; f < kFilterCount; ++f) {
    if (wanted == kFilterNames[f]) {
      *filter = f;
      return true;
    }
  }
  return false;
}

std::string FilterNameList() {
  return JoinNames(kFilterNames);
}

std::string ResultName(int32_t result) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(result));
  for (const NamedResult& r : kResults) {
    if (r.code == result) return std::string(r.name) + " (" + hex + ")";
  }
  return hex;
}
