// The word-set dialogs run through vfhost's dialog layer: renaming and
// deleting sets in the list, the editor's classes, names and buttons, the
// preferences tab, and the help text as the recording port logs it.
#include <gtest/gtest.h>

#include "TextfillTestKit.h"
#include "carbonlite/Quickdraw.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "textfill/Dialogs.h"
#include "textfill/Storage.h"
#include "vfhost/Dialogs.h"
#include "vfhost/Menus.h"

namespace {

using vfhost::click;
using vfhost::dialogs;
using vfhost::host;

// Drives the list and editor dialogs by script. Steps for a dialog are queued under its id before
// the action that opens it: first the editor's under 22000, then List queues its own under 21000
// and issues the Edit menu command, which runs both. In the list, item 9 saves and item 2 cancels;
// in the editor, item 4 accepts and item 2 cancels. Outcomes are read back from the preferences
// file or from the record in prefshndl.
constexpr ResType kPOSP = 0x504F5350;

class WordSetDialogs : public textfill_test::TextfillTest {
 protected:
  void SetUp() override {
    TextfillTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    ASSERT_NE(gPrefsFileID, -1);
    // Gives editmitem its number, which List needs to issue the command.
    vfhost::menus().addItems();
  }
  // Puts a set straight into the preferences file, bypassing the dialogs, and restores the current
  // resource file.
  void AddSet(const std::string& name, const std::vector<uint8_t>& bytes) {
    const int16_t previous = CurResFile();
    UseResFile(gPrefsFileID);
    Str255 n;
    textfill_test::ToP(name, n);
    AddResource(textfill_test::Block(bytes), kPOSP, Unique1ID(kPOSP), n);
    UpdateResFile(gPrefsFileID);
    UseResFile(previous);
  }
  // Returns the bytes of a saved set, or "-" if the preferences file has none of that name. The
  // lookup covers that one file, so the plug-in's built-in copy cannot answer for it.
  std::string Committed(const std::string& name) {
    const int16_t previous = CurResFile();
    UseResFile(gPrefsFileID);
    Str255 n;
    textfill_test::ToP(name, n);
    Handle h = Get1NamedResource(kPOSP, n);
    std::string out = h ? std::string(*h, size_t(GetHandleSize(h))) : "-";
    UseResFile(previous);
    return out;
  }
  void List(std::vector<vfhost::DialogStep> steps) {
    dialogs().script(21000, std::move(steps));
    vfhost::menus().command(editmitem);
  }
  // Sets the selection directly by row text; a name that is not listed leaves the selection as it
  // was.
  static vfhost::DialogStep Select(const std::string& name) {
    return vfhost::act([name](vfhost::Dialog& d) {
      for (size_t i = 0; i < d.item(1)->lineTexts.size(); ++i)
        if (d.item(1)->lineTexts[i] == name) d.item(1)->selected = int32_t(i);
    });
  }
  vfhost::DialogStep Look(std::function<void(vfhost::Dialog&)> f) { return vfhost::act(std::move(f)); }
};

TEST_F(WordSetDialogs, RenamingACommittedSetIsSavedOrCancelled) {
  const std::string garden = Committed("Garden");
  ASSERT_NE(garden, "-");
  // Cancelling comes first, so Garden still exists for the round that saves.
  for (bool save : {false, true}) {
    dialogs().script(22000, {vfhost::edit(9, "Yard"), click(4)});
    List({Select("Garden"), click(4), save ? click(9) : click(2)});
    EXPECT_EQ(Committed("Yard"), save ? garden : "-") << save;
    EXPECT_EQ(Committed("Garden"), save ? "-" : garden) << save;
    // The chosen set went with its name: the first by name is chosen again.
    EXPECT_EQ(textfill_test::P(ReadJabberPrefs(prefshndl).name), save ? "Office" : "Garden") << save;
  }
}

TEST_F(WordSetDialogs, DeletingRowsMovesTheSelection) {
  std::vector<std::string> rows;
  int32_t selected = 0;
  std::map<int, bool> enabled;
  auto look = Look([&](vfhost::Dialog& d) {
    rows = d.item(1)->lineTexts;
    selected = d.item(1)->selected;
    for (int i : {4, 5, 6, 8}) enabled[i] = d.item(i)->enabled;
  });
  // Garden, Office: the last row deleted selects the new last row.
  List({Select("Office"), click(6), look, click(6), Look([&](vfhost::Dialog& d) {
          // With the last row gone nothing is selected, and the buttons that need a row are off,
          // while saving stays possible.
          EXPECT_EQ(d.item(1)->selected, -1);
          for (int i : {4, 5, 6, 8}) EXPECT_FALSE(d.item(i)->enabled) << i;
          EXPECT_TRUE(d.item(9)->enabled);
        }),
        click(2)});
  // Seen after the first deletion: Garden alone is left, at index 0.
  EXPECT_EQ(rows, (std::vector<std::string>{"Garden"}));
  EXPECT_EQ(selected, 0);
  for (int i : {4, 5, 6, 8}) EXPECT_TRUE(enabled[i]) << i;
  EXPECT_NE(Committed("Garden"), "-");  // cancelled
}

// Words added to one class stay there when the popup shows another, and
// new sets are named by item 1 of the names, then with 2, 3.
TEST_F(WordSetDialogs, NewSetsKeepTheirClassesAndGetNumberedNames) {
  dialogs().script(22000, {vfhost::edit(6, "zebra"), click(1), vfhost::edit(6, "ant"), click(1), vfhost::pick(7, 4),
                           vfhost::edit(6, "lion"), click(1), click(4)});
  List({click(3), click(9)});
  // The words were entered as zebra, ant and are stored sorted. Popup index 4 is the fifth class,
  // so lion lands in the fifth list.
  const std::vector<uint8_t> expected = textfill_test::SetBytes({{"ant", "zebra"}, {}, {}, {}, {"lion"}});
  EXPECT_EQ(Committed("New Word Set"), std::string(expected.begin(), expected.end()));
  for (const char* name : {"New Word Set 2", "New Word Set 3"}) {
    dialogs().script(22000, {click(4)});
    List({click(3), click(9)});
    // A set without words is 16 zero bytes, two for each of the eight classes.
    EXPECT_EQ(Committed(name), std::string(16, '\0')) << name;
  }
}

TEST_F(WordSetDialogs, TheAddButtonFollowsTheEntry) {
  std::vector<bool> states;
  auto add = Look([&](vfhost::Dialog& d) { states.push_back(d.item(1)->enabled); });
  // Samples the button five times: on opening, with owl typed, after owl was added, with the entry
  // emptied, and with owls typed.
  dialogs().script(22000, {add, vfhost::edit(6, "owl"), add, click(1), add, vfhost::edit(6, ""), add,
                           vfhost::edit(6, "owls"), add, click(2)});
  List({click(3), click(2)});
  EXPECT_EQ(states, (std::vector<bool>{false, true, false, false, true}));
}

TEST_F(WordSetDialogs, NamesAreCheckedAndEmptySetsAreNotDuplicated) {
  AddSet("Empty", std::vector<uint8_t>(16, 0));
  // The answer is queued before the list runs, because the alert comes up in the middle of the
  // script.
  host().alertAnswers().push_back(1);
  List({Select("Empty"), click(5), click(2)});
  ASSERT_FALSE(host().alerts().empty());
  EXPECT_EQ(host().alerts().back().texts[1], "A word set without words cannot be duplicated.");
  // A name in use or an empty one keeps the editor open.
  int errors = 0;
  // The counting step runs only if the editor is still open after both refusals. A name of spaces
  // alone counts as empty.
  dialogs().script(22000, {vfhost::edit(9, "Office"), click(4), vfhost::edit(9, "  "), click(4),
                           Look([&](vfhost::Dialog&) { errors = int(host().errorReports().size()); }), click(2)});
  // Taken before List, since script only queues the steps; the difference is therefore the errors
  // of this run.
  const size_t before = host().errorReports().size();
  List({click(3), click(2)});
  EXPECT_EQ(errors - int(before), 2);
  EXPECT_EQ(host().errorReports()[before].number, dupnameerrid);
  EXPECT_EQ(host().errorReports()[before + 1].number, gSetNameErrID);
}

TEST_F(WordSetDialogs, ThePreferencesTabStoresTheChosenSetAndStyle) {
  // Picks count from 0 and the record from 1: index 1 is stored as 2, and with Garden and Office
  // the second set is Office.
  dialogs().script(20000, {vfhost::pick(4, 1), vfhost::pick(6, 1)});
  EXPECT_EQ(dialogs().appPrefs(), 2);
  const jabberprefs p = ReadJabberPrefs(prefshndl);
  EXPECT_EQ(p.row, 2);
  EXPECT_EQ(p.style, 2);
  EXPECT_EQ(textfill_test::P(p.name), "Office");
}

TEST_F(WordSetDialogs, ReadWordListMovesTheRestOfTheBlock) {
  // The cases replace the first class, empty one in the middle, replace the last, which has
  // nothing behind it, and grow the fifth from two words to three.
  struct Case {
    int16_t wordClass;
    std::vector<std::string> rows;
  } cases[] = {{1, {"abc"}}, {3, {}}, {8, {"go", "run*"}}, {5, {"a", "bb", "ccc"}}};
  for (const Case& c : cases) {
    std::vector<std::vector<std::string>> classes = {{"x"}, {"yy"}, {"z"}, {}, {"n1", "n2"}, {}, {"v"}, {"w"}};
    Handle block = textfill_test::Block(textfill_test::SetBytes(classes));
    // The block was built from the old classes; changing the table now gives the expected bytes,
    // with the other classes untouched.
    classes[size_t(c.wordClass - 1)] = c.rows;
    const std::vector<uint8_t> expected = textfill_test::SetBytes(classes);
    dialogs().script(22000, {Look([&](vfhost::Dialog& d) {
                               vfhost::DialogItem& list = *d.item(5);
                               // The list's parallel vectors are all given one entry per row, so
                               // that they stay in step.
                               list.lines.assign(c.rows.size(), 0);
                               list.lineEnabled.assign(c.rows.size(), true);
                               list.lineTexts = c.rows;
                               list.lineData.assign(c.rows.size(), {});
                               // readwordlist receives an item number but no dialog, so the call
                               // is bracketed by 2084 with this dialog's id and 2085.
                               ad::adfdcore_2084(d.id);
                               EXPECT_EQ(readwordlist(5, block, c.wordClass), noErr);
                               ad::adfdcore_2085(0);
                             }),
                             click(2)});
    List({click(3), click(2)});
    // Compares the full handle size, so bytes left over after a class shrinks would show.
    EXPECT_EQ(std::string(*block, size_t(GetHandleSize(block))), std::string(expected.begin(), expected.end()))
        << c.wordClass;
    DisposeHandle(block);
  }
}

// Help text: 17 and 26 points in, wrapped at the last space before 13
// points inside the right edge, bold, italic and underline toggled.
TEST_F(WordSetDialogs, HelpTextWrapsAndTogglesStyles) {
  std::vector<cl::test::QDOp> ops;
  Rect area{};
  int normalWidth = 0;
  dialogs().script(22000, {Look([&](vfhost::Dialog& d) {
                             area = d.item(11)->rect;
                             WindowRef w = nullptr;
                             ad::adfdcore_2084(d.id);
                             ad::adfddev_2362(&w);
                             // Clears what was recorded while the dialog opened, leaving only the
                             // output of drawhelptext.
                             cl::test::ClearOps(GetWindowPort(w));
                             drawhelptext(11, 1);
                             ad::adfdcore_2085(0);
                             for (const auto& op : cl::test::Ops(GetWindowPort(w)))
                               if (op.op == "DrawText") ops.push_back(op);
                             // Plain 12-point text is measured in the same port, as the base for
                             // the width of the bold piece.
                             TextSize(12);
                             TextFace(normal);
                             normalWidth = TextWidth("Adjectives", 0, 10);
                           }),
                           click(2)});
  List({click(3), click(2)});
  Str255 s;
  // The same text that drawhelptext(11, 1) drew: item 11 is the area, 1 the string's index.
  GetTextfillString(23000, 1, s);
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops[0].from.h, area.left + 17);
  EXPECT_EQ(ops[0].from.v, area.top + 26);
  std::string joined;
  int16_t lastV = ops[0].from.v;
  for (const auto& op : ops) {
    EXPECT_LE(op.to.h, area.right - 13) << op.text;
    // A changed baseline means a new line, which must start at the left margin again, 14 points
    // lower.
    if (op.from.v != lastV) {
      EXPECT_EQ(op.from.h, area.left + 17);
      EXPECT_EQ(op.from.v, lastV + 14);  // ascent 9, descent 3 and leading 2 at size 12
      lastV = op.from.v;
    }
    joined += op.text;
  }
  std::string plain;
  // Drops spaces and each backslash with the character after it, which is a style switch and not
  // text. The drawn pieces lose their spaces too, since wrapping may swallow one at a line end.
  for (int i = 1; i <= s[0]; ++i)
    if (s[i] == '\\') ++i;
    else if (s[i] != ' ') plain += char(s[i]);
  std::erase(joined, ' ');
  EXPECT_EQ(joined, plain);
  // The first piece is bold (a pixel wider a character), the next plain.
  ASSERT_GE(ops.size(), 2u);
  EXPECT_EQ(ops[0].text, "Adjectives");
  // Ten characters, each a pixel wider in bold, make the 10.
  EXPECT_EQ(ops[0].to.h - ops[0].from.h, normalWidth + 10);
  // Pieces on a line join without a gap: each starts where the one before ended.
  EXPECT_EQ(ops[1].from.h, ops[0].to.h);
  EXPECT_GT(ops.back().from.v, ops[0].from.v);  // it wrapped
}

}  // namespace
