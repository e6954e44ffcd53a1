// The menus: where the items land, when they are enabled and checked, the
// style submenu following the project, and the commands that reach the
// sets and the styles dialog.
#include <gtest/gtest.h>

#include <cstring>

#include "TypeextrasTestKit.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Filter.h"
#include "typeextras/Commands.h"
#include "typeextras/Markers.h"
#include "vfhost/Dialogs.h"
#include "vfhost/StoryDump.h"

namespace {

using typeextras_test::P;
using typeextras_test::TypeextrasTest;
using vfhost::menus;

MenuRef M(int32_t id) { return menus().menu(id); }

std::vector<std::string> Texts(MenuRef m) {
  std::vector<std::string> out;
  // Menu items count from 1.
  for (int16_t i = 1; i <= int16_t(CountMenuItems(m)); ++i) {
    Str255 t;
    GetMenuItemText(m, i, t);
    out.push_back(P(t));
  }
  return out;
}

bool On(MenuRef m, uint16_t command) {
  // A missing command gives item 0, which the Menu Manager takes as the menu itself. Without the
  // check below, a lost item could pass for an enabled or disabled one.
  const int16_t item = menus().itemOf(m, command);
  EXPECT_NE(item, 0) << command;
  return IsMenuItemEnabled(m, MenuItemIndex(item));
}

std::vector<int16_t> Checked(MenuRef m) {
  std::vector<int16_t> out;
  for (int16_t i = 1; i <= int16_t(CountMenuItems(m)); ++i)
    if (IsMenuItemChecked(m, i)) out.push_back(i);
  return out;
}

// Unlike the markers' tests, the id is chosen here, because the check marks depend on which set a
// run names.
rulerec Rule(int32_t id, int width) { return rulerec{id, Fixed(0x10000 * width), 0x10000, 0, 106, 2}; }

// A style set added to the current project's sets; its id.
int32_t AddSet(const std::string& name, int width) {
  // The set goes to the project that is current at the time, so a layout must have been made
  // current first. Adding changes the loaded copy; saving is what makes it count for the menus.
  Handle sets = nullptr;
  EXPECT_EQ(ulstyle_loadsets(&sets), 0);
  ulstylerec s{};
  s.rule = Rule(0, width);
  // The name is a Pascal string, a length byte and then the characters: "One" is stored as 3, 'O',
  // 'n', 'e'.
  s.name[0] = uint8_t(name.size());
  std::memcpy(s.name + 1, name.data(), name.size());
  int32_t id = 0;
  EXPECT_EQ(ulstyle_addset(sets, &s, &id), 0);
  ulstyle_savesets(sets);
  DisposeHandle(sets);
  return id;
}

class Menus : public TypeextrasTest {
 protected:
  void SetUp() override {
    TypeextrasTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    ASSERT_EQ(menus().addItems(), 0);
  }
  vfhost::Layout& NewLayout(const std::string& project) {
    vfhost::Project& p = model().newProject(project);
    vfhost::Layout& l = model().newLayout(p, project + " layout");
    // The current document and the menus' idea of the current project are separate settings and
    // have to be changed together, or sets would be looked up in the wrong project.
    model().makeCurrent(&l);
    menus().currentProject = p.ref;
    return l;
  }
  // A current text box of the text; underlined from..to (in the plain text)
  // with the rule when given. Offsets afterwards count the markers.
  vfhost::Box& Text(vfhost::Layout& l, const std::string& text, const std::vector<std::pair<int, rulerec>>& runs = {}) {
    vfhost::Box& box = model().addTextBox(l, text, 1);
    model().makeCurrent(&l, &box);
    // Characters that earlier markers have added, 1 + 21 = 22 for each run. With runs at 0 and 2
    // in "abcd" the markers land at 0 and 3, then at 24 and 27. The runs must come in ascending
    // order without overlap.
    int shift = 0;
    for (const auto& [at, rule] : runs) {  // (start, rule): two characters each
      uint8_t b[20];
      WriteRule(rule, b);
      EXPECT_EQ(ad::adhidden_932(box.story->text, at + shift, kStartMarker, 0, nullptr, nullptr), 0);
      // Three past the start: the start marker just inserted and the two underlined characters.
      EXPECT_EQ(ad::adhidden_932(box.story->text, at + shift + 3, kEndMarker, 20, b, nullptr), 0);
      shift += 22;
    }
    return box;
  }
  void Select(vfhost::Box& box, int32_t s, int32_t e) {
    box.story->selStart = s;
    box.story->selEnd = e;
  }
  // Leaves the kerned character selected, so a test must set its own selection afterwards.
  void Kern(vfhost::Box& box, int32_t at, Fixed k) {
    Select(box, at, at + 1);
    ASSERT_EQ(fesetattrib(int16_t(65428), k), 0);
  }
};

TEST_F(Menus, ItemsLandInTheirMenusInOrder) {
  // M8 and M60 are one host menu here: the order shows the steps.
  EXPECT_EQ(Texts(M(6)), (std::vector<std::string>{"-", "Underline Style"}));
  EXPECT_EQ(Texts(M(5)), (std::vector<std::string>{"Make Fraction", "Make Price", "Remove Underline"}));
  // \xC9 is the ellipsis in Mac Roman.
  EXPECT_EQ(Texts(M(3)), (std::vector<std::string>{"Remove Manual Kerning", "-", "Line Check", "Underline Styles\xC9",
                                                   "Convert Old Underlines"}));
  MenuRef sub = menus().submenuOf(M(6), gUnderLineStyleMenuItem);
  ASSERT_EQ(sub, gULinesetMenuHndl);
  EXPECT_EQ(Texts(sub), (std::vector<std::string>{"Custom Underline\xC9", "-"}));  // no document: no sets
  // The submenu's menu id equals the command of the item that opens it, which ties the two
  // together.
  EXPECT_EQ(GetMenuID(sub), MenuID(gUnderLineStyleMenuItem));
  EXPECT_EQ(menus().itemOf(sub, gCustomULineMenuItem), 1);
  CharParameter key = 0;
  GetItemCmd(M(6), 2, &key);
  // 27 is the Menu Manager's hMenuCmd, the mark of an item that opens a submenu, and not a
  // keyboard shortcut.
  EXPECT_EQ(key, 27);

  MenuRef lines = menus().submenuOf(M(3), gLineCheckMenuItem);
  ASSERT_EQ(lines, gLineCheckMenuHndl);
  EXPECT_EQ(Texts(lines), (std::vector<std::string>{"Line Check Options\xC9", "First Line", "Next Line"}));
  GetItemCmd(lines, 3, &key);
  EXPECT_EQ(key, ';');
  GetItemCmd(lines, 2, &key);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(cl::test::LiveMenus(), 5);  // the three host menus asked for and two submenus: the template went
}

TEST_F(Menus, EnablingFollowsDocumentBoxToolAndSelection) {
  const rulerec custom = Rule(-1, 1);
  // With the run over "ab" the story is start marker 0, a1 b2, end marker 3 with data up to 23,
  // space 24, c25 d26, length 27. So 1 to 3 is the underlined text and 24 to 27 the plain rest
  // with the kerned 'd'. A point asks about the character before it: 27 sees the 'd', 26 sees the
  // 'c' and finds no kerning.
  struct Case {
    const char* name;
    bool doc, box, picture, rasterized;
    uint8_t shape;
    // Shapes 2 and 0x44 turn the underline items off while 0 and 5 leave them on; for 0x44 the
    // high digit plays no part in the choice.
    int16_t tool;
    std::string text;
    int32_t s, e;
    int styleItem;  // -1: left as the last update made it
    bool removeUnderline, removeKerns, lineCheck, layoutItems;
  } cases[] = {
      {"no document", false, false, false, true, 0, 1, "", 0, 0, false, false, false, false, false},
      {"no box", true, false, false, true, 0, 1, "", 0, 0, false, false, false, false, true},
      {"picture box", true, true, true, true, 0, 1, "", 0, 0, false, false, false, false, true},
      {"underlined range", true, true, false, true, 0, 1, "ab cd", 1, 3, true, true, false, true, true},
      {"shape 2", true, true, false, true, 2, 1, "ab cd", 1, 3, false, false, false, true, true},
      {"shape 4 of 0x44", true, true, false, true, 0x44, 1, "ab cd", 1, 3, false, false, false, true, true},
      {"shape 5", true, true, false, true, 5, 1, "ab cd", 1, 3, true, true, false, true, true},
      {"point in a run", true, true, false, true, 0, 1, "ab cd", 2, 2, true, false, false, true, true},
      {"kerned run", true, true, false, true, 0, 1, "ab cd", 24, 27, true, false, true, true, true},
      {"kerned point", true, true, false, true, 0, 1, "ab cd", 27, 27, true, false, true, true, true},
      {"point before it", true, true, false, true, 0, 1, "ab cd", 26, 26, true, false, false, true, true},
      {"other tool", true, true, false, true, 0, 2, "ab cd", 24, 27, -1, false, false, false, true},
      {"empty text", true, true, false, true, 0, 1, "", 0, 0, false, false, false, true, true},
      {"not rasterized", true, true, false, false, 0, 1, "ab cd", 1, 3, false, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vfhost::Layout& l = NewLayout(c.name);
    // Here a set bit 0x02 stands for "not rasterized", the opposite sense of the table's column.
    l.description64 = c.rasterized ? 0 : 0x02;
    if (c.box && c.picture) {
      model().makeCurrent(&l, &model().addPictureBox(l, 1));
    } else if (c.box) {
      vfhost::Box& box = Text(l, c.text, c.text.empty() ? std::vector<std::pair<int, rulerec>>{}
                                                          : std::vector<std::pair<int, rulerec>>{{0, custom}});
      box.subKind = c.shape;
      if (!c.text.empty()) Kern(box, 26, 0x50000);  // the 'd': the start of its run
      Select(box, c.s, c.e);
    }
    // The box is taken away last, because building and kerning its text needs a current document.
    if (!c.doc) model().makeCurrent(nullptr);
    model().tool = c.tool;
    ASSERT_EQ(menus().update(), 0);
    // Items are enabled by this call alone; changing the tool or the selection does not touch them
    // by itself.
    if (c.styleItem >= 0) {
      EXPECT_EQ(On(M(6), gUnderLineStyleMenuItem), c.styleItem == 1);
    }
    EXPECT_EQ(On(M(5), gRmvULineMenuItem), c.removeUnderline);
    EXPECT_EQ(On(M(3), gRemoveKernsMenuItem), c.removeKerns);
    EXPECT_FALSE(On(M(5), gMakeFractMenuItem));  // no slash or radix in any of them
    EXPECT_FALSE(On(M(5), gMakePriceMenuItem));
    EXPECT_EQ(On(gLineCheckMenuHndl, gFirstLineCheckMenuItem), c.lineCheck);
    EXPECT_EQ(On(gLineCheckMenuHndl, gNextLineCheckMenuItem), c.lineCheck);
    EXPECT_TRUE(On(gLineCheckMenuHndl, gOptionsLineCheckMenuItem));
    EXPECT_EQ(On(M(3), gULineStyleMenuItem), c.layoutItems);
    EXPECT_EQ(On(M(3), gConvertULinesMenuItem), c.layoutItems);
    if (c.box && !c.picture) {
      const vfhost::Story& s = *model().box(model().currentBox)->story;
      EXPECT_EQ(s.selStart, c.s);  // the kerning walk puts the selection back
      EXPECT_EQ(s.selEnd, c.e);
    }
  }
}

TEST_F(Menus, KerningWalkAsksTheFirstCharacterOfEachRun) {
  vfhost::Layout& l = NewLayout("P");
  vfhost::Box& box = Text(l, "abcdef");
  Kern(box, 2, 0x10000);  // runs: "ab", "c", "def"
  Kern(box, 4, 0x10000);  // "ab", "c", "d", "e", "f"
  Kern(box, 3, 0);
  // By now 'c' and 'e' are kerned. The range end is exclusive, so 0 to 2 misses the 'c' and 0 to 3
  // takes it in. 3 to 6 starts on the plain 'd' but is enabled by the 'e', so the walk must not
  // stop at the first run.
  struct Case {
    int32_t s, e;
    bool kerned;
  } cases[] = {{0, 2, false}, {0, 3, true}, {3, 4, false}, {3, 6, true}, {5, 6, false}, {1, 2, false}};
  for (const Case& c : cases) {
    Select(box, c.s, c.e);
    menus().update();
    EXPECT_EQ(On(M(3), gRemoveKernsMenuItem), c.kerned) << c.s << ".." << c.e;
  }
}

TEST_F(Menus, CheckMarksShowTheSelectionsOneStyle) {
  vfhost::Layout& l = NewLayout("P");
  const int32_t one = AddSet("One", 2), two = AddSet("Two", 3);
  // Items count from 1 with the separator as 2, so "Default" is 3, "One" 4 and "Two" 5. Two
  // different sets leave nothing checked. Id 9 belongs to no set and is shown as custom.
  struct Case {
    const char* name;
    std::vector<std::pair<int, rulerec>> runs;
    std::vector<int16_t> checked;
  } cases[] = {
      {"two set styles", {{0, Rule(one, 2)}, {2, Rule(two, 3)}}, {}},
      {"one custom", {{0, Rule(-1, 1)}, {2, Rule(-1, 1)}}, {1}},
      {"set two twice", {{0, Rule(two, 3)}, {2, Rule(two, 3)}}, {5}},
      {"a gone set", {{0, Rule(9, 3)}, {2, Rule(9, 3)}}, {1}},
  };
  for (const Case& c : cases) {
    vfhost::Box& box = Text(l, "abcd", c.runs);
    // Selects the hidden data too: four letters and two runs of 22 make 48.
    Select(box, 0, int32_t(GetHandleSize(box.story->text)));
    menus().update();
    EXPECT_EQ(Texts(gULinesetMenuHndl), (std::vector<std::string>{"Custom Underline\xC9", "-", "Default", "One", "Two"}));
    EXPECT_EQ(Checked(gULinesetMenuHndl), c.checked) << c.name;
  }
}

TEST_F(Menus, SubmenuFollowsTheCurrentDocumentsProject) {
  vfhost::Layout& a = NewLayout("A");
  AddSet("Alpha", 2);
  vfhost::Box& boxA = Text(a, "x");
  vfhost::Layout& b = NewLayout("B");
  AddSet("Beta", 2);
  AddSet("Gamma", 2);
  vfhost::Box& boxB = Text(b, "y");
  // Switches document and project as a pair and then updates, since the submenu is rebuilt during
  // the update and not by the switch.
  const auto project = [&](vfhost::Layout& l, vfhost::Box& box) {
    model().makeCurrent(&l, &box);
    menus().currentProject = l.project;
    menus().update();
    return Texts(gULinesetMenuHndl);
  };
  EXPECT_EQ(project(a, boxA), (std::vector<std::string>{"Custom Underline\xC9", "-", "Default", "Alpha"}));
  EXPECT_EQ(project(b, boxB), (std::vector<std::string>{"Custom Underline\xC9", "-", "Default", "Beta", "Gamma"}));
  // Going back has to rebuild the list again: sets of B must not linger, nor those of A be added
  // twice.
  EXPECT_EQ(project(a, boxA), (std::vector<std::string>{"Custom Underline\xC9", "-", "Default", "Alpha"}));
  EXPECT_EQ(svddoc, a.number);
}

TEST_F(Menus, SetItemUnderlinesARangeAndLeavesAPointAlone) {
  vfhost::Layout& l = NewLayout("P");
  const int32_t one = AddSet("One", 2);
  vfhost::Box& box = Text(l, "abcd");
  // The set items exist only after an update, so this has to come before looking up the fourth
  // one.
  menus().update();
  const uint16_t item = ad::adxmenu_3960(gULinesetMenuHndl, 4);  // "One"
  ASSERT_NE(item, 0);
  int32_t index = -1;
  ASSERT_TRUE(isulinemenuitem(item, &index));
  // The index counts sets, not menu items: "Default", item 3, is set 0, and "One", item 4, is set
  // 1.
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(isulinemenuitem(gCustomULineMenuItem, &index));

  Select(box, 2, 2);
  // The whole dump is compared, so a stray marker or changed attribute would show as well as
  // changed text.
  const std::string before = vfhost::DumpStory(box);
  const size_t journal = model().undo.size();
  menus().command(item);
  EXPECT_EQ(vfhost::DumpStory(box), before);
  EXPECT_EQ(model().undo.size(), journal);

  Select(box, 1, 3);
  menus().command(item);
  // Entries from before the command are cut off; what remains is one closed undo step.
  EXPECT_EQ(std::vector<std::string>(model().undo.begin() + ptrdiff_t(journal), model().undo.end()),
            (std::vector<std::string>{"begin 6 0", "end 0"}));
  const vfhost::Story& s = *box.story;
  int32_t id = 0;
  EXPECT_TRUE(IsUlineSelected(s.text, s.selStart, s.selEnd, int32_t(GetHandleSize(s.text)), &id));
  // The run carries the set's id and not -1, which is what lets later changes to the set reach it.
  EXPECT_EQ(id, one);
}

ADWord gStylesDialogSets = 0;
// Stands in for the styles dialog of the dialogs to come: names its
// resource, keeps the sets it was given.
int32_t StylesDialog(void* record) {
  auto* r = static_cast<fdwapparamrec*>(record);
  // On this message the value field points to the creation record, where the dialog must name its
  // resource. Other messages pass with their result untouched.
  if (r->message == int32_t(0x80000000)) {
    reinterpret_cast<fdcreaterec*>(r->value)->resourceid = 20300;
    r->result = 1;
    gStylesDialogSets = ADWord(r->userdata);
  }
  return 0;
}

TEST_F(Menus, SavedStylesDialogUpdatesEveryBoxOfEverySpread) {
  vfhost::Layout& l = NewLayout("P");
  const int32_t one = AddSet("One", 2);
  // The run says 5.0 while its set says 2.0, so the update has a visible difference to repair.
  vfhost::Box& first = Text(l, "ab", {{0, Rule(one, 5)}});  // a stale width
  vfhost::Box& second = model().addTextBox(l, "cd", 2);
  vfhost::Box& third = model().addTextBox(l, "ef", 2);
  // The third box becomes a continuation of the second, so its text is updated through the chain
  // start and it is not visited itself.
  model().chain(second, third);
  model().makeCurrent(&l, &first);
  model().tool = 2;
  // The callback is replaced before the command runs, since the dialog asks it for its resource
  // when it opens.
  for (auto& r : vfhost::host().plugins().back()->registrations)
    if (r.code == basecbcode + 2) r.callback = &StylesDialog;
  vfhost::dialogs().script(20300, {vfhost::ok()});
  const size_t mark = log().mark();
  menus().command(gULineStyleMenuItem);
  EXPECT_NE(gStylesDialogSets, 0);
  EXPECT_EQ(model().scrolls, (std::vector<int32_t>{first.ref, second.ref}));  // chain starts of spreads 1 and 2
  EXPECT_EQ(model().tool, 1);
  EXPECT_EQ(Calls("adcursor 427", mark), (std::vector<std::vector<int64_t>>{{-1}, {0}}));
  rulerec r{};
  // The end marker is at 3, behind the start marker and two letters; its rule is read from 4,
  // where the data begins.
  readruleinfo(first.story->text, 4, &r);
  EXPECT_EQ(r.width, 0x20000);  // the set's width now

  // Emptied so that visits from the saved dialog are not taken for visits after the cancelled one.
  model().scrolls.clear();
  vfhost::dialogs().script(20300, {vfhost::cancel()});
  menus().command(gULineStyleMenuItem);
  EXPECT_TRUE(model().scrolls.empty());
}

TEST_F(Menus, NextLineCheckHighlightsTheMenuOnlyForKeys) {
  NewLayout("P");
  for (uint16_t what : {uint16_t(keyDown), uint16_t(autoKey), uint16_t(mouseDown)}) {
    const size_t before = cl::test::HiliteMenuCalls().size();
    // The command looks at the current event to learn how it was chosen. For a key, repeated or
    // not, the test expects two highlight calls, the last with 9; for a mouse click it expects
    // none.
    model().currentEvent = EventRecord{what, 0, 0, {0, 0}, 0};
    menus().command(gNextLineCheckMenuItem);
    const size_t added = cl::test::HiliteMenuCalls().size() - before;
    EXPECT_EQ(added, what == mouseDown ? 0u : 2u) << what;
    if (added) {
      EXPECT_EQ(cl::test::HiliteMenuCalls().back(), 9);
    }
  }
}

}  // namespace
