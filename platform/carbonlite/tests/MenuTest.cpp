#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "carbonlite/Events.h"
#include "carbonlite/Menus.h"

namespace {

std::string Text(MenuRef m, int16_t item) {
  Str255 t;
  GetMenuItemText(m, item, t);
  return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
}

TEST(Menus, InsertedTextIsReadWithItsMetacharacters) {
  MenuRef m = NewMenu(300, reinterpret_cast<const unsigned char*>("\x01M"));
  const unsigned char items[] = "\x0C" "A;B/K;-;(C!x";
  InsertMenuItem(m, items, 0);
  ASSERT_EQ(CountMenuItems(m), 4);
  EXPECT_EQ(Text(m, 1), "A");
  EXPECT_EQ(Text(m, 2), "B");  // its command key is kept apart
  CharParameter key = 0;
  GetItemCmd(m, 2, &key);
  EXPECT_EQ(key, 'K');
  GetItemCmd(m, 1, &key);
  EXPECT_EQ(key, 0);
  SetItemCmd(m, 1, 0x1B);
  GetItemCmd(m, 1, &key);
  EXPECT_EQ(key, 0x1B);
  EXPECT_EQ(Text(m, 3), "-");
  EXPECT_FALSE(IsMenuItemEnabled(m, 3));  // a separator line
  EXPECT_EQ(Text(m, 4), "C");
  EXPECT_FALSE(IsMenuItemEnabled(m, 4));
  EXPECT_TRUE(IsMenuItemChecked(m, 4));
  const unsigned char first[] = "\x01Z";
  InsertMenuItem(m, first, 0);
  EXPECT_EQ(Text(m, 1), "Z");
  // SetMenuItemText takes the text as it is.
  SetMenuItemText(m, 1, reinterpret_cast<const unsigned char*>("\x03(-;"));
  EXPECT_EQ(Text(m, 1), "(-;");
  DisposeMenu(m);
}

TEST(Menus, PopUpMenuSelectAnswersTheScriptThenDismisses) {
  MenuRef m = NewMenu(301, reinterpret_cast<const unsigned char*>("\0"));
  InsertMenu(m, hierMenu);
  EXPECT_EQ(GetMenuHandle(301), m);
  cl::test::ScriptPopUp(301, 2);
  EXPECT_EQ(PopUpMenuSelect(m, 10, 20, 0), int32_t(301 << 16 | 2));
  EXPECT_EQ(PopUpMenuSelect(m, 10, 20, 0), 0);
  DeleteMenu(301);
  EXPECT_EQ(GetMenuHandle(301), nullptr);
  DisposeMenu(m);
  EXPECT_EQ(cl::test::LiveMenus(), 0);
}

}  // namespace

namespace {

// A layout of two tables: the plain one and the one of the shift byte.
TEST(Keys, TranslationPicksTheModifiersTable) {
  std::vector<uint8_t> kchr(2 + 256 + 2 + 2 * 128 + 2, 0);
  kchr[1] = 2;
  kchr[2 + 0x02] = 1;  // shift
  kchr[259] = 2;
  kchr[260 + 0x1E] = ']';
  kchr[260 + 128 + 0x1E] = '}';
  uint32_t state = 7;
  EXPECT_EQ(KeyTranslate(kchr.data(), 0x1E, &state), uint32_t(']'));
  EXPECT_EQ(state, 0u);
  EXPECT_EQ(KeyTranslate(kchr.data(), 0x021E, &state), uint32_t('}'));
  EXPECT_EQ(KeyTranslate(kchr.data(), 0x9E, &state), uint32_t(']'));  // the key's bit 7 is no key
  kchr[2 + 0x10] = 5;  // a table the layout lacks
  EXPECT_EQ(KeyTranslate(kchr.data(), 0x101E, &state), 0u);
}

}  // namespace
