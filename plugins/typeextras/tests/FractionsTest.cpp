// Fractions and prices on 12-point text at 100 % scale without baseline
// shift: which menu items the text offers, the attributes each character
// ends with (expected values from the preferences' formulas in Fixed
// arithmetic), the radix and the slash replaced or kept, and the
// preferences record and its pane.
#include <gtest/gtest.h>

#include <cstring>

#include "TypeextrasTestKit.h"
#include "carbonlite/Events.h"
#include "carbonlite/FixMath.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "typeextras/Commands.h"
#include "typeextras/Markers.h"
#include "vfhost/Dialogs.h"
#include "vfhost/StoryDump.h"

namespace {

using typeextras_test::TypeextrasTest;
using vfhost::menus;

constexpr Fixed k12 = 12 << 16, k1 = 0x10000;

// Each test starts with the module set up, its menu items added and character set 0 at 12 points
// and full scale. Story makes a box current, a menu command acts on it, and Text, At and Typing
// read the outcome.
class Fractions : public TypeextrasTest {
 protected:
  void SetUp() override {
    TypeextrasTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    ASSERT_EQ(menus().addItems(), 0);
    layout_ = &Layout();
    layout_->charSets[0].size = k12;
    layout_->charSets[0].scale = k1;
  }
  // The current text box of the text with the selection.
  vfhost::Box& Story(const std::string& text, int32_t s, int32_t e) {
    vfhost::Box& box = model().addTextBox(*layout_, text, 1);
    box.story->selStart = s;
    box.story->selEnd = e;
    model().makeCurrent(layout_, &box);
    return box;
  }
  // Takes the handle's full size, so markers and their data would be part of the result.
  std::string Text(const vfhost::Box& box) {
    return std::string(*box.story->text, size_t(GetHandleSize(box.story->text)));
  }
  // Finds the set of the run covering the offset. The reference points into the layout's vector,
  // so read it before something adds another set.
  const txtattrib& At(const vfhost::Box& box, int32_t offset) {
    return layout_->charSets[size_t(vfhost::Model::charSetAt(*box.story, offset))];
  }
  const txtattrib& Typing(const vfhost::Box& box) { return layout_->charSets[size_t(box.story->typingSet)]; }
  fractprefsrec& Prefs() { return *reinterpret_cast<fractprefsrec*>(prefs_); }
  // The record's byte at an offset changed in the preferences handle.
  void SetPrefsByte(size_t at, uint8_t v) { reinterpret_cast<uint8_t*>(*pricefractprefs)[at] = v; }
  // Refreshes the menu first, because the enabled states depend on the current box and selection.
  // The pair is fraction, then price.
  std::pair<bool, bool> Offered() {
    menus().update();
    MenuRef m = menus().menu(5);
    return {IsMenuItemEnabled(m, MenuItemIndex(menus().itemOf(m, gMakeFractMenuItem))),
            IsMenuItemEnabled(m, MenuItemIndex(menus().itemOf(m, gMakePriceMenuItem)))};
  }
  vfhost::Layout* layout_ = nullptr;
  uint8_t prefs_[48] = {};
};

TEST_F(Fractions, PreferencesRecordIsBigEndianWithTheDefaults) {
  ASSERT_NE(pricefractprefs, nullptr);
  ASSERT_EQ(GetHandleSize(pricefractprefs), 48);
  // Four flag bytes and eleven big-endian 4-byte values make 48. In Fixed, 0x8000 is 0.5, 0x599A
  // about 0.35 and 0xFFF10000 is -15. The length is passed explicitly because the data contains
  // zero bytes.
  const std::string expected(
      "\x01\x01\x01\x00" "\x00\x00\x80\x00" "\x00\x00\x80\x00" "\x00\x00\x80\x00" "\x00\x00\x80\x00"
      "\x00\x00\x59\x9A" "\x00\x00\x00\x00" "\xFF\xF1\x00\x00" "\xFF\xF1\x00\x00" "\x00\x00\x00\x00"
      "\x00\x01\x00\x00" "\x00\x01\x00\x00",
      48);
  EXPECT_EQ(std::string(*pricefractprefs, 48), expected);
  // Both records are zeroed first so that memcmp does not trip over padding.
  fractprefsrec r{};
  ReadFractPrefs(reinterpret_cast<const uint8_t*>(*pricefractprefs), &r);
  fractprefsrec d{};
  DefaultFractPrefs(&d);
  EXPECT_EQ(std::memcmp(&r, &d, sizeof r), 0);
  // Writing the decoded record must give the same bytes again, which checks both directions of the
  // codec.
  uint8_t back[48];
  WriteFractPrefs(r, back);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 48), expected);
}

TEST_F(Fractions, MenuItemsFollowTheWordAroundThePoint) {
  // A caret works at either end of the word, as 3 and 6 in "12 3/4" show, but a trailing comma as
  // in "3/4," rules the item out. The two long rows pin the limit on a selection: 500 characters
  // are accepted, 501 are not.
  struct Case {
    std::string text;
    int32_t s, e;
    bool fraction, price;
  } cases[] = {
      {"12 3/4", 6, 6, true, false},   {"12 3/4", 3, 3, true, false},  {"3/4,", 1, 1, false, false},
      {"1.5/2", 5, 5, true, false},    {"$9.99", 5, 5, false, true},   {"9.99,", 4, 4, false, false},
      {"9.99", 0, 4, false, true},     {"3/4", 0, 3, true, false},     {"a 9.9x b", 5, 5, false, true},
      {"9.99 x", 0, 0, false, true},   {"x 3/ y", 4, 4, false, false}, {"/4", 2, 2, false, false},
      {std::string(490, 'a') + " 3/4 " + std::string(20, 'b'), 0, 501, false, false},
      {std::string(490, 'a') + " 3/4 " + std::string(20, 'b'), 0, 500, true, false},
  };
  for (const Case& c : cases) {
    Story(c.text, c.s, c.e);
    EXPECT_EQ(Offered(), std::make_pair(c.fraction, c.price)) << c.text.substr(0, 20) << " " << c.s << ".." << c.e;
  }
}

TEST_F(Fractions, FractionAtTheDenominatorsEnd) {
  vfhost::Box& box = vfhost::LoadStory(*layout_, R"({"format": "vfhost story 1", "text": "12 3/4",
      "characterRuns": [{"offset": 0, "length": 6, "attributes": {"size": "12", "scale": "1"}}],
      "paragraphRuns": [{"offset": 0, "length": 6}]})");
  box.spread = 1;
  box.story->selStart = box.story->selEnd = 6;
  model().makeCurrent(layout_, &box);
  // Calls logged before this mark, such as those from building the box, stay out of the
  // comparisons.
  const size_t mark = log().mark();
  menus().command(gMakeFractMenuItem);
  // The literal is split because a digit right after \xDA would be read as part of the hex escape.
  EXPECT_EQ(Text(box), "12 3\xDA" "4");  // the typed slash became the fraction slash
  const Fixed half = 0x8000;
  // Width scale over size gives 0.5 / 0.5 = 1, so the parts keep the text's scale of 1.
  const Fixed partScale = FixMul(k1, FixDiv(half, half));
  using W = std::vector<std::vector<int64_t>>;  // (offset, value) per character
  // The slash at 4 is styled first at the full 12 points, then the numerator at 3 and the
  // denominator at 5 at half that, 6 points.
  EXPECT_EQ(Calls("attribute 65433", mark), (W{{4, FixMul(k12, k1)}, {3, FixMul(k12, half)}, {5, FixMul(k12, half)}}));
  EXPECT_EQ(Calls("attribute 65432", mark),
            (W{{4, FixMul(k1, FixDiv(k1, k1))}, {3, partScale}, {5, partScale}}));
  // The numerator's shift is divided by its relative size: 0x599A / 0.5 = 0xB334, about 0.7, and
  // negative. Slash and denominator have no offset and stay at 0.
  EXPECT_EQ(Calls("attribute 65426", mark),
            (W{{4, FixDiv(-(0 - 0), k1)}, {3, FixDiv(-(0x599A - 0), half)}, {5, FixDiv(0 + 0, half)}}));
  // Kerning goes on the numerator's last character and on the slash, which closes the gap on both
  // sides of the slash.
  EXPECT_EQ(Calls("attribute 65428", mark), (W{{3, -15 * 0x10000}, {4, -15 * 0x10000}}));
  // Typing goes on at the size, scale and shift the text had.
  EXPECT_EQ(Calls("attribute 65433 typing", mark), (W{{6, k12}}));
  EXPECT_EQ(Calls("attribute 65432 typing", mark), (W{{6, k1}}));
  EXPECT_EQ(Calls("attribute 65426 typing", mark), (W{{6, 0}}));
  EXPECT_EQ(At(box, 3).size, 6 << 16);
  EXPECT_EQ(At(box, 3).baseline, -0xB334);
  // The space before the fraction is outside both parts and keeps its size.
  EXPECT_EQ(At(box, 2).size, k12);
  // One slash byte replaced another, so the caret has not moved.
  EXPECT_EQ(std::make_pair(box.story->selStart, box.story->selEnd), std::make_pair(6, 6));
  // All changes lie in one begin and end pair, a single undo step.
  EXPECT_EQ(model().undo, (std::vector<std::string>{"begin 6 0", "end 0"}));
}

TEST_F(Fractions, TypedSlashReplacedOnlyWhenTheOptionIsOn) {
  // The text differs between the passes, but the numerator shrinks to 6 points in both: the option
  // governs the character, not the styling.
  for (uint8_t on : {uint8_t(1), uint8_t(0)}) {
    SetPrefsByte(2, on);
    vfhost::Box& box = Story("x 1/2", 3, 3);
    menus().command(gMakeFractMenuItem);
    EXPECT_EQ(Text(box), on ? "x 1\xDA" "2" : "x 1/2");
    EXPECT_EQ(At(box, 2).size, 6 << 16) << int(on);
  }
  // The fraction slash itself is a slash, kept as it is.
  vfhost::Box& box = Story("1\xDA" "2", 1, 1);
  menus().command(gMakeFractMenuItem);
  EXPECT_EQ(Text(box), "1\xDA" "2");
  EXPECT_EQ(At(box, 2).size, 6 << 16);
}

TEST_F(Fractions, SlashWinsOverTheRadixAndTheDotJoinsTheNumerator) {
  vfhost::Box& box = Story("1.5/2", 5, 5);
  Boolean slash = false, radix = false;
  int32_t slashPos = -1, radixPos = -1;
  ASSERT_EQ(SearchSlashRadix(&slash, &radix, &slashPos, &radixPos), 0);
  EXPECT_TRUE(slash);
  EXPECT_FALSE(radix);
  // The dot at 1 is not reported: with a slash found, the radix position keeps its initial -1.
  EXPECT_EQ(slashPos, 3);
  EXPECT_EQ(radixPos, -1);
  int32_t ns, ne, ds, de;
  ASSERT_TRUE(GetNumDenNoSelection(slashPos, &ns, &ne, &ds, &de));
  // Ranges are half open: 0 to 3 is "1.5" and 4 to 5 is "2", with the slash at 3 in neither.
  EXPECT_EQ(std::make_pair(ns, ne), std::make_pair(0, 3));
  EXPECT_EQ(std::make_pair(ds, de), std::make_pair(4, 5));
  menus().command(gMakeFractMenuItem);
  for (int32_t at : {0, 1, 2, 4}) EXPECT_EQ(At(box, at).size, 6 << 16) << at;
  menus().command(gMakePriceMenuItem);  // a slash present: no price
  EXPECT_EQ(Text(box), "1.5\xDA" "2");
}

TEST_F(Fractions, SelectedFractionWithoutPartsBeepsAtTheSlash) {
  // The selection is " / " alone, so there is nothing on either side of the slash to style. The
  // letters outside it must keep 12 points.
  vfhost::Box& box = Story("a / b", 1, 4);
  const size_t beeps = cl::test::Beeps();
  menus().command(gMakeFractMenuItem);
  EXPECT_EQ(cl::test::Beeps(), beeps + 1);
  EXPECT_EQ(At(box, 0).size, k12);
  EXPECT_EQ(At(box, 4).size, k12);
}

TEST_F(Fractions, PriceDeletesTheRadixAndStylesTheCents) {
  vfhost::Box& box = Story("$9.99", 5, 5);
  menus().command(gMakePriceMenuItem);
  // The radix at 2 is gone, so the cents now sit at 2 and 3 and the caret moves from 5 to 4.
  EXPECT_EQ(Text(box), "$999");
  EXPECT_EQ(At(box, 1).face, 0);
  EXPECT_EQ(At(box, 2).face, 256 | 4);
  EXPECT_EQ(At(box, 3).face, 256 | 4);
  EXPECT_EQ(box.story->selStart, 4);
  EXPECT_EQ(Typing(box).face, 0);  // what was typed there before
  EXPECT_EQ(model().undo, (std::vector<std::string>{"begin 6 0", "end 0"}));

  // With both bytes at 0 the radix stays in the text and the cents get face 256 without the added
  // 4. The comma serves as radix here, and the selection survives.
  SetPrefsByte(0, 0);
  SetPrefsByte(1, 0);
  vfhost::Box& kept = Story("9,50 x", 0, 4);
  menus().command(gMakePriceMenuItem);
  EXPECT_EQ(Text(kept), "9,50 x");
  EXPECT_EQ(At(kept, 1).face, 0);
  EXPECT_EQ(At(kept, 2).face, 256);
  EXPECT_EQ(At(kept, 3).face, 256);
  EXPECT_EQ(At(kept, 4).face, 0);
  EXPECT_EQ(std::make_pair(kept.story->selStart, kept.story->selEnd), std::make_pair(0, 4));
}

TEST_F(Fractions, EmptyCentsCloseTheStepDropItAndBeep) {
  vfhost::Box& box = Story("9. x", 0, 2);
  const size_t beeps = cl::test::Beeps();
  const size_t mark = log().mark();
  menus().command(gMakePriceMenuItem);
  EXPECT_EQ(Text(box), "9. x");  // a selection of no cents keeps its radix
  EXPECT_EQ(cl::test::Beeps(), beeps + 1);
  // The step is opened before the missing cents are noticed, so it has to be closed and then
  // dropped, leaving no empty step to undo.
  EXPECT_EQ(model().undo, (std::vector<std::string>{"begin 6 0", "end 0", "drop"}));
  EXPECT_EQ(Calls("adundo 4489", mark), (std::vector<std::vector<int64_t>>{{0, 0, 0}}));
}

TEST_F(Fractions, MarkersBesideTheSlash) {
  // "3/4" with the slash after a start marker (u 1), before an end marker
  // (u 2), or both (u 3).
  struct Case {
    bool start, end;
    int16_t u;
  } cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 2}, {true, true, 3}};
  for (const Case& c : cases) {
    vfhost::Box& box = Story("3/4", 0, 0);
    Handle text = box.story->text;
    int32_t slash = 1;
    if (c.start) {
      ASSERT_EQ(ad::adhidden_932(text, 1, kStartMarker, 0, nullptr, nullptr), 0);
      // The start marker occupies one byte, which pushes the slash from 1 to 2.
      slash = 2;
    }
    if (c.end) {
      uint8_t b[20] = {};
      ASSERT_EQ(ad::adhidden_932(text, slash + 1, kEndMarker, 20, b, nullptr), 0);
    }
    // Measured after the markers went in. With both it is 3 + 1 + 21 = 25.
    const int32_t L = int32_t(GetHandleSize(text));
    box.story->selStart = box.story->selEnd = L;
    EXPECT_EQ(SlashRadixInULine(text, slash, L), c.u);
    Boolean s = false, r = false;
    int32_t sp = -1, rp = -1;
    ASSERT_EQ(SearchSlashRadix(&s, &r, &sp, &rp), 0);
    ASSERT_TRUE(s) << c.u;
    EXPECT_EQ(sp, slash);
    int32_t ns, ne, ds, de;
    EXPECT_TRUE(GetNumDenNoSelection(sp, &ns, &ne, &ds, &de)) << c.u;
    // A start marker between numerator and slash is not part of the numerator, whose end stays at
    // 1 in each case.
    EXPECT_EQ(ne, c.start ? slash - 1 : slash) << c.u;
    // The end marker takes 21 bytes, 20 of them data, so the denominator starts 22 after the
    // slash: at 24 with both markers, at 2 with none.
    EXPECT_EQ(ds, slash + (c.end ? 22 : 1)) << c.u;
    EXPECT_EQ(de, L) << c.u;
  }
}

TEST_F(Fractions, PaneShowsAndTakesTheRecord) {
  // The script plays the user: it edits three fields, clears one check box and confirms.
  vfhost::dialogs().script(20000, {vfhost::edit(4, "0.75"), vfhost::edit(14, "-20"), vfhost::check(16, 0),
                                   vfhost::edit(7, "2"), vfhost::ok()});
  vfhost::dialogs().appPrefs();
  vfhost::Dialog* d = vfhost::dialogs().byResource(20000);
  ASSERT_NE(d, nullptr);
  // Items the script leaves alone still show the defaults, with Fixed values turned into decimal
  // text: 0x599A appears as 0.35.
  EXPECT_EQ(d->item(3)->text, "0.35");
  EXPECT_EQ(d->item(6)->text, "-15");
  EXPECT_EQ(d->item(8)->text, "1");
  EXPECT_EQ(d->item(3)->numberKind, 101);
  EXPECT_EQ(d->item(4)->minimum, 0x4000);
  EXPECT_EQ(d->item(6)->minimum, -500 * 0x10000);
  for (int32_t item : {10, 15, 16}) EXPECT_TRUE(d->item(item)->checkBox) << item;
  EXPECT_EQ(d->item(17)->frameTitle, 24);
  EXPECT_EQ(d->item(20)->frameItems, (std::vector<int32_t>{15, 16}));
  EXPECT_EQ(d->item(19)->frameItems, (std::vector<int32_t>{11, 12, 13, 14}));
  fractprefsrec r{};
  // Read back from the handle, which shows that OK stored the pane's values: 0.75 became 0xC000
  // and the cleared box a zero deleteRadix, while the untouched numOffset kept 0x599A.
  ReadFractPrefs(reinterpret_cast<const uint8_t*>(*pricefractprefs), &r);
  EXPECT_EQ(r.numSize, 0xC000);
  EXPECT_EQ(r.slashKern, -20 * 0x10000);
  EXPECT_EQ(r.deleteRadix, 0);
  EXPECT_EQ(r.centsBit4, 1);
  EXPECT_EQ(r.slashOffset, 0);  // 2 lies beyond the field's range: the value stays
  EXPECT_EQ(r.numOffset, 0x599A);
}

}  // namespace
