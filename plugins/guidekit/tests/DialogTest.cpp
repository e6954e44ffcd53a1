// The guide manager dialog driven through the host's dialog layer with
// scripts: where it opens and which tab, the lists each tab offers, the
// fields the choices enable, and button 37 with fields that are not valid.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "GuidekitTestKit.h"
#include "glue/Records/Menu.h"
#include "guidekit/Guides.h"
#include "vfhost/Dialogs.h"
#include "vfhost/Fakes.h"
#include "vfhost/Menus.h"

namespace {

using guidekit_test::GuidesTest;
using vfhost::check;
using vfhost::Dialog;
using vfhost::edit;
using vfhost::event;
using vfhost::host;
using vfhost::pick;

constexpr Fixed Pt(int v) { return v << 16; }

class GuideDialog : public GuidesTest {
 protected:
  void SetUp() override {
    GuidesTest::SetUp();
    if (Web()) vfhost::fakes::WebTools();
    ASSERT_TRUE(Start().setUp());
    SetLanguage(0);
    vfhost::menus().addItems();
    lasttab = 0;
    position[0] = position[1] = -1;
    if (all) freedefaults();
  }
  virtual bool Web() const { return false; }
  void Open() {
    adhandlecommandrec r{};
    r.command = guidepos;
    fire(ADCB_HANDLECOMMAND, &r);
  }
  static vfhost::Dialogs& D() { return vfhost::dialogs(); }
  static int32_t StateOf(Dialog& d, int32_t item) { return d.item(item)->state(); }
  // A look at the tab pane while its script runs.
  static vfhost::DialogStep Look(std::function<void(Dialog&)> f) { return vfhost::act(std::move(f)); }
};

// The first opening shows the add tab where the host places the dialog;
// closed on the remove tab after a move, the next one shows that tab there.
TEST_F(GuideDialog, OpensOnTheLastTabWhereItWasClosed) {
  Layout();
  D().script(20000, {Look([](Dialog& d) {
                       EXPECT_EQ(d.item(3)->paneShown, 0);
                       EXPECT_EQ(d.rect.top, 40);
                       EXPECT_EQ(d.rect.left, 40);
                       d.rect = Rect{100, 120, 530, 620};
                     }),
                     vfhost::tab(3, 1), vfhost::ok()});
  Open();
  EXPECT_EQ(lasttab, 1);
  EXPECT_EQ(position[0], 100);
  EXPECT_EQ(position[1], 120);
  D().script(20000, {Look([](Dialog& d) {
                       EXPECT_EQ(d.item(3)->paneShown, 1);
                       EXPECT_EQ(d.rect.top, 100);
                       EXPECT_EQ(d.rect.left, 120);
                       EXPECT_EQ(d.rect.bottom - d.rect.top, 430) << "moved, not resized";
                     }),
                     vfhost::ok()});
  Open();
  EXPECT_TRUE(host().alerts().empty());
}

// In a print document the add tab leaves out "all pages and spreads"; the
// remove and lock lists offer all five ranges.
TEST_F(GuideDialog, RangeListsOfAPrintDocument) {
  Layout();
  size_t addRanges = 0, removeRanges = 0, lockRanges = 0;
  D().script(20100, {Look([&](Dialog& d) { addRanges = d.item(11)->lines.size(); })});
  D().script(20000, {vfhost::tab(3, 1), Look([&](Dialog& d) {
                       Dialog* pane = D().find(d.item(3)->panes[1]);
                       ASSERT_NE(pane, nullptr);
                       removeRanges = pane->item(8)->lines.size();
                       lockRanges = pane->item(17)->lines.size();
                       EXPECT_EQ(pane->item(12)->lines.size(), 3u);
                     }),
                     vfhost::ok()});
  Open();
  EXPECT_EQ(addRanges, 4u);
  EXPECT_EQ(removeRanges, 5u);
  EXPECT_EQ(lockRanges, 5u);
}

// With the number given: 1 vertical guide needs no right edge, none needs
// neither edge; the whole bounds need no start and end at all.
TEST_F(GuideDialog, TheChoicesEnableTheFieldsThatCount) {
  Layout();
  std::vector<std::vector<int32_t>> seen;  // states of 32, 36, 30, 34
  auto record = Look([&](Dialog& d) {
    seen.push_back({StateOf(d, 32), StateOf(d, 36), StateOf(d, 30), StateOf(d, 34)});
  });
  D().script(20100, {check(12, 0), check(18, 1), pick(8, 1), pick(27, 1), edit(23, "3"), record, edit(23, "1"),
                     record, edit(23, "0"), record, edit(23, "3"), pick(27, 2), record});
  D().script(20000, {vfhost::cancel()});
  Open();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], (std::vector<int32_t>{4, 4, 2, 2})) << "vertical guides: left and right";
  EXPECT_EQ(seen[1], (std::vector<int32_t>{4, 2, 2, 2})) << "one guide: no right edge";
  EXPECT_EQ(seen[2], (std::vector<int32_t>{2, 2, 2, 2})) << "no guide: no edges";
  EXPECT_EQ(seen[3], (std::vector<int32_t>{2, 2, 2, 2})) << "whole bounds";
}

// An empty or out-of-range field in use stops button 37 with the range
// message on it; valid fields add the guides, and Cancel takes them away.
TEST_F(GuideDialog, Button37ChecksTheFieldsInUseFirst) {
  vfhost::Layout& l = Layout();
  D().script(20100, {check(18, 0), check(12, 1), pick(8, 1), pick(27, 1), edit(32, "0"), edit(36, "100"),
                     edit(17, ""), vfhost::click(37), edit(17, "5000"), vfhost::click(37),
                     Look([&](Dialog& d) {
                       EXPECT_TRUE(l.pages[0].guides[0].empty());
                       ASSERT_EQ(d.fieldErrors.size(), 2u);
                       EXPECT_EQ(d.fieldErrors[0], std::make_pair(int32_t(valuerangeerr), 17));
                       EXPECT_EQ(d.fieldErrors[1], std::make_pair(int32_t(valuerangeerr), 17));
                     }),
                     edit(17, "25"), vfhost::click(37), Look([&](Dialog&) {
                       std::vector<Fixed> at;
                       for (const adguiderec& g : l.pages[0].guides[0]) at.push_back(g.position);
                       EXPECT_EQ(at, (std::vector<Fixed>{0, Pt(25), Pt(50), Pt(75), Pt(100)}));
                     })});
  D().script(20000, {vfhost::cancel()});
  Open();
  EXPECT_TRUE(l.pages[0].guides[0].empty()) << "Cancel brings back the guides as they were";
  EXPECT_TRUE(host().alerts().empty());
}

// OK keeps the guides and the tab's values for the next opening.
TEST_F(GuideDialog, OkKeepsTheGuidesAndTheValues) {
  vfhost::Layout& l = Layout();
  D().script(20100, {check(18, 1), check(12, 0), pick(8, 1), pick(27, 1), edit(23, "2"), edit(32, "10"),
                     edit(36, "20"), vfhost::click(37)});
  D().script(20000, {vfhost::ok()});
  Open();
  ASSERT_EQ(l.pages[0].guides[0].size(), 2u);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->vcount, Pt(2));
  EXPECT_EQ(all->left, Pt(10));
  EXPECT_EQ(all->direction, 1);
  EXPECT_EQ(all->usecount, 1);
  Fixed shown = 0;
  D().script(20100, {Look([&](Dialog& d) { shown = Fixed(std::atoi(d.item(23)->text.c_str())) << 16; })});
  Open();
  EXPECT_EQ(shown, Pt(2));
  EXPECT_EQ(l.pages[0].guides[0].size(), 2u) << "OK of the second opening changed nothing";
}

class WebGuideDialog : public GuideDialog {
  bool Web() const override { return true; }
};

// In a web document the ranges are the current page and all pages, and the
// inside-margins checkbox is off.
TEST_F(WebGuideDialog, RangesOfAWebDocument) {
  vfhost::fakes::WebDocuments().insert(Layout().number);
  size_t ranges = 0;
  std::string third;
  int32_t margins = -1;
  D().script(20100, {Look([&](Dialog& d) {
    ranges = d.item(11)->lines.size();
    third = d.item(27)->lineTexts.size() > 2 ? d.item(27)->lineTexts[2] : "";
    margins = d.item(28)->value;
  })});
  D().script(20000, {vfhost::ok()});
  Open();
  EXPECT_EQ(ranges, 2u);
  EXPECT_EQ(third, "Top and bottom");
  EXPECT_EQ(margins, 0);
}

}  // namespace
