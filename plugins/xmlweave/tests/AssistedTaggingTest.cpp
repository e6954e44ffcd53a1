// Assisted tagging of a drop: the runs a box's style records cut, the
// placeholder a tagged range belongs to, the boxes a group gives, the
// linking at the end and the drop's refusals.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "UndoKit.h"
#include "carbonlite/Events.h"
#include "carbonlite/Files.h"
#include "vfhost/Fakes.h"
#include "xmlweave/AssistTagMgr.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/TCRow.h"
#include "xmlweave/DocList.h"
#include "xmlweave/DocSave.h"
#include "xmlweave/Globals.h"
#include "xmlweave/Hints.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/PHInterface.h"
#include "xmlweave/Preferences.h"
#include "vfhost/Dialogs.h"
#include "xmlweave/TagBox.h"

namespace {

// One expected run in a form that can be compared and printed. start and end are text offsets with
// end exclusive, cs and ps are the character and paragraph style, and starts and ends are 1 when
// the run begins or closes a paragraph.
struct Seg {
  long start, end;
  unsigned long cs, ps;
  int starts, ends;
  bool operator==(const Seg&) const = default;
};

// Lets a failed comparison print runs readably: {0, 5, 1, 9, 1, 0} comes out as "[0,5) c1 p9 10",
// where the last two digits are the starts and ends flags.
std::ostream& operator<<(std::ostream& o, const Seg& s) {
  return o << "[" << s.start << "," << s.end << ") c" << s.cs << " p" << s.ps << " " << s.starts << s.ends;
}

TEST(TagRuns, SegmentsEndAtEveryStyleChangeAndKeepToTheRange) {
  struct Case {
    const char* name;
    // Each record is a style followed by a length, not an offset, so positions come from adding
    // lengths up: {1, 5}, {2, 6} puts style 1 on [0,5) and style 2 on [5,11).
    std::vector<txtrec> chars;
    std::vector<pararec> paras;
    long from, to;
    // Entries are id, start and end, with the markers at start and end - 1. For {7, 0, 7} they sit
    // at 0 and 6, so the one-character runs there are dropped. For {7, 5, 7} the lone character at
    // 3 is no marker and stays.
    PHInterface::PosVector placeholders;
    std::vector<Seg> runs;
    // The sum of what the progress callback reports. In these rows it equals the style records
    // used up, both kinds together: two character records and one paragraph record give 3. When
    // the range stops at 3, inside the first character record, that record still counts and gives
    // 1.
    long passed;
  } cases[] = {
      {"two character styles in one paragraph", {{1, 5}, {2, 6}}, {{9, 11}}, 0, 11, {},
       {{0, 5, 1, 9, 1, 0}, {5, 11, 2, 9, 0, 1}}, 3},
      {"a segment partly in the range gives the overlap", {{1, 5}, {2, 6}}, {{9, 11}}, 3, 8, {},
       {{3, 5, 1, 9, 1, 0}, {5, 8, 2, 9, 0, 1}}, 3},
      {"paragraph ends cut one character run", {{1, 10}}, {{8, 4}, {9, 6}}, 0, 10, {},
       {{0, 4, 1, 8, 1, 1}, {4, 10, 1, 9, 1, 1}}, 3},
      {"a placeholder's one-character markers are left out", {{1, 1}, {2, 5}, {3, 1}, {1, 2}}, {{9, 9}}, 0, 9,
       {{7, 0, 7}}, {{1, 6, 2, 9, 0, 0}, {7, 9, 1, 9, 0, 1}}, 5},
      {"a one-character run elsewhere is tagged", {{1, 3}, {2, 1}, {1, 3}}, {{9, 7}}, 0, 7, {{7, 5, 7}},
       {{0, 3, 1, 9, 1, 0}, {3, 4, 2, 9, 0, 0}, {4, 7, 1, 9, 0, 1}}, 4},
      {"segments after the range are not walked", {{1, 4}, {2, 4}, {3, 4}}, {{9, 12}}, 0, 3, {},
       {{0, 3, 1, 9, 1, 0}}, 1},
      // Records that do not add up must still end the walk.
      {"paragraph records shorter than the text", {{1, 10}}, {{9, 4}}, 0, 10, {},
       {{0, 4, 1, 9, 1, 1}, {4, 10, 1, 0, 1, 0}}, 2},
      {"no records", {}, {}, 0, 5, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Seg> got;
    long passed = 0;
    // A null placeholder list means no markers to leave out, so the rows without placeholders also
    // cover that path. Runs and progress arrive through two separate callbacks.
    SplitTagRuns(
        c.chars.data(), c.chars.size(), c.paras.data(), c.paras.size(), c.from, c.to,
        c.placeholders.empty() ? nullptr : &c.placeholders,
        [&](const TagRun& r) {
          got.push_back({r.start, r.end, r.characterStyle, r.paragraphStyle, r.startsParagraph, r.endsParagraph});
        },
        [&](long n) { passed += n; });
    // Compares order as well as content: runs must arrive in text order. In the row with short
    // paragraph records, the text after offset 4 still comes out as a run, with paragraph style 0,
    // and it opens a paragraph without closing one.
    EXPECT_EQ(got, c.runs);
    EXPECT_EQ(passed, c.passed);
  }
}

// A range matches a placeholder when it covers either the whole of it or exactly the content
// between its markers. Otherwise the id is 0xFFFFFFFF. The inside flag is set in the rows that
// start within the placeholder and take in its closing marker or more.
TEST(TagRuns, ARangeIsMatchedToThePlaceholderItLiesIn) {
  // Placeholder 7 spans [10,20), so its content is [11,19). Placeholder 8 spans [30,32) and holds
  // nothing but its two markers, which makes its content the empty range 31..31.
  const PHInterface::PosVector phs = {{7, 10, 20}, {8, 30, 32}};
  struct Case {
    long s, e;
    unsigned long id;
    unsigned char inside;
  } cases[] = {
      {10, 20, 7, 0},            // the whole placeholder, markers included
      {11, 19, 7, 0},            // its content
      {11, 25, 0xFFFFFFFFUL, 1}, // starts inside and runs past its end
      {11, 20, 0xFFFFFFFFUL, 1},
      {11, 15, 0xFFFFFFFFUL, 0}, // part of its content
      {12, 19, 0xFFFFFFFFUL, 0},
      {10, 19, 0xFFFFFFFFUL, 0},
      {31, 31, 8, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.s) + ".." + std::to_string(c.e));
    // Both outputs start with values that no row expects, so a call that leaves one of them unset
    // fails the comparison.
    unsigned long id = 0;
    unsigned char inside = 9;
    AssistTagMgr::PlaceholderExists(&phs, c.s, c.e, id, inside);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(inside, c.inside);
  }
  // Without a list the call must still fill both outputs, with the same "no placeholder" id and a
  // cleared flag.
  unsigned long id = 0;
  unsigned char inside = 9;
  AssistTagMgr::PlaceholderExists(nullptr, 10, 20, id, inside);
  EXPECT_EQ(id, 0xFFFFFFFFUL);
  EXPECT_EQ(inside, 0);
}

// title occurs once and para may repeat. Both items start empty, so a tagged run can fill them
// without a new element being made.
const char kSource[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<!DOCTYPE book [<!ELEMENT book (title, para*)><!ELEMENT title (#PCDATA)><!ELEMENT para (#PCDATA)>]>"
    "<book><title/><para/></book>";

// Opens a small document and offers helpers that build boxes, groups and rule sets. The item
// pointers are borrowed from the document's tree.
class AssistedTagging : public xmltest::WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    // Source() is virtual and SetUp runs after construction, so a derived fixture's own document
    // is the one opened here. With a document that has no second child, para_ is null.
    doc_ = Open(Source());
    book_ = doc_->GetXML()->GetXMLRoot();
    title_ = Child(book_, 0);
    para_ = Child(book_, 1);
  }
  virtual const char* Source() const { return kSource; }
  vfhost::Box& Text(const std::string& text) { return model().addTextBox(*layout_, text); }
  // A picture box that counts as filled. One without these three fields is treated as empty when a
  // group is gathered. Of the file path, the tagged content later shows just the last part,
  // "a.tif".
  vfhost::Box& Picture() {
    vfhost::Box& b = model().addPictureBox(*layout_);
    b.picture = 1;
    b.pictureData = 1;
    b.pictureFile = "Disk:a.tif";
    return b;
  }
  vfhost::Box& Group(const std::vector<int32_t>& members) {
    vfhost::Box& g = model().addGroup(*layout_, members);
    g.contentKind = 2;
    return g;
  }
  // A rule set whose one rule asks for something (or nothing).
  void Rules(bool empty) {
    auto* rules = new DTDHint;
    auto* set = new HintSet;
    // A Pascal string: the first byte is the length, 4, followed by the four letters of the name.
    set->SetName(reinterpret_cast<const uint8_t*>("\4Main"));
    rules->AddSet(set, nullptr);
    // The default is given by index, so 0 picks the set added just above.
    rules->SetDefHintSetID(0);
    auto* hint = new Hint(nullptr);
    set->AddHint(hint);
    auto* rule = new ContentHint;
    // Left out for an empty rule, which then asks for nothing. A rule set like that must behave as
    // if there were no rules.
    if (!empty) rule->mContentTypes.bits = kStyleSheetCriterion;
    hint->AddRule(rule);
    doc_->SetDTDHint(rules);
  }
  // The list itself keeps the walk's position between GetFirst and GetNext, so two walks over one
  // list cannot be nested.
  std::vector<long> Boxes(TagBoxList& list) {
    std::vector<long> out;
    for (TagBox* b = list.GetFirst(); b; b = list.GetNext()) out.push_back(b->GetBoxID());
    return out;
  }
  // Makes a real placeholder over the first two characters and then changes its owner, so the text
  // must have at least two. It relies on the new entry being last in the fake's list. A failed
  // assertion here leaves this helper but not the calling test.
  void Foreign(vfhost::Box& b) {
    DCInfo info;
    ASSERT_NE(PHInterface::CreatePlaceholder(b.ref, 0, 2, info, 4), 0xFFFFFFFFUL);
    vfhost::fakes::PlaceholderList().back().owner = FourCC("Othr");
  }

  Doc* doc_ = nullptr;
  XMLItem *book_ = nullptr, *title_ = nullptr, *para_ = nullptr;
};

TEST_F(AssistedTagging, AGroupGivesEachStoryOnceAndLeavesOutForeignAndEmptyBoxes) {
  vfhost::Box& first = Text("One story");
  vfhost::Box& second = Text("");
  // Both boxes now show one story. The second was created with no text of its own, yet it stands
  // for "One story" and must not be dropped as empty.
  model().chain(first, second);
  vfhost::Box& empty = Text("");
  vfhost::Box& foreign = Text("Theirs");
  Foreign(foreign);
  vfhost::Box& picture = Picture();
  vfhost::Box& blank = model().addPictureBox(*layout_);
  vfhost::Box& inner = Text("Inner");
  vfhost::Box& nested = Group({inner.ref});
  // Walked from the end, the nested group gives inner, blank is skipped, then picture follows.
  // foreign and empty are skipped, second gives the shared story, and first is left out because
  // that story is already listed.
  vfhost::Box& group = Group({first.ref, second.ref, empty.ref, foreign.ref, picture.ref, blank.ref, nested.ref});
  TagBoxList list;
  unsigned char found = 0;
  AddGroup_to_TagBoxList(group.ref, &list, 1, &found);
  EXPECT_EQ(found, 1);
  // Last member first; the chain's story through its last box.
  EXPECT_EQ(Boxes(list), (std::vector<long>{inner.ref, picture.ref, second.ref}));
  long box = 0, start = -1, end = -1;
  char** text = nullptr;
  unsigned long nc = 0, np = 0;
  txtrec** c = nullptr;
  pararec** p = nullptr;
  // Index 2 is the second box of the chain, which must report the text handle of the story it
  // shares with the first. "One story" has 9 characters, so the range is 0 to 9, with one
  // character record and one paragraph record.
  list.GetAt(2)->GetInfo(box, text, start, end, nc, np, c, p);
  EXPECT_EQ(text, first.story->text);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 9);
  ASSERT_EQ(nc, 1u);
  ASSERT_EQ(np, 1u);
  EXPECT_EQ((*c)[0].length, 9);
  // The kind walks.
  std::vector<long> texts;
  // The argument filters the walk by kind: 3 gives the text boxes and 4, further down, the picture
  // box.
  for (TagBox* b = list.GetFirst(3); b; b = list.GetNext(3)) texts.push_back(b->GetBoxID());
  EXPECT_EQ(texts, (std::vector<long>{inner.ref, second.ref}));
  EXPECT_EQ(list.GetFirst(4)->GetBoxID(), picture.ref);

  TagBoxList none;
  found = 0;
  // The group has members but none of them can be tagged, so the found flag must stay 0 and the
  // list empty.
  AddGroup_to_TagBoxList(Group({empty.ref, foreign.ref}).ref, &none, 1, &found);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(none.CountArrayItems(), 0);
}

TEST_F(AssistedTagging, TheAppliedTagsAreLinkedLastFirstReusingTheirPlaceholders) {
  vfhost::Box& b = Text("Hello world");
  vfhost::Box& master = Text("Master");
  // Text on a master page must not be linked. The tag added for this box below is there to be
  // passed over.
  master.onMaster = true;
  DCInfo info;
  info.xrefIndex = int32_t(xref_);
  info.xmlID = para_->GetID();
  // Placing the markers lengthens the text from 11 to 13 characters: [6,11) becomes a placeholder
  // at [6,13) whose content is [7,12). The ranges given to the manager below are in these new
  // offsets.
  const unsigned long ph = PHInterface::CreatePlaceholder(b.ref, 6, 11, info, 4);
  ASSERT_NE(ph, 0xFFFFFFFFUL);
  ASSERT_EQ(Bytes(b.story->text), "Hello [world]");
  PHInterface::PosVector* found = nullptr;
  ASSERT_EQ(PHInterface::FindPHInRunAndGetPHPosInfo(b.story->text, 0, 13, &found), 0);
  ASSERT_NE(found, nullptr);
  // The call hands back an allocated vector that the test must free. The manager gets the bare
  // pointer, so the owner has to live past InsertAppTagsInfo.
  std::unique_ptr<PHInterface::PosVector> owned(found);
  AssistTagMgr manager(doc_);
  manager.AddAppliedTag(b.ref, b.story->text, 0, 5, title_);
  manager.AddAppliedTag(b.ref, b.story->text, 7, 12, para_);
  manager.AddAppliedTag(master.ref, master.story->text, 0, 6, book_);
  // Tags are linked from the last to the first because new markers move the text behind them.
  // Linking "Hello" first would push "world" from [7,12) to [9,14), and its recorded range would
  // no longer match the placeholder.
  manager.InsertAppTagsInfo({{long(b.ref), found}});
  EXPECT_TRUE(title_->IsContentLinked());
  EXPECT_TRUE(para_->IsContentLinked());
  // The range matched the content of the existing placeholder, so its id is kept and no second
  // pair of markers goes around "world". The list below therefore holds two entries: this one and
  // the new one for title.
  EXPECT_EQ(para_->GetPhID(), ph);
  EXPECT_FALSE(book_->IsContentLinked());
  EXPECT_EQ(Bytes(b.story->text), "[Hello] [world]");
  EXPECT_EQ(vfhost::fakes::PlaceholderList().size(), 2u);
}

TEST_F(AssistedTagging, ARunWithoutRulesDoesNothingAndShowsNothing) {
  vfhost::Box& b = Text("Hello");
  // Covers no rule set at all and a set whose rule asks for nothing. Both must return 0 without an
  // error report or an undo record, even though the box has text and reporting is switched on.
  for (bool emptyRules : {false, true}) {
    SCOPED_TRACE(emptyRules);
    if (emptyRules)
      Rules(true);
    else
      doc_->SetDTDHint(nullptr);
    model().currentBox = b.ref;
    const size_t reports = vfhost::host().errorReports().size();
    EXPECT_EQ(doc_->DoAssistedTagging(book_, doc_->GetTreeControl()->GetRootRow(), kVFLTextBox, 1), 0);
    EXPECT_EQ(vfhost::host().errorReports().size(), reports);
    EXPECT_EQ(Records(), 0u);
  }
}

TEST_F(AssistedTagging, ADropWithNothingToTagOrForeignPlaceholdersIsRefused) {
  Rules(false);
  vfhost::Box& foreign = Text("Theirs");
  Foreign(foreign);
  vfhost::Box& empty = Text("");
  struct Case {
    const char* name;
    int32_t current;
    VFLContentType kind;
    unsigned char show;
    // 39 stands for nothing to tag and is held back when show is 0. 32, for another plug-in's
    // placeholder, is reported even then. In a group such a box is left out while gathering, so a
    // group with nothing else ends in 39.
    int16_t error;  // 0: nothing reported
  } cases[] = {
      {"no current box", 0, kVFLText, 1, 39},
      {"an empty box", empty.ref, kVFLTextBox, 1, 39},
      {"an empty box, quietly", empty.ref, kVFLTextBox, 0, 0},
      {"a box with another plug-in's placeholder", foreign.ref, kVFLTextBox, 0, 32},
      {"a group of only such boxes", Group({foreign.ref, empty.ref}).ref, kVFLGroup, 1, 39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model().currentBox = c.current;
    // An arbitrary tool and the case's current box are set before the drop, so the checks below
    // can tell that a refused drop puts both back.
    model().tool = 5;
    // Empties the event queue first, so the event read at the end must come from this drop.
    FlushEvents(0xFFFF, 0);
    const size_t reports = vfhost::host().errorReports().size();
    doc_->AssTagDrop(c.kind, book_, c.show);
    if (c.error) {
      ASSERT_EQ(vfhost::host().errorReports().size(), reports + 1);
      // The host is given the converted error number, so the expected value goes through the same
      // conversion.
      EXPECT_EQ(vfhost::host().errorReports().back().number, KorlanErr(c.error).GetFolianError());
    } else {
      EXPECT_EQ(vfhost::host().errorReports().size(), reports);
    }
    EXPECT_TRUE(vfhost::host().alerts().empty());
    // A refused drop must leave no workspace action, undo data or compound step open, or later
    // edits would be added to a step that never ends.
    EXPECT_EQ(Doc::GetWorkspaceAction(), 0);
    EXPECT_EQ(Doc::GetWorkspaceUndoData(), nullptr);
    EXPECT_EQ(model().openCompoundSteps, 0);
    // The host's state is back and the mouse is released.
    EXPECT_EQ(model().currentBox, c.current);
    EXPECT_EQ(model().tool, 5);
    EventRecord event{};
    ASSERT_TRUE(GetNextEvent(0xFFFF, &event));
    // 2 is mouseUp in the classic event record.
    EXPECT_EQ(event.what, 2);
  }
  EXPECT_EQ(Records(), 0u);
}

// Size 10 text goes to title, size 12 text to para: two character sets.
class AssistedRuns : public AssistedTagging {
 protected:
  void SetUp() override {
    AssistedTagging::SetUp();
    SizeRules(doc_);
  }
  // runs holds pairs of character set index and length: index 0 is the size 10 set and 1 the size
  // 12 set. The lengths must add up to the text's length. The box also becomes the current one, so
  // a test that drops a group has to set currentBox again afterwards.
  vfhost::Box& Styled(const std::string& text, std::vector<std::pair<int32_t, int32_t>> runs) {
    vfhost::Box& b = Text(text);
    b.story->charRuns = std::move(runs);
    model().currentBox = b.ref;
    return b;
  }
};

TEST_F(AssistedRuns, TwoCharacterStylesInOneParagraphFillTwoItemsLinkedAsOneStep) {
  vfhost::Box& b = Styled("Hello world", {{0, 5}, {1, 6}});
  // The completion alert comes up during the drop, so its answer must be queued beforehand.
  vfhost::host().alertAnswers().push_back(1);
  doc_->AssTagDrop(kVFLTextBox, book_, 1);
  ASSERT_EQ(vfhost::host().alerts().size(), 1u);
  EXPECT_EQ(vfhost::host().alerts()[0].id, 26400);
  EXPECT_EQ(Bytes(title_->GetTagContent()), "Hello");
  // The cut falls exactly at offset 5, so the space belongs to the second run and is kept in the
  // content. The two placeholders then stand side by side with nothing between them.
  EXPECT_EQ(Bytes(para_->GetTagContent()), " world");
  EXPECT_TRUE(title_->IsContentLinked());
  EXPECT_TRUE(para_->IsContentLinked());
  EXPECT_EQ(Bytes(b.story->text), "[Hello][ world]");
  EXPECT_EQ(Doc::GetWorkspaceAction(), 0);
  // Two items were filled and linked, yet one undo record must result, so that a single undo takes
  // both links back.
  EXPECT_EQ(Records(), 1u);
  EXPECT_EQ(Lint(doc_, disk() + "/Documents/out.xml"), "");
  // The one step takes both back.
  ASSERT_EQ(vfhost::host().undo(), 1);
  EXPECT_FALSE(title_->IsContentLinked());
  EXPECT_FALSE(para_->IsContentLinked());
}

TEST_F(AssistedRuns, APartOfABoxIsTaggedWithTheOverlapOnly) {
  vfhost::Box& b = Styled("Hello world", {{0, 5}, {1, 6}});
  // The selection [2,8) crosses the style change at 5: [2,5) is "llo" for title and [5,8) is " wo"
  // for para. Dropping as kVFLText takes the selection, where kVFLTextBox takes the whole text.
  b.story->selStart = 2;
  b.story->selEnd = 8;
  vfhost::host().alertAnswers().push_back(1);
  doc_->AssTagDrop(kVFLText, book_, 1);
  EXPECT_EQ(Bytes(title_->GetTagContent()), "llo");
  EXPECT_EQ(Bytes(para_->GetTagContent()), " wo");
}

TEST_F(AssistedRuns, AGroupWithTwoBoxesOfOneStoryTagsTheStoryOnce) {
  vfhost::Box& first = Styled("Hello", {{0, 5}});
  vfhost::Box& second = Text("");
  // The group's two members now lead to the same story. Tagging it through both would handle
  // "Hello" twice, which the single placeholder checked at the end rules out.
  model().chain(first, second);
  model().currentBox = Group({first.ref, second.ref}).ref;
  vfhost::host().alertAnswers().push_back(1);
  doc_->AssTagDrop(kVFLGroup, book_, 1);
  EXPECT_EQ(Bytes(title_->GetTagContent()), "Hello");
  EXPECT_EQ(vfhost::fakes::PlaceholderList().size(), 1u);
}

TEST_F(AssistedRuns, AGroupsPictureIsTaggedAsTheCurrentBoxAndTheGroupStaysCurrent) {
  // para takes pictures instead.
  auto* rule = static_cast<ContentHint*>(doc_->GetDocHintSet()->GetAt(1)->GetAt(0));
  // Replaces what the rule asks for, so it no longer looks at text size and the size 10 text has
  // title as its place.
  rule->mContentTypes.bits = kPictureContent;
  vfhost::Box& text = Styled("Hello", {{0, 5}});
  vfhost::Box& picture = Picture();
  vfhost::Box& group = Group({text.ref, picture.ref});
  model().currentBox = group.ref;
  vfhost::host().alertAnswers().push_back(1);
  doc_->AssTagDrop(kVFLGroup, book_, 1);
  EXPECT_EQ(Bytes(title_->GetTagContent()), "Hello");
  EXPECT_EQ(Bytes(para_->GetTagContent()), "a.tif");
  EXPECT_EQ(para_->GetTagContentType(), 2);
  EXPECT_TRUE(para_->IsContentLinked());
  // Tagging a picture works on the current box, so the picture is made current for a while. The
  // group must be current again when the drop ends.
  EXPECT_EQ(model().currentBox, group.ref);
  EXPECT_EQ(Records(), 1u);
}

TEST_F(AssistedRuns, TheWindowsDropWithTheCommandKeyTagsInRuns) {
  // The selection's first run goes into the row's item; the search stays
  // below that item, so the second finds no place.
  vfhost::Box& b = Styled("Hello world", {{0, 5}, {1, 6}});
  b.story->selStart = 0;
  b.story->selEnd = 11;
  TCRow* row = RowOf(title_);
  CFDTreeCtrl* t = doc_->GetTreeControl();
  // The row's rectangle is read further down to aim the mouse, so the tree has to be drawn and the
  // rectangle set before that.
  ad::adfdcore_2084(doc_->GetDlgID());
  t->Draw();
  t->SetRowDrawRect(row);
  ad::adfdcore_2085(0);
  const Rect* r = row->GetDrawRectptr();
  const Point o = cl::WindowOrigin(doc_->GetOSDlgID());
  // A Point takes the vertical part first. The aim is the middle of the row's height and 4 pixels
  // into the name column, moved by the window's origin to give screen coordinates.
  const Point p{int16_t(o.v + (r->top + r->bottom) / 2),
                int16_t(o.h + row->GetColumn(doc_->GetColumnID(Doc::kColName))->GetPosX() + 4)};
  vfhost::Dialog& w = *vfhost::dialogs().find(doc_->GetDlgID());
  // The command key is held in two places, the list's own click state and the dialog host's
  // modifiers. Both outlast this drop, so they are cleared again after it.
  DocList::clickModifier = 0x100;
  vfhost::dialogs().modifiers = 0x100;
  addragoverrec over{0, 0, p};
  // The first two messages bring the drag over the row, which makes it the drop row. The third one
  // drops and starts the tagging, so the alert's answer is queued just before it.
  vfhost::dialogs().send(w, 25, 2, 2, &over);
  vfhost::dialogs().send(w, 25, 2, 0, &over);
  ASSERT_EQ(doc_->GetDropRow(), row);
  vfhost::host().alertAnswers().push_back(1);
  vfhost::dialogs().send(w, 25, 2, 1, &over);
  DocList::clickModifier = 0;
  vfhost::dialogs().modifiers = 0;
  EXPECT_EQ(Bytes(title_->GetTagContent()), "Hello");
  EXPECT_TRUE(title_->IsContentLinked());
  // title has taken "Hello" and has no items below it, so " world" finds no place and para stays
  // empty. The run still counts as finished and shows the completion alert.
  EXPECT_FALSE(para_->HasContent());
  ASSERT_EQ(vfhost::host().alerts().size(), 1u);
  EXPECT_EQ(vfhost::host().alerts()[0].id, 26400);
}

// Two empty para items: with every question on, a size 12 run has two
// candidates and the conflict dialog comes.
class AssistedConflict : public AssistedRuns {
 protected:
  const char* Source() const override {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<!DOCTYPE book [<!ELEMENT book (title, para*)><!ELEMENT title (#PCDATA)><!ELEMENT para (#PCDATA)>]>"
           "<book><title/><para/><para/></book>";
  }
};

TEST_F(AssistedConflict, CancellingTheConflictDialogKeepsTheRunsTaggedBeforeAsOneStep) {
  gPrefs->SetAssTagAskInsertPos(1);
  gPrefs->SetAssTagMultPath(1);
  gPrefs->SetAssTag1stRuleOnConflict(0);
  vfhost::Box& b = Styled("Hello world", {{0, 5}, {1, 6}});
  // One scripted answer is enough: "Hello" has title as its single candidate and raises no
  // question, while " world" could go to either para.
  vfhost::dialogs().script(21700 + langid, {vfhost::cancel()});
  doc_->AssTagDrop(kVFLTextBox, book_, 1);
  XMLItem* second = Child(book_, 2);
  EXPECT_EQ(Bytes(title_->GetTagContent()), "Hello");
  EXPECT_TRUE(title_->IsContentLinked());
  EXPECT_FALSE(para_->HasContent());
  EXPECT_FALSE(second->HasContent());
  // Cancelling stops at the second run but does not roll back the first, so the text has markers
  // around "Hello" alone.
  EXPECT_EQ(Bytes(b.story->text), "[Hello] world");
  // Not a success: no completion alert; the kept run is one undo step.
  EXPECT_TRUE(vfhost::host().alerts().empty());
  EXPECT_EQ(Records(), 1u);
  EXPECT_EQ(Doc::GetWorkspaceAction(), 0);
  ASSERT_EQ(vfhost::host().undo(), 1);
  EXPECT_FALSE(title_->IsContentLinked());
}

// No para yet: the second run's para is made after title.
class AssistedInsert : public AssistedRuns {
 protected:
  const char* Source() const override {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<!DOCTYPE book [<!ELEMENT book (title, para*)><!ELEMENT title (#PCDATA)><!ELEMENT para (#PCDATA)>]>"
           "<book><title/></book>";
  }
};

TEST_F(AssistedInsert, ARunWithoutAnEmptyItemGetsANewElementUndoneWithTheRest) {
  vfhost::Box& b = Styled("Hello world", {{0, 5}, {1, 6}});
  vfhost::host().alertAnswers().push_back(1);
  doc_->AssTagDrop(kVFLTextBox, book_, 1);
  // The source has no second child, so an item found here was made by the drop.
  XMLItem* made = Child(book_, 1);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(Bytes(title_->GetTagContent()), "Hello");
  EXPECT_EQ(Bytes(made->GetTagContent()), " world");
  EXPECT_TRUE(made->IsContentLinked());
  EXPECT_EQ(Bytes(b.story->text), "[Hello][ world]");
  EXPECT_EQ(Lint(doc_, disk() + "/Documents/out.xml"), "");
  EXPECT_EQ(Records(), 1u);
  ASSERT_EQ(vfhost::host().undo(), 1);
  // The tree is asked again instead of reading made, since the undo has taken that element out of
  // it.
  EXPECT_EQ(Child(book_, 1), nullptr);
  EXPECT_FALSE(title_->IsContentLinked());
}

TEST_F(AssistedTagging, ADropWithoutADropRowUsesTheRootRow) {
  Rules(false);
  model().currentBox = 0;
  // Confirms that nothing has chosen a row yet. The drop itself is refused quietly for lack of a
  // current box, but the root row must have been set by then.
  ASSERT_EQ(doc_->GetDropRow(), nullptr);
  doc_->AssTagDrop(kVFLText, book_, 0);
  EXPECT_EQ(doc_->GetDropRow(), doc_->GetTreeControl()->GetRootRow());
}

TEST_F(AssistedTagging, AnArticleIsTaggedThroughTheArticlesPlugInsList) {
  Rules(false);
  vfhost::Box& text = Text("Hello");
  vfhost::Box& empty = Text("");
  vfhost::Box& picture = Picture();
  // Article 3 mixes an empty box, a group and a text box, so groups inside an article are opened
  // too. Article 4 has just an empty box, and 5 has no entry at all. The last two must end the
  // same way.
  vfhost::fakes::ArticleBoxes()[3] = {empty.ref, Group({picture.ref}).ref, text.ref};
  vfhost::fakes::ArticleBoxes()[4] = {empty.ref};
  struct Case {
    long position;
    bool boxes;
  } cases[] = {{3, true}, {4, false}, {5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    TagBoxList::articlePos = c.position;
    vfhost::host().alerts().clear();
    const size_t reports = vfhost::host().errorReports().size();
    // Queued just where an alert is expected. An unused answer would stay in the queue and be
    // taken by a later alert.
    if (c.boxes) vfhost::host().alertAnswers().push_back(1);
    doc_->AssTagDrop(kVFLArticle, book_, 1);
    // A run over boxes ends with the completion alert; none is error 39.
    if (c.boxes) {
      EXPECT_EQ(vfhost::host().errorReports().size(), reports);
      ASSERT_EQ(vfhost::host().alerts().size(), 1u);
      EXPECT_EQ(vfhost::host().alerts()[0].id, 26400);
      EXPECT_EQ(vfhost::host().alerts()[0].texts[0], "Assisted tagging has finished.");
    } else {
      ASSERT_EQ(vfhost::host().errorReports().size(), reports + 1);
      EXPECT_EQ(vfhost::host().errorReports().back().number, KorlanErr(39).GetFolianError());
      EXPECT_TRUE(vfhost::host().alerts().empty());
    }
  }
}

}  // namespace
