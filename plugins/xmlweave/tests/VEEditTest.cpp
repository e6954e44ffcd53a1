// Editing the text-edit engine's fields: typing, deleting, caret steps,
// word selection, protected runs and XML name checks through scripted keys.
#include <algorithm>
#include <cstring>
#include <string>

#include "VEKit.h"
#include "carbonlite/DateTime.h"
#include "carbonlite/Events.h"
#include "carbonlite/Script.h"
#include "xmlweave/VETextEdit.h"

namespace {

constexpr long kEdit = VEFLAG_EDITABLE | VEFLAG_MODIFIABLE | VEFLAG_STYLED | VEFLAG_VISIBLE;

class VEEditTest : public xmltest::FieldTest {
 protected:
  VEHandle Make(const std::string& text, long flags = kEdit) { return Field(text, flags); }
  // Beeps sound at most once per 6 ticks: let that time pass.
  static void QuietBeeps() {
    uint32_t t = 0;
    Delay(7, &t);
  }
  static bool Key(uint8_t c, uint16_t modifiers = 0) {
    EventRecord e{keyDown, c, 0, {0, 0}, modifiers};
    Boolean handled = false;
    vekey(&e, &handled);
    return handled;
  }
};

TEST_F(VEEditTest, TypingOverASelectionEndingWithAReturnKeepsTheReturn) {
  VEHandle f = Make("ab\rcd");
  vesetselect(f, 0, 3, 0);
  const size_t hidden = cl::test::ObscuredCursors();
  EXPECT_TRUE(Key('x'));
  EXPECT_EQ(cl::test::ObscuredCursors(), hidden + 1);  // the pointer hides while typing
  EXPECT_EQ(Text(f), "x\rcd");
  EXPECT_EQ((**f).selStart, 1);
  EXPECT_EQ((**f).selEnd, 1);
  EXPECT_TRUE((**f).state & VESTAT_CONTENTMOD);
}

TEST_F(VEEditTest, DeletingKeysAtTheEndsOfTheText) {
  VEHandle f = Make("abc");
  vesetselect(f, 0, 0, 0);
  QuietBeeps();
  size_t beeps = cl::test::Beeps();
  EXPECT_TRUE(Key(8));
  EXPECT_EQ(cl::test::Beeps(), beeps + 1);
  EXPECT_EQ(Text(f), "abc");
  EXPECT_EQ((**f).selStart, 0);
  vesetselect(f, 3, 3, 0);
  beeps = cl::test::Beeps();
  EXPECT_TRUE(Key(127));
  EXPECT_EQ(cl::test::Beeps(), beeps);
  EXPECT_EQ(Text(f), "abc");
  EXPECT_TRUE(Key(8));
  EXPECT_EQ(Text(f), "ab");
  vesetselect(f, 0, 0, 0);
  EXPECT_TRUE(Key(8, shiftKey));  // Shift-Backspace deletes forward
  EXPECT_EQ(Text(f), "b");
}

TEST_F(VEEditTest, LeftOverAnAtomicRunJumpsToItsStart) {
  // An atomic run from a field's current style, as the tagged content
  // builds them.
  VEHandle f = Make("");
  (**f).curStyle.face = int16_t(VEFACE_ATOMIC);
  auto put = [&](const char* t, long at) {
    ASSERT_EQ(veputchars(f, reinterpret_cast<const unsigned char*>(t), long(std::strlen(t)), at, 0, false, nullptr),
              noErr);
  };
  put("{tag}", 0);
  (**f).curStyle = style_;
  put("ab", 0);
  put("c", 7);
  ASSERT_EQ(Text(f), "ab{tag}c");
  vesetselect(f, 7, 7, 0);
  EXPECT_TRUE(Key(28));
  EXPECT_EQ((**f).selStart, 2);
  EXPECT_TRUE(Key(28));
  EXPECT_EQ((**f).selStart, 1);
}

// The atomic face set through the style mask (its high bit selects the
// pair) makes a run the caret steps over; a run that differs in either bit
// of the pair is not of a continuous atomic face.
TEST_F(VEEditTest, TheStyleMaskSetsTheAtomicFaceWhole) {
  VEHandle f = Make("ab{tag}c");
  VESTYLEREC s = style_;
  s.face = int16_t(VEFACE_ATOMIC);
  ASSERT_EQ(vesetstylerange(f, &s, long(0x8000), 2, 7), noErr);
  VESTYLEREC got{};
  long from = 0, to = 0;
  vegetstyleatpos(f, 3, &got, &from, &to);
  EXPECT_EQ(uint16_t(got.face) & VEFACE_ATOMIC, VEFACE_ATOMIC);
  EXPECT_EQ(got.flags & VESF_OBJECT, 0u) << "the mask named no style flag";
  vesetselect(f, 7, 7, 0);
  EXPECT_TRUE(Key(28));
  EXPECT_EQ((**f).selStart, 2);
  // Half of the pair on the next run: the selection is not continuously atomic.
  s.face = 0x20;
  ASSERT_EQ(vesetstylerange(f, &s, long(0x8000), 7, 8), noErr);
  s.face = 0;
  ASSERT_EQ(vesetstylerange(f, &s, long(VEMASK_FLAGS), 7, 8), noErr);
  vesetselect(f, 2, 8, 0);
  long mask = 0;
  vegetstyle(f, &got, &mask);
  EXPECT_EQ(mask & 0x8000, 0);
}

TEST_F(VEEditTest, ADoubleClickOnTheSpaceAfterAWordSelectsTheWordAndItsSpaces) {
  VEHandle f = Make("one two  three");
  vesetwordselect(f, 7, 7, 1);
  EXPECT_EQ((**f).selStart, 4);
  EXPECT_EQ((**f).selEnd, 9);
  vesetwordselect(f, 5, 5, 1);
  EXPECT_EQ((**f).selStart, 4);
  EXPECT_EQ((**f).selEnd, 9);
}

TEST_F(VEEditTest, XmlNamesAreCheckedWhileTyping) {
  struct Case {
    uint32_t bits;
    std::string before;
    uint8_t key;
    bool typed;
  } cases[] = {
      {VEXML_NAME, "", '1', false},           {VEXML_NAME, "a", '1', true},
      {VEXML_NAME, "", 'a', true},            {VEXML_NAME, "a", ' ', false},
      {VEXML_NAME | VEXML_SPACE, "", ' ', true}, {VEXML_NAME | VEXML_SPACE, "a", ' ', true},
      {VEXML_NAMECHAR, "", '1', true},        {VEXML_NAMECHAR, "", '(', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before + char(c.key));
    VEHandle f = Make(c.before);
    (**f).xmlValidation = c.bits;
    vesetselect(f, -1, -1, 0);
    EXPECT_TRUE(Key(c.key));
    EXPECT_EQ(Text(f), c.typed ? c.before + char(c.key) : c.before);
    vedispose(&f);
  }
}

TEST_F(VEEditTest, EnterTypesAReturnInASingleLineFieldAndReturnDoesNot) {
  VEHandle f = Make("ab", kEdit | VEFLAG_SINGLELINE);
  vesetselect(f, 2, 2, 0);
  EXPECT_TRUE(Key(13));
  EXPECT_EQ(Text(f), "ab");
  EXPECT_TRUE(Key(3));
  EXPECT_EQ(Text(f), "ab\r");
}

TEST_F(VEEditTest, AProtectedRunSurvivesADeletionThatCoversIt) {
  VEHandle f = Make("abPROTcd");
  VESTYLEREC prot = style_;
  prot.flags = VESF_PROTECTED;
  ASSERT_EQ(vesetstylerange(f, &prot, VESF_PROTECTED, 2, 6), noErr);
  EXPECT_TRUE(vedeleterangeex(f, 1, 7));
  EXPECT_EQ(Text(f), "aPROTd");
  EXPECT_FALSE(vedeleterangeex(f, 1, 5));
  EXPECT_EQ(Text(f), "aPROTd");
  // Nothing is typed with a protected typing style.
  vesetselect(f, 3, 3, 0);
  Key('x');
  EXPECT_EQ(Text(f), "aPROTd");
}

TEST_F(VEEditTest, ExtractionLeavesObjectsAndControlCharactersOut) {
  std::string text = "a";
  text += char(19);
  text += std::string("\x03\x00\x07", 3);  // an anchor of 3 bytes
  text += "b\x02\tc";
  VEHandle f = Make(text);
  EXPECT_EQ(Text(f), "ab\tc");
  long n = 2;
  unsigned char buf[4] = {};
  vegetchars(f, 0, (**f).length, 0, buf, &n);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 2), "ab");
}

}  // namespace

namespace {

TEST_F(VEEditTest, ListItemsAreTheLinesAndDisabledLinesAreNotEnabled) {
  VEHandle f = Make(std::string("one\r\x01two\rthree"), VEFLAG_LIST | VEFLAG_STYLED);
  EXPECT_EQ(velistgetitemcount(f), 3);
  EXPECT_TRUE(velistgetitemenable(f, 1));
  EXPECT_FALSE(velistgetitemenable(f, 2));
  EXPECT_FALSE(velistgetitemenable(f, 4));
  velistsetselection(f, 3);
  EXPECT_EQ((**f).selStart, 9);
  EXPECT_EQ((**f).selEnd, 14);
  EXPECT_EQ(velistgetselection(f), 3);
  velistsetselection(f, 0);
  EXPECT_EQ(velistgetselection(f), 0);
}

TEST_F(VEEditTest, ScrollingByMoreThanTheViewInvalidatesItInsteadOfMovingPixels) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "line\r";
  VEHandle f = Make(text);
  ASSERT_GT((**f).maxVScroll, 60);
  const size_t before = cl::test::Ops(port_).size();
  vescrollby(f, 0, 14);
  auto names = [&](size_t from) {
    std::vector<std::string> out;
    for (size_t i = from; i < cl::test::Ops(port_).size(); ++i) out.push_back(cl::test::Ops(port_)[i].op);
    return out;
  };
  const std::vector<std::string> small = names(before);
  EXPECT_NE(std::find(small.begin(), small.end(), "ScrollRect"), small.end());
  const size_t mid = cl::test::Ops(port_).size();
  vescrollby(f, 0, 56);  // more than the 50-pixel view
  const std::vector<std::string> big = names(mid);
  EXPECT_EQ(std::find(big.begin(), big.end(), "ScrollRect"), big.end());
  EXPECT_EQ((**f).vScroll, 70);
}

TEST_F(VEEditTest, ConvertingToTwoByteStorageKeepsRunsSelectionAndObjects) {
  std::string text = "ab";
  text += char(19);
  text += std::string("\x03\x00\x07", 3);
  text += "cd";
  VEHandle f = Make(text);
  vesetselect(f, 6, 7, 0);
  ASSERT_EQ(veconvertto2byte(f), noErr);
  EXPECT_TRUE((**f).flags & VEFLAG_TWOBYTE);
  // The anchor's three record bytes take two units.
  EXPECT_EQ((**f).length, 2 + 3 + 2);
  EXPECT_EQ(veobjectunits(f, 2), 3);
  EXPECT_EQ(vecharat(f, 5), 'c');
  EXPECT_EQ((**f).selStart, 5);
  EXPECT_EQ((**f).selEnd, 6);
  EXPECT_EQ(reinterpret_cast<const VERUNREC*>(*(**f).runs)[0].length, 7);
  EXPECT_EQ(Text(f), "abcd");
}

}  // namespace

#include "xmlweave/DynamicContent.h"

namespace {

TEST(ConvertVFLTest, LayoutCharactersBecomeXmlCharacters) {
  struct Case {
    std::string in;
    short font;
    std::string out;
  } cases[] = {
      {std::string("a\rb"), 3, std::string("a\nb")},
      {std::string("a\tb\x0f\x10"), 3, std::string("a b  ")},
      {std::string("\xd2x\xd3\xd4y\xd5'"), 3, std::string("\"x\"'y''")},
      {std::string("a\nb\x01\x0e"), 3, std::string("ab")},
      {std::string("\x07\x0b\x0c"), 3, std::string("\n\n\n")},
      // Shift-JIS: the trail byte 0xD2 of 0x88D2 stays; a lone 0xD2 still converts.
      {std::string("\x88\xd2\xd2"), 16384, std::string("\x88\xd2\"")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    Handle h = nullptr;
    ASSERT_EQ(PtrToHand(c.in.data(), &h, Size(c.in.size())), noErr);
    const long n = ConvertVFLContentCore(h, long(c.in.size()), c.font, 0);
    EXPECT_EQ(std::string(*h, size_t(n)), c.out);
    EXPECT_EQ(GetHandleSize(h), Size(c.in.size()));
    DisposeHandle(h);
  }
}

}  // namespace

namespace {

TEST_F(VEEditTest, UpAndDownKeepTheGoalAcrossAShortLine) {
  // Lines "abcdef", "ab", "abcdef": a caret after "abcd" (24 pixels) goes to
  // the end of "ab" and back to 24 pixels on the third line.
  VEHandle f = Make("abcdef\rab\rabcdef");
  vesetselect(f, 4, 4, 1);
  EXPECT_TRUE(Key(31));
  EXPECT_EQ((**f).selStart, 9);
  EXPECT_TRUE(Key(31));
  EXPECT_EQ((**f).selStart, 14);
  // From the last line Down goes to the final line's start, the text end,
  // where the next Down beeps.
  EXPECT_TRUE(Key(31));
  EXPECT_EQ((**f).selStart, 16);
  QuietBeeps();
  const size_t beeps = cl::test::Beeps();
  EXPECT_TRUE(Key(31));
  EXPECT_EQ(cl::test::Beeps(), beeps + 1);
  EXPECT_EQ((**f).selStart, 16);
}

}  // namespace

namespace {

TEST_F(VEEditTest, ShiftUpAndDownMoveTheActiveEndAndSwapTheEndsWhenTheyCross) {
  // Lines [0, 6), [6, 12), [12, 17); offset 8 is 12 pixels into its line.
  VEHandle f = Make("abcde\rfghij\rklmno");
  vesetselect(f, 8, 8, 1);
  struct Step {
    uint8_t key;
    long start, end;
    uint8_t anchorAtEnd;
  } steps[] = {
      {31, 8, 14, 0},  // the end moves down
      {30, 8, 8, 0},   // and back up
      {30, 2, 8, 1},   // past the anchor: the ends swap
      {31, 8, 8, 1},   // the start moves down
      {31, 8, 14, 0},
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(Key(s.key, shiftKey));
    EXPECT_EQ((**f).selStart, s.start) << int(s.key);
    EXPECT_EQ((**f).selEnd, s.end) << int(s.key);
    EXPECT_EQ((**f).anchorAtEnd, s.anchorAtEnd) << int(s.key);
  }
  vesetselect(f, 0, 0, 1);
  QuietBeeps();
  const size_t beeps = cl::test::Beeps();
  EXPECT_TRUE(Key(30, shiftKey));
  EXPECT_EQ(cl::test::Beeps(), beeps + 1);
  EXPECT_EQ((**f).selEnd, 0);
}

TEST_F(VEEditTest, TabMovesToTheNextFieldThatTakesTypingAndSelectsItsText) {
  VEHandle a = Make("one");
  VEHandle locked = Make("two", kEdit & ~VEFLAG_MODIFIABLE);
  VEHandle c = Make("three");
  (void)locked;
  for (VEHandle f : {a, locked, c}) (**f).flags |= VEFLAG_ENABLED;
  vesetcurrentfield(a);
  const size_t mark = log().mark();
  EXPECT_TRUE(Key(9));
  EXPECT_EQ(vecurrentfield(), c);
  EXPECT_EQ((**c).selStart, 0);
  EXPECT_EQ((**c).selEnd, 5);
  EXPECT_EQ(Text(c), "three");
  EXPECT_TRUE(Key(9));  // cyclically
  EXPECT_EQ(vecurrentfield(), a);
  EXPECT_TRUE(Key(9, shiftKey));
  EXPECT_EQ(vecurrentfield(), c);
  size_t updates = 0;
  for (const std::string& n : log().names(mark)) updates += n == "adwap 2072";
  EXPECT_EQ(updates, 3u);
  // With nowhere to go the key is not handled; with VEFLAG_TABINSERTS it types.
  (**a).flags &= ~VEFLAG_ENABLED;
  EXPECT_FALSE(Key(9));
  (**c).flags |= VEFLAG_TABINSERTS;
  vesetselect(c, 5, 5, 1);
  EXPECT_TRUE(Key(9));
  EXPECT_EQ(Text(c), "three\t");
}

TEST_F(VEEditTest, ScrollKeysNeedAVerticalBarAndTypingShowsTheCaret) {
  // Four lines 14 pixels apart in a view of 50: at most 6 pixels down.
  VEHandle f = Make("a\rb\rc\rd");
  EXPECT_FALSE(Key(12));  // Page Down without a vertical bar
  EXPECT_EQ((**f).vScroll, 0);
  vesetselect(f, 7, 7, 1);
  EXPECT_TRUE(Key('x'));
  EXPECT_EQ((**f).vScroll, (**f).maxVScroll);
  EXPECT_GT((**f).vScroll, 0);
  EXPECT_TRUE(Key(30));
  EXPECT_TRUE(Key(30));
  EXPECT_TRUE(Key(30));
  EXPECT_EQ((**f).selStart, 1);  // after the 'a', at the remembered x
  EXPECT_EQ((**f).vScroll, 0);
}

}  // namespace

namespace {

TEST_F(VEEditTest, TwoByteKeysJoinTheNextKeyAndTurnTheFieldTwoByte) {
  cl::test::SetKeyScript(smJapanese);
  cl::test::ClearEvents();
  style_.font = 16384;  // the Japanese script's font
  VEHandle f = Make("ab");
  vesetselect(f, 2, 2, 1);
  // A lead byte with its trail byte queued: one character, the event used.
  cl::test::PostKeyDown(0, 0xA0);
  EXPECT_TRUE(Key(0x82));
  EXPECT_EQ(cl::test::QueuedEvents(), 0u);
  EXPECT_TRUE((**f).flags & VEFLAG_TWOBYTE);
  EXPECT_EQ((**f).length, 3);
  EXPECT_EQ(vecharat(f, 2), 0x82A0);
  EXPECT_EQ(vecharat(f, 0), 'a');
  // A lead byte whose next key is no trail byte: '?', the key kept.
  cl::test::PostKeyDown(0, ' ');
  EXPECT_TRUE(Key(0x82));
  EXPECT_EQ(vecharat(f, 3), '?');
  EXPECT_EQ(cl::test::QueuedEvents(), 1u);
  // Without a following key at all: '?'.
  cl::test::ClearEvents();
  EXPECT_TRUE(Key(0x82));
  EXPECT_EQ(vecharat(f, 4), '?');
  cl::test::SetKeyScript(smRoman);
}

TEST_F(VEEditTest, TwoByteKeysInARomanFontOrFromARomanKeyboard) {
  cl::test::ClearEvents();
  cl::test::SetKeyScript(smJapanese);
  VEHandle f = Make("");
  cl::test::PostKeyDown(0, 0xA0);
  EXPECT_TRUE(Key(0x82));
  EXPECT_FALSE((**f).flags & VEFLAG_TWOBYTE);
  EXPECT_EQ(Text(f), "?");
  // A Roman keyboard types the byte itself.
  cl::test::SetKeyScript(smRoman);
  EXPECT_TRUE(Key(0x82));
  EXPECT_EQ(Text(f), "?\x82");
}

TEST(CharacterByteType, ClassifiesLeadAndTrailBytesByScript) {
  struct Case {
    const char* text;
    int16_t offset;
    ScriptCode script;
    int16_t type;
  } cases[] = {
      {"\x82\xA0", 0, smJapanese, smFirstByte},   {"\x82\xA0", 1, smJapanese, smLastByte},
      {"a\x82\xA0", 2, smJapanese, smLastByte},   {"\xA0\xA1", 0, smJapanese, smSingleByte},  // half-width kana
      {"\x82 ", 1, smJapanese, smSingleByte},     {"\xA4\x40", 1, smTradChinese, smLastByte},
      {"\xB0\xA1", 1, smKorean, smLastByte},      {"\xB0\x41", 1, smKorean, smSingleByte},
      {"\xB0\xA1", 0, smSimpChinese, smFirstByte}, {"\x82\xA0", 0, smRoman, smSingleByte},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CharacterByteType(c.text, c.offset, c.script), c.type) << c.text << " " << c.offset;
}

}  // namespace
