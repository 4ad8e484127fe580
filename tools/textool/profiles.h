// Named capability profiles of the software device, so users can see what a
// texture becomes on a given kind of device.
#pragma once

#include <string>

#include "platform/d3dm/profile.h"

// The profile the tool uses when none is named: every texture format.
extern const char* const kDefaultProfileName;

// False for a name that is not one of the profiles.
bool FindProfile(const std::string& name, D3dmProfile* profile);
// One line per profile: its name and what sets it apart, for --help.
std::string ProfileHelp();
