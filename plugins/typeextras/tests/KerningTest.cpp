// The word-space kerning keys through the idle callback's key events (the
// US layout's ']' widens, '[' narrows) and Remove Manual Kerning.
#include <gtest/gtest.h>

#include "TypeextrasTestKit.h"
#include "carbonlite/Events.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "typeextras/Commands.h"
#include "vfhost/Edits.h"

namespace {

using typeextras_test::TypeextrasTest;
using vfhost::menus;

constexpr uint8_t kRightBracket = 0x1E, kLeftBracket = 0x21, kKeyA = 0x00;
// These three modifiers are needed together; option on top of them cuts the step from 10 to 1.
constexpr uint16_t kAll = cmdKey | shiftKey | controlKey;
// One unit in 16.16 fixed point, so a plain key press changes a space by 10 * k1 = 0xA0000.
constexpr Fixed k1 = 0x10000;

class Kerning : public TypeextrasTest {
 protected:
  void SetUp() override {
    TypeextrasTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    ASSERT_EQ(menus().addItems(), 0);
    layout_ = &Layout();
  }
  // The selection is set before the box becomes current, so the commands that follow find the box
  // with the wanted range. Offsets count from 0 and e is exclusive.
  vfhost::Box& Story(const std::string& text, int32_t s, int32_t e) {
    vfhost::Box& box = model().addTextBox(*layout_, text, 1);
    box.story->selStart = s;
    box.story->selEnd = e;
    model().makeCurrent(layout_, &box);
    return box;
  }
  // The attribute call works on the selection of the current box, so the range is selected for the
  // call and the test's own selection is put back afterwards. The box must already be current, as
  // Story leaves it. The cast turns 65428 into -108, the same 16 bits the log prints unsigned.
  void Kern(vfhost::Box& box, int32_t from, int32_t to, Fixed k) {
    const int32_t s = box.story->selStart, e = box.story->selEnd;
    box.story->selStart = from;
    box.story->selEnd = to;
    ASSERT_EQ(fesetattrib(int16_t(65428), k), 0);
    box.story->selStart = s;
    box.story->selEnd = e;
  }
  Fixed KernAt(const vfhost::Box& box, int32_t at) {
    return layout_->charSets[size_t(vfhost::Model::charSetAt(*box.story, at))].kern;
  }
  // The event after the idle callback saw it.
  EventRecord Key(uint16_t what, uint8_t key, uint16_t modifiers) {
    // The key code sits in bits 8 to 15 of the message and the character in the low byte. The
    // character is 'x' for any key, so a match must come from the key code: ']' gives 0x1E78.
    EventRecord e{what, uint32_t(key) << 8 | 'x', 0, {0, 0}, modifiers};
    // The callback may rewrite the event. A key it handles comes back as nullEvent, which keeps
    // the host from typing it.
    vfhost::Idle(e);
    return e;
  }
  vfhost::Layout* layout_ = nullptr;
};

TEST_F(Kerning, KeysWidenOrNarrowEverySpaceOfTheSelection) {
  struct Case {
    const char* name;
    uint16_t what;
    uint8_t key;
    uint16_t modifiers;
    int16_t tool;
    Fixed change;  // per space; 0 and the event left to the host
  } cases[] = {
      {"widen", keyDown, kRightBracket, kAll, 1, 10 * k1},
      {"widen with option", keyDown, kRightBracket, kAll | optionKey, 1, k1},
      {"repeat", autoKey, kRightBracket, kAll, 1, 10 * k1},
      {"narrow", keyDown, kLeftBracket, kAll, 1, -10 * k1},
      {"narrow with option", keyDown, kLeftBracket, kAll | optionKey, 1, -k1},
      {"without control", keyDown, kRightBracket, cmdKey | shiftKey, 1, 0},
      {"without shift", keyDown, kRightBracket, cmdKey | controlKey, 1, 0},
      {"key up", keyUp, kRightBracket, kAll, 1, 0},
      {"another key", keyDown, kKeyA, kAll, 1, 0},
      {"another tool", keyDown, kRightBracket, kAll, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Offsets 1 to 6 cover the spaces at 1, 3 and 5 and the letters at 2 and 4; the letters must
    // stay untouched.
    vfhost::Box& box = Story("a b c d", 1, 6);
    // One space starts out kerned, which shows that the change is added to what a space has and
    // does not replace it: 3 + 10 = 13 when widening, 3 - 10 = -7 when narrowing.
    Kern(box, 5, 6, 3 * k1);
    model().tool = c.tool;
    // The mark is taken after the kerning above, so the setup's own attribute write is not
    // counted.
    const size_t mark = log().mark();
    const EventRecord after = Key(c.what, c.key, c.modifiers);
    EXPECT_EQ(Calls("attribute 65428", mark).size(), c.change ? 3u : 0u);  // the spaces alone
    EXPECT_EQ(after.what, c.change ? uint16_t(nullEvent) : c.what);
    EXPECT_EQ(KernAt(box, 1), c.change);
    EXPECT_EQ(KernAt(box, 3), c.change);
    EXPECT_EQ(KernAt(box, 5), 3 * k1 + c.change);
    EXPECT_EQ(KernAt(box, 0), 0);
    EXPECT_EQ(KernAt(box, 2), 0);
    EXPECT_EQ(std::make_pair(box.story->selStart, box.story->selEnd), std::make_pair(1, 6));
  }
}

TEST_F(Kerning, SpacesStopAtTheBoundsWithOneBeepEach) {
  // The bounds are 500 and -500. From 495 a step of 10 would reach 505 and is cut to 500 without a
  // beep, since the value still moved. A press at the bound changes nothing and beeps. From 500
  // narrowing goes to 490 as usual.
  struct Case {
    uint8_t key;
    Fixed before, after;
    bool beep;
  } cases[] = {
      {kRightBracket, 495 * k1, 500 * k1, false}, {kRightBracket, 500 * k1, 500 * k1, true},
      {kLeftBracket, -495 * k1, -500 * k1, false}, {kLeftBracket, -500 * k1, -500 * k1, true},
      {kLeftBracket, 500 * k1, 490 * k1, false},
  };
  for (const Case& c : cases) {
    vfhost::Box& box = Story("a  b", 0, 4);
    Kern(box, 1, 3, c.before);
    const size_t beeps = cl::test::Beeps();
    Key(keyDown, c.key, kAll);
    EXPECT_EQ(KernAt(box, 1), c.after) << c.before;
    EXPECT_EQ(KernAt(box, 2), c.after) << c.before;
    // The text has two adjacent spaces, both at the bound, hence two beeps for one key press.
    EXPECT_EQ(cl::test::Beeps(), beeps + (c.beep ? 2 : 0)) << c.before;
  }
}

TEST_F(Kerning, InsertionPointChangesNothing) {
  vfhost::Box& box = Story("a b", 1, 1);
  const size_t journal = model().undo.size();
  // With no range selected the key handler reports that it did nothing, and no undo step may be
  // opened for it.
  EXPECT_FALSE(dotrackkey(true, false));
  Key(keyDown, kRightBracket, kAll);
  EXPECT_EQ(KernAt(box, 1), 0);
  EXPECT_EQ(model().undo.size(), journal);
}

TEST_F(Kerning, RemovalClearsWholeRunsWhoseFirstCharacterIsKerned) {
  // Runs: "a", "bcd" kerned 5, "e" kerned 7, "f" with none, "gh" kerned 2.
  vfhost::Box& box = Story("abcdefgh", 2, 6);
  // The selection starts at 2, in the middle of the run "bcd", and ends before 'g'. The removal
  // still reaches back to offset 1, where that run begins.
  Kern(box, 1, 4, 5 * k1);
  Kern(box, 4, 5, 7 * k1);
  Kern(box, 6, 8, 2 * k1);
  const size_t mark = log().mark();
  menus().command(gRemoveKernsMenuItem);
  // One write per character of the runs whose first character is kerned.
  EXPECT_EQ(Calls("attribute 65428", mark), (std::vector<std::vector<int64_t>>{{1, 0}, {2, 0}, {3, 0}, {4, 0}}));
  const Fixed expected[8] = {0, 0, 0, 0, 0, 0, 2 * k1, 2 * k1};  // b and d lie outside the selection
  for (int32_t at = 0; at < 8; ++at) EXPECT_EQ(KernAt(box, at), expected[at]) << at;
  EXPECT_EQ(std::make_pair(box.story->selStart, box.story->selEnd), std::make_pair(2, 6));
  // The four writes form one undo step, so a single undo brings the kerning back.
  EXPECT_EQ(model().undo, (std::vector<std::string>{"begin " + std::to_string(gUndoTypeRemoveKerning) + " 0", "end 0"}));
  EXPECT_EQ(Calls("adcursor 427", mark), (std::vector<std::vector<int64_t>>{{-1}, {0}}));
}

TEST_F(Kerning, RemovalAtAPointClearsTheCharacterBefore) {
  vfhost::Box& box = Story("abc", 2, 2);
  Kern(box, 0, 2, 4 * k1);
  menus().command(gRemoveKernsMenuItem);
  // Offsets 0 and 1 share one kerned run, yet an insertion point at 2 clears just the character at
  // 1. Widening to the whole run belongs to the range case.
  EXPECT_EQ(KernAt(box, 0), 4 * k1);
  EXPECT_EQ(KernAt(box, 1), 0);
  EXPECT_EQ(std::make_pair(box.story->selStart, box.story->selEnd), std::make_pair(2, 2));
  EXPECT_EQ(model().undo.size(), 2u);
}

}  // namespace
