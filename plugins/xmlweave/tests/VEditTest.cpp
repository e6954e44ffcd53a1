// The dialog field VEdit over a text-edit field: text, selection, list
// items, images, enabling and locking, and the switch between list and edit.
#include <cstring>
#include <string>

#include "XmlTestKit.h"
#include "xmlweave/VEdit.h"

namespace {

// Runs VEdit with no dialog behind it: a test builds the object, attaches a text-edit field made
// separately, and checks the outcome both through the object's methods and in the field's own
// record. The fixture makes a fresh port current for the test and puts the earlier one back
// afterwards. Calls that reach the host are read from the log, starting at a mark taken just
// before the step under test.
class VEditTest : public xmltest::XmlTest {
 protected:
  void SetUp() override {
    XmlTest::SetUp();
    // The current port is saved before the new one replaces it, because TearDown has to make it
    // current again before port_ is disposed.
    GetPort(&old_);
    port_ = CreateNewPort();
    SetPort(port_);
  }
  void TearDown() override {
    vefreestyles();
    SetPort(old_);
    DisposePort(port_);
    XmlTest::TearDown();
  }
  // A field of the given flags attached to the object (as creation does).
  static void Attach(VEdit& e, long flags, const std::string& text) {
    Rect view{0, 0, 60, 200};
    VESTYLEREC style{};
    style.font = 3;
    style.size = 12;
    style.linkId = -1;
    VEHandle f = nullptr;
    // A failed ASSERT leaves only this helper; the calling test runs on with no field attached.
    ASSERT_EQ(venew(&f, &view, &view, 200, nullptr, flags, &style, 0), noErr);
    ASSERT_EQ(vesettext(f, reinterpret_cast<const unsigned char*>(text.data()), long(text.size()), 0), noErr);
    e.AttachField(f);
  }
  // Takes over the handle: the bytes are copied out and the handle disposed, so a handle can be
  // passed only once. Null gives "(none)", which keeps it distinct from an empty handle's "".
  static std::string Of(Handle h) {
    std::string s = h ? std::string(*h, size_t(GetHandleSize(h))) : "(none)";
    if (h) DisposeHandle(h);
    return s;
  }
  GrafPtr old_ = nullptr;
  CGrafPtr port_ = nullptr;
};

TEST_F(VEditTest, SetSelectLimitsItsBoundsAndTextRoundTrips) {
  VEdit e(3, VEdit::kEditFlags, 0);
  Attach(e, VEdit::kEditFlags, "hello");
  long from = 0, to = 0;
  // A bound of -1 stands for the end of the text, so both become 5 in "hello".
  e.SetSelect(-1, -1, true);
  e.GetSelect(from, to);
  EXPECT_EQ(from, 5);
  EXPECT_EQ(to, 5);
  e.SetSelect(3, 1, false);  // to before from becomes from
  e.GetSelect(from, to);
  EXPECT_EQ(from, 3);
  EXPECT_EQ(to, 3);
  EXPECT_EQ(Of(e.GetText()), "hello");
  EXPECT_EQ(e.GetTextLen(), 5);
  // SetText(null) clears and redraws through the dialog.
  const size_t mark = log().mark();
  EXPECT_EQ(e.SetText(nullptr, 0, false), noErr);
  EXPECT_EQ(e.GetTextLen(), 0);
  // An emptied field answers with null, not with a handle of size 0.
  EXPECT_EQ(e.GetText(), nullptr);
  EXPECT_EQ(log().names(mark), (xmltest::Names{"adfdcore 2084", "adfddev 2399", "adfdcore 2085"}));
  Handle t = nullptr;
  ASSERT_EQ(PtrToHand("new", &t, 3), noErr);
  EXPECT_EQ(e.SetText(t, 0, false), noErr);
  // Disposed before the text is read back, so the field must hold its own bytes by now.
  DisposeHandle(t);
  EXPECT_EQ(Of(e.GetText()), "new");
}

TEST_F(VEditTest, ListItemTextsLeaveOutTheirReturn) {
  VEdit e(3, VEdit::kListFlags, 0);
  Attach(e, VEdit::kListFlags | VEFLAG_STYLED, "ab\r\rc");
  // The returns at offsets 2 and 3 part the five bytes into the items 0..3, 3..4 and 4..5.
  EXPECT_EQ(e.GetListItemCount(), 3);
  EXPECT_EQ(Of(e.GetListItemText(0)), "ab");
  EXPECT_EQ(Of(e.GetListItemText(1)), "\r");  // shorter than two: as it is
  EXPECT_EQ(Of(e.GetListItemText(2)), "c");
  EXPECT_EQ(Of(e.GetListItemText(3)), "(none)");
  VEdit f(4, VEdit::kListFlags, 0);
  Attach(f, VEdit::kListFlags | VEFLAG_STYLED, "x\r");
  EXPECT_EQ(f.GetListItemCount(), 1);
  EXPECT_EQ(Of(f.GetListItemText(1)), "(none)");  // the line after the final return
  long s = 0, en = 0;
  e.GetListItemOffset(1, s, en);
  // Offsets, unlike most item texts, count the item's return.
  EXPECT_EQ(s, 3);
  EXPECT_EQ(en, 4);
  // SetListSelection counts items from 0, velistgetselection from 1 with 0 for no selection; so 2
  // reads back as 3, and -1 as 0.
  e.SetListSelection(2);
  EXPECT_EQ(velistgetselection(e.GetVEHandle()), 3);
  e.SetListSelection(-1);
  EXPECT_EQ(velistgetselection(e.GetVEHandle()), 0);
}

TEST_F(VEditTest, EnablingALockedFieldLeavesItUnmodifiable) {
  VEdit e(3, VEdit::kEditFlags, 0);
  Attach(e, VEdit::kEditFlags, "text");
  VEHandle f = e.GetVEHandle();
  const size_t mark = log().mark();
  e.LockControl(true, false);
  EXPECT_FALSE((**f).flags & VEFLAG_MODIFIABLE);
  EXPECT_TRUE((**f).state & VESTAT_LOCKED);
  // The disabled state alone (the host has no state 3).
  EXPECT_EQ(log().names(mark), (xmltest::Names{"adfdcore 2131"}));
  // Stops the test before the next line indexes an entry that may not exist.
  ASSERT_EQ(log().entries().size(), mark + 1);
  EXPECT_EQ(log().entries()[mark].args, (std::vector<int64_t>{3, 2}));
  e.EnableControl(false, false);
  EXPECT_FALSE((**f).flags & (VEFLAG_EDITABLE | VEFLAG_ENABLED | VEFLAG_SHOWCARET));
  EXPECT_FALSE((**f).state & VESTAT_ENABLED);
  // The lock is kept in the field's state, apart from the flags, so enabling brings back the
  // editing flags but not VEFLAG_MODIFIABLE; only the unlock below does that.
  e.EnableControl(true, false);
  EXPECT_TRUE((**f).flags & VEFLAG_EDITABLE);
  EXPECT_TRUE((**f).flags & VEFLAG_ENABLED);
  EXPECT_FALSE((**f).flags & VEFLAG_MODIFIABLE);
  e.LockControl(false, false);
  EXPECT_TRUE((**f).flags & VEFLAG_MODIFIABLE);
  EXPECT_FALSE((**f).state & VESTAT_LOCKED);
}

TEST_F(VEditTest, SwitchingBetweenListAndEditRestoresTheFlagSets) {
  VEdit e(3, VEdit::kEditFlags, 0);
  Attach(e, VEdit::kEditFlags | VEFLAG_TWOBYTE | VEFLAG_ACTIVE, "a\rb");
  VEHandle f = e.GetVEHandle();
  // Bits expected on top of the new kind's set after either switch. VEFLAG_TWOBYTE and
  // VEFLAG_ACTIVE were added to the field alone, so they cover flags the constructor was not
  // given.
  const uint32_t kept = VEFLAG_STYLED | VEFLAG_TWOBYTE | VEFLAG_ACTIVE | VEFLAG_ENABLED;
  // The result tells whether a switch took place: false when the field is already of the kind
  // asked for.
  EXPECT_FALSE(e.MakeEditControl());
  EXPECT_TRUE(e.MakeListControl());
  EXPECT_EQ((**f).flags, uint32_t(VEdit::kListFlags) | kept);
  EXPECT_TRUE(e.IsListControl());
  EXPECT_FALSE(e.MakeListControl());
  EXPECT_TRUE(e.MakeEditControl());
  EXPECT_EQ((**f).flags, uint32_t(VEdit::kEditFlags) | kept);
  // A list object's own flags come back when it turns into a list again.
  VEdit l(4, VEdit::kListFlags | VEFLAG_STYLED, 0);
  Attach(l, VEdit::kListFlags | VEFLAG_STYLED, "x");
  EXPECT_TRUE(l.MakeEditControl());
  // VEFLAG_ENABLED comes from the old flags, which lack it.
  EXPECT_EQ((**l.GetVEHandle()).flags, (0xBD3100u & ~VEFLAG_ENABLED) | VEFLAG_STYLED);
  EXPECT_TRUE(l.MakeListControl());
  EXPECT_EQ((**l.GetVEHandle()).flags, uint32_t(VEdit::kListFlags | VEFLAG_STYLED));
}

TEST_F(VEditTest, AnInsertedImageIsReadBackAndChanged) {
  VEdit e(3, VEdit::kEditFlags, 0);
  Attach(e, VEdit::kEditFlags, "ab");
  e.SetSelect(1, 1, false);
  Handle pic = NewHandle(4);
  ASSERT_EQ(e.InsertImage(pic, 1, 30, 20, 2, 3), noErr);
  // The length counts the object's bytes too: 2 of text and 25 for the image make 27, though
  // GetText at the end still gives "ab".
  EXPECT_EQ(e.GetTextLen(), 2 + 1 + 24);
  Handle got = nullptr;
  signed char kind = 0;
  short w = 0, h = 0, hs = 0, vs = 0;
  EXPECT_FALSE(e.GetImageAtPos(0, &got, &kind, &w, &h, &hs, &vs));
  ASSERT_TRUE(e.GetImageAtPos(1, &got, &kind, &w, &h, &hs, &vs));
  // The same handle comes back, not a copy, so it is disposed just once, as pic.
  EXPECT_EQ(got, pic);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(std::vector<short>({w, h, hs, vs}), std::vector<short>({30, 20, 2, 3}));
  VESTYLEREC s;
  long rs = 0, re = 0;
  e.GetStyleAtPos(1, s, rs, re);
  EXPECT_EQ(s.flags, uint32_t(VESF_OBJECT));
  EXPECT_EQ(s.font, -1);
  // Cleared first, so that the flag read below can only come from the image change.
  e.SetContentModify(false);
  short wider = 50;
  // Null stands for a property this call does not give; only the width is passed.
  EXPECT_TRUE(e.SetImageAtPos(1, nullptr, nullptr, &wider, nullptr, nullptr, nullptr));
  EXPECT_TRUE(e.GetContentModify());
  ASSERT_TRUE(e.GetImageAtPos(1, nullptr, nullptr, &w, nullptr, nullptr, nullptr));
  EXPECT_EQ(w, 50);
  // The extracted text leaves the object out.
  EXPECT_EQ(Of(e.GetText()), "ab");
  e.LockControl(true, false);
  EXPECT_FALSE(e.SetImageAtPos(1, nullptr, nullptr, &wider, nullptr, nullptr, nullptr));
  DisposeHandle(pic);
}

TEST_F(VEditTest, StyledTextTakesCheckedRuns) {
  VEdit e(3, VEdit::kEditFlags, 0);
  Attach(e, VEdit::kEditFlags, "");
  VESTYLEREC bold{};
  bold.font = 3;
  bold.size = 12;
  bold.face = bold.face | 1;
  bold.linkId = -1;
  long index = 0;
  ASSERT_EQ(e.AddStyle(&bold, &index), noErr);
  Handle text = nullptr, runs = nullptr;
  ASSERT_EQ(PtrToHand("abcd", &text, 4), noErr);
  // The first number is a run's length, the second its style. 1 + 3 covers the four bytes of
  // "abcd", while the bad pair's 1 + 9 = 10 goes past them.
  const VERUNREC good[2] = {{1, 0, 0}, {3, int16_t(index), 0}};
  const VERUNREC bad[2] = {{1, 0, 0}, {9, int16_t(index), 0}};
  ASSERT_EQ(PtrToHand(bad, &runs, sizeof bad), noErr);
  EXPECT_EQ(e.SetTextStyle(text, runs, 0), paramErr);
  // The refused call left the handle with the test, and both arrays have the same size, so it can
  // be refilled in place.
  std::memcpy(*runs, good, sizeof good);
  EXPECT_EQ(e.SetTextStyle(text, runs, 0), noErr);
  VESTYLEREC s;
  long rs = 0, re = 0;
  e.GetStyleAtPos(2, s, rs, re);
  EXPECT_EQ(s.face, bold.face);
  // Position 2 lies in the second run, which starts after the first run's one byte and ends at 4.
  EXPECT_EQ(rs, 1);
  EXPECT_EQ(re, 4);
  Handle t2 = NewHandle(0), r2 = NewHandle(0);
  EXPECT_EQ(e.GetTextStyle(&t2, &r2), noErr);
  EXPECT_EQ(Of(t2), "abcd");
  EXPECT_EQ(GetHandleSize(r2), Size(sizeof good));
  DisposeHandle(r2);
  DisposeHandle(text);
  DisposeHandle(runs);
}

TEST_F(VEditTest, XMLValidationSwitches) {
  VEdit e(3, VEdit::kEditFlags, 0);
  Attach(e, VEdit::kEditFlags, "");
  VEHandle f = e.GetVEHandle();
  e.EnableXMLName(true);
  e.EnableXMLNameChar(true);
  (**f).xmlValidation |= VEXML_WHITESPACE;
  // Turning this on also clears VEXML_WHITESPACE, set by hand just above, and leaves the two name
  // bits alone.
  e.EnableXMLSpace(true);
  EXPECT_EQ((**f).xmlValidation, uint32_t(VEXML_NAME | VEXML_NAMECHAR | VEXML_SPACE));
  e.EnableXMLName(false);
  EXPECT_EQ((**f).xmlValidation, uint32_t(VEXML_NAMECHAR | VEXML_SPACE));
  // Clears the whole mask, the space bit included, not only the name bits.
  e.DisableXMLNameValidation();
  EXPECT_EQ((**f).xmlValidation, 0u);
}

}  // namespace
