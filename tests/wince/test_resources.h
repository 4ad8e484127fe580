// Resources shaped like a real program's: a menu of two pop-ups with separators, the
// little-endian menu-bar record naming it, and the soft-key strings.
#pragma once

#include <cstdint>

#include "app/wince.h"

namespace test_resources {

constexpr uint16_t kMenuBarId = 101;

inline const MenuItemResource kLeftItems[] = {
    {L"About", 1013},       {nullptr, 0}, {L"AutoRotate", 1015},
    {L"LightRotate", 1016}, {nullptr, 0}, {L"Exit", 1005},
};
inline const MenuItemResource kRightItems[] = {
    {L"CameraReset", 1014}, {nullptr, 0},         {L"Texture0", 1009},
    {L"Texture1", 1010},    {L"Texture2", 1011},  {L"Texture3", 1012},
    {nullptr, 0},           {L"NormalMap", 1008}, {L"ColorMap", 1007},
};
inline const PopupMenuResource kPopups[] = {
    {L"MenuL", kLeftItems, 6},
    {L"MenuR", kRightItems, 9},
};
inline const MenuResource kMenus[] = {{kMenuBarId, kPopups, 2}};

// Menu 101, two buttons; each: image -2, command, state 4, style 0x18, string, 0, pop-up.
inline const uint8_t kMenuBarRecord[] = {
    101,  0,    2,    0,                                      //
    0xFE, 0xFF, 0xED, 0x03, 4, 0x18, 0xEB, 0x03, 0, 0, 0, 0,  // left: 1005, "File", pop-up 0
    0xFE, 0xFF, 0xEE, 0x03, 4, 0x18, 0xEC, 0x03, 0, 0, 1, 0,  // right: 1006, "Menu", pop-up 1
};

inline const StringResource kStrings[] = {{1003, L"File"}, {1004, L"Menu"}};

inline const RawDataResource kRawData[] = {{kMenuBarId, kMenuBarRecord, sizeof(kMenuBarRecord)}};

inline const ModuleResources kModule = {kMenus, 1, kRawData, 1, kStrings, 2, nullptr, 0};

}  // namespace test_resources
