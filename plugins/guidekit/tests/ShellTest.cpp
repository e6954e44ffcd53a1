// The shell: activation, the private codes, the registration order, the web
// tools, the menu item, the language, the remembered values and the page
// helpers it carries for the glue.
#include <gtest/gtest.h>

#include "GuidekitTestKit.h"
#include "carbonlite/Menus.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADHelpers.h"
#include "vfhost/Fakes.h"
#include "vfhost/Menus.h"

namespace {

using guidekit_test::GuidesTest;
using guidekit_test::P;
using vfhost::host;

// Drives the shell from plugin setup through fired callbacks and direct helper calls, then reads
// the results from the fake host's records and from the shell's own globals. Each test starts the
// plugin itself, and what setup has to see, such as the fake web tools, is put in place before
// Start().setUp(). Layouts come back by reference, so a test changes units, master view or page
// labels on the live document and then calls the shell again.
class GuideShell : public GuidesTest {};

TEST_F(GuideShell, ActivatesAndReservesThreeRuns) {
  // The mark is taken before setup so that Registrations(mark) returns what this activation added
  // and nothing logged earlier.
  const size_t mark = log().mark();
  ASSERT_TRUE(Start().setUp());
  const vfhost::Plugin& p = *host().plugins().back();
  ASSERT_EQ(p.accepts.size(), 1u);
  EXPECT_EQ(p.accepts[0].pluginId, FourCC("FPGG"));
  EXPECT_EQ(p.accepts[0].major, 5);
  EXPECT_EQ(p.accepts[0].version, 0x804E0014u);
  ASSERT_EQ(p.codeRuns.size(), 3u);
  EXPECT_EQ(p.codeRuns[0], std::make_pair(guidemancbcode, 1));
  EXPECT_EQ(p.codeRuns[1], std::make_pair(addcbcode, 2));
  EXPECT_EQ(p.codeRuns[2], std::make_pair(removeorlockcbcode, 3));
  // Vector equality checks order as well as content: the three private codes have to appear
  // between 6 and 632, in the order in which their runs were reserved.
  EXPECT_EQ(Registrations(mark),
            (std::vector<int32_t>{7, 8, 618, 6, guidemancbcode, addcbcode, removeorlockcbcode, 632, 4}));
  EXPECT_EQ(gWebToolsPresent, 0);
  EXPECT_EQ(lasttab, 0);
  EXPECT_EQ(position[0], -1);
  EXPECT_EQ(position[1], -1);
}

// The web tools count only when all five groups and the base code answer.
TEST_F(GuideShell, WebToolsMakeWebDocuments) {
  // The tools have to be there before setup, since gWebToolsPresent is expected to be 1 as soon as
  // setUp returns.
  vfhost::fakes::WebTools();
  ASSERT_TRUE(Start().setUp());
  EXPECT_EQ(gWebToolsPresent, 1);
  vfhost::Layout& l = Layout();
  // Present tools alone make no web document; the answer turns true once this layout's number is
  // in the fake's set.
  EXPECT_FALSE(IsCurWebDoc());
  vfhost::fakes::WebDocuments().insert(l.number);
  EXPECT_TRUE(IsCurWebDoc());
}

TEST_F(GuideShell, WebToolsMissingTheFifthGroupMakeNoWebDocuments) {
  vfhost::Fake& f = host().addFake(FourCC("VLoP"));
  f.codes(4);
  std::vector<ADWord> first(29, 0);
  // This function answers 1 for whatever document it gets, so a shell that called it despite the
  // incomplete tools would fail the IsCurWebDoc check at the end.
  first[28] = vfhost::Fake::Word(+[](int16_t) -> int32_t { return 1; });
  f.group(first);
  // Together with the group above this makes four groups, one short of the five needed.
  for (int g = 1; g < 4; ++g) f.group(std::vector<ADWord>(4, 0));
  faults().nextGroup = 5000;  // nothing published right after the four
  ASSERT_TRUE(Start().setUp());
  Layout();
  EXPECT_EQ(gWebToolsPresent, 0);
  EXPECT_FALSE(IsCurWebDoc());
}

TEST_F(GuideShell, MenuItemFollowsTheDocumentAndMasterPages) {
  ASSERT_TRUE(Start().setUp());
  // The language is fixed before the items are added, because the English item text is compared
  // below.
  SetLanguage(0);
  vfhost::menus().addItems();
  MenuRef menu = vfhost::menus().menu(3);
  const int16_t item = vfhost::menus().itemOf(menu, guidepos);
  ASSERT_GT(item, 0);
  EXPECT_EQ(utilitiesmenu, 3);
  EXPECT_EQ(vfhost::menus().text(menu, guidepos), "Guide Manager...");
  EXPECT_FALSE(IsMenuItemEnabled(menu, MenuItemIndex(item)));
  // The enabled state is recomputed in the update pass, so each change of the document state below
  // is followed by update() before the item is read again.
  vfhost::menus().update();
  EXPECT_FALSE(IsMenuItemEnabled(menu, MenuItemIndex(item))) << "no document";
  vfhost::Layout& l = Layout();
  vfhost::menus().update();
  EXPECT_TRUE(IsMenuItemEnabled(menu, MenuItemIndex(item)));
  l.mastersShown = true;
  vfhost::menus().update();
  EXPECT_FALSE(IsMenuItemEnabled(menu, MenuItemIndex(item))) << "master page shown";
}

TEST_F(GuideShell, LanguageFallsBackAndRegistersTheRangeMessage) {
  ASSERT_TRUE(Start().setUp());
  const struct {
    int16_t asked, kept;
    const char* menu;
  } cases[] = {{3, 3, "Gestionnaire de repères..."}, {2, 0, "Guide Manager..."}};
  // The order matters: language 3 is in force when 2 is asked for, so ending at 0 proves a real
  // fallback and not a language merely left in place.
  for (const auto& c : cases) {
    SetLanguage(c.asked);
    EXPECT_EQ(language, c.kept);
    Str255 s;
    GetGuideString(20000, 1, s);
    // The accented letter has different bytes in Mac Roman and in the UTF-8 literal, so the string
    // is converted before the comparison.
    EXPECT_EQ(cl::RomanToUtf8(P(s)), c.menu);
    ASSERT_NE(errors, nullptr);
    // The range message is the same English text in both passes, even while the menu text is
    // French.
    EXPECT_EQ(host().errorTexts().at(valuerangeerr), "The value must lie between ^1 and ^2.");
  }
}

TEST_F(GuideShell, DefaultsFollowUnitsAndDocumentKind) {
  struct Case {
    uint8_t units[2];
    bool web;
    // Steps are 16.16 fixed point: 0x1C58B2 is about 28.35 and 0x240000 is exactly 36. units[0]
    // decides hstep and units[1] vstep, so {1, 4} gives 28.35 and 36.
    Fixed hstep, vstep;
  } cases[] = {
      {{1, 4}, false, 0x1C58B2, 0x240000},
      {{4, 9}, true, 0x240000, 0x1C58B2},
      {{6, 7}, false, 0x1C58B2, 0x1C58B2},
  };
  vfhost::fakes::WebTools();
  ASSERT_TRUE(Start().setUp());
  for (const Case& c : cases) {
    vfhost::Layout& l = Layout();
    l.units[0] = c.units[0];
    l.units[1] = c.units[1];
    if (c.web) vfhost::fakes::WebDocuments().insert(l.number);
    // The record of the previous case has to go first, so that the values checked below are built
    // from this layout.
    freedefaults();
    ASSERT_TRUE(createdefaults());
    const guidealldata& a = *all;
    EXPECT_EQ(a.hstep, c.hstep);
    EXPECT_EQ(a.vstep, c.vstep);
    EXPECT_EQ(a.hcount, 0xA0000);
    EXPECT_EQ(a.vcount, 0xA0000);
    EXPECT_EQ(a.direction, 2);
    EXPECT_EQ(a.placement, 2);
    EXPECT_EQ(a.rmdirection, 2);
    EXPECT_EQ(a.rmwhich, 2);
    EXPECT_EQ(a.lkdirection, 2);
    EXPECT_EQ(a.webrange, 0);
    EXPECT_EQ(a.range, 0);
    EXPECT_EQ(a.rmwebrange, c.web ? 1 : 0);
    EXPECT_EQ(a.lkwebrange, c.web ? 1 : 0);
    EXPECT_EQ(a.rmrange, c.web ? 0 : 4);
    EXPECT_EQ(a.lkrange, c.web ? 0 : 4);
    // One sum covers four flags; as long as none is negative, zero means that all four are off.
    EXPECT_EQ(a.lock + a.usestep + a.usecount + a.inmargins, 0);
  }
}

TEST_F(GuideShell, DocumentCreatedResetsOnlyWithItsFlag) {
  ASSERT_TRUE(Start().setUp());
  Layout();
  // Mirrors the callback's parameter block. The flag has to stay at byte 12, behind the header and
  // the four bytes of docType.
  struct Record {
    ADCallbackHeader header;
    uint32_t docType;
    uint8_t reset;  // at 12
  };
  ASSERT_TRUE(createdefaults());
  Record r{};
  fire(ADCB_DOCUMENTCREATE, &r);
  EXPECT_NE(all, nullptr);
  r.reset = 1;
  fire(ADCB_DOCUMENTCREATE, &r);
  EXPECT_EQ(all, nullptr);
  ASSERT_TRUE(createdefaults());
  advoidrec d{};
  fire(ADCB_DEACTIVATE, &d);
  EXPECT_EQ(all, nullptr);
}

TEST_F(GuideShell, AlertShowsTheItemThroughTheFilter) {
  ASSERT_TRUE(Start().setUp());
  SetLanguage(0);
  host().alertAnswers().push_back(1);
  GuideAlert(8);
  ASSERT_EQ(host().alerts().size(), 1u);
  EXPECT_EQ(host().alerts()[0].kind, 1);
  EXPECT_EQ(host().alerts()[0].id, 512);
  EXPECT_TRUE(host().alerts()[0].filtered);
  EXPECT_EQ(host().alerts()[0].texts[1], "The guides would end beyond the page.");
  EXPECT_EQ(host().alerts()[0].texts[2], "");
}

// Facing pages: page 1 alone on spread 1 at x 0, pages 2 and 3 on spread 2
// at x 0 and 612.
TEST_F(GuideShell, PageHelpersOfAFacingPageDocument) {
  ASSERT_TRUE(Start().setUp());
  vfhost::Layout& l = Layout({1, 2});
  // The vector counts from 0, so index 2 is page 3, whose label is asked for below.
  l.pages[2].label = "iii";
  struct Case {
    int16_t page;
    int16_t spread, place;
    Fixed x;
  } cases[] = {{1, 1, 0, 0}, {2, 2, 0, 0}, {3, 2, 1, 612 << 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    int16_t record[4] = {};
    ASSERT_EQ(adseq2page(c.page, 0, record), 0);
    EXPECT_EQ(record[0], c.spread);
    EXPECT_EQ(record[2], c.place);
    // Starting at -1 makes a helper that returns 0 without writing its results fail the checks.
    Fixed x = -1, y = -1;
    ASSERT_EQ(pagept2sprd(record, &x, &y), 0);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, 0);
  }
  Str255 label;
  ASSERT_EQ(getdisppagenum(3, label), 0);
  EXPECT_EQ(P(label), "iii");
  Fixed w = 0, h = 0;
  EXPECT_EQ(adget_docspreadwidth(&w), 0);
  EXPECT_EQ(adget_docspreadlength(&h), 0);
  // The width is that of a two-page spread, although spread 1 holds a single page.
  EXPECT_EQ(w, 2 * l.pageWidth);
  EXPECT_EQ(h, l.pageHeight);
  int16_t record[4] = {};
  EXPECT_NE(adseq2page(4, 0, record), 0);
}

}  // namespace
