// The program's resources: the soft-key menu, the menu-bar record, the strings and
// the icon, as plain data that the shell looks up by type and id.
#include <cmath>
#include <cstdint>

#include "app/resources/resource_ids.h"
#include "app/wince.h"

namespace {

const MenuItemResource kMenuLeft[] = {
    {L"About", IDM_ABOUT},
    {nullptr, 0},
    {L"AutoRotate", IDM_AUTOROTATE},
    {L"LightRotate", IDM_LIGHTROTATE},
    {nullptr, 0},
    {L"Exit", IDM_EXIT},
};

const MenuItemResource kMenuRight[] = {
    {L"CameraReset", IDM_CAMERARESET},
    {nullptr, 0},
    {L"Texture0", IDM_TEXTURE0},
    {L"Texture1", IDM_TEXTURE1},
    {L"Texture2", IDM_TEXTURE2},
    {L"Texture3", IDM_TEXTURE3},
    {nullptr, 0},
    {L"NormalMap", IDM_NORMALMAP},
    {L"ColorMap", IDM_COLORMAP},
};

const PopupMenuResource kMenuBarPopups[] = {
    {L"MenuL", kMenuLeft, sizeof kMenuLeft / sizeof kMenuLeft[0]},
    {L"MenuR", kMenuRight, sizeof kMenuRight / sizeof kMenuRight[0]},
};

const MenuResource kMenus[] = {{IDR_MENUBAR, kMenuBarPopups, 2}};

// The menu-bar record, little-endian: menu id, button count, then per button image
// index, command, state, style, string id, 0, pop-up index.
constexpr uint8_t Lo(uint32_t v) {
  return static_cast<uint8_t>(v & 0xFF);
}
constexpr uint8_t Hi(uint32_t v) {
  return static_cast<uint8_t>((v >> 8) & 0xFF);
}
constexpr uint16_t kImageNone = static_cast<uint16_t>(I_IMAGENONE);
constexpr uint8_t kDropDown = TBSTYLE_DROPDOWN | TBSTYLE_AUTOSIZE;

const uint8_t kMenuBarRecord[28] = {
    Lo(IDR_MENUBAR),
    Hi(IDR_MENUBAR),
    2,
    0,
    // left soft key: "File", pop-up 0
    Lo(kImageNone),
    Hi(kImageNone),
    Lo(IDM_EXIT),
    Hi(IDM_EXIT),
    TBSTATE_ENABLED,
    kDropDown,
    Lo(IDS_FILE),
    Hi(IDS_FILE),
    0,
    0,
    0,
    0,
    // right soft key: "Menu", pop-up 1
    Lo(kImageNone),
    Hi(kImageNone),
    Lo(IDM_MENU),
    Hi(IDM_MENU),
    TBSTATE_ENABLED,
    kDropDown,
    Lo(IDS_MENU),
    Hi(IDS_MENU),
    0,
    0,
    1,
    0,
};

const RawDataResource kRawData[] = {{IDR_MENUBAR, kMenuBarRecord, sizeof kMenuBarRecord}};

const StringResource kStrings[] = {{IDS_FILE, L"File"}, {IDS_MENU, L"Menu"}};

// The icon: a lit, bump-speckled sphere on the scene's background colour, drawn
// once at start-up in each of the three sizes.
constexpr uint32_t kIconSizes[3] = {64, 32, 16};
uint8_t g_iconPixels64[64 * 64 * 3];
uint8_t g_iconPixels32[32 * 32 * 3];
uint8_t g_iconPixels16[16 * 16 * 3];

uint8_t ToByte(double v) {
  return static_cast<uint8_t>(v <= 0.0 ? 0 : v >= 255.0 ? 255 : v + 0.5);
}

void DrawIcon(uint8_t* bgr, uint32_t size) {
  const double radius = size * 0.42;
  const double centre = size * 0.5;
  for (uint32_t y = 0; y < size; ++y) {
    for (uint32_t x = 0; x < size; ++x) {
      uint8_t* p = bgr + (y * size + x) * 3;
      const double dx = (x + 0.5 - centre) / radius;
      const double dy = (y + 0.5 - centre) / radius;
      const double r2 = dx * dx + dy * dy;
      double red = 0x14, green = 0, blue = 0x50;
      if (r2 <= 1.0) {
        // Normal of the sphere, wrinkled by a small ripple, lit from the upper left.
        const double ripple = 0.15 * std::sin(dx * 9.0) * std::sin(dy * 9.0);
        const double nz = std::sqrt(1.0 - r2);
        double lx = -0.45, ly = -0.55, lz = 0.70;
        const double shade = (dx + ripple) * lx + (dy + ripple) * ly + nz * lz;
        const double lit = shade < 0 ? 0 : shade;
        red = 60 + 195 * lit;
        green = 40 + 150 * lit;
        blue = 20 + 60 * lit;
      }
      p[0] = ToByte(blue);
      p[1] = ToByte(green);
      p[2] = ToByte(red);
    }
  }
}

[[maybe_unused]] const bool g_iconsDrawn = [] {
  DrawIcon(g_iconPixels64, kIconSizes[0]);
  DrawIcon(g_iconPixels32, kIconSizes[1]);
  DrawIcon(g_iconPixels16, kIconSizes[2]);
  return true;
}();

const IconImageResource kIconImages[] = {
    {64, 64, g_iconPixels64}, {32, 32, g_iconPixels32}, {16, 16, g_iconPixels16}};

const IconGroupResource kIcons[] = {{L"IDI_IMEKEYSET", kIconImages, 3}};

}  // namespace

extern const ModuleResources g_moduleResources = {
    kMenus, 1, kRawData, 1, kStrings, 2, kIcons, 1,
};
