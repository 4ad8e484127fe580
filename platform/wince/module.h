// Modules: each instance handle names a set of resources. The process's own module is
// the one main() registers with the program's g_moduleResources.
#pragma once

#include <cstdint>

#include "app/wince.h"

namespace wince {

// Gives a set of resources an instance handle (the same set gets the same handle).
HINSTANCE RegisterModule(const ModuleResources* resources);
// The module that GetModuleHandleW(null) and a null resource instance mean.
void SetMainModule(HINSTANCE instance);
HINSTANCE MainModule();
// The resources of a module (null instance: the main module); null when unknown.
const ModuleResources* ResourcesOf(HINSTANCE instance);

const RawDataResource* FindRawData(const ModuleResources* module, uint32_t id);
const MenuResource* FindMenu(const ModuleResources* module, uint32_t id);
const wchar_t* FindString(const ModuleResources* module, uint32_t id);
// The icon group of the module (the first one when there are several).
const IconGroupResource* FindIconGroup(const ModuleResources* module);

}  // namespace wince
