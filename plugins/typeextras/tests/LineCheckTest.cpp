// The line check over stories whose line records the test states: the six
// conditions, the switches, next searches from the selection, the base
// moving from box to box, the page order and the options dialog's counts.
#include <gtest/gtest.h>

#include "TypeextrasTestKit.h"
#include "carbonlite/Events.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "typeextras/Commands.h"
#include "vfhost/Dialogs.h"

namespace {

using typeextras_test::TypeextrasTest;
using vfhost::menus;
using Line = vfhost::Box::Line;

constexpr uint32_t kOther = 0x71000000u;  // a special record between lines

// The tests state the line records themselves, so the results do not depend on how the host would
// compose the text. A record gives the offset where a line starts, its flags, and a value that is
// nonzero for a special record.
class LineCheck : public TypeextrasTest {
 protected:
  void SetUp() override {
    TypeextrasTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    ASSERT_EQ(menus().addItems(), 0);
    layout_ = &Layout();
  }
  vfhost::Box& Box(const std::string& text, std::vector<Line> lines, int16_t spread = 1) {
    vfhost::Box& b = model().addTextBox(*layout_, text, spread);
    // Replaces whatever lines the box had; offsets in the records count from the box's first
    // character.
    b.lines = std::move(lines);
    return b;
  }
  // The switches are six 16-bit values stored high byte first, and writing byte by byte keeps that
  // order on any processor: 1 becomes 00 01. The handle is dereferenced anew on each call because
  // its block may move.
  void SetSwitches(std::array<int16_t, 6> sw) {
    auto* b = reinterpret_cast<uint8_t*>(*badhndl);
    for (int i = 0; i < 6; ++i) {
      b[2 * i] = uint8_t(uint16_t(sw[size_t(i)]) >> 8);
      b[2 * i + 1] = uint8_t(sw[size_t(i)]);
    }
  }
  std::array<int16_t, 6> Switches() {
    std::array<int16_t, 6> sw{};
    const auto* b = reinterpret_cast<const uint8_t*>(*badhndl);
    for (size_t i = 0; i < 6; ++i) sw[i] = int16_t(b[2 * i] << 8 | b[2 * i + 1]);
    return sw;
  }
  std::pair<int32_t, int32_t> Selection() {
    // Reads the box that is current now, not the one the test started in, so a hit in another box
    // shows up here. A text box must be current.
    const vfhost::Story& s = *model().box(model().currentBox)->story;
    return {s.selStart, s.selEnd};
  }
  vfhost::Layout* layout_ = nullptr;
};

TEST_F(LineCheck, EachConditionAloneFindsItsLine) {
  // Each row turns on a single condition. A line runs from its record to the next line's start or
  // the end of the text: in "abcd efgh" the record at 5 gives 5 to 9. Flag 0x02 finds condition 0,
  // 0x80 finds 1 and 0x40 finds 2. Condition 3 needs flag 0x08 behind a special record not
  // preceded by a return.
  struct Case {
    const char* name;
    std::string text;
    std::vector<Line> lines;
    // With -1 nothing overflows. In the overset row the text overflows at 10, so the last line is
    // found as 5 to 10 and not up to the text's end at 14.
    int32_t overflowAt;
    int condition;
    std::pair<int32_t, int32_t> found;  // (-1, -1): none
  } cases[] = {
      {"loose", "abcd efgh", {{0, 0, 0}, {5, 0x02, 0}}, -1, 0, {5, 9}},
      {"tight", "abcd efgh", {{0, 0, 0}, {5, 0x80, 0}}, -1, 1, {5, 9}},
      {"hyphenated", "abcd efgh", {{0, 0x40, 0}, {5, 0, 0}}, -1, 2, {0, 5}},
      {"3 after a special record", "abcd efgh", {{0, 0, 0}, {4, 0, kOther}, {5, 0x08, 0}}, -1, 3, {5, 9}},
      {"3 after a return", "abc\refgh", {{0, 0, 0}, {4, 0, kOther}, {4, 0x08, 0}}, -1, 3, {-1, -1}},
      {"3 at offset 0", "abcd efgh", {{0, 0x08, 0}, {5, 0, 0}}, -1, 3, {-1, -1}},
      {"3 not after a special record", "abcd efgh", {{0, 0, 0}, {5, 0x08, 0}}, -1, 3, {-1, -1}},
      {"4 after a return", "abc\rdef ghi", {{0, 0, 0}, {4, 0, 0}, {8, 0, kOther}, {8, 0, 0}}, -1, 4, {4, 8}},
      {"4 at offset 0", "abc\rdef ghi", {{0, 0, 0}, {4, 0, kOther}, {4, 0, 0}}, -1, 4, {-1, -1}},
      {"4 with flag 8", "abc\rdef ghi", {{0, 0, 0}, {4, 0x08, 0}, {8, 0, kOther}, {8, 0, 0}}, -1, 4, {-1, -1}},
      {"4 ending at the text end", "abc\rdef", {{0, 0, 0}, {4, 0, 0}}, 7, 4, {-1, -1}},
      {"overset", "abcd efgh ijkl", {{0, 0, 0}, {5, 0, 0}}, 10, 5, {5, 10}},
      {"no overset", "abcd efgh ijkl", {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}, -1, 5, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh layout for each row keeps the boxes of earlier rows out of the search.
    vfhost::Layout& l = model().newLayout(*model().project(layout_->project), c.name);
    layout_ = &l;
    vfhost::Box& b = Box(c.text, c.lines);
    b.overflowAt = c.overflowAt;
    model().makeCurrent(&l, &b);
    // An insertion point at 2 matches none of the expected ranges, so it shows whether the command
    // moved the selection.
    b.story->selStart = b.story->selEnd = 2;
    std::array<int16_t, 6> sw{};
    sw[size_t(c.condition)] = 1;
    SetSwitches(sw);
    const size_t beeps = cl::test::Beeps();
    menus().command(gFirstLineCheckMenuItem);
    // A search without a hit beeps once and leaves the selection where it was.
    if (c.found.first < 0) {
      EXPECT_EQ(cl::test::Beeps(), beeps + 1);
      EXPECT_EQ(Selection(), std::make_pair(2, 2));
    } else {
      EXPECT_EQ(cl::test::Beeps(), beeps);
      EXPECT_EQ(Selection(), c.found);
      ASSERT_FALSE(model().shownRanges.empty());
      // The selection's end is exclusive while the shown range names its last character, so a line
      // found as 5 to 9 is shown as 5 to 8.
      EXPECT_EQ(model().shownRanges.back(), (vfhost::Model::ShownRange{b.ref, c.found.first, c.found.second - 1}));
    }
  }
}

TEST_F(LineCheck, NextSearchStartsAtTheSelectionEndAndStepsLineByLine) {
  vfhost::Box& b = Box("aaaa bbbb cccc", {{0, 0x02, 0}, {5, 0x02, 0}, {10, 0x02, 0}});
  model().makeCurrent(layout_, &b);
  b.story->selStart = 0;
  // The search goes by the selection's end, not its start: from 7 the next line start is 10,
  // although the second line is loose as well.
  b.story->selEnd = 7;  // inside the second line: the third comes next
  menus().command(gNextLineCheckMenuItem);
  EXPECT_EQ(Selection(), std::make_pair(10, 14));
  const size_t beeps = cl::test::Beeps();
  menus().command(gNextLineCheckMenuItem);
  EXPECT_EQ(Selection(), std::make_pair(10, 14));  // the end: the selection stays
  EXPECT_EQ(cl::test::Beeps(), beeps + 1);
  // The first-line command ignores the selection and starts over at the beginning of the story.
  menus().command(gFirstLineCheckMenuItem);
  EXPECT_EQ(Selection(), std::make_pair(0, 5));
  menus().command(gNextLineCheckMenuItem);
  EXPECT_EQ(Selection(), std::make_pair(5, 10));
}

TEST_F(LineCheck, FinalRecordOfEachBoxMovesTheBase) {
  // "aaaa bbbb" in the first box, "cccc dddd" in the second; the second
  // box's records count from its own first character.
  vfhost::Box& first = Box("aaaa bbbbcccc dddd", {{0, 0, 0}, {5, 0, 0}});
  vfhost::Box& second = model().addTextBox(*layout_, "", 2);
  model().chain(first, second);
  // The second box begins at story offset 9, so its record at 5 means 9 + 5 = 14 and its line runs
  // to the text's end at 18. Adding the record to the first box's base would give 5 instead.
  second.textStart = 9;
  second.lines = {{0, 0, 0}, {5, 0x80, 0}};
  model().makeCurrent(layout_, &first);
  menus().command(gFirstLineCheckMenuItem);
  EXPECT_EQ(model().currentBox, second.ref);  // the line's box became current
  EXPECT_EQ(Selection(), std::make_pair(14, 18));
  EXPECT_EQ(model().shownRanges.back(), (vfhost::Model::ShownRange{second.ref, 14, 17}));
}

TEST_F(LineCheck, PageOrderVisitsChainStartsSpreadBySpread) {
  model().addPictureBox(*layout_, 1);
  vfhost::Box& t1 = Box("a", {{0, 0, 0}}, 1);
  vfhost::Box& t2 = Box("b", {{0, 0, 0}}, 1);
  vfhost::Box& t3 = model().addTextBox(*layout_, "", 2);
  vfhost::Box& t4 = Box("d", {{0, 0, 0}}, 2);
  // The third box now continues the first one's chain. Its text is reached through the chain
  // start, so the walk never returns it as a stop of its own.
  model().chain(t1, t3);
  model().makeCurrent(layout_, &t2);
  // Passing 0 asks for the first box, and an answer of 0 ends the walk. The picture box on spread
  // 1 is passed over.
  EXPECT_EQ(mylocatenext(0), t1.ref);
  EXPECT_EQ(mylocatenext(t1.ref), t2.ref);
  EXPECT_EQ(mylocatenext(t2.ref), t4.ref);
  // The walk can also be asked from a box inside a chain; it goes on with the next chain start on
  // that spread.
  EXPECT_EQ(mylocatenext(t3.ref), t4.ref);
  EXPECT_EQ(mylocatenext(t4.ref), 0);
  // A hit in a later chain makes its box current.
  t4.lines = {{0, 0x02, 0}};
  // With condition 0 alone switched on, the unflagged lines of the first two chains cannot match,
  // so the search has to go on to spread 2.
  SetSwitches({1, 0, 0, 0, 0, 0});
  menus().command(gFirstLineCheckMenuItem);
  EXPECT_EQ(model().currentBox, t4.ref);
  EXPECT_EQ(Selection(), std::make_pair(0, 1));
}

TEST_F(LineCheck, OptionsCountEveryConditionAndShowOnlyCheckedOnes) {
  // Two loose lines, one tight, one hyphenated.
  vfhost::Box& b = Box("aaaa bbbb cccc dddd", {{0, 0x02, 0}, {5, 0x82, 0}, {10, 0x40, 0}, {15, 0, 0}});
  model().makeCurrent(layout_, &b);
  // Condition 0 is off, so the loose first line is passed over. The second line carries 0x82,
  // loose and tight together, and is found through condition 1.
  SetSwitches({0, 1, 0, 1, 1, 1});
  // Searching ignores condition 0 while its switch is 0.
  menus().command(gFirstLineCheckMenuItem);
  EXPECT_EQ(Selection(), std::make_pair(5, 10));
  // Box 5 checked again, box 8 cleared, then counted: the count takes every
  // condition, the texts show the checked ones.
  vfhost::dialogs().script(20100, {vfhost::check(5, 1), vfhost::check(8, 0), vfhost::click(3), vfhost::ok()});
  menus().command(gOptionsLineCheckMenuItem);
  vfhost::Dialog* d = vfhost::dialogs().byResource(20100);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->item(3)->enabled);
  const std::vector<std::string> shown = {d->item(11)->text, d->item(12)->text, d->item(13)->text,
                                          d->item(14)->text, d->item(15)->text, d->item(16)->text};
  // The texts 11 to 16 follow the boxes 5 to 10. Condition 2 did find a line, but its box is not
  // checked and its text stays blank; "0" appears where a box is checked and nothing was found.
  EXPECT_EQ(shown, (std::vector<std::string>{"2", "1", "", "", "0", "0"}));
  EXPECT_EQ(Switches(), (std::array<int16_t, 6>{1, 1, 0, 0, 1, 1}));

  // Cancelled: the switches stay.
  vfhost::dialogs().script(20100, {vfhost::check(6, 0), vfhost::cancel()});
  // The box for condition 1 was cleared before cancelling; that change lives in the dialog and
  // must not reach the switch record.
  menus().command(gOptionsLineCheckMenuItem);
  EXPECT_EQ(Switches(), (std::array<int16_t, 6>{1, 1, 0, 0, 1, 1}));
}

TEST_F(LineCheck, CountButtonDisabledWithoutDocument) {
  for (bool doc : {false, true}) {
    if (!doc) model().makeCurrent(nullptr);
    else model().makeCurrent(layout_);
    vfhost::dialogs().script(20100, {vfhost::cancel()});
    menus().command(gOptionsLineCheckMenuItem);
    vfhost::Dialog* d = vfhost::dialogs().byResource(20100);
    ASSERT_NE(d, nullptr);
    // Without a document there is nothing to count, so the button is disabled but stays visible.
    EXPECT_EQ(d->item(3)->enabled, doc);
    EXPECT_FALSE(d->item(3)->hidden);
  }
}

TEST_F(LineCheck, WithoutTheSwitchRecordEveryConditionCountsAndNothingIsWritten) {
  vfhost::Box& b = Box("aaaa bbbb", {{0, 0, 0}, {5, 0x40, 0}});
  model().makeCurrent(layout_, &b);
  // Condition 2 is off in the record, and the one flagged line is of that kind. Finding it below
  // proves that a missing record counts as every switch on.
  SetSwitches({1, 1, 0, 1, 1, 1});
  Handle kept = badhndl;
  badhndl = nullptr;  // as when setup could open the preferences only for reading
  menus().command(gFirstLineCheckMenuItem);
  EXPECT_EQ(Selection(), std::make_pair(5, 9));
  vfhost::dialogs().script(20100, {vfhost::check(7, 0), vfhost::click(3), vfhost::ok()});
  menus().command(gOptionsLineCheckMenuItem);
  vfhost::Dialog* d = vfhost::dialogs().byResource(20100);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->item(12)->text, "0");
  // The box for condition 2 was cleared in the dialog, so its text is blank even though the line
  // exists; condition 1 stays checked and shows "0".
  EXPECT_EQ(d->item(13)->text, "");
  // Accepting the dialog must not create a record where setup left none.
  EXPECT_EQ(badhndl, nullptr);
  // The record is put back so that its bytes can be compared: they still hold the values set at
  // the start.
  badhndl = kept;
  EXPECT_EQ(Switches(), (std::array<int16_t, 6>{1, 1, 0, 1, 1, 1}));
}

}  // namespace
