// The text-edit engine's records, style runs and line layout against the
// port's fixed metrics: at size 12 a lower-case letter advances 6 pixels,
// a space 3, a capital 7.5, m and w 9; a two-byte character 12.
#include <cstring>
#include <string>
#include <vector>

#include "VEKit.h"
#include "xmlweave/VETextEdit.h"

namespace {

constexpr int16_t kJapanese = 16384;

class VETest : public xmltest::FieldTest {
 protected:
  static VESTYLEREC Style(int16_t font, uint8_t size, int16_t face = 0) {
    VESTYLEREC s{};
    s.font = font;
    s.size = size;
    s.face = face;
    s.linkId = -1;
    return s;
  }
  VEHandle Make(const std::string& text, long flags = 0, short wrap = 100, VESTYLEREC* style = nullptr) {
    Rect view{0, 0, 50, short(wrap)};
    VEHandle f = nullptr;
    EXPECT_EQ(venew(&f, &view, nullptr, wrap, nullptr, flags, style ? style : &style_, 0), noErr);
    if (!text.empty()) {
      EXPECT_EQ(vesettext(f, reinterpret_cast<const unsigned char*>(text.data()), long(text.size()), 0), noErr);
    }
    return f;
  }
  static std::vector<long> Starts(VEHandle f) {
    const LINEREC* l = velines(f);
    std::vector<long> out;
    for (long i = 0; i < (**f).lineCount; ++i) out.push_back(l[i].start);
    return out;
  }
};

TEST_F(VETest, ADisabledMarkDisablesAListLineAndTheFinalListLineIsDisabled) {
  VEHandle f = Make(std::string("one\r\x01two\rthree"), VEFLAG_LIST);
  ASSERT_EQ((**f).lineCount, 4);
  const LINEREC* l = velines(f);
  EXPECT_EQ(l[0].enabled, 1);
  EXPECT_EQ(l[1].enabled, 0);
  EXPECT_EQ(l[2].enabled, 1);
  EXPECT_EQ(l[3].start, (**f).length);
  EXPECT_EQ(l[3].enabled, 0);
  VEHandle g = Make("x");
  EXPECT_EQ(velines(g)[(**g).lineCount - 1].enabled, 1);
}

TEST_F(VETest, AStyleInsideOneRunSplitsItAndTheOldStyleMergesItBack) {
  VEHandle f = Make("abcdefgh", VEFLAG_STYLED);
  ASSERT_EQ((**f).runCount, 1);
  const long base = venumstyles();
  const long refs = vestylerefs(0);
  VESTYLEREC boldStyle = style_;
  boldStyle.face = 1;
  ASSERT_EQ(vesetstylerange(f, &boldStyle, 1, 2, 5), noErr);
  ASSERT_EQ((**f).runCount, 3);
  const VERUNREC* runs = reinterpret_cast<const VERUNREC*>(*(**f).runs);
  EXPECT_EQ(runs[0].length, 2);
  EXPECT_EQ(runs[1].length, 3);
  EXPECT_EQ(runs[2].length, 3);
  EXPECT_EQ(runs[0].style, runs[2].style);
  EXPECT_EQ(venumstyles(), base + 1);
  EXPECT_EQ(vestylerefs(runs[0].style), refs + 1);
  VESTYLEREC got;
  long from = 0, to = 0;
  vegetstyleatpos(f, 3, &got, &from, &to);
  EXPECT_EQ(got.face, 1);
  EXPECT_EQ(from, 2);
  EXPECT_EQ(to, 5);
  ASSERT_EQ(vesetstylerange(f, &style_, 1, 2, 5), noErr);
  ASSERT_EQ((**f).runCount, 1);
  EXPECT_EQ(vestylerefs(0), refs);
  EXPECT_EQ(reinterpret_cast<const VERUNREC*>(*(**f).runs)[0].length, 8);
}

TEST_F(VETest, ReleasingAStyleRenumbersTheRunsAfterIt) {
  VESTYLEREC a = Style(3, 14), b = Style(3, 18);
  long ia = 0, ib = 0;
  ASSERT_EQ(veaddstyle(&a, &ia), noErr);
  VEHandle f = Make("xyz", VEFLAG_STYLED);
  ASSERT_EQ(vesetstylerange(f, &b, VEMASK_SIZE, 0, 3), noErr);
  ASSERT_EQ(veaddstyle(&b, &ib), noErr);
  const int16_t before = reinterpret_cast<const VERUNREC*>(*(**f).runs)[0].style;
  vedeletestyle(ia);
  EXPECT_EQ(reinterpret_cast<const VERUNREC*>(*(**f).runs)[0].style, before - 1);
  VESTYLEREC got;
  ASSERT_TRUE(vegetstyle(before - 1, &got));
  EXPECT_EQ(got.size, 18);
}

TEST_F(VETest, NoRecalcAppliesAStyleWithoutLayingOut) {
  VEHandle f = Make("ab\rcd", VEFLAG_STYLED);
  const int32_t baseline = velines(f)[1].baseline;
  VESTYLEREC big = Style(3, 24);
  ASSERT_EQ(vesetstylerange(f, &big, VEMASK_SIZE | VEMASK_NORECALC, 0, 5), noErr);
  EXPECT_EQ(velines(f)[1].baseline, baseline);
  ASSERT_EQ(verecalc(f), noErr);
  EXPECT_GT(velines(f)[1].baseline, baseline);
}

TEST_F(VETest, BulletsNumberInLettersRomanAndDecimal) {
  struct Case {
    int kind;
    unsigned number;
    const char* text;
  } cases[] = {{0, 1, "A. "},     {0, 26, "Z. "},     {0, 27, "BA. "},          {0, 52, "BZ. "}, {1, 27, "ba. "},
               {2, 4, "IV. "},    {2, 9, "IX. "},     {2, 1994, "MCMXCIV. "}, {3, 14, "xiv. "}, {4, 305, "305. "},
               {5, 3, ""},        {7, 1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint8_t s[256];
    vebulletstring(c.kind, c.number, s);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s + 1), s[0]), c.text);
  }
}

TEST_F(VETest, AnObjectCodeWhoseRecordDoesNotFitIsStoredAsAQuestionMark) {
  std::string text = "a";
  text += char(14);
  text += std::string("\x30\x00", 2);  // claims 48 bytes
  text += "bc";
  VEHandle f = Make(text);
  ASSERT_EQ((**f).length, long(text.size()));
  EXPECT_EQ(vecharat(f, 1), '?');
  // A well-formed rule record stays an object of 1 + 10 units.
  std::string rule(1, char(16));
  int16_t size = 10;
  std::string rec(10, '\0');
  std::memcpy(rec.data(), &size, 2);
  VEHandle g = Make(rule + rec + "z");
  EXPECT_EQ(vecharat(g, 0), 16);
  EXPECT_EQ(veobjectunits(g, 0), 11);
}

TEST_F(VETest, AdvestylerecConvertsWithFixedToUint8) {
  advestylerec a{};
  auto put16 = [&](int at, int16_t v) { std::memcpy(a.bytes + at, &v, 2); };
  auto put32 = [&](int at, int32_t v) { std::memcpy(a.bytes + at, &v, 4); };
  put16(0, 7);
  put16(2, 5);
  put32(4, 0x000B8000);   // 11.5 rounds to 12
  put32(16, -0x10000);    // negative gives 0
  put32(20, 300 << 16);   // above 255 gives 255
  put32(28, 0x00027FFF);  // just under 2.5
  put16(48, int16_t(0xABCD));
  put16(54, 9);
  put32(56, 0x40);
  VESTYLEREC s;
  advestylerec2vestylerec(&a, &s);
  EXPECT_EQ(s.font, 7);
  EXPECT_EQ(s.face, 5);
  EXPECT_EQ(s.size, 12);
  EXPECT_EQ(s.firstIndent, 0);
  EXPECT_EQ(s.leftIndent, 255);
  EXPECT_EQ(s.leading, 2);
  EXPECT_EQ(s.red, 0xAB);
  EXPECT_EQ(s.linkId, 9);
  EXPECT_EQ(s.flags, 0x40u);
}

// ---- Layout.

TEST_F(VETest, EmptyTextIsOneLineAndScrollsHome) {
  VEHandle f = Make("");
  (**f).vScroll = 30;
  (**f).hScroll = 16;
  ASSERT_EQ(verecalc(f), noErr);
  EXPECT_EQ((**f).lineCount, 1);
  EXPECT_EQ((**f).vScroll, 0);
  EXPECT_EQ((**f).hScroll, 0);
}

TEST_F(VETest, LinesBreakAtTheRightPlaces) {
  struct Case {
    std::string text;
    short wrap;
    std::vector<long> starts;  // final line included
  } cases[] = {
      // 6 letters of 6 pixels fit 40 pixels; the seventh overflows.
      {"abcdefghij", 40, {0, 6, 10}},
      // A single wide character stays on its line even when wider than the width.
      {"mm", 5, {0, 1, 2}},
      // Breaks after the spaces; trailing spaces never break.
      {"ab cd       ef", 40, {0, 12, 14}},
      // "a - b": the hyphen after the space is no break point.
      {"aaaa - bbbbbb", 40, {0, 7, 13}},
      // A hyphen after a letter is one.
      {"aaaa-bbbbbb", 40, {0, 5, 11}},
      {"ab\rcd\r", 100, {0, 3, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    VEHandle f = Make(c.text, 0, c.wrap);
    EXPECT_EQ(Starts(f), c.starts);
  }
}

TEST_F(VETest, AFinalReturnMakesAnEmptyLineThatCountsInTheHeight) {
  // Line height at 12: ascent 9, descent 3, leading 2; a 14-pixel unit.
  VEHandle withReturn = Make("a\rb\r");
  VEHandle without = Make("a\rb");
  (**withReturn).view.bottom = 14;
  (**without).view.bottom = 14;
  verecalc(withReturn);
  verecalc(without);
  EXPECT_EQ((**withReturn).vUnit, 14);
  // Bottoms: 14 + 14 + 12 = 40 with the empty line, 26 without it.
  EXPECT_EQ((**withReturn).maxVScroll, (40 + 13) / 14 * 14 - 14);
  EXPECT_EQ((**without).maxVScroll, (26 + 13) / 14 * 14 - 14);
}

TEST_F(VETest, CentringAndRightAlignmentLeaveTrailingSpacesOut) {
  VESTYLEREC centre = Style(3, 12, VEFACE_CENTER), right = Style(3, 12, VEFACE_RIGHT);
  VEHandle c = Make("ab  ", 0, 100, &centre);
  VEHandle r = Make("ab  ", 0, 100, &right);
  // "ab" is 12 pixels; two spaces 6 more.
  EXPECT_EQ(velines(c)[0].left, (100 - 12) / 2);
  EXPECT_EQ(velines(c)[0].trailing, 6);
  EXPECT_EQ(velines(r)[0].left, 100 - 12);
  EXPECT_EQ(velines(r)[0].right, 100 - 12 + 18);
}

TEST_F(VETest, AClosingBracketStaysWithTheKanjiBeforeIt) {
  VESTYLEREC jp = Style(kJapanese, 12);
  Rect view{0, 0, 50, 36};
  VEHandle f = nullptr;
  ASSERT_EQ(venew(&f, &view, nullptr, 36, nullptr, VEFLAG_TWOBYTE, &jp, 0), noErr);
  // Three kanji fill 36 pixels; the closing bracket 8176 would overflow.
  const uint16_t text[] = {0x889F, 0x88A0, 0x88A1, 0x8176, 0x88A2};
  ASSERT_EQ(vesettext(f, reinterpret_cast<const unsigned char*>(text), 10, 2), noErr);
  EXPECT_EQ(Starts(f), (std::vector<long>{0, 2, 5}));
}

TEST_F(VETest, TabsMoveToTheNextStopAndHangingIndentsToTheLeftIndent) {
  VEHandle f = Make("x");
  vebeginmeasure(f, false);
  EXPECT_EQ(venewtabpos(f, 0, 36 << 16, false), 36 << 16);
  EXPECT_EQ(venewtabpos(f, 0, 36 << 16, true), 72 << 16);
  EXPECT_EQ(venewtabpos(f, 0, 1, false), 36 << 16);
  veendmeasure();
  VESTYLEREC hang = style_;
  hang.firstIndent = 0;
  hang.leftIndent = 20;
  VEHandle g = Make("x", 0, 100, &hang);
  vebeginmeasure(g, false);
  EXPECT_EQ(venewtabpos(g, 0, 6 << 16, false), (20 << 16) - 1);
  EXPECT_EQ(venewtabpos(g, 0, 25 << 16, false), 36 << 16);
  veendmeasure();
}

TEST_F(VETest, TheCacheKeepsEightFontsAndANinthEvictsTheOldest) {
  VEHandle f = Make("x");
  vebeginmeasure(f, false);
  std::vector<int32_t> keys;
  for (int i = 0; i < 9; ++i) {
    VESTYLEREC s = Style(3, uint8_t(10 + i));
    vesetupmetrics(f, &s);
    keys.push_back(int32_t(3u * 0x1000000u + uint32_t(10 + i) * 0x10000u));
  }
  veendmeasure();
  uint8_t order[8];
  int32_t k[8];
  vecacheorder(order, k);
  std::vector<int32_t> held;
  for (int i = 0; i < 8; ++i) held.push_back(k[order[i]]);
  EXPECT_EQ(held, (std::vector<int32_t>{keys[8], keys[7], keys[6], keys[5], keys[4], keys[3], keys[2], keys[1]}));
}

TEST_F(VETest, PositionsAndOffsetsFollowTheSummedAdvances) {
  VEHandle f = Make("aB b");
  Point pt;
  vegetpos(f, 2, 1, &pt);
  // 6 + 7.5 = 13.5 rounds to 14 (adding one half).
  EXPECT_EQ(pt.h, 14);
  EXPECT_EQ(pt.v, 9);
  long off = 0;
  short aff = 0;
  Boolean on = false;
  vegetoffset(f, Point{5, 11}, false, &off, &aff, &on);  // the right half of 'B'
  EXPECT_EQ(off, 1);
  EXPECT_TRUE(on);
}

TEST_F(VETest, CaretAffinityPicksTheLineAtASoftBreak) {
  VEHandle f = Make("abcd efgh", 0, 40);
  ASSERT_EQ(Starts(f), (std::vector<long>{0, 5, 9}));
  long line = 0;
  vefindline(f, 5, 1, &line, nullptr);
  EXPECT_EQ(line, 0);
  vefindline(f, 5, 0, &line, nullptr);
  EXPECT_EQ(line, 1);
}

}  // namespace

namespace {

// A font family resource for font 3: one table for plain text (A, V, -256
// encoded with its top bits 10) and one for bold (A, V, +64), so the plain
// pair moves V by -256 x 12 x 16 and bold leaves plain text alone.
std::string KernFamily() {
  auto be = [](int v) { return std::string{char(uint16_t(v) >> 8), char(v & 0xFF)}; };
  return be(1) +                                                  // two tables
         be(0) + be(3) + "AT" + be(16) + "AV" + be(0x8000 | 256) + "To" + be(-32) +  // plain
         be(1) + be(1) + "AV" + be(64);                                                // bold
}

TEST_F(VETest, KerningPairsOfTheFontFamilyChangeTheAdvance) {
  AddStringList(1, {"x"});  // opens the test's resource file
  Handle h = nullptr;
  const std::string fond = KernFamily();
  ASSERT_EQ(PtrToHand(fond.data(), &h, Size(fond.size())), noErr);
  UseResFile(resFile_);
  AddResource(h, FourCC("FOND"), 3, reinterpret_cast<const uint8_t*>("\0"));
  ASSERT_EQ(ResError(), noErr);
  VEHandle f = Make("AVTo");
  vebeginmeasure(f, false);
  vesetmetricsforoffset(f, 0);
  const Fixed a = vecharwidth(f, 'A');
  const Fixed v = vecharwidth(f, 'V');
  const Fixed t = vecharwidth(f, 'T');
  const Fixed o = vecharwidth(f, 'o');
  const Fixed a2 = vecharwidth(f, 'A');  // no pair after 'o'
  veendmeasure();
  EXPECT_EQ(a, Fixed(15 << 16) / 2);
  EXPECT_EQ(v, Fixed(15 << 16) / 2 - 256 * 12 * 16);
  EXPECT_EQ(t, Fixed(15 << 16) / 2);  // "VT" is no pair
  EXPECT_EQ(o, Fixed(6 << 16) - 32 * 12 * 16);
  EXPECT_EQ(a2, a);
  // Positions follow: "AV" ends 256 x 12 / 4096 = 0.75 pixel early.
  Point pt{};
  vegetpos(f, 2, 1, &pt);
  EXPECT_EQ(pt.h, (15 * 65536 - 256 * 12 * 16 + 0x8000) >> 16);
  // Bold takes its own table.
  VESTYLEREC bold = Style(3, 12, 1);
  VEHandle b = Make("AV", 0, 100, &bold);
  vebeginmeasure(b, false);
  vesetmetricsforoffset(b, 0);
  vecharwidth(b, 'A');
  EXPECT_EQ(vecharwidth(b, 'V'), Fixed(15 << 16) / 2 + 0x10000 + 64 * 12 * 16);
  veendmeasure();
}

}  // namespace

namespace {

TEST_F(VETest, LinesFlowBesideAFloatingImageUntilTheyPassItsBottom) {
  struct Case {
    uint8_t mode;
    std::vector<int16_t> lefts;
  } cases[] = {
      {1, {0, 30, 30, 0}},  // left float: the image's line, then two lines beside it
      {2, {30, 0, 0, 0}},   // right float: its line aligned right, the others narrowed
  };
  for (const Case& c : cases) {
    imgrec img{};
    img.size = 24;
    img.floatMode = c.mode;
    img.width = 30;
    img.height = 28;
    std::string text(1, char(VECHAR_IMAGE));
    text.append(reinterpret_cast<const char*>(&img), sizeof img);
    text += "aaaa bbbb cccc dddd";
    VEHandle f = Make(text, VEFLAG_VISIBLE, 60);
    const LINEREC* l = velines(f);
    ASSERT_GE((**f).lineCount, 5) << int(c.mode);
    std::vector<int16_t> lefts;
    for (int i = 0; i < 4; ++i) lefts.push_back(l[i].left);
    EXPECT_EQ(lefts, c.lefts) << int(c.mode);
    EXPECT_EQ(Starts(f)[1], 25) << int(c.mode);  // the image ends its line
    EXPECT_EQ(l[1].baseline - l[1].ascent, 0);   // at the same height
    EXPECT_EQ(Starts(f)[2], 25 + 5);              // "aaaa " beside the float
    EXPECT_EQ(Starts(f)[3], 25 + 10);             // below it the full width
    EXPECT_EQ(l[3].baseline - l[3].ascent, 28);
    vedispose(&f);
  }
}

}  // namespace

namespace {

bool SameLines(const LINEREC& a, const LINEREC& b) {
  return a.start == b.start && a.baseline == b.baseline && a.ascent == b.ascent && a.descent == b.descent &&
         a.trailing == b.trailing && a.enabled == b.enabled && a.hardBreak == b.hardBreak && a.align == b.align &&
         a.left == b.left && a.right == b.right;
}

std::vector<LINEREC> Lines(VEHandle f) {
  const LINEREC* l = velines(f);
  return std::vector<LINEREC>(l, l + (**f).lineCount);
}

// Each edit lays out from the line ahead of it; the lines must equal those
// of a layout from the top, including when the edit pulls a word back onto
// the line before.
TEST_F(VETest, AnEditLaysOutFromTheLineAheadOfItAsALayoutFromTheTopWould) {
  // At a wrap of 60: "aaaa bbbb " [0, 10), "cccc dddd " [10, 20),
  // "eeee ffff\r" [20, 30), "gggg hhhh" [30, 39), the final line.
  const std::string base = "aaaa bbbb cccc dddd eeee ffff\rgggg hhhh";
  struct Case {
    const char* what;
    long at, to;  // a deletion of [at, to), or an insertion at at when to < 0
    const char* text;
    long restart;  // the first line laid out again
  } cases[] = {
      {"typing in the first line", 2, -1, "xy", 0},
      {"typing in the third line", 22, -1, "zzzzzzzzzz", 1},
      {"a word of the third line moves back up", 20, 23, nullptr, 1},
      {"joining the first two lines", 8, 12, nullptr, 0},
      {"a return splits the last paragraph", 34, -1, "\r", 2},
      {"deleting the second paragraph's return", 29, 30, nullptr, 1},
      {"typing at the end", 39, -1, "iiii jjjj kkkk", 3},
  };
  for (const Case& c : cases) {
    VEHandle f = Make(base, VEFLAG_VISIBLE, 60);
    ASSERT_EQ(Starts(f), (std::vector<long>{0, 10, 20, 30, 39})) << c.what;
    long first = -1, last = -1;
    ASSERT_EQ(vecalc(f, 0, c.at, (**f).length, &first, &last), noErr);
    EXPECT_EQ(first, c.restart) << c.what;
    EXPECT_EQ(last, 5) << c.what;
    if (c.to < 0)
      ASSERT_EQ(veputchars(f, reinterpret_cast<const unsigned char*>(c.text), long(std::strlen(c.text)), c.at, 0,
                           false, nullptr),
                noErr)
          << c.what;
    else
      ASSERT_EQ(vedeleterange(f, c.at, c.to), noErr) << c.what;
    const std::vector<LINEREC> edited = Lines(f);
    (**f).lineCount = 0;
    ASSERT_EQ(verecalc(f), noErr);
    const std::vector<LINEREC> full = Lines(f);
    ASSERT_EQ(edited.size(), full.size()) << c.what;
    for (size_t i = 0; i < full.size(); ++i) EXPECT_TRUE(SameLines(edited[i], full[i])) << c.what << ", line " << i;
    vedispose(&f);
  }
}

// A float before the change narrows lines the line records cannot tell of:
// the layout starts from the top then.
TEST_F(VETest, AnEditAfterAFloatingImageLaysOutFromTheTop) {
  imgrec img{};
  img.size = 24;
  img.floatMode = 1;
  img.width = 30;
  img.height = 28;
  std::string text(1, char(VECHAR_IMAGE));
  text.append(reinterpret_cast<const char*>(&img), sizeof img);
  text += "aaaa bbbb cccc dddd eeee";
  VEHandle f = Make(text, VEFLAG_VISIBLE, 60);
  long first = -1;
  ASSERT_EQ(vecalc(f, 0, 45, (**f).length, &first, nullptr), noErr);
  EXPECT_EQ(first, 0);
  ASSERT_EQ(vedeleterange(f, 40, 42), noErr);
  const std::vector<LINEREC> edited = Lines(f);
  (**f).lineCount = 0;
  const std::vector<LINEREC> full = Lines(f);
  ASSERT_EQ(edited.size(), full.size());
  for (size_t i = 0; i < full.size(); ++i) EXPECT_TRUE(SameLines(edited[i], full[i])) << "line " << i;
  vedispose(&f);
}

}  // namespace
