// The progress window's timing and cancelling, and the drag outline.
#include "ControlKit.h"
#include "carbonlite/DateTime.h"
#include "xmlweave/ProgressDialog.h"

namespace {

constexpr uint8_t kEscape = 0x35;

struct Progress : ProgressDialog {
  long Proc(fdwapparamrec* r) {
    // The dialog's resource is named in answer to the create message, so no resource of the
    // plug-in's own is needed.
    if (r->message == kWAPCreate) reinterpret_cast<fdcreaterec*>(r->value)->resourceid = xmltest::kTreeDialog;
    return 0;
  }
  fdlgid createProgressDialog() override {
    ++opened;
    fdlgid id = 0;
    CreateWAP(2, static_cast<WAPProc>(&Progress::Proc), nullptr, &id, nullptr);
    return id;
  }
  uint8_t UpdateDialog(fdlgid*) override {
    // The tick of each redraw, from which the tests read both how often and when it was drawn.
    drawnAt.push_back(TickCount());
    return finish;
  }
  int opened = 0;
  std::vector<uint32_t> drawnAt;
  uint8_t finish = 0;
};

void Wait(uint32_t ticks) {
  uint32_t t;
  Delay(ticks, &t);
}

class ProgressTest : public xmltest::ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    // Key events left over from another test could cancel the progress in this one.
    cl::test::ClearEvents();
  }
};

TEST_F(ProgressTest, TheWindowOpensAfterTheDelayAndRedrawsAfterTheInterval) {
  {
    Progress quick;
    quick.StartProgressDialog(180, 10);
    for (int k = 0; k < 17; ++k) {
      Wait(10);
      quick.Update();
    }
    EXPECT_EQ(quick.opened, 0);  // 170 ticks: never shown
  }
  Progress p;
  const uint32_t start = TickCount();
  p.StartProgressDialog(180, 10);
  // If this start counted, the window would already open after 5 ticks, and the check at 179 would
  // fail.
  p.StartProgressDialog(5, 5);  // a second start does nothing
  // The limit is inclusive: nothing at 179 ticks, open at exactly 180.
  Wait(179);
  p.Update();
  EXPECT_EQ(p.opened, 0);
  Wait(1);
  p.Update();
  ASSERT_EQ(p.opened, 1);
  ASSERT_NE(p.mDialog, 0);
  EXPECT_EQ(p.drawnAt, (std::vector<uint32_t>{start + 180}));  // drawn in the same call
  // The interval runs from the last drawing at 180, so 189 is too early and 190 redraws.
  Wait(9);
  p.Update();
  EXPECT_EQ(p.drawnAt.size(), 1u);
  Wait(1);
  p.Update();
  EXPECT_EQ(p.drawnAt.size(), 2u);
  const fdlgid id = p.mDialog;
  // Escape: cancelled, the window closed, later updates do nothing.
  cl::test::PostKeyDown(kEscape, 27);
  const size_t mark = log().mark();
  p.Update();
  EXPECT_TRUE(p.IsUserAbort());
  EXPECT_EQ(p.mDialog, 0);
  EXPECT_FALSE(vfhost::dialogs().find(id)->open);
  std::vector<std::string> closing;
  // Keeps the dialog calls made since the mark, without 2103 and 2104, so that the order of the
  // closing calls can be compared exactly.
  for (const std::string& n : log().names(mark))
    if (n.rfind("adfdcore", 0) == 0 && n != "adfdcore 2103" && n != "adfdcore 2104") closing.push_back(n);
  EXPECT_EQ(closing, (std::vector<std::string>{"adfdcore 2084", "adfdcore 2099", "adfdcore 2085"}));
  for (size_t i = mark; i < log().entries().size(); ++i) {
    const vfhost::LogEntry& e = log().entries()[i];
    if (e.name == "adfdcore 2084") {
      EXPECT_EQ(e.args, (std::vector<int64_t>{id}));
    }
    if (e.name == "adfdcore 2099") {
      EXPECT_EQ(e.args, (std::vector<int64_t>{0, 0, 0}));
    }
  }
  Wait(100);
  p.Update();
  EXPECT_EQ(p.drawnAt.size(), 2u);
  EXPECT_EQ(p.opened, 1);
}

TEST_F(ProgressTest, OnlyAFirstPendingCancelKeystrokeCancelsAndOnlyItIsTaken) {
  struct Row {
    std::vector<std::pair<uint8_t, uint16_t>> keys;  // virtual key, modifiers
    uint8_t cancels;
    // The events still queued afterwards. In the second row one of two Escapes is taken and one is
    // left.
    size_t left;
  } rows[] = {
      {{{0x00, 0}, {kEscape, 0}}, 0, 2},  // another key first: nothing taken
      {{{kEscape, 0}, {kEscape, 0}}, 1, 1},
      {{{0x2F, cmdKey}, {0x00, 0}}, 1, 1},  // command-period
      {{{0x2F, 0}}, 0, 1},                  // a plain period
      {{}, 0, 0},
  };
  for (const Row& row : rows) {
    // Names the row in a failure: two keys and a cancel show as 21.
    SCOPED_TRACE(row.keys.size() * 10 + row.cancels);
    cl::test::ClearEvents();
    for (auto [key, mods] : row.keys) cl::test::PostKeyDown(key, key == 0x2F ? '.' : 'a', mods);
    EXPECT_EQ(ProgressDialog::CheckAbortKey(), row.cancels);
    EXPECT_EQ(cl::test::QueuedEvents(), row.left);
  }
}

TEST_F(ProgressTest, AWindowIsCentredOnTheScreen) {
  WindowRef w = cl::NewHostWindow({10, 10, 110, 210}, "p");
  ProgressDialog::center_window(w);
  // The window is 200 wide and 100 high. On a screen of 1024 by 768 that gives (768 - 100) / 2 =
  // 334 down and (1024 - 200) / 2 = 412 across.
  EXPECT_EQ(cl::WindowOrigin(w).v, 334);
  EXPECT_EQ(cl::WindowOrigin(w).h, 412);
  ProgressDialog::center_window(nullptr);
  cl::DisposeHostWindow(w);
}

TEST_F(ProgressTest, TheDragOutlineFollowsThePointsAndLeavesTheScreenAsItWas) {
  GrafPtr screen;
  // With no port set, GetPort returns the screen's, where the outline is drawn.
  SetPort(nullptr);
  GetPort(&screen);
  cl::test::ClearRaster(screen);
  const std::vector<uint32_t> before = cl::test::Raster(screen);
  // Style 0 draws the outline. Style 1 draws nothing but still follows the point.
  for (uint8_t style : {0, 1}) {
    SCOPED_TRACE(int(style));
    MyDrag drag(style, 0);
    Rect r{0, 0, 10, 20};
    drag.SetDragIconRect(&r);
    drag.SetDragIcon(2);
    ASSERT_TRUE(drag.BeginDrag());
    Point a{100, 100}, b{105, 130};
    drag.Dragging(a);
    drag.Dragging(a);
    const auto& ops = cl::test::Ops(drag.mPort);
    EXPECT_EQ(ops.size(), style ? 0u : 1u);  // one frame for the two calls
    if (style == 0) {
      EXPECT_EQ(cl::test::Pixel(screen, {100, 100}), 0u);
      // With exclusive or, drawing the same frame again restores the pixels below, so no copy of
      // the screen is needed.
      EXPECT_EQ(ops[0].mode, srcXor);
    }
    drag.Dragging(b);
    EXPECT_EQ(drag.mLastPoint.h, 130);
    if (style == 0) {
      // One frame at a, the same again to erase it, and one at b.
      EXPECT_EQ(ops.size(), 3u);  // erased at a, drawn at b
      EXPECT_EQ(cl::test::Pixel(screen, {100, 100}), 0xFFFFFFu);
      EXPECT_EQ(cl::test::Pixel(screen, {105, 130}), 0u);
    }
    EXPECT_TRUE(drag.EndDrag());
    // EndDrag must erase the last frame too, or the one at b would stay on the screen.
    EXPECT_EQ(cl::test::Raster(screen), before);
  }
}

}  // namespace
