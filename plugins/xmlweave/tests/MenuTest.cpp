// Menus, file types and popup menus.
#include "ShellKit.h"
#include "vfhost/Dialogs.h"
#include "carbonlite/TextUtils.h"
#include "support/U16String.h"
#include "vfhost/Menus.h"
#include "xmlweave/MenuAPI.h"

namespace {

using vfhost::host;
using vfhost::menus;

// Checks the plug-in's menu side against the fake host: file types and menu items that follow the
// language, and the DPopup class. The Menus cases start the plug-in, set a language and read what
// was registered; file types come with the language call, menu items only with addItems. The
// Popups cases build menus row by row. Rows count from 0 while the toolbox counts items from 1, so
// row r is item r + 1 throughout.
class Menus : public xmltest::ShellTest {};

TEST_F(Menus, EveryLanguageCallRegistersTheFileTypesInThatLanguage) {
  ASSERT_TRUE(Start().setUp());
  // Starting up registers nothing by itself; the types arrive with each SetLanguage call.
  EXPECT_TRUE(menus().fileTypes.empty());
  SetLanguage(0);
  SetLanguage(3);
  struct Row {
    const char* type;
    std::string name;
  } rows[] = {{"XMLF", "XML Workspace"}, {"XMTF", "XML Template"},
              {"XMLF", "Espace de travail XML"}, {"XMTF", xmltest::Roman("Modèle XML")}};
  // Two calls with two types each. The second language adds its names behind the first and
  // replaces none.
  ASSERT_EQ(menus().fileTypes.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const vfhost::FileTypeRegistration& f = menus().fileTypes[k];
    EXPECT_EQ(f.type, xmltest::Code(rows[k].type));
    EXPECT_EQ(f.creator, PLUGINID_XML);
    EXPECT_EQ(f.name, rows[k].name);
    EXPECT_EQ(f.flags, 0x1000);
    EXPECT_EQ(f.via, 4062);
  }
  // Suffixes are kept by type, so the second language leaves two entries and not four.
  EXPECT_EQ(menus().suffixes, (std::map<OSType, std::string>{{FourCC("XMLF"), "xml"}, {FourCC("XMTF"), "xmt"}}));
}

TEST_F(Menus, AnOlderHostGetsTextFilesWithoutSuffix) {
  vfhost::LoadOptions o;
  // With this host version a single type is registered, TEXT, through 550 and not 4062, and no
  // suffix goes with it.
  o.hostVersion = 0x04000000;
  ASSERT_TRUE(Start(o).setUp());
  SetLanguage(0);
  ASSERT_EQ(menus().fileTypes.size(), 1u);
  EXPECT_EQ(menus().fileTypes[0].type, FourCC("TEXT"));
  EXPECT_EQ(menus().fileTypes[0].via, 550);
  EXPECT_EQ(menus().fileTypes[0].name, "XML Workspace");
  EXPECT_TRUE(menus().suffixes.empty());
}

TEST_F(Menus, ItemsGoIntoTheHostMenusTheRecordNames) {
  ASSERT_TRUE(Start().setUp());
  SetLanguage(3);
  // The items take their texts from the language set above, so 3 gives the French ones.
  menus().addItems();
  MenuAPI& m = *adInit->GetMenus();
  struct Row {
    int32_t hostMenu;
    uint16_t command;
    std::string text;
    uint8_t modifiers;
  } rows[] = {{2, m.GetNewContentMenuItem(), xmltest::Roman("Nouvel espace XML…"), kMenuShiftModifier},
              {3, m.GetRulesCommand(), xmltest::Roman("Règles de balisage…"), 0},
              {1, m.GetHighlightCommand(), xmltest::Roman("Surligner le contenu balisé"), 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    MenuRef menu = menus().menu(row.hostMenu);
    EXPECT_EQ(menus().text(menu, row.command), row.text);
    // No row expects 0xFF, so a call that wrote nothing would show even where 0 is expected.
    uint8_t mods = 0xFF;
    GetMenuItemModifiers(menu, MenuItemIndex(menus().itemOf(menu, row.command)), &mods);
    EXPECT_EQ(mods, row.modifiers);
  }
  EXPECT_EQ(m.GetNewMenuHandle(), menus().menu(2));
  // The new-workspace command runs the new-workspace dialog (cancelled here).
  vfhost::dialogs().script(22603, {vfhost::cancel()});
  // The dialog opens and ends inside the command call, which is why its script had to be queued
  // before. A command that is none of the three, 1, answers 0 as well.
  for (uint16_t c : {m.GetNewContentMenuItem(), m.GetRulesCommand(), m.GetHighlightCommand(), uint16_t(1)})
    EXPECT_EQ(menus().command(c), 0) << c;
  EXPECT_EQ(menus().update(), 0);
  ASSERT_TRUE(vfhost::dialogs().byResource(22603));
  EXPECT_FALSE(vfhost::dialogs().byResource(22603)->open);
}

class Popups : public xmltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(Start().setUp());
  }
};

TEST_F(Popups, RowsSeparatorsAndAuxiliaryValues) {
  DPopup p(DPopup::AllocatePopupMenuId(), 0, 1, 1, 30000);
  EXPECT_EQ(p.GetMenuId(), 30000);
  EXPECT_EQ(DPopup::AllocatePopupMenuId(), 30001);
  EXPECT_EQ(p.InsertSeparator(-3), 0);
  EXPECT_FALSE(IsMenuItemEnabled(p.GetMenu(), 1));
  long v = 7;
  EXPECT_TRUE(p.GetAuxData(0, &v));
  EXPECT_EQ(v, 0);
  // The literal is split on purpose: in one piece, \x01B would be read as the single character
  // 0x1B.
  const unsigned char b[] = "\x01" "B";
  const unsigned char a[] = "\x01" "A";
  // -3 adds at the end, -2 at the top, and 0 or more puts the new row after that row. The menu
  // grows from the separator alone to - B, then A - B, then A C - B, and each call answers where
  // its row landed.
  EXPECT_EQ(p.InsertMenuItem(*b, -3), 1);
  EXPECT_EQ(p.InsertMenuItem(*a, -2), 0);
  U16String c(reinterpret_cast<const uint8_t*>("\x01" "C"), int16_t(U16String::kDefault));
  EXPECT_EQ(p.InsertMenuItem(c, 0), 1);  // after row 0
  // Values go by the rows as they now stand, so 3 is B and 1 is C.
  p.SetAuxData(3, 33);
  p.SetAuxData(1, 11);
  Str255 t;
  std::string order;
  for (int16_t item = 1; item <= p.GetRowCount(); ++item) {
    GetMenuItemText(p.GetMenu(), item, t);
    order += std::string(reinterpret_cast<const char*>(t + 1), t[0]);
  }
  EXPECT_EQ(order, "AC-B");
  // The rows just outside the four, -1 and 4. Both are refused, and v is set to 0 and not left at
  // 5.
  for (int16_t row : {int16_t(-1), p.GetRowCount()}) {
    v = 5;
    EXPECT_FALSE(p.GetAuxData(row, &v)) << row;
    EXPECT_EQ(v, 0);
  }
  EXPECT_TRUE(p.GetAuxData(3, &v));
  EXPECT_EQ(v, 33);
  EXPECT_EQ(p.EnableMenuItem(9, 0), 4);
  DPopup sub(DPopup::AllocatePopupMenuId(), 0, 1, 1, 30002);
  // Row 4 is one past the end. The last real row is item 4, whose submenu id must come out as 0,
  // so the refused menu was not hung there instead.
  EXPECT_FALSE(p.AttachHierMenu(sub, p.GetRowCount()));
  MenuID hier = 1;
  GetMenuItemHierarchicalID(p.GetMenu(), 4, &hier);
  EXPECT_EQ(hier, 0);
}

// Another plug-in's item text is one row with the text as it stands: the
// menu metacharacters in it neither split, disable, mark nor style it.
TEST_F(Popups, ItemTextsAreShownVerbatimAsOneRow) {
  DPopup p(DPopup::AllocatePopupMenuId(), 0, 1, 1, 30000);
  const std::string texts[] = {";(<!/", "a;b", "(disabled", "x/K", "!mark", "^1 icon", "<B bold", ""};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // A row added at the end gets the old row count as its number.
    const int16_t before = p.GetRowCount();
    uint8_t s[256];
    xmltest::SetP(s, text);
    const int16_t row = p.InsertMenuItem(*s, -3);
    EXPECT_EQ(row, before);
    ASSERT_EQ(p.GetRowCount(), before + 1);
    Str255 t;
    GetMenuItemText(p.GetMenu(), int16_t(row + 1), t);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t + 1), t[0]), text);
    EXPECT_TRUE(IsMenuItemEnabled(p.GetMenu(), MenuItemIndex(row + 1)));
    long v = 7;
    EXPECT_TRUE(p.GetAuxData(row, &v));
  }
  // At the top and after a row, through the string form too.
  U16String u(reinterpret_cast<const uint8_t*>("\x05;(<!/"), int16_t(U16String::kDefault));
  // -2 makes this row 0, and the next call goes after row 0. That one is row 1, which is the item
  // 2 read below.
  EXPECT_EQ(p.InsertMenuItem(u, -2), 0);
  EXPECT_EQ(p.InsertMenuItem(u, 0), 1);
  Str255 t;
  GetMenuItemText(p.GetMenu(), 2, t);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t + 1), t[0]), ";(<!/");
  // Eight rows from the loop and two from the string form make 10.
  EXPECT_EQ(p.GetRowCount(), int16_t(std::size(texts) + 2));
}

TEST_F(Popups, AChoiceIsFoundInThisMenuOrADirectlyAttachedSubmenu) {
  DPopup top(DPopup::AllocatePopupMenuId(), 0, 1, 1, 30000);
  DPopup sub(DPopup::AllocatePopupMenuId(), 0, 1, 1, 30001);
  DPopup deep(DPopup::AllocatePopupMenuId(), 0, 1, 1, 30002);
  const unsigned char x[] = "\x01" "x";
  for (DPopup* p : {&top, &sub, &deep}) {
    p->InsertMenuItem(*x, -3);
    p->InsertMenuItem(*x, -3);
  }
  // Row 1 of top opens sub and row 0 of sub opens deep, which puts deep two levels below top.
  ASSERT_TRUE(top.AttachHierMenu(sub, 1));
  ASSERT_TRUE(sub.AttachHierMenu(deep, 0));
  struct Row {
    int16_t menu, item;
    DPopup* chosen;
    int16_t row;
  } rows[] = {{30000, 2, &top, 1}, {30001, 1, &sub, 0}, {30002, 2, nullptr, -1}, {30000, 0, nullptr, -1}};
  // Item 2 of 30000 is row 1 of top, and item 1 of 30001 is row 0 of sub. A choice in 30002 counts
  // as none, because the search goes only one level down; item 0 is no choice at all.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.menu * 10 + r.item);
    cl::test::ScriptPopUp(r.menu, r.item);
    EXPECT_EQ(top.DisplayPopup(100, 50), r.chosen);
    EXPECT_EQ(top.GetSelectPopup(), r.chosen);
    if (r.chosen) {
      EXPECT_EQ(r.chosen->GetSelection(), r.row);
    }
    if (!r.chosen) {
      EXPECT_EQ(top.GetChosenRow(), -1);
    }
  }
  // Shown at (v, h) in the dialog font at 9 points, the system font restored.
  const cl::test::PopUpCall& c = cl::test::PopUpCalls().back();
  // DisplayPopup(100, 50) arrives here as left 100 and top 50.
  EXPECT_EQ(std::vector<int>({c.top, c.left, c.sysFont, c.sysSize}), std::vector<int>({50, 100, menus().dialogFont, 9}));
  EXPECT_EQ(LMGetSysFontSize(), 12);
  EXPECT_EQ(LMGetLastSPExtra(), -1);
  // Four displays, each leaving a 1 and then a 0, the ones without a choice included.
  EXPECT_EQ(menus().smallFontSwitches, (std::vector<int16_t>{1, 0, 1, 0, 1, 0, 1, 0}));
}

TEST_F(Popups, AMenuFromAResourceIsReleasedWithThePopup) {
  const int live = cl::test::LiveMenus();
  {
    // The rows come with the resource, so eight are there without an insert and row 2 already has
    // a value. The block ends the popup's life before the last count.
    DPopup p(20600, 1, 1, 0, 0);
    EXPECT_EQ(p.GetRowCount(), 8);
    long v = 1;
    EXPECT_TRUE(p.GetAuxData(2, &v));
    EXPECT_EQ(cl::test::LiveMenus(), live + 1);
  }
  EXPECT_EQ(cl::test::LiveMenus(), live);
}

}  // namespace
