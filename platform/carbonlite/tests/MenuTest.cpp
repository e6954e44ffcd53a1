#include <gtest/gtest.h>

#include <string>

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
  EXPECT_EQ(Text(m, 2), "B");  // its command key is dropped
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
