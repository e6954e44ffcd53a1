// Clicks, drags, hot links, the cursor and scroll bars of text-edit fields in
// a host window, with the scripted mouse. Font 3 at 12 points: lower-case
// letters 6 pixels wide, space 3, ascent 9, descent 3, leading 2 (lines 14
// apart).
#include <string>
#include <vector>

#include "XmlTestKit.h"
#include "carbonlite/DateTime.h"
#include "carbonlite/Events.h"
#include "xmlweave/VEdit.h"
#include "xmlweave/VETextEdit.h"

namespace {

constexpr long kEdit = VEFLAG_EDITABLE | VEFLAG_MODIFIABLE | VEFLAG_STYLED | VEFLAG_VISIBLE | VEFLAG_ENABLED |
                       VEFLAG_SHOWCARET;

class VEMouseTest : public xmltest::XmlTest {
 protected:
  void SetUp() override {
    XmlTest::SetUp();
    GetPort(&old_);
    window_ = cl::NewHostWindow({100, 100, 400, 500}, "edit");
    SetPort(GetWindowPort(window_));
    style_.font = 3;
    style_.size = 12;
    style_.linkId = -1;
    ASSERT_EQ(veinit(&style_), noErr);
  }
  void TearDown() override {
    vedeinit();
    vefreestyles();
    SetPort(old_);
    cl::DisposeHostWindow(window_);
    XmlTest::TearDown();
  }
  // A field whose view's top-left is (10, 10) in the window.
  VEHandle Make(const std::string& text, long flags = kEdit, short width = 200, short height = 48) {
    Rect view{10, 10, int16_t(10 + height), int16_t(10 + width)};
    VEHandle f = nullptr;
    EXPECT_EQ(venew(&f, &view, &view, width, nullptr, flags, &style_, 0), noErr);
    EXPECT_EQ(vesettext(f, reinterpret_cast<const unsigned char*>(text.data()), long(text.size()), 0), noErr);
    return f;
  }
  // A local point of the window as a global one.
  static Point Global(int h, int v) { return Point{int16_t(v + 100), int16_t(h + 100)}; }
  // A click at a local point, later than the double-click time after the
  // last; the mouse then follows the track and goes up at its last point.
  using Track = std::vector<std::pair<int, int>>;  // (h, v) points
  short Click(int h, int v, Track track = {}, uint16_t modifiers = 0, VEHandle* hit = nullptr) {
    Wait(GetDblTime() + 1);
    return ClickNow(h, v, track, modifiers, hit);
  }
  short ClickNow(int h, int v, Track track = {}, uint16_t modifiers = 0, VEHandle* hit = nullptr) {
    std::vector<Point> global;
    for (const auto& [th, tv] : track) global.push_back(Global(th, tv));
    if (track.empty())
      cl::test::SetMouse(Global(h, v), false);
    else
      cl::test::SetMouseTrack(global);
    EventRecord e{mouseDown, 0, TickCount(), Global(h, v), modifiers};
    short part = 0;
    VEHandle f = nullptr;
    veclick(&e, &part, &f);
    if (hit) *hit = f;
    return part;
  }
  // The cursor the host was asked for at a local point.
  int64_t CursorAt(int h, int v, Boolean* inField, short* link) {
    EventRecord e{nullEvent, 0, TickCount(), Global(h, v), 0};
    const size_t mark = log().mark();
    vecursor(&e, inField, link);
    for (size_t i = mark; i < log().entries().size(); ++i)
      if (log().entries()[i].name == "adcursor 427") return log().entries()[i].args.at(0);
    return -100;
  }
  size_t Count(const std::string& name, size_t since) {
    size_t n = 0;
    for (const std::string& s : log().names(since)) n += s == name;
    return n;
  }
  static void Wait(uint32_t ticks) {
    uint32_t t = 0;
    Delay(ticks, &t);
  }
  void Link(VEHandle f, long from, long to, short id) {
    VESTYLEREC s = style_;
    s.linkId = id;
    ASSERT_EQ(vesetstylerange(f, &s, VEMASK_LINK, from, to), noErr);
  }
  GrafPtr old_ = nullptr;
  WindowRef window_ = nullptr;
  VESTYLEREC style_{};
};

TEST_F(VEMouseTest, AClickPlacesTheCaretBeforeTheCharacterUnderIt) {
  VEHandle f = Make("abc\rdef");
  VEHandle hit = nullptr;
  // The right half of 'b' (x 6..12 of the text).
  EXPECT_EQ(Click(10 + 6 + 5, 15, {}, 0, &hit), 1);
  EXPECT_EQ(hit, f);
  EXPECT_EQ(vecurrentfield(), f);
  EXPECT_EQ((**f).selStart, 1);
  EXPECT_EQ((**f).selEnd, 1);
  // Past the end of the first line: before its return.
  Click(150, 15);
  EXPECT_EQ((**f).selStart, 3);
  // Second line, left half of 'e'.
  Click(10 + 6 + 2, 10 + 14 + 5);
  EXPECT_EQ((**f).selStart, 5);
  // Outside every field nothing is hit.
  EXPECT_EQ(Click(300, 200, {}, 0, &hit), 0);
  EXPECT_EQ(hit, nullptr);
}

TEST_F(VEMouseTest, DoubleClicksSelectWordsWithinTheDoubleClickTime) {
  // "one " [0, 4), "two" [4, 7), two spaces, "three".
  VEHandle f = Make("one two  three");
  vesetcurrentfield(f);
  const int space = 10 + 3 * 6 + 3 + 3 * 6 + 1;  // on the space after "two"
  EXPECT_EQ(Click(space, 15), 1);
  EXPECT_EQ(ClickNow(space + 2, 16), 2);
  EXPECT_EQ((**f).selStart, 4);
  EXPECT_EQ((**f).selEnd, 9);
  // Too late, or too far from the last click: single clicks.
  Click(space, 15);
  Wait(GetDblTime() + 1);
  EXPECT_EQ(ClickNow(space, 15), 1);
  EXPECT_EQ(ClickNow(space + 4, 15), 1);
  EXPECT_EQ((**f).selStart, (**f).selEnd);
  // A double-click drag extends by whole words.
  Click(12, 15);
  EXPECT_EQ(ClickNow(12, 15, {{12, 15}, {space + 8, 15}}), 2);
  EXPECT_EQ((**f).selStart, 0);
  EXPECT_EQ((**f).selEnd, 14);
  // The first click into a field that is not current starts no double click.
  VEHandle other = Make("xyz");
  (**other).view = Rect{100, 10, 120, 210};
  (**other).dest = (**other).view;
  vesetcurrentfield(f);
  EXPECT_EQ(Click(12, 105), 1);
  EXPECT_EQ(vecurrentfield(), other);
  EXPECT_EQ(ClickNow(12, 105), 1);
  EXPECT_EQ(ClickNow(12, 105), 2);
}

TEST_F(VEMouseTest, DragsSelectFromTheAnchorAndShiftClicksExtend) {
  VEHandle f = Make("abcdef\rghi");
  vesetcurrentfield(f);
  Click(10 + 6 + 1, 15, {{10 + 6 + 1, 15}, {10 + 24 + 1, 15}});
  EXPECT_EQ((**f).selStart, 1);
  EXPECT_EQ((**f).selEnd, 4);
  EXPECT_EQ((**f).anchorAtEnd, 0);
  // Backwards: the anchor lies after the mouse.
  Click(10 + 30 + 1, 15, {{10 + 30 + 1, 15}, {10 + 12 + 1, 15}});
  EXPECT_EQ((**f).selStart, 2);
  EXPECT_EQ((**f).selEnd, 5);
  EXPECT_EQ((**f).anchorAtEnd, 1);
  // Shift extends from the anchor (the end) to the click.
  Click(10 + 1, 15, {}, shiftKey);
  EXPECT_EQ((**f).selStart, 0);
  EXPECT_EQ((**f).selEnd, 5);
  // A drag from past the line's end, one character right over the return,
  // does not take the return; further it does.
  Click(150, 15, {{150, 15}, {10, 15 + 14}});
  EXPECT_EQ((**f).selStart, 6);
  EXPECT_EQ((**f).selEnd, 6);
  Click(150, 15, {{150, 15}, {10 + 7, 15 + 14}});
  EXPECT_EQ((**f).selStart, 6);
  EXPECT_EQ((**f).selEnd, 8);
}

TEST_F(VEMouseTest, AHotLinkIsVisitedOnlyWhenTheMouseIsReleasedOverIt) {
  VEHandle f = Make("go here now");
  vesetcurrentfield(f);
  Link(f, 3, 7, 4);
  long s = 0, e = 0;
  vegethotlinkrange(f, 4, &s, &e);
  EXPECT_EQ(s, 3);
  EXPECT_EQ(e, 7);
  const int onLink = 10 + 2 * 6 + 3 + 6 + 2;  // left half of 'e' in "here"
  // Out of the link and released outside.
  Click(onLink, 15, {{onLink, 15}, {10 + 100, 15}});
  VESTYLEREC st;
  vegetstyleatpos(f, 4, &st, nullptr, nullptr);
  EXPECT_FALSE(st.face & VEFACE_VISITED);
  EXPECT_EQ((**f).selStart, 4);
  EXPECT_EQ((**f).selEnd, 4);
  // Out and back in: visited, the selection still the caret.
  Click(onLink, 15, {{onLink, 15}, {10 + 100, 15}, {onLink + 6, 15}});
  vegetstyleatpos(f, 4, &st, nullptr, nullptr);
  EXPECT_TRUE(st.face & VEFACE_VISITED);
  vegetstyleatpos(f, 8, &st, nullptr, nullptr);
  EXPECT_FALSE(st.face & VEFACE_VISITED);
  EXPECT_EQ((**f).selStart, 4);
  EXPECT_EQ((**f).selEnd, 4);
}

TEST_F(VEMouseTest, DraggingBelowTheViewScrollsAUnitPerStepAndUpdatesTheWindow) {
  // Four lines in a view of two.
  VEHandle f = Make("a\rb\rc\rd", kEdit, 200, 28);
  vesetcurrentfield(f);
  ASSERT_EQ((**f).vUnit, 14);
  ASSERT_EQ((**f).maxVScroll, 28);
  const size_t mark = log().mark();
  const uint32_t start = TickCount();
  Click(12, 15, {{12, 15}, {12, 40}, {12, 40}, {12, 40}});
  EXPECT_EQ((**f).vScroll, 28);
  EXPECT_EQ(Count("adwap 2072", mark), 3u);
  EXPECT_GE(TickCount() - start, 30u);
  EXPECT_EQ((**f).selStart, 0);
  EXPECT_GT((**f).selEnd, 4);
  // A single-line field never scrolls vertically.
  VEHandle one = Make("x\ry", kEdit | VEFLAG_SINGLELINE, 200, 14);
  vesetcurrentfield(one);
  Click(12, 15, {{12, 15}, {12, 40}});
  EXPECT_EQ((**one).vScroll, 0);
}

TEST_F(VEMouseTest, TheCursorFollowsWhatIsUnderTheMouse) {
  VEHandle f = Make("ab link cd", kEdit);
  Link(f, 3, 7, 9);
  VESTYLEREC flagged = style_;
  flagged.flags = VESF_PROTECTED;
  ASSERT_EQ(vesetstylerange(f, &flagged, VEMASK_FLAGS, 8, 10), noErr);
  Boolean in = false;
  short link = 0;
  struct Case {
    int h, v;
    bool current;
    int64_t cursor;
    bool in;
    short link;
  } cases[] = {
      {300, 200, true, 0, false, -1},                 // outside any field
      {12, 15, false, 0, true, -1},                   // text of a field that is not current
      {12, 15, true, 1, true, -1},                    // text of the current field: the I-beam
      {10 + 2 * 6 + 3 + 7, 15, true, 26, true, 9},    // a hot link
      {10 + 7 * 6 + 6 + 2, 15, true, 0, true, -1},    // a run with style flags
  };
  for (const Case& c : cases) {
    vesetcurrentfield(c.current ? f : nullptr);
    EXPECT_EQ(CursorAt(c.h, c.v, &in, &link), c.cursor) << c.h;
    EXPECT_EQ(bool(in), c.in) << c.h;
    EXPECT_EQ(link, c.link) << c.h;
  }
}

TEST_F(VEMouseTest, AClickOnARunWithStyleFlagsIsSentToTheOwnersDialog) {
  VEHandle f = Make("ab cd");
  VEdit owner(7, kEdit, 0);
  owner.AttachField(f);
  VESTYLEREC flagged = style_;
  flagged.flags = VESF_PROTECTED;
  ASSERT_EQ(vesetstylerange(f, &flagged, VEMASK_FLAGS, 3, 5), noErr);
  vesetcurrentfield(f);
  size_t mark = log().mark();
  Click(10 + 6 + 2, 15);
  EXPECT_EQ(Count("adfdcore 2092", mark), 0u);
  mark = log().mark();
  Click(10 + 2 * 6 + 3 + 2, 15);
  ASSERT_EQ(Count("adfdcore 2092", mark), 1u);
  for (size_t i = mark; i < log().entries().size(); ++i)
    if (log().entries()[i].name == "adfdcore 2092") {
      EXPECT_EQ(log().entries()[i].args.at(1), 0x20000004);
      EXPECT_EQ(log().entries()[i].args.at(2), 7);
    }
  owner.AttachField(nullptr);
}

TEST_F(VEMouseTest, ListClicksSelectEnabledItems) {
  const long list = VEFLAG_LIST | VEFLAG_EDITABLE | VEFLAG_STYLED | VEFLAG_VISIBLE | VEFLAG_ENABLED |
                    VEFLAG_SHOWRANGE | VEFLAG_NOWRAP;
  VEHandle f = Make("one\r\x01off\rthree\r", list, 200, 60);
  ASSERT_EQ(velistgetitemcount(f), 3);
  Click(12, 10 + 28 + 5);
  EXPECT_EQ(velistgetselection(f), 3);
  EXPECT_EQ((**f).selStart, 9);
  EXPECT_EQ((**f).selEnd, 15);
  // Below the items: the selected item stays.
  Click(12, 10 + 50);
  EXPECT_EQ(velistgetselection(f), 3);
  // A disabled item clears the selection.
  Click(12, 10 + 14 + 5);
  EXPECT_EQ(velistgetselection(f), 0);
  // A drag selects the enabled item under the mouse.
  Click(12, 15, {{12, 15}, {12, 10 + 28 + 2}});
  EXPECT_EQ(velistgetselection(f), 3);
}

TEST_F(VEMouseTest, ScrollBarsStepPageAndTrackTheirThumb) {
  // Twenty lines in a view of six: the vertical bar's maximum is 14 units.
  std::string text;
  for (int i = 0; i < 20; ++i) text += std::string(1, char('a' + i)) + (i < 19 ? "\r" : "");
  VEHandle f = Make(text, kEdit, 100, 84);
  vescrollbars(f, nullptr, -1, VEDEFAULTBAR, -1);
  ControlRef bar = static_cast<ControlRef>((**f).vBar);
  ASSERT_NE(bar, nullptr);
  Rect r;
  GetControlBounds(bar, &r);
  const Rect expected{9, 110, 95, 110 + 16};
  EXPECT_EQ(std::vector<int16_t>({r.top, r.left, r.bottom, r.right}),
            std::vector<int16_t>({expected.top, expected.left, expected.bottom, expected.right}));
  EXPECT_EQ(getcontrolmaximum32(bar), 14);
  EXPECT_EQ(GetControlMinimum(bar), -0x8000);
  EXPECT_EQ(GetControlValue(bar), -0x8000);
  VEHandle hit = nullptr;
  short part = 0;
  EventRecord probe{mouseDown, 0, 0, Global(115, 40), 0};
  vewhichfield(&probe, &hit, &part);
  EXPECT_EQ(hit, f);
  EXPECT_EQ(part, 3);
  const size_t mark = log().mark();
  Click(115, 90);  // the down arrow
  EXPECT_EQ((**f).vScroll, 14);
  EXPECT_EQ(getcontrolvalue32(bar), 1);
  EXPECT_EQ(Count("adwap 2072", mark), 1u);
  Click(115, 12);  // the up arrow
  EXPECT_EQ((**f).vScroll, 0);
  Click(115, 12);  // at the top nothing changes and nothing is updated
  EXPECT_EQ(Count("adwap 2072", mark), 2u);
  Click(115, 70);  // below the thumb: a page of (84 / 14) - 1 units
  EXPECT_EQ((**f).vScroll, 70);
  // The thumb (from 16 + 5 * 38 / 14 = 29 pixels down the bar) dragged by
  // 19 of the 38 free pixels: 7 units further.
  Click(118, 9 + 33, {{118, 9 + 33}, {118, 9 + 52}});
  EXPECT_EQ((**f).vScroll, 70 + 7 * 14);
  // The keys: Home, End, Page Up; others are not handled.
  EXPECT_TRUE(vescrollkeys(f, 1));
  EXPECT_EQ((**f).vScroll, 0);
  EXPECT_TRUE(vescrollkeys(f, 4));
  EXPECT_EQ((**f).vScroll, 196);
  EXPECT_TRUE(vescrollkeys(f, 11));
  EXPECT_EQ((**f).vScroll, 196 - 70);
  EXPECT_FALSE(vescrollkeys(f, 5));
  // Inactive bars are hit but track nothing.
  veactivatescroll(bar, false);
  EXPECT_EQ(GetControlHilite(bar), 255);
  Click(115, 90);
  EXPECT_EQ((**f).vScroll, 196 - 70);
}

TEST_F(VEMouseTest, ScrollKeysNeedAVerticalBar) {
  std::string text;
  for (int i = 0; i < 10; ++i) text += "x\r";
  VEHandle f = Make(text, kEdit, 100, 36);
  EXPECT_FALSE(vescrollkeys(f, 12));
  EXPECT_EQ((**f).vScroll, 0);
}

}  // namespace

namespace {

constexpr long kList = VEFLAG_LIST | VEFLAG_EDITABLE | VEFLAG_STYLED | VEFLAG_VISIBLE | VEFLAG_ENABLED |
                       VEFLAG_SHOWRANGE | VEFLAG_NOWRAP;

TEST_F(VEMouseTest, ListKeysStepOverDisabledItems) {
  VEHandle f = Make("one\r\x01off\rthree\rfour\r", kList, 200, 80);
  auto key = [](uint8_t c) {
    EventRecord e{keyDown, c, 0, {0, 0}, 0};
    return bool(velistkey(nullptr, &e));
  };
  // Not current, but the port's only list.
  struct Step {
    uint8_t key;
    long selected;
  } steps[] = {{31, 1}, {31, 3}, {31, 4}, {31, 4}, {30, 3}, {30, 1}, {30, 1}};
  for (const Step& s : steps) {
    EXPECT_TRUE(key(s.key));
    EXPECT_EQ(velistgetselection(f), s.selected);
  }
  velistsetselection(f, 0);
  EXPECT_TRUE(key(30));  // from the last item
  EXPECT_EQ(velistgetselection(f), 4);
  EXPECT_FALSE(key(28));
  // A current multi-line edit field keeps the keys; so do two lists.
  VEHandle edit = Make("text");
  vesetcurrentfield(edit);
  EXPECT_FALSE(key(31));
  vesetcurrentfield(nullptr);
  Make("x\ry\r", kList, 200, 30);
  EXPECT_FALSE(key(31));
  vesetcurrentfield(f);
  EXPECT_TRUE(key(30));
  EXPECT_EQ(velistgetselection(f), 3);
}

TEST_F(VEMouseTest, AnEditItemIsEditedAsASingleLineAndGetsItsPlaceholderBackWhenLeftEmpty) {
  // "ab " then the edit item "cd", then a second line.
  VEHandle f = Make("ab cd\ref\r", kList, 200, 60);
  VEdit owner(7, VEdit::kListFlags, 0);
  owner.AttachField(f);
  const unsigned char placeholder[] = "\x03" "new";
  owner.SetEditItemEmptyStr(placeholder);
  VESTYLEREC item = style_;
  item.flags = VESF_EDITITEM;
  ASSERT_EQ(vesetstylerange(f, &item, VEMASK_FLAGS, 3, 5), noErr);
  const size_t mark = log().mark();
  Click(10 + 15 + 2, 15);
  ASSERT_TRUE(veisedititem());
  EXPECT_FALSE((**f).flags & VEFLAG_LIST);
  EXPECT_TRUE((**f).flags & VEFLAG_SINGLELINE);
  EXPECT_TRUE((**f).flags & VEFLAG_MODIFIABLE);
  EXPECT_EQ(vecurrentfield(), f);
  EXPECT_EQ((**f).selStart, 3);
  EXPECT_EQ((**f).selEnd, 5);
  EXPECT_EQ(Count("adfdcore 2092", mark), 1u);
  // Typing replaces the item's text and keeps it an edit item; the caret
  // cannot leave the item.
  EventRecord e{keyDown, 'x', 0, {0, 0}, 0};
  Boolean handled = false;
  vekey(&e, &handled);
  EXPECT_TRUE(handled);
  EXPECT_FALSE(owner.GetEditItemEmpty());
  VESTYLEREC s;
  long rs = 0, re = 0;
  vegetstyleatpos(f, 3, &s, &rs, &re);
  EXPECT_TRUE(s.flags & VESF_EDITITEM);
  EXPECT_EQ(rs, 3);
  EXPECT_EQ(re, 4);
  EXPECT_EQ(veadjustpos(f, 4, 1), 4);
  EXPECT_EQ(veadjustpos(f, 3, -1), 3);
  // Emptied and left by a click elsewhere: the placeholder comes back.
  e.message = 8;
  vekey(&e, &handled);
  Click(12, 10 + 14 + 5);
  EXPECT_FALSE(veisedititem());
  EXPECT_TRUE((**f).flags & VEFLAG_LIST);
  EXPECT_FALSE((**f).flags & VEFLAG_SINGLELINE);
  EXPECT_TRUE(owner.GetEditItemEmpty());
  std::string text(*(**f).text, size_t((**f).length));
  EXPECT_EQ(text, "ab new\ref\r");
  vegetstyleatpos(f, 3, &s, &rs, &re);
  EXPECT_TRUE(s.flags & VESF_EDITITEM);
  EXPECT_EQ(uint16_t(s.face), VEFACE_NOBREAK);
  EXPECT_EQ(re - rs, 3);
  EXPECT_EQ(velistgetselection(f), 2);  // the click went on to the list
  owner.AttachField(nullptr);
}

}  // namespace

namespace {

TEST_F(VEMouseTest, ShowingTheSelectionScrollsLeastOrCentresOnRequest) {
  // Twenty lines 14 pixels apart in a view of six.
  std::string text;
  for (int i = 0; i < 20; ++i) text += "x\r";
  VEHandle f = Make(text, kEdit, 100, 84);
  vesetcurrentfield(f);
  vesetselect(f, 24, 24, 1);  // line 12: the caret from 168 to 180 (leading below)
  veshowsel(f, 0);
  EXPECT_EQ((**f).vScroll, 98);  // the smallest multiple of 14 above 180 - 84
  veshowsel(f, 0);               // visible now: nothing moves
  EXPECT_EQ((**f).vScroll, 98);
  veshowsel(f, 3);  // centred and forced: 174 - 42, down to a multiple of 14
  EXPECT_EQ((**f).vScroll, 126);
  vesetselect(f, 0, 0, 1);
  veshowsel(f, 0);
  EXPECT_EQ((**f).vScroll, 0);
  // A list shows a range's whole extent.
  (**f).flags |= VEFLAG_LIST;
  vesetselect(f, 20, 30, 1);  // lines 10 to 14 (to starts line 15)
  veshowsel(f, 0);
  EXPECT_EQ((**f).vScroll, ((14 * 14 + 12 - 84) / 14 + 1) * 14);
}

}  // namespace

namespace {

// Inside the view the drag draws the window's queued updates as it goes
// (and only when there are any); the queue is emptied of them.
TEST_F(VEMouseTest, DraggingInsideTheViewDrawsPendingUpdates) {
  VEHandle f = Make("abcdef");
  vesetcurrentfield(f);
  cl::test::ClearEvents();
  size_t mark = log().mark();
  Click(12, 15, {{12, 15}, {24, 15}, {30, 15}});
  EXPECT_EQ(Count("adwap 2072", mark), 0u);
  PostEvent(updateEvt, 0);
  PostEvent(updateEvt, 0);
  cl::test::PostKeyDown(0, 'x');
  mark = log().mark();
  Click(12, 15, {{12, 15}, {24, 15}});
  EXPECT_EQ(Count("adwap 2072", mark), 1u);
  EXPECT_EQ(cl::test::QueuedEvents(), 1u);  // the key stays
  EXPECT_EQ((**f).selEnd, 2);
  cl::test::ClearEvents();
}

}  // namespace
