// The split bar, the horizontal scroll bar and the list procedure's
// registration.
#include <cstring>

#include "ControlKit.h"

namespace {

using xmltest::kListLeft;

Rect R(int t, int l, int b, int r) { return {int16_t(t), int16_t(l), int16_t(b), int16_t(r)}; }

TEST(SplitBarPlace, KeepsItsPercentOrItsPosition) {
  struct Row {
    uint8_t keep;
    int width1, width2;
    int16_t position1, position2, percent2;
  } rows[] = {
      {0, 400, 600, 200, 300, 50},
      {1, 400, 600, 200, 200, 33},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.keep);
    SplitBar bar(R(0, 10, 100, 10 + row.width1), row.keep, nullptr);
    bar.CalcRect();
    EXPECT_EQ(bar.mPosition, row.position1);
    EXPECT_EQ(bar.GetControlRect().left, 10 + row.position1);
    EXPECT_EQ(bar.GetControlRect().right, 11 + row.position1);
    bar.mListRect = R(0, 10, 100, 10 + row.width2);
    bar.CalcRect();
    EXPECT_EQ(bar.mPosition, row.position2);
    EXPECT_EQ(bar.mPercent, row.percent2);
  }
}

TEST(SplitBarPlace, DragLimitsArePercentagesOfTheWidth) {
  struct Row {
    int left, right;
    short min, max;  // from the list's left edge
  } rows[] = {
      {0, 0, 40, 360},      // 10 % and 90 %
      {500, 0, 320, 360},   // the left part at most 80 %
      {0, 500, 40, 80},     // the right part leaves at least 20 %
      {100, 150, 100, 250},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.left * 1000 + row.right);
    SplitBar bar(R(0, 10, 100, 410), 0, nullptr);
    bar.SetLeftLimit(row.left);
    bar.SetRightLimit(row.right);
    short a = 0, b = 0;
    bar.ComputeDragLimits(&a, &b);
    EXPECT_EQ(a, 10 + row.min);
    EXPECT_EQ(b, 10 + row.max);
  }
}

class Bars : public xmltest::ControlTest {};

TEST_F(Bars, TheCreationChainMakesAShownCustomControlThatPaintsTheBar) {
  CFDTreeCtrl& tree = tree_;
  vfhost::Dialog& d = Open(CFDTreeCtrl::kSplitBar);
  SplitBar* bar = tree.GetSplitBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->mPosition, 200);
  vfhost::DialogItem* item = d.item(bar->mItem);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->shown);
  EXPECT_NE(item->definition, 0);
  EXPECT_TRUE(bar->mEmbedded);  // a new host embeds it in the list
  EXPECT_EQ(Count("single 2414"), 1u);
  EXPECT_EQ(item->parent, (ADWord(d.id) << 16) | 1);
  // The host's draw (131) paints the bar in the dialog's window.
  const CGrafPtr port = PortOf(d);
  cl::test::ClearOps(port);
  EXPECT_EQ(vfhost::dialogs().controlMessage(d, bar->mItem, 131), 0);
  ASSERT_FALSE(cl::test::Ops(port).empty());
  EXPECT_EQ(cl::test::Ops(port).back().op, "PaintRect");
  EXPECT_EQ(cl::test::Pixel(port, {100, int16_t(kListLeft + 200)}), 0u);
  EXPECT_EQ(cl::test::Pixel(port, {100, int16_t(kListLeft + 201)}), 0xFFFFFFu);
  const size_t mark = log().mark();
  EXPECT_EQ(vfhost::dialogs().controlMessage(d, bar->mItem, 196), 1);
  EXPECT_EQ(log().names(mark), (std::vector<std::string>{"adcursor 427"}));
  EXPECT_EQ(log().entries().back().args, (std::vector<int64_t>{7}));
}

TEST_F(Bars, DraggingMovesTheBarAndReleasingWhereItBeganResizesNothing) {
  CFDTreeCtrl& tree = tree_;
  vfhost::Dialog& d = Open(CFDTreeCtrl::kSplitBar | CFDTreeCtrl::kHScrollBar);
  SplitBar* bar = tree.GetSplitBar();
  const CGrafPtr port = PortOf(d);
  const std::vector<uint32_t> before = cl::test::Raster(port);
  const Point origin = cl::WindowOrigin(vfhost::dialogs().windowOf(d));
  auto global = [&](int h) { return Point{int16_t(origin.v + 100), int16_t(origin.h + h)}; };
  // A mouse-down at (v, h) in the port: the drag runs inside the message.
  auto press = [&](int h) {
    vfhost::dialogs().send(d, 8, 0, intptr_t(uint64_t(uint32_t(h)) << 32 | 100u));
  };

  // Out and back: the bar ends where it was.
  cl::test::SetMouseTrack({global(220), global(260), global(220)});
  size_t mark = log().mark();
  press(220);
  EXPECT_EQ(Count("adfdcore 2135", mark), 0u);
  EXPECT_EQ(bar->mPosition, 200);
  EXPECT_EQ(cl::test::Raster(port), before);  // the XOR lines are gone

  // Far right: clamped to 90 %.
  cl::test::SetMouseTrack({global(220), global(300), global(500)});
  mark = log().mark();
  press(220);
  EXPECT_EQ(bar->mPosition, 360);
  EXPECT_EQ(bar->mPercent, 90);
  EXPECT_EQ(bar->GetControlRect().left, kListLeft + 360);
  EXPECT_GE(Count("adfdcore 2135", mark), 1u);
  EXPECT_GE(Count("adfddev 2399", mark), 1u);  // the owner redraws its list
  // The text item follows the bar, the scroll bar ends at it.
  EXPECT_EQ(d.item(2)->rect.left, bar->GetControlRect().right);
  EXPECT_EQ(d.item(2)->rect.top, 250);
  EXPECT_EQ(tree.GetHScrollBar()->GetControlRect().right, kListLeft + 361);
  EXPECT_EQ(tree.GetHScrollBar()->mVisibleWidth, 360 - 6);
  // A press off the bar is not the bar's.
  cl::test::SetMouseTrack({global(100), global(200)});
  mark = log().mark();
  press(100);
  EXPECT_EQ(bar->mPosition, 360);
}

class OlderHostBars : public xmltest::ControlTest {
 protected:
  OlderHostBars() { options_.hostVersion = 0x04FFFFFF; }
};

TEST_F(OlderHostBars, AnUnembeddedBarRestoresTheClipOnEveryPath) {
  CFDTreeCtrl& tree = tree_;
  vfhost::Dialog& d = Open(CFDTreeCtrl::kSplitBar);
  SplitBar* bar = tree.GetSplitBar();
  EXPECT_FALSE(bar->mEmbedded);
  const CGrafPtr port = PortOf(d);
  GrafPtr old;
  GetPort(&old);
  SetPort(port);
  // At load the bar left the clip without its rectangle.
  RgnHandle clip = NewRgn();
  GetClip(clip);
  EXPECT_FALSE(PtInRgn(Point{100, int16_t(kListLeft + 200)}, clip));
  const std::vector<Rect> kept = cl::test::RegionRects(clip);
  auto same = [&](const std::vector<Rect>& a) {
    if (a.size() != kept.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (std::memcmp(&a[i], &kept[i], sizeof(Rect))) return false;
    return true;
  };
  vfhost::dialogs().controlMessage(d, bar->mItem, 131);
  GetClip(clip);
  EXPECT_TRUE(same(cl::test::RegionRects(clip)));
  const Point origin = cl::WindowOrigin(vfhost::dialogs().windowOf(d));
  for (int to : {220, 300}) {  // released where it began, and moved
    SCOPED_TRACE(to);
    cl::test::SetMouseTrack({{int16_t(origin.v + 50), int16_t(origin.h + 220)},
                             {int16_t(origin.v + 50), int16_t(origin.h + to)}});
    ad::adfdcore_2084(d.id);
    bar->DragBar();
    ad::adfdcore_2085(0);
    GetClip(clip);
    if (to == 220) {
      EXPECT_TRUE(same(cl::test::RegionRects(clip)));
    }
    EXPECT_FALSE(PtInRgn(Point{100, bar->GetControlRect().left}, clip));
    EXPECT_TRUE(PtInRgn(Point{100, int16_t(kListLeft + 200)}, clip) == (to != 220));
  }
  DisposeRgn(clip);
  SetPort(old);
}

TEST_F(Bars, TheScrollBarHangsUnderTheListAndSetViewSizeResetsOnlyItsOwnValue) {
  CFDTreeCtrl& tree = tree_;
  vfhost::Dialog& d = Open(CFDTreeCtrl::kHScrollBar);
  HScrollBar* sb = tree.GetHScrollBar();
  ASSERT_NE(sb, nullptr);
  const Rect& r = sb->GetControlRect();
  // The list gave up the bar's height (16 on a new host).
  EXPECT_EQ(d.item(1)->rect.bottom, xmltest::kListBottom - 16);
  EXPECT_EQ(r.top, d.item(1)->rect.bottom);
  EXPECT_EQ(r.bottom, r.top + 16);
  EXPECT_EQ(r.left, kListLeft - 1);
  EXPECT_EQ(r.right, xmltest::kListRight - 15);  // kind 0x2: short of the corner
  EXPECT_EQ(sb->mVisibleWidth, 400 - 2 - 16);
  vfhost::DialogItem* item = d.item(sb->mScrollItem);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->scrollBar);
  ad::adfdcore_2084(d.id);
  Rect covers;
  ASSERT_TRUE(tree.GetControlRect(covers));
  EXPECT_EQ(covers.bottom, r.bottom);

  sb->SetViewSize(1000);
  sb->SetValue(50);
  EXPECT_EQ(item->sbMaximum, 1000);
  EXPECT_EQ(item->sbValue, 50);
  sb->SetViewSize(sb->mVisibleWidth);
  EXPECT_EQ(sb->GetValue(), 0);
  EXPECT_EQ(item->sbValue, 50);  // the host's bar was not told
  // The user scrolls: the value comes from the host's bar, the list redraws.
  item->sbValue = 30;
  const int draws = ListOf(d).redraws;
  vfhost::dialogs().send(d, 2, sb->mScrollItem, 1);
  EXPECT_EQ(sb->GetValue(), 30);
  EXPECT_EQ(ListOf(d).redraws, draws + 1);
  ad::adfdcore_2085(0);
}

TEST_F(Bars, AnOlderHostGetsTheOlderHeights) {
  struct Row {
    uint32_t version;
    uint32_t kind;
    int16_t height;
  } rows[] = {{0x06000000, 0, 16}, {0x06000000, 1, 11}, {0x05000000, 1, 11}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.version + row.kind);
    EXPECT_EQ(HScrollBar::Height(row.kind), row.height);  // this host: 0x06000000
  }
}

TEST_F(OlderHostBars, GetTheOlderHeights) {
  EXPECT_EQ(HScrollBar::Height(0), 15);
  EXPECT_EQ(HScrollBar::Height(HScrollBar::kSmall), 12);
  HScrollBar sb(R(20, 20, 220, 420), 0, 1, nullptr);
  sb.CalcRect();
  EXPECT_EQ(sb.GetControlRect().top, 219);
  EXPECT_EQ(sb.GetControlRect().left, 20);
  EXPECT_EQ(sb.GetControlRect().bottom, 219 + 15 + 1);
}

TEST_F(Bars, RegistrationRefusesTheTwoHundredFiftySixth) {
  // Setup used the first sequence number.
  EXPECT_EQ(WAPControl::GetTreeXMLID(), long(PLUGINID_XML));
  long id = 0x12345600;
  for (int k = 1; k < 255; ++k) ASSERT_TRUE(WAPControl::RegisterMLProc(id, 77)) << k;
  EXPECT_EQ(id, 0x123456FE);
  EXPECT_EQ(vfhost::dialogs().listProcs().at(0x123456FE), 77);
  EXPECT_FALSE(WAPControl::RegisterMLProc(id, 77));
  EXPECT_EQ(id, 0x123456FE);
}

}  // namespace
