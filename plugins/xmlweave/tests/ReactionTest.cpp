// Linked items follow the user's edits of the layout as the host announces
// them: typing and deleting linked text, deleting boxes, pages and table
// cells, pasting linked text, converting a table to text, the down-save
// warning and hidden text copied along.
#include <string>

#include "LinkKit.h"
#include "UndoKit.h"
#include "xmlweave/TCRow.h"
#include "glue/Records/Edits.h"
#include "glue/Records/Picture.h"
#include "glue/Records/Project.h"
#include "support/BitArray.h"
#include "vfhost/Dialogs.h"
#include "vfhost/Edits.h"
#include "vfhost/Menus.h"
#include "vfhost/Model.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocList.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/GlobalXRefPool.h"
#include "xmlweave/PHInterface.h"
#include "xmlweave/Slugs.h"
#include "xmlweave/Preferences.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/XRef.h"

namespace {

using vfhost::host;
using vfhost::fakes::PlaceholderList;

// Each test starts with a current three-page layout and doc_, a workspace whose first two items
// are reached as Item(0) and Item(1). The tests then act through the host and look at the items,
// the placeholder list and the undo records. SetUp calls ShellTest's version by name, so a SetUp
// that LinkTest may have does not run, and project_ and layout_ have to be set here.
class Reactions : public xmltest::LinkTest {
 protected:
  // A layout of three pages, current, and a workspace of two items.
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    project_ = &model().newProject("P");
    layout_ = &model().newLayout(*project_, "L");
    model().addPages(*layout_, {1, 1, 1});
    model().makeCurrent(layout_);
    vfhost::menus().currentProject = project_->ref;
    // Linked content follows typing from the start; tests of the other setting change it after
    // making their link.
    gPrefs->SetTPDCUpdate(1);
    doc_ = ListedWorkspace(2);
  }
  // Counts from the first child of the item with ID 0. Item(1) takes one step, and a number past
  // the last child gives null, so callers must stay within the two items made in SetUp.
  XMLItem* Item(int n) {
    XMLItem* c = doc_->XMLItemFromID(0)->GetChildItem();
    while (c && n--) c = c->GetNext();
    return c;
  }
  // "01[2345]6789": item 0 linked to 2345, its content set to it.
  vfhost::Box& LinkedBox(int16_t page = 1) {
    // Each call adds a new box and leaves the earlier ones on the layout. After the insertion the
    // two marks count as characters: the opening one is at 2, the text 2345 at 3 to 6 and the
    // closing one at 7. The offsets in the tests below are counted this way.
    vfhost::Box& b = model().addTextBox(*layout_, "0123456789", page, page);
    long index = -1;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns one.
    EXPECT_TRUE(DynamicContent::InsertDCInfo(doc_, Item(0), 0, b.ref, 2, 6, 0, &index, 0xFFFFFFFFUL, 1));
    SetText(Item(0), "2345");
    return b;
  }
  // One bit for each project, indexed by the project's reference cut to 16 bits.
  BitArray& Linked() { return *DynamicContent::GetProjLinkArray(); }

  Doc* doc_ = nullptr;
};

// Typing reaches the item only if three things hold: the offset lies after the opening mark and no
// later than the closing one, the preference is on, and the project's bit is set. Typing X at 4
// puts it between 2 and 3, giving 2X345; at 7 it lands just before the closing mark, giving 2345X.
TEST_F(Reactions, TypingInsideALinkedRangeUpdatesTheItemOnlyWithThePreferenceAndTheProjectsBit) {
  struct Case {
    int32_t offset;
    bool follow, marked;
    const char* text;
  } cases[] = {
      {4, true, true, "2X345"},   // inside
      {7, true, true, "2345X"},   // before the closing character
      {2, true, true, "2345"},    // before the opening one: outside
      {9, true, true, "2345"},    // after the range
      {4, false, true, "2345"},   // linked content does not follow
      {4, true, false, "2345"},   // no link made in the project yet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    SCOPED_TRACE(c.follow);
    // Boxes of earlier rounds stay on the layout, so their placeholders are dropped to leave this
    // round's link alone in the list.
    PlaceholderList().clear();
    vfhost::Box& b = LinkedBox();
    // The preference and the bit are set after the link is made, so that the case's values hold
    // whatever the insertion did to them.
    gPrefs->SetTPDCUpdate(c.follow);
    if (c.marked)
      Linked().SetBit(uint16_t(project_->ref));
    else
      Linked().UnSetBit(uint16_t(project_->ref));
    ASSERT_EQ(host().typeText(b.ref, c.offset, "X"), 0);
    EXPECT_EQ(TextOf(Item(0)), c.text);
    // The link survives in each case, also where the item's text no longer matches the layout.
    EXPECT_TRUE(Item(0)->IsContentLinked());
  }
}

TEST_F(Reactions, AProjectReopenedWithLinksUpdatesOnTypingAtOnce) {
  vfhost::Box& b = LinkedBox();
  // With the bit cleared, typing would leave the item alone, as the last case of the test above
  // shows. The 2X345 at the end therefore depends on the open callback setting it again.
  Linked().UnSetBit(uint16_t(project_->ref));
  adopenrec open{};
  open.docRef = layout_->ref;
  open.fileVersion = 100;
  fire(ADCB_OPEN, &open);
  EXPECT_GT(Linked().GetAt(uint16_t(project_->ref)), 0);
  ASSERT_EQ(host().typeText(b.ref, 4, "X"), 0);
  EXPECT_EQ(TextOf(Item(0)), "2X345");
}

// Offsets count the marks. Deleting one character at 4 removes the 3 and leaves 245; two from 3
// remove 2 and 3 and leave 45. Losing a single mark changes neither text nor link. Only a deletion
// that covers both marks breaks the link, and then the preference decides whether the item's
// content goes too. A record is expected just where the item changed.
TEST_F(Reactions, DeletingLinkedTextUpdatesContentOrBreaksTheLinks) {
  struct Case {
    const char* name;
    int32_t from, count;
    bool follow;
    const char* text;
    bool linked;
    size_t records;
  } cases[] = {
      {"the opening character", 2, 1, true, "2345", true, 0},
      {"the closing character", 7, 1, true, "2345", true, 0},
      {"one inside", 4, 1, true, "245", true, 1},
      {"two inside", 3, 2, true, "45", true, 1},
      {"one inside, not following", 4, 1, false, "2345", true, 0},
      {"the whole placeholder", 1, 8, true, "(none)", false, 1},
      {"the whole placeholder, not following", 2, 6, false, "2345", false, 1},
      {"outside", 8, 2, true, "2345", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaceholderList().clear();
    // Records left by the round before would otherwise be added to the count checked below.
    host().clearUndo();
    model().undo.clear();
    vfhost::Box& b = LinkedBox();
    gPrefs->SetTPDCUpdate(c.follow);
    ASSERT_EQ(host().deleteText(b.ref, c.from, c.count), 0);
    EXPECT_EQ(TextOf(Item(0)), c.text);
    EXPECT_EQ(Item(0)->IsContentLinked(), c.linked);
    EXPECT_EQ(Records(), c.records);
    // Nothing gathered for this deletion may be left over for the next one: the list is empty
    // again and the ID is back at -1.
    EXPECT_TRUE(DynamicContent::thisOne->GetDeletePhInfoVector().empty());
    EXPECT_EQ(DynamicContent::thisOne->GetContentUpdatePhID(), -1);
  }
}

TEST_F(Reactions, ABoxDeletionBreaksItsLinksOnceAndTheHostsReplayBreaksNothing) {
  vfhost::Box& b = LinkedBox();
  // The number is copied because b names a box that the deletion takes away; the lookup after the
  // redo needs only the number.
  const int32_t ref = b.ref;
  ASSERT_TRUE(host().deleteBox(ref));
  EXPECT_FALSE(Item(0)->IsContentLinked());
  EXPECT_EQ(Records(), 1u);
  ASSERT_EQ(host().undo(), 1);
  EXPECT_TRUE(Item(0)->IsContentLinked());
  EXPECT_EQ(TextOf(Item(0)), "2345");
  // The redo deletes the box again while the host reports redoing: the
  // record breaks the links, the reaction adds nothing.
  ASSERT_EQ(host().redo(), 1);
  EXPECT_EQ(model().box(ref), nullptr);
  EXPECT_FALSE(Item(0)->IsContentLinked());
  EXPECT_EQ(Records(), 1u);

  // A deletion the host replays itself (undoing a paste, say) breaks none.
  for (int16_t state : {1, 2}) {
    SCOPED_TRACE(state);
    host().clearUndo();
    model().undo.clear();
    PlaceholderList().clear();
    vfhost::Box& again = LinkedBox();
    // Set only around the deletion, so that the link itself is made in the ordinary state and
    // later steps are not taken for a replay.
    model().undoState = state;
    ASSERT_TRUE(vfhost::DeleteBox(again.ref));
    model().undoState = 0;
    EXPECT_TRUE(Item(0)->IsContentLinked());
    EXPECT_EQ(Records(), 0u);
  }
}

// The dialog the host reports current: the Get Picture dialog while it is
// open, none after.
int32_t gOpenDialog = 0;

TEST_F(Reactions, APictureBoxGivenAnotherFileInThePictureDialogsGivesItsItemsTheNewPath) {
  // Stands in for the host's call that reports the current dialog: it gives the number and 0 while
  // gOpenDialog is set, and paramErr otherwise.
  host().override<ad::G_adfdcore, 2089>([](int32_t* dialog) {
    *dialog = gOpenDialog;
    return gOpenDialog ? int32_t(0) : int32_t(paramErr);
  });
  // The box's slug names the workspace by the index of its own reference in the project's pool, so
  // that index is looked up first.
  const long index = GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1)->IndexFromXRef(*doc_->GetXRefPool()->GetSelf());
  // Gives a 32-bit number as four bytes, high byte first: 7 becomes 0, 0, 0, 7.
  auto be = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  struct Case {
    const char* name;
    const char* path;  // chosen in the dialog (null: none)
    bool importCommand;
    const char* text;
  } cases[] = {{"another file", "Disk:b.tif", false, "Disk:b.tif"},
               {"the same file", "Disk:a.tif", false, "(none)"},
               {"a picture import", nullptr, true, "Disk:a.tif"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an item without content, so that any text found later was put there by
    // the case itself.
    Item(0)->RemoveTag();
    vfhost::Box& pict = model().addPictureBox(*layout_, 1, 1);
    pict.pictureFile = "Disk:a.tif";
    (*model().slugs(pict.slugs))[kDynamicContentUpdateBoxSlugID] =
        std::string("\1\1\0\2", 4) + be(1) + be(uint32_t(index)) + be(uint32_t(Item(0)->GetID()));
    model().makeCurrent(layout_, &pict);
    // An import command gives the item the path even though the file is still a.tif, while
    // choosing the same file in the dialog changes nothing.
    if (c.importCommand) {
      vfhost::menus().command(206);
    } else {
      gOpenDialog = 7;
      const int32_t dialog = vfhost::dialogs().openGetPicture();
      vfhost::Idle();  // still open: nothing yet
      EXPECT_EQ(TextOf(Item(0)), "(none)");
      // The new path is set while the dialog is still open, so it differs from the one the box had
      // at opening by the time the dialog closes.
      pict.pictureFile = c.path;
      vfhost::dialogs().close(dialog);
      gOpenDialog = 0;
    }
    vfhost::Idle();
    EXPECT_EQ(TextOf(Item(0)), c.text);
    // Emptied again so that a second update would show; the next idle must not write the path once
    // more.
    Item(0)->RemoveTag();
    vfhost::Idle();  // the list went with the first idle after the dialog
    EXPECT_EQ(TextOf(Item(0)), "(none)");
  }
}

// A content deletion breaks the link only when the record's skip field is 1; with 0 the link and
// the undo list stay as they were. A changed item breaks it without such a condition.
TEST_F(Reactions, APictureBoxLosingItsContentBreaksItsLinks) {
  struct Case {
    const char* name;
    int32_t code;
    int16_t kind;
    bool linked;
  } cases[] = {{"content deleted", ADCB_PREPICCONTENTDELETE, 1, false},
               {"another kind of deletion", ADCB_PREPICCONTENTDELETE, 0, true},
               {"content changed", ADCB_PROCESSCHANGEITEM, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaceholderList().clear();
    model().undo.clear();
    vfhost::Box& pict = model().addPictureBox(*layout_, 1, 1);
    pict.pictureFile = "Disk:a.tif";
    long index = -1;
    ASSERT_TRUE(DynamicContent::InsertDCInfo(doc_, Item(1), 0, pict.ref, &index));
    if (c.code == ADCB_PREPICCONTENTDELETE) {
      adPrePicContentDeleteRec r{};
      r.box = pict.ref;
      r.skip = c.kind;
      fire(c.code, &r);
    } else {
      adProcessChangeItemRec r{};
      r.box = pict.ref;
      fire(c.code, &r);
    }
    EXPECT_EQ(Item(1)->IsContentLinked(), c.linked);
    EXPECT_EQ(Records(), c.linked ? 0u : 1u);
    // Each compound undo step that a reaction opens must be closed again, also when no link was
    // broken.
    EXPECT_EQ(model().openCompoundSteps, 0);
  }
}

TEST_F(Reactions, PastedLinkedTextIsUnlinked) {
  vfhost::Box& b = LinkedBox();
  vfhost::Box& other = model().addTextBox(*layout_, "ab", 1, 1);
  ASSERT_EQ(host().copyPasteText(b.ref, 1, 8, other.ref, 1), 0);
  // The eight characters from 1 are the 1, both marks with 2345 between them, and the 6. All of
  // them arrive, yet the list still holds one placeholder, the one in the source story.
  EXPECT_EQ(Text(other), "a1[2345]6b");
  ASSERT_EQ(PlaceholderList().size(), 1u);
  EXPECT_EQ(PlaceholderList()[0].story, b.story->text);
  EXPECT_TRUE(Item(0)->IsContentLinked());
  // A duplicated box's placeholders go the same way.
  const int32_t copy = host().duplicateBox(b.ref);
  ASSERT_NE(copy, 0);
  EXPECT_EQ(PlaceholderList().size(), 1u);
  vfhost::Box& pict = model().addPictureBox(*layout_, 1, 1);
  pict.pictureFile = "Disk:a.tif";
  long index = -1;
  ASSERT_TRUE(DynamicContent::InsertDCInfo(doc_, Item(1), 0, pict.ref, &index));
  ASSERT_EQ(PlaceholderList().size(), 2u);
  ASSERT_NE(host().duplicateBox(pict.ref), 0);
  EXPECT_EQ(PlaceholderList().size(), 2u);
  // The entry that remains must be the original picture box's, not one for the copy.
  EXPECT_EQ(PlaceholderList().back().box, pict.ref);
  EXPECT_TRUE(Item(1)->IsContentLinked());
}

TEST_F(Reactions, TheLinksFollowATableConvertedToTextWithOneRecord) {
  vfhost::Box& table = LinkedBox();
  vfhost::fakes::TableBoxes().insert(table.ref);
  const uint32_t old = Item(0)->GetPhID();
  const int32_t text = vfhost::fakes::TableToText(table.ref);
  ASSERT_NE(text, 0);
  ASSERT_EQ(PlaceholderList().size(), 1u);
  const uint32_t now = PlaceholderList()[0].id;
  // The conversion makes a new placeholder in the text box, and the item has to move to its ID and
  // to the new box's unique ID, or it would point at a table that has been replaced.
  EXPECT_NE(now, old);
  EXPECT_TRUE(Item(0)->IsContentLinked());
  EXPECT_EQ(Item(0)->GetPhID(), now);
  EXPECT_EQ(Item(0)->GetReferenceBoxUniqueID(), model().box(text)->uniqueId);
  // Pastes keep their links while this is non-zero. It must be back at 0 after the conversion, or
  // the ordinary paste at the end of the test would add a placeholder.
  EXPECT_EQ(DynamicContent::mAllowPhAction, 0);
  EXPECT_EQ(DynamicContent::thisOne->GetPhPasteUndo(), nullptr);
  // The whole conversion is one record, so a single undo brings the old placeholder ID back and a
  // single redo the new one.
  EXPECT_EQ(Records(), 1u);
  ASSERT_EQ(host().undo(), 1);
  EXPECT_EQ(Item(0)->GetPhID(), old);
  ASSERT_EQ(host().redo(), 1);
  EXPECT_EQ(Item(0)->GetPhID(), now);
  // Pasted again outside a conversion, the text keeps no link.
  vfhost::Box& other = model().addTextBox(*layout_, "", 1, 1);
  const size_t before = PlaceholderList().size();
  ASSERT_EQ(host().copyPasteText(text, 0, int32_t(GetHandleSize(model().box(text)->story->text)), other.ref, 0), 0);
  EXPECT_EQ(PlaceholderList().size(), before);
}

TEST_F(Reactions, DeletedTableCellsBreakTheLinksOfTheirStories) {
  vfhost::Box& cell = LinkedBox();
  vfhost::Box& table = model().addTextBox(*layout_, "", 1, 1);
  // The linked box plays the part of a cell: the table lists its reference, and deleting the cells
  // must reach the link through it, as the table's own text holds none.
  vfhost::fakes::TableCells()[table.ref] = {cell.ref};
  vfhost::fakes::DeleteTableCells(table.ref);
  EXPECT_FALSE(Item(0)->IsContentLinked());
}

TEST_F(Reactions, DeletingPagesBreaksTheLinksOnThemUnlessTheHostCancels) {
  vfhost::Box& b = LinkedBox(2);
  // The last argument makes the host cancel after announcing the deletion. The link must still
  // stand then, and the placeholders gathered for the deletion must be dropped.
  ASSERT_EQ(host().deletePages(layout_->ref, 2, 3, true), 0);
  EXPECT_TRUE(Item(0)->IsContentLinked());
  EXPECT_EQ(TextOf(Item(0)), "2345");
  EXPECT_TRUE(DynamicContent::thisOne->GetDeletePhInfoVector().empty());
  // A page without links goes: nothing changes either.
  ASSERT_EQ(host().deletePages(layout_->ref, 1, 1), 0);
  EXPECT_TRUE(Item(0)->IsContentLinked());
  EXPECT_NE(model().box(b.ref), nullptr);
  ASSERT_EQ(host().deletePages(layout_->ref, 2, 2), 0);
  EXPECT_FALSE(Item(0)->IsContentLinked());
  EXPECT_EQ(TextOf(Item(0)), "(none)");
  // Unlike deleting a box, deleting pages breaks the link without adding an undo record.
  EXPECT_EQ(Records(), 0u);
}

TEST_F(Reactions, SavingALayoutWithLinksWarnsAndTheAnswerCancelsOrSilences) {
  vfhost::Dialogs& d = vfhost::dialogs();
  // No placeholders: no warning.
  vfhost::menus().command(105);
  EXPECT_TRUE(d.warnings.empty());
  LinkedBox();
  // Answer 0 lets the save go on, 2 cancels it, and 1 lets it go on and sets the flag that
  // silences the warning. The silencing case has to come last, since no later save would warn.
  struct Case {
    uint16_t command;
    int32_t answer;
    uint8_t cancel, silenced;
  } cases[] = {{105, 0, 0, 0}, {106, 2, 1, 0}, {105, 1, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    d.warnings.clear();
    d.warningAnswers = {c.answer};
    vfhost::menus().command(c.command);
    ASSERT_EQ(d.warnings.size(), 1u);
    EXPECT_EQ(d.warnings[0], xmltest::Roman("This project holds links to XML workspaces. A project saved in an older version loses them."));
    EXPECT_EQ(vfhost::menus().lastCancel, c.cancel);
    EXPECT_EQ(gPrefs->GetDownSaveAlertFlag(), c.silenced);
  }
  d.warnings.clear();
  vfhost::menus().command(105);
  EXPECT_TRUE(d.warnings.empty());
}

TEST_F(Reactions, HiddenMarkersOfTheOlderFormatAreDroppedFromCopiesButNotFromAPaste) {
  struct Case {
    uint16_t command;
    int32_t code;
    uint32_t owner;
    int16_t keep;
  } cases[] = {{0, ADCB_HIDDENCOPYPASTE, HIDDENID_XML, 0},
               {201, ADCB_HIDDENCOPYPASTE, HIDDENID_XML, 0},
               {0, ADCB_HIDDENCOPYPASTE2, HIDDENID_XML, 0},
               {201, ADCB_HIDDENCOPYPASTE2, HIDDENID_XML, 1},
               {0, ADCB_HIDDENCOPYPASTE, FourCC("othr"), 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Run before the callback because the answer to ADCB_HIDDENCOPYPASTE2 depends on the command:
    // markers are dropped after 0 and kept after 201. With ADCB_HIDDENCOPYPASTE they are dropped
    // either way, and text of another owner is left alone.
    vfhost::menus().command(c.command);
    ad_copypasterec r{};
    // Starts at 1 so that a 0 afterwards can only come from the reaction.
    r.keep = 1;
    r.owner = c.owner;
    fire(c.code, &r);
    EXPECT_EQ(r.keep, c.keep);
  }
}

TEST_F(Reactions, DuringALayoutPropertyChangePastedPlaceholdersKeepTheirLinksWithoutUndo) {
  vfhost::Box& b = LinkedBox();
  const uint32_t old = Item(0)->GetPhID();
  int32_t copy = 0;
  host().changeLayoutProperties(layout_->ref, [&] {
    // The flag is raised only while the change runs. A box duplicated then keeps its placeholder,
    // so the list grows to two and the item moves to the copy, where the same duplication outside
    // a change would leave the list at one.
    EXPECT_EQ(DynamicContent::mAllowPhAction, 1);
    copy = host().duplicateBox(b.ref);
  });
  EXPECT_EQ(DynamicContent::mAllowPhAction, 0);
  ASSERT_EQ(PlaceholderList().size(), 2u);
  EXPECT_NE(Item(0)->GetPhID(), old);
  EXPECT_EQ(Item(0)->GetReferenceBoxUniqueID(), model().box(copy)->uniqueId);
  EXPECT_EQ(Records(), 0u);
}

}  // namespace

namespace {

class LinkedFont : public xmltest::WorkspaceTest {};

TEST_F(LinkedFont, TheContentColumnShowsTheLinkedTextInItsLayoutFont) {
  Doc* d = Open(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE doc [<!ELEMENT doc (p, q)><!ELEMENT p (#PCDATA)>"
      "<!ELEMENT q (#PCDATA)>]><doc><p>x</p><q>y</q></doc>");
  XMLItem* p = Child(d->GetXML()->GetXMLRoot(), 0);
  ASSERT_NE(p, nullptr);
  TCRow* row = RowOf(p);
  ASSERT_NE(row, nullptr);
  auto* column = static_cast<TCColumnString*>(row->GetColumn(d->GetTagContentStrID()));
  ASSERT_NE(column, nullptr);
  // The cast above checks nothing, so the cell type is tested before mFont is read.
  ASSERT_EQ(column->GetType(), kCellString);
  vfhost::Box& b = model().addTextBox(*layout_, "0123456789", 1, 1);
  txtattrib a{};
  a.font = 20;
  a.size = 12 << 16;
  const int32_t plain = b.story->charRuns.empty() ? 0 : b.story->charRuns[0].first;
  // The first 4 characters keep their old run and the other 6 get font 20. The range linked below,
  // 4 to 8, lies wholly in the second run.
  b.story->charRuns = {{plain, 4}, {vfhost::Model::charSet(*layout_, a, -1), 6}};
  // If the column had font 20 already, the check after the insertion would prove nothing.
  ASSERT_NE(column->mFont, 20);
  long index = -1;
  ASSERT_TRUE(DynamicContent::InsertDCInfo(d, p, 0, b.ref, 4, 8, 0, &index, 0xFFFFFFFFUL, 1));
  EXPECT_EQ(column->mFont, 20);
}

}  // namespace
