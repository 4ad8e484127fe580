// The program's own resources as the shell finds them by id: menu 101 with its two
// pop-ups, the 28-byte menu-bar record, the two strings and the icon group.
#include <gtest/gtest.h>

#include <cstring>

#include "app/wince.h"
#include "platform/wince/module.h"
#include "platform/wince/test_hooks.h"

namespace {
struct Item {
  const wchar_t* text;  // null: separator
  uint16_t command;
};

void ExpectPopup(const PopupMenuResource& popup, const wchar_t* name,
                 std::initializer_list<Item> items) {
  EXPECT_STREQ(popup.text, name);
  ASSERT_EQ(popup.itemCount, items.size()) << name;
  size_t i = 0;
  for (const Item& want : items) {
    const MenuItemResource& got = popup.items[i++];
    if (want.text) {
      EXPECT_STREQ(got.text, want.text) << name << " item " << i;
    } else {
      EXPECT_EQ(got.text, nullptr) << name << " item " << i;
    }
    EXPECT_EQ(got.command, want.command) << name << " item " << i;
  }
}
}  // namespace

TEST(ProgramResources, MenuRecordStringsAndIconAsTheShellReadsThem) {
  const HINSTANCE instance = wince_test::RegisterTestModule(&g_moduleResources);
  const ModuleResources* module = wince::ResourcesOf(instance);
  ASSERT_NE(module, nullptr);

  const MenuResource* menu = wince::FindMenu(module, 101);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->popupCount, 2u);
  ExpectPopup(menu->popups[0], L"MenuL",
              {{L"About", 1013},
               {nullptr, 0},
               {L"AutoRotate", 1015},
               {L"LightRotate", 1016},
               {nullptr, 0},
               {L"Exit", 1005}});
  ExpectPopup(menu->popups[1], L"MenuR",
              {{L"CameraReset", 1014},
               {nullptr, 0},
               {L"Texture0", 1009},
               {L"Texture1", 1010},
               {L"Texture2", 1011},
               {L"Texture3", 1012},
               {nullptr, 0},
               {L"NormalMap", 1008},
               {L"ColorMap", 1007}});

  // Menu 101, two buttons; each: image -2, command, state 4, style 0x18, string id, 0,
  // pop-up index.
  const RawDataResource* record = wince::FindRawData(module, 101);
  ASSERT_NE(record, nullptr);
  const uint8_t expected[28] = {101,  0,    2,    0, 0xFE, 0xFF, 0xED, 0x03, 4,    0x18,
                                0xEB, 3,    0,    0, 0,    0,    0xFE, 0xFF, 0xEE, 0x03,
                                4,    0x18, 0xEC, 3, 0,    0,    1,    0};
  ASSERT_EQ(record->size, sizeof expected);
  EXPECT_EQ(std::memcmp(record->bytes, expected, sizeof expected), 0);

  wchar_t text[16];
  EXPECT_EQ(LoadStringW(instance, 1003, text, 16), 4);
  EXPECT_STREQ(text, L"File");
  EXPECT_EQ(LoadStringW(instance, 1004, text, 16), 4);
  EXPECT_STREQ(text, L"Menu");
  EXPECT_EQ(module->stringCount, 2u);  // no other strings

  const IconGroupResource* icon = wince::FindIconGroup(module);
  ASSERT_NE(icon, nullptr);
  EXPECT_STREQ(icon->name, L"IDI_IMEKEYSET");
  ASSERT_EQ(icon->imageCount, 3u);
  const uint32_t sizes[3] = {64, 32, 16};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(icon->images[i].width, sizes[i]);
    EXPECT_EQ(icon->images[i].height, sizes[i]);
    ASSERT_NE(icon->images[i].bgrPixels, nullptr);
    // A picture, not an empty block: the corners show the background, the centre the
    // lit sphere.
    const uint8_t* corner = icon->images[i].bgrPixels;
    const uint8_t* centre = corner + ((sizes[i] / 2) * sizes[i] + sizes[i] / 2) * 3;
    EXPECT_NE(std::memcmp(corner, centre, 3), 0) << sizes[i];
  }
}
