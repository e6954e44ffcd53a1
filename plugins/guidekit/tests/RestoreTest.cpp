// Removing and locking over ranges, and the record that brings the guides
// back on Cancel. The record hangs on a dialog made current by the test.
#include <gtest/gtest.h>

#include "GuidekitTestKit.h"
#include "carbonlite/MacMemory.h"
#include "guidekit/Guides.h"
#include "vfhost/Dialogs.h"
#include "vfhost/Fakes.h"

namespace {

using guidekit_test::GuidesTest;
using vfhost::host;

constexpr Fixed Pt(int v) { return v << 16; }

adguiderec Guide(Fixed position, bool locked) {
  adguiderec g{};
  g.position = position;
  g.creator = FourCC("FPGG");
  g.kind = 1;
  g.flags = locked ? kGuideLocked : 0;
  return g;
}

// (position, locked) of each guide.
std::vector<std::pair<Fixed, bool>> State(const std::vector<adguiderec>& v) {
  std::vector<std::pair<Fixed, bool>> out;
  for (const adguiderec& g : v) out.emplace_back(g.position, (g.flags & kGuideLocked) != 0);
  return out;
}

class Restore : public GuidesTest {
 protected:
  void SetUp() override {
    GuidesTest::SetUp();
    if (Web()) vfhost::fakes::WebTools();
    ASSERT_TRUE(Start().setUp());
    SetLanguage(0);
  }
  void TearDown() override {
    if (open_) {
      disposeoldguides(0);  // what closing the dialog does
      vfhost::dialogs().popCurrent();
    }
    if (record_) DisposePtr(reinterpret_cast<Ptr>(record_));
    GuidesTest::TearDown();
  }
  // Three pages (1 alone, 2 and 3 facing), each with a locked vertical
  // guide at 10 and an unlocked one at 20, a horizontal one at 30, and
  // spread 2 with a vertical guide at 700; page 2 current; the dialog open.
  vfhost::Layout& Document() {
    vfhost::Layout& l = Layout({1, 2});
    for (vfhost::Page& p : l.pages) {
      p.guides[0] = {Guide(Pt(10), true), Guide(Pt(20), false)};
      p.guides[1] = {Guide(Pt(30), false)};
    }
    l.spreadGuides[2][0] = {Guide(Pt(700), false)};
    l.currentPage = 2;
    vfhost::dialogs().pushCurrent(&dialog_);
    open_ = true;
    record_ = newguidelist();
    return l;
  }
  virtual bool Web() const { return false; }
  int Replacements() {
    int n = 0;
    for (const auto& e : log().entries()) n += e.name == "adguide 3897";
    return n;
  }

  vfhost::Dialog dialog_;
  bool open_ = false;
  guidelist* record_ = nullptr;
};

TEST_F(Restore, OkKeepsTheRemoval) {
  vfhost::Layout& l = Document();
  removeguides({2, 2, 2});
  disposeoldguides(0);
  for (const vfhost::Page& p : l.pages) EXPECT_TRUE(p.guides[0].empty() && p.guides[1].empty());
  EXPECT_EQ(record_->pagelists, nullptr);
  EXPECT_EQ(l.viewInvalidations, 1);
}

TEST_F(Restore, CancelBringsRemovedGuidesBackWithTheirLockedState) {
  vfhost::Layout& l = Document();
  const auto page = State(l.pages[0].guides[0]);
  removeguides({4, 1, 2});  // all pages and spreads, vertical guides
  EXPECT_TRUE(l.pages[2].guides[0].empty());
  EXPECT_TRUE(l.spreadGuides[2][0].empty());
  EXPECT_EQ(l.pages[2].guides[1].size(), 1u);
  resetoldguides();
  for (const vfhost::Page& p : l.pages) {
    EXPECT_EQ(State(p.guides[0]), page);
    EXPECT_EQ(State(p.guides[1]), (std::vector<std::pair<Fixed, bool>>{{Pt(30), false}}));
  }
  EXPECT_EQ(State(l.spreadGuides[2][0]), (std::vector<std::pair<Fixed, bool>>{{Pt(700), false}}));
  EXPECT_EQ(record_->pagelists, nullptr);
}

// The current page's state from before the first action survives the
// growth of the record at the second.
TEST_F(Restore, CancelAfterCurrentThenAllRestoresTheFirstState) {
  vfhost::Layout& l = Document();
  const auto before = State(l.pages[1].guides[0]);
  removeguides({0, 1, 1});  // current page, vertical, unlocked
  EXPECT_EQ(State(l.pages[1].guides[0]), (std::vector<std::pair<Fixed, bool>>{{Pt(10), true}}));
  lockguides(21, {2, 2, 0});  // unlock all pages
  resetoldguides();
  EXPECT_EQ(State(l.pages[1].guides[0]), before);
  EXPECT_EQ(State(l.pages[0].guides[0]), before);
}

TEST_F(Restore, CancelWithNoActionChangesNothing) {
  vfhost::Layout& l = Document();
  const size_t mark = log().mark();
  resetoldguides();
  for (size_t i = mark; i < log().entries().size(); ++i)
    EXPECT_NE(log().entries()[i].name.rfind("adguide 389", 0), 0u) << log().entries()[i].name;
  EXPECT_EQ(l.pages[1].guides[0].size(), 2u);
}

TEST_F(Restore, RemovingLockedFromAnUnlockedPageRemovesNothing) {
  vfhost::Layout& l = Document();
  l.pages[1].guides[0][0].flags = 0;
  removeguides({0, 2, 0});
  EXPECT_EQ(l.pages[1].guides[0].size(), 2u);
  EXPECT_EQ(l.pages[1].guides[1].size(), 1u);
}

TEST_F(Restore, LockingAllPagesWritesOnlyTheUnlocked) {
  vfhost::Layout& l = Document();
  lockguides(20, {2, 2, 0});
  EXPECT_EQ(Replacements(), 6);  // per page the guide at 20 and the one at 30
  for (const vfhost::Page& p : l.pages)
    for (const auto& d : p.guides)
      for (const adguiderec& g : d) EXPECT_TRUE(g.flags & kGuideLocked);
  EXPECT_FALSE(l.spreadGuides[2][0][0].flags & kGuideLocked);
}

class RestoreWeb : public Restore {
 protected:
  bool Web() const override { return true; }
};

TEST_F(RestoreWeb, RangeOneWalksEveryPageAndNoSpread) {
  vfhost::Layout& l = Document();
  vfhost::fakes::WebDocuments().insert(l.number);
  removeguides({1, 2, 2});
  for (const vfhost::Page& p : l.pages) EXPECT_TRUE(p.guides[0].empty() && p.guides[1].empty());
  EXPECT_EQ(l.spreadGuides[2][0].size(), 1u);
}

}  // namespace
