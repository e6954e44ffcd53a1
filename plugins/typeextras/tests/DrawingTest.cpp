// Trapping of a rule's rectangle and the extra depth of hidden leading.
#include <gtest/gtest.h>

#include "TypeextrasTestKit.h"
#include <cstring>

#include "carbonlite/FixMath.h"
#include "glue/ADConstants.h"
#include "glue/HostFunctions.h"
#include "typeextras/Markers.h"

namespace {

using typeextras_test::TypeextrasTest;

// Quarter points convert exactly, 0.25 to 16384; other fractions are cut towards zero.
constexpr Fixed F(double v) { return Fixed(v * 65536); }

TEST(Trapping, RectangleMovesByTheTrapOrKeepsAQuarterPoint) {
  // The flags sit in DoTrapping's argument order, except that its fifth argument is false
  // throughout. `what` names the row in a failure message.
  struct Case {
    const char* what;
    Fixed trap;
    bool trapBit, colour, rule, knockout, black;
    Fixed expected[4];
  } cases[] = {
      {"a spread grows every side", F(0.25), false, true, true, false, false, {F(19.75), F(9.75), F(21.25), F(30.25)}},
      {"halved without the colour flag", F(0.5), true, false, true, false, false, {F(19.75), F(9.75), F(21.25), F(30.25)}},
      {"a choke past half the width leaves 0.25", F(-0.75), false, true, true, false, false,
       {F(20.375), F(10.375), F(20.625), F(29.625)}},
      {"a small choke shrinks", F(-0.25), false, true, true, false, false, {F(20.25), F(10.25), F(20.75), F(29.75)}},
      {"black without the rule flag stays", F(0.5), false, true, false, false, true, {F(20), F(10), F(21), F(30)}},
      {"knockout without the rule flag stays", F(0.5), false, true, false, true, false, {F(20), F(10), F(21), F(30)}},
  };
  // The rectangle is 1 wide and 20 high. A trap of 0.5 without the colour flag moves each side by
  // 0.25. A choke of 0.75 would turn the sides past each other, so the inset stops at (1 - 0.25) /
  // 2 = 0.375 on all four sides, giving 20.375 to 20.625.
  for (const Case& c : cases) {
    // Built anew for each case, since DoTrapping changes it in place.
    Fixed rect[4] = {F(20), F(10), F(21), F(30)};
    DoTrapping(rect, c.trap, c.trapBit, c.colour, false, c.rule, c.knockout, c.black);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rect[i], c.expected[i]) << c.what << " " << i;
  }
}

class Leading : public TypeextrasTest {};

// "abcd" at 12 points and "ef" at 18, a run over "bcde" ending in a rule.
TEST_F(Leading, ExtraDepthOfTheRuleBelowTheBaseline) {
  ASSERT_TRUE(Start().setUp());
  vfhost::Layout& l = Layout();
  // Expected is width + 1 - offset: 2 + 1 + 1.5 = 4.5 in the second row. With unit 101 the offset
  // is a share of the larger size, 18, so the third row gives 1 + 1 - 4.5 = -2.5.
  struct Case {
    int16_t unit;
    Fixed width, offset, expected;
  } cases[] = {
      {106, F(1), F(0), F(2)},
      {106, F(2), F(-1.5), F(4.5)},
      {101, F(1), F(0.25), F(2) - F(4.5)},  // width + 1 - 0.25 x 18
  };
  vfhost::Box* last = nullptr;
  for (const Case& c : cases) {
    vfhost::Box& box = model().addTextBox(l, "abcdef");
    last = &box;
    txtattrib a12 = l.charSets[size_t(box.story->charRuns[0].first)], a18 = a12;
    a12.size = F(12);
    a18.size = F(18);
    // Run lengths 4 and 2 cover the six characters. They are set before the markers go in, so the
    // offsets here are those of the plain text.
    box.story->charRuns = {{vfhost::Model::charSet(l, a12, -1), 4}, {vfhost::Model::charSet(l, a18, -1), 2}};
    Handle text = box.story->text;
    model().makeCurrent(&l, &box);
    ASSERT_EQ(ad::adhidden_932(text, 1, kStartMarker, 0, nullptr, nullptr), 0);
    uint8_t b[20];
    // The end marker carries the rule as the 20 big-endian bytes WriteRule produces.
    WriteRule(rulerec{-1, c.width, fixed1, c.offset, c.unit, 1}, b);
    // The start marker took position 1 and pushed "e" to 5, so 6 is the place right after it.
    ASSERT_EQ(ad::adhidden_932(text, 6, kEndMarker, 20, b, nullptr), 0);  // after "e"
    for (uint32_t code : {kStartMarker, kEndMarker}) {
      hleadingrec r{};
      r.box = box.ref;
      r.offset = code == kStartMarker ? 1 : 6;
      r.code = code;
      // Starting from 1 rather than 0 shows that the callback adds to the depth it is given
      // instead of replacing it.
      r.extra = F(1);
      EXPECT_EQ(fire(ADCB_HIDDENLEADING, &r), 0);
      EXPECT_EQ(r.answer, 0);
      EXPECT_EQ(r.extra, F(1) + c.expected) << c.unit << " " << code;
    }
  }
  vfhost::Box& box = *last;
  hleadingrec other{};
  other.box = box.ref;
  // A code that is neither marker is answered with 1, where the markers above got 0.
  other.code = FourCC("XXXX");
  fire(ADCB_HIDDENLEADING, &other);
  EXPECT_EQ(other.answer, 1);
}

}  // namespace

namespace {

TEST_F(Leading, RasterizedTextBoxesOnly) {
  ASSERT_TRUE(Start().setUp());
  vfhost::Layout& l = Layout();
  vfhost::Box& text = model().addTextBox(l, "ab");
  vfhost::Box& picture = model().addPictureBox(l);
  EXPECT_FALSE(IsRasterized(0));  // no current box
  EXPECT_TRUE(IsRasterized(text.ref));
  EXPECT_FALSE(IsRasterized(picture.ref));
  model().makeCurrent(&l, &text);
  // Zero stands for the current box, so the same call that failed before makeCurrent now succeeds.
  EXPECT_TRUE(IsRasterized(0));
  l.description64 = 0x02;
  EXPECT_FALSE(IsRasterized(text.ref));
  // 0xFD is every bit but 0x02. Together with the check above it shows that 0x02 alone decides.
  l.description64 = 0xFD;
  EXPECT_TRUE(IsRasterized(text.ref));
}

// A quarter-point-high rectangle: its values rounded by the host, the box's
// bottom and top put in order.
TEST_F(Leading, FixedPolygonBecomesAnIntegerOne) {
  ASSERT_TRUE(Start().setUp());
  const Fixed values[] = {F(21.6), F(10.2), F(20.4), F(30.5), F(10.2), F(20.4), F(10.2), F(21.6), F(30.5), F(21.6), F(30.5), F(20.4)};
  const int32_t n = 4;
  // The input is a 2-byte size, a box of four Fixed values (16 bytes) and 8 bytes per point: 50
  // bytes for 4 points.
  Handle in = NewHandle(Size(18 + 8 * n));
  const int16_t size = int16_t(18 + 8 * n);
  std::memcpy(*in, &size, 2);
  std::memcpy(*in + 2, values, sizeof values);
  Handle out = myscalefpoly(in);
  ASSERT_NE(out, nullptr);
  // Halving the values leaves 2 + 8 + 4 x 4 = 26 bytes, the 13 words read below.
  ASSERT_EQ(GetHandleSize(out), 4 * n + 10);
  int16_t w[13];
  std::memcpy(w, *out, sizeof w);
  EXPECT_EQ(w[0], 4 * n + 10);
  // The box's 21.6 and 20.4 round to 22 and 20 and change places, so the smaller comes first; 30.5
  // rounds up to 31. The points are rounded but keep their order.
  const int16_t expected[12] = {20, 10, 22, 31, 10, 20, 10, 22, 31, 22, 31, 20};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(w[i + 1], expected[i]) << i;
  DisposeHandle(in);
  DisposeHandle(out);
}

}  // namespace
