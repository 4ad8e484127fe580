/*
 * Turns module handles into resource tables and builds the string, file-name and message-box calls
 * on that. RegisterModule hands out a handle for a table, SetMainModule records which handle
 * stands for the program, and ResourcesOf maps a handle back to the table that the Find functions
 * search. One mutex guards the shared list and the main handle. The list stores plain pointers, so
 * registered resources must outlive their use.
 */
#include "platform/wince/module.h"

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wince/host.h"
#include "platform/wince/out_of_memory.h"
#include "platform/wince/path_conversion.h"
#include "platform/wince/text_encoding.h"

namespace wince {
namespace {

// Entries are only ever added, so a handle stays valid once given out.
struct ModuleTable {
  std::mutex mutex;
  std::vector<const ModuleResources*> modules;  // handle = (index + 1) << 4
  HINSTANCE main = nullptr;
};

// Built on first use, so a module can register during static initialisation, whatever the order.
ModuleTable& Table() {
  static ModuleTable table;
  return table;
}

}  // namespace

// Registering the same table twice returns the same handle. The first module gets 0x10 and the
// second 0x20, so no handle equals null.
HINSTANCE RegisterModule(const ModuleResources* resources) {
  if (!resources) return nullptr;
  ModuleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  size_t index = 0;
  while (index < t.modules.size() && t.modules[index] != resources) ++index;
  if (index == t.modules.size()) t.modules.push_back(resources);
  return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(index + 1) << 4);
}

void SetMainModule(HINSTANCE instance) {
  std::lock_guard<std::mutex> lock(Table().mutex);
  Table().main = instance;
}

HINSTANCE MainModule() {
  std::lock_guard<std::mutex> lock(Table().mutex);
  return Table().main;
}

const ModuleResources* ResourcesOf(HINSTANCE instance) {
  ModuleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  // A null handle stands for the main module; before SetMainModule has run, the result is null.
  if (!instance) instance = t.main;
  const uintptr_t value = reinterpret_cast<uintptr_t>(instance);
  // Real handles have their low four bits clear. 0x20 passes and gives index 2 - 1 = 1, while 0x21
  // is refused.
  if (value == 0 || (value & 0xF) != 0) return nullptr;
  const uintptr_t index = (value >> 4) - 1;
  return index < t.modules.size() ? t.modules[index] : nullptr;
}

// Returns a pointer into the module's own table, which the caller must not free. If an id occurs
// twice, the first entry wins.
const RawDataResource* FindRawData(const ModuleResources* module, uint32_t id) {
  if (!module || !module->rawData) return nullptr;
  for (uint32_t i = 0; i < module->rawDataCount; ++i) {
    if (module->rawData[i].id == id) return &module->rawData[i];
  }
  return nullptr;
}

const MenuResource* FindMenu(const ModuleResources* module, uint32_t id) {
  if (!module || !module->menus) return nullptr;
  for (uint32_t i = 0; i < module->menuCount; ++i) {
    if (module->menus[i].id == id) return &module->menus[i];
  }
  return nullptr;
}

// An entry whose text is null looks to callers the same as a missing id.
const wchar_t* FindString(const ModuleResources* module, uint32_t id) {
  if (!module || !module->strings) return nullptr;
  for (uint32_t i = 0; i < module->stringCount; ++i) {
    if (module->strings[i].id == id) return module->strings[i].text;
  }
  return nullptr;
}

// Takes no id: the first group in the table is the one used.
const IconGroupResource* FindIconGroup(const ModuleResources* module) {
  if (!module || !module->icons || module->iconCount == 0) return nullptr;
  return &module->icons[0];
}

}  // namespace wince

using namespace wince;

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  // Any name is refused, even the program's own; only null is answered.
  if (moduleName != nullptr) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  return MainModule();
}

namespace {

DWORD ModuleFileNameUnguarded(HMODULE module, LPWSTR buffer, DWORD size) {
  // Only this program's own file exists in this process.
  if (module != nullptr && module != MainModule()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const std::string hostPath = host::ExecutablePath();
  if (hostPath.empty()) {
    buffer[0] = 0;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  const std::wstring path = HostPathToCe(hostPath);
  // Never more than size characters, terminator included; a cut path is reported by
  // returning size, as the device does.
  if (path.size() >= size) {
    // A path of 8 characters with size 5 gives 4 characters and the terminator, and returns 5. A
    // path of exactly size characters is cut too, as the terminator needs a place.
    wmemcpy(buffer, path.data(), size - 1);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  wmemcpy(buffer, path.data(), path.size());
  buffer[path.size()] = 0;
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}

}  // namespace

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  return wince::FailOnOutOfMemory<DWORD>(
      DWORD{0}, [&] { return ModuleFileNameUnguarded(module, buffer, size); });
}

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  const wchar_t* text = FindString(ResourcesOf(instance), id);
  if (!text) {
    buffer[0] = 0;
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  const size_t length = wcslen(text);
  // maxCount includes the terminator: 8 characters with maxCount 5 copy 4, and 4 is returned. The
  // cut is not reported.
  const size_t copied =
      length < static_cast<size_t>(maxCount - 1) ? length : static_cast<size_t>(maxCount - 1);
  wmemcpy(buffer, text, copied);
  buffer[copied] = 0;
  return static_cast<int>(copied);
}

int MessageBoxW(HWND hwnd, LPCWSTR text, LPCWSTR caption, UINT type) {
  (void)hwnd, (void)type;
  // No dialogs on this device: the message goes to the standard error stream.
  try {
    fprintf(stderr, "%s: %s\n", WideToUtf8(caption).c_str(), WideToUtf8(text).c_str());
  } catch (const std::bad_alloc&) {
    // Prints the wide strings directly, without building the UTF-8 strings whose allocation
    // failed.
    fprintf(stderr, "%ls: %ls\n", caption ? caption : L"",
            text ? text : L"");  // no room to convert
  }
  // The answer is IDOK whatever buttons type asks for, so callers never see a refusal.
  return IDOK;
}
