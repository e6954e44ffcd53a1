// Adding guides: the geometry of each placement, the margins, facing pages,
// and the refusals that leave the document untouched.
#include <gtest/gtest.h>

#include "GuidekitTestKit.h"
#include "guidekit/Guides.h"

namespace {

using guidekit_test::GuidesTest;
using vfhost::host;

// Fixed keeps the fraction in the low 16 bits, so Pt(1) is 65536 and half a point is 0x8000.
constexpr Fixed Pt(int v) { return v << 16; }
constexpr Fixed kPointsWide = 612 << 16;

std::vector<Fixed> Positions(const std::vector<adguiderec>& g) {
  std::vector<Fixed> out;
  for (const adguiderec& r : g) out.push_back(r.position);
  return out;
}
// Takes the number of guides, not an end: Steps(0, Pt(10), 3) is 0, 10 and 20 points.
std::vector<Fixed> Steps(Fixed start, Fixed step, int n) {
  std::vector<Fixed> out;
  for (int i = 0; i < n; ++i) out.push_back(start + i * step);
  return out;
}

class AddGuides : public GuidesTest {
 protected:
  void SetUp() override {
    GuidesTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    SetLanguage(0);
  }
  // Direction 1 is vertical guides only, and placement 1 reads left and right as positions. Each
  // test adds the spacing or the number, without which addguides refuses.
  addinputs Vertical() {
    addinputs in;
    in.direction = 1;
    in.placement = 1;
    return in;
  }
};

// One page, no margins (checkbox 28 enabled and off): vertical guides only.
TEST_F(AddGuides, Placements) {
  // With a spacing, the end itself gets a guide if a step lands on it: 0 to 95 by 10 stops at 90
  // with 10 guides, 0 to 100 has 11. Placement 2 ignores the 50 and 60 and starts at 0. The inset
  // case runs from 36 to 612 - 36 = 576, and three guides make two gaps of 270, which puts the
  // middle one at 306.
  struct Case {
    const char* name;
    bool usestep, usecount;
    int32_t placement;
    Fixed left, right, vstep, vcount;
    std::vector<Fixed> expect;
  } cases[] = {
      {"one guide at the start", false, true, 1, Pt(50), Pt(400), 0, Pt(1), {Pt(50)}},
      {"10 pt from 0 to 95", true, false, 1, 0, Pt(95), Pt(10), 0, Steps(0, Pt(10), 10)},
      {"10 pt from 0 to 100", true, false, 1, 0, Pt(100), Pt(10), 0, Steps(0, Pt(10), 11)},
      {"both with placement 2 read no ends", true, true, 2, Pt(50), Pt(60), Pt(20), Pt(4), Steps(0, Pt(20), 4)},
      {"inset 36 from both edges", false, true, 0, Pt(36), Pt(36), 0, Pt(3), {Pt(36), Pt(306), Pt(576)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new layout for each case, because guides and the count of view invalidations would add up
    // otherwise.
    vfhost::Layout& l = Layout();
    addinputs in = Vertical();
    in.usestep = c.usestep;
    in.usecount = c.usecount;
    in.placement = c.placement;
    in.left = c.left;
    in.right = c.right;
    in.vstep = c.vstep;
    in.vcount = c.vcount;
    EXPECT_EQ(addguides(in), 0);
    EXPECT_EQ(Positions(l.pages[0].guides[0]), c.expect);
    EXPECT_TRUE(l.pages[0].guides[1].empty());
    // Keeps a failed case from reading the first element of an empty list.
    if (!l.pages[0].guides[0].empty()) {
      const adguiderec& g = l.pages[0].guides[0][0];
      EXPECT_EQ(g.creator, FourCC("FPGG"));
      EXPECT_EQ(g.kind, 1);
      EXPECT_EQ(g.flags, 0);
    }
    EXPECT_EQ(l.viewInvalidations, 1);
  }
  EXPECT_TRUE(host().alerts().empty());
}

TEST_F(AddGuides, NumberZeroDropsADirectionAndLockSetsBit7) {
  vfhost::Layout& l = Layout();
  addinputs in;
  in.direction = 2;
  in.usecount = true;
  in.placement = 1;
  in.lock = true;
  in.top = Pt(100);
  in.bottom = Pt(300);
  in.hcount = Pt(3);
  // A number of zero is no error when the other direction has guides: the call still returns 0 and
  // adds only the horizontal ones. Three guides from 100 to 300 leave two gaps of 100.
  in.vcount = 0;
  EXPECT_EQ(addguides(in), 0);
  EXPECT_TRUE(l.pages[0].guides[0].empty());
  EXPECT_EQ(Positions(l.pages[0].guides[1]), (std::vector<Fixed>{Pt(100), Pt(200), Pt(300)}));
  EXPECT_EQ(l.pages[0].guides[1][0].flags, kGuideLocked);
}

// Margins 72 left and 54 top: the area starts half a point before them.
TEST_F(AddGuides, MarginsStartHalfAPointEarly) {
  // State 4 is the checkbox enabled, where its value decides. State 2 is the checkbox disabled,
  // and the margins count even though the value is off. With margins, the vertical guides come at
  // 71.5 and 81.5 points and the horizontal ones at 53.5 and 63.5; without, both start at 0.
  struct Case {
    int32_t state;
    bool on;
    Fixed firstV, firstH;
  } cases[] = {{4, true, Pt(72) - 0x8000, Pt(54) - 0x8000}, {2, false, Pt(72) - 0x8000, Pt(54) - 0x8000},
               {4, false, 0, 0}};
  for (const Case& c : cases) {
    vfhost::Layout& l = Layout();
    l.pages[0].margins[0] = Pt(54);
    l.pages[0].margins[1] = Pt(54);
    // The first two margins bound the horizontal guides and the last two the vertical ones.
    l.pages[0].margins[2] = Pt(72);
    l.pages[0].margins[3] = Pt(72);
    addinputs in;
    in.usestep = in.usecount = true;
    in.placement = 2;
    in.hstep = in.vstep = Pt(10);
    in.hcount = in.vcount = Pt(2);
    in.marginsState = c.state;
    in.inmargins = c.on;
    EXPECT_EQ(addguides(in), 0);
    EXPECT_EQ(Positions(l.pages[0].guides[0]), Steps(c.firstV, Pt(10), 2));
    EXPECT_EQ(Positions(l.pages[0].guides[1]), Steps(c.firstH, Pt(10), 2));
  }
}

// All pages of a facing-page document: page 1 alone, pages 2 and 3 side by
// side on spread 2.
TEST_F(AddGuides, AllPagesShiftByThePageOrigin) {
  vfhost::Layout& l = Layout({1, 2});
  l.facingPages = true;
  addinputs in = Vertical();
  in.usecount = true;
  // Range 2 puts guides on each page and none on a spread, which the last check confirms.
  in.range = 2;
  in.left = Pt(36);
  in.vcount = Pt(1);
  EXPECT_EQ(addguides(in), 0);
  EXPECT_EQ(Positions(l.pages[0].guides[0]), (std::vector<Fixed>{Pt(36)}));
  EXPECT_EQ(Positions(l.pages[1].guides[0]), (std::vector<Fixed>{Pt(36)}));
  // Page 3 is the right half of its spread, and positions count from the spread's left edge: 612 +
  // 36 = 648.
  EXPECT_EQ(Positions(l.pages[2].guides[0]), (std::vector<Fixed>{kPointsWide + Pt(36)}));
  EXPECT_TRUE(l.spreadGuides.empty());
}

TEST_F(AddGuides, CurrentSpreadIsThatOfTheCurrentPage) {
  vfhost::Layout& l = Layout({1, 2});
  l.currentPage = 3;
  addinputs in = Vertical();
  in.usecount = true;
  in.range = 1;
  // Past the 612 points of one page but inside the 1224 of the two-page spread, so it is accepted
  // for a spread.
  in.left = Pt(700);
  in.vcount = Pt(1);
  EXPECT_EQ(addguides(in), 0);
  EXPECT_EQ(Positions(l.spreadGuides[2][0]), (std::vector<Fixed>{Pt(700)}));
  EXPECT_TRUE(l.spreadGuides[1][0].empty());
}

// Every refusal shows its alert and adds nothing on any page.
TEST_F(AddGuides, RefusalsAddNothing) {
  struct Case {
    const char* name;
    addinputs in;
    // The message number, which addguides also returns; 0 is kept for success.
    int16_t item;
  };
  // Starts each row from a valid direction and placement, so that a row shows just what gets it
  // refused.
  auto with = [](auto f) {
    addinputs in;
    in.direction = 1;
    in.placement = 1;
    f(in);
    return in;
  };
  // Equal ends are refused too, as 100 and 100 show. For the insets, 400 from the left lies beyond
  // 612 - 300 = 312. A right end of 700 exceeds the 612 of a page, and 20 guides 100 apart reach
  // 1900, past the 1224 of the wider spread.
  const Case cases[] = {
      {"neither spacing nor number", with([](addinputs&) {}), 3},
      {"start not before end, positions", with([](addinputs& in) {
         in.usestep = true;
         in.vstep = Pt(10);
         in.left = in.right = Pt(100);
       }), 4},
      {"horizontal start not before end", with([](addinputs& in) {
         in.direction = 0;
         in.usestep = true;
         in.hstep = Pt(10);
         in.top = Pt(200);
         in.bottom = Pt(100);
       }), 5},
      {"inset start not before end", with([](addinputs& in) {
         in.placement = 0;
         in.usestep = true;
         in.vstep = Pt(10);
         in.left = Pt(400);
         in.right = Pt(300);
       }), 6},
      {"beyond the page", with([](addinputs& in) {
         in.usestep = true;
         in.vstep = Pt(10);
         in.left = 0;
         in.right = Pt(700);
         in.range = 2;
       }), 8},
      {"beyond the spread", with([](addinputs& in) {
         in.usestep = in.usecount = true;
         in.placement = 2;
         in.vstep = Pt(100);
         in.vcount = Pt(20);
         in.range = 3;
       }), 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vfhost::Layout& l = Layout({1, 2});
    host().alerts().clear();
    // Queued before the call, as the alert takes its answer from here while addguides is still
    // running.
    host().alertAnswers().push_back(1);
    EXPECT_EQ(addguides(c.in), c.item);
    ASSERT_EQ(host().alerts().size(), 1u);
    EXPECT_EQ(host().alerts()[0].id, 512);
    // Looks at all pages and spreads, so a refusal that came after some guides had been added
    // would fail here.
    for (const vfhost::Page& p : l.pages) EXPECT_TRUE(p.guides[0].empty() && p.guides[1].empty());
    for (auto& [n, s] : l.spreadGuides) EXPECT_TRUE(s[0].empty() && s[1].empty());
  }
}

// 32767 guides on the last page of the range refuse the whole operation.
TEST_F(AddGuides, TheGuideLimitRefusesEveryPage) {
  vfhost::Layout& l = Layout({1, 1, 1});
  // The full page is the last one on purpose: a limit checked page by page while adding would
  // already have changed pages 1 and 2.
  l.pages[2].guides[0].resize(32767);
  addinputs in = Vertical();
  in.usecount = true;
  in.range = 2;
  in.left = Pt(10);
  in.vcount = Pt(1);
  host().alertAnswers().push_back(1);
  EXPECT_EQ(addguides(in), 9);
  EXPECT_TRUE(l.pages[0].guides[0].empty());
  EXPECT_TRUE(l.pages[1].guides[0].empty());
  EXPECT_EQ(l.pages[2].guides[0].size(), 32767u);
  // One below the limit: 32766 + 1 = 32767 is still allowed, so the same input now succeeds and
  // needs no alert answer.
  l.pages[2].guides[0].resize(32766);
  EXPECT_EQ(addguides(in), 0);
  EXPECT_EQ(l.pages[2].guides[0].size(), 32767u);
}

}  // namespace
