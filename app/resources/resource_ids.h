// Resource ids and menu command numbers of the program.
#pragma once

#include <cstdint>

constexpr uint16_t IDR_MENUBAR = 101;  // the menu and the menu-bar record

constexpr uint16_t IDS_FILE = 1003;
constexpr uint16_t IDS_MENU = 1004;

constexpr uint32_t IDM_EXIT = 1005;
constexpr uint32_t IDM_MENU = 1006;
constexpr uint32_t IDM_COLORMAP = 1007;
constexpr uint32_t IDM_NORMALMAP = 1008;
constexpr uint32_t IDM_TEXTURE0 = 1009;
constexpr uint32_t IDM_TEXTURE1 = 1010;
constexpr uint32_t IDM_TEXTURE2 = 1011;
constexpr uint32_t IDM_TEXTURE3 = 1012;
constexpr uint32_t IDM_ABOUT = 1013;
constexpr uint32_t IDM_CAMERARESET = 1014;
constexpr uint32_t IDM_AUTOROTATE = 1015;
constexpr uint32_t IDM_LIGHTROTATE = 1016;
