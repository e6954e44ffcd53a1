// The recording QuickDraw and the scripted events.
#include <gtest/gtest.h>

#include "carbonlite/DateTime.h"
#include "carbonlite/Events.h"
#include "carbonlite/Files.h"
#include "carbonlite/Quickdraw.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"

namespace {

// Takes ints so that the tables need no casts. The order is top, left, bottom, right, and values
// must fit in 16 bits.
Rect R(int t, int l, int b, int r) { return {int16_t(t), int16_t(l), int16_t(b), int16_t(r)}; }
bool Same(const Rect& a, const Rect& b) { return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right; }

// A window of its own for each test: a white 100 x 100 raster.
class Drawing : public ::testing::Test {
 protected:
  void SetUp() override {
    // The screen position matters to the window tests only. The drawing tests work in local
    // coordinates from 0, 0 to 99, 99.
    w_ = cl::NewHostWindow(R(100, 100, 200, 200), "w");
    SetPort(GetWindowPort(w_));
  }
  void TearDown() override { cl::DisposeHostWindow(w_); }
  CGrafPtr port() { return GetWindowPort(w_); }
  // Takes h before v, as MoveTo and LineTo do, and turns them round for Point, which holds v
  // first.
  uint32_t At(int h, int v) { return cl::test::Pixel(port(), Point{int16_t(v), int16_t(h)}); }
  // Counts the pixels that are exactly 0. Coloured ones are left out.
  int Black() {
    int n = 0;
    for (uint32_t p : cl::test::Raster(port())) n += p == 0;
    return n;
  }
  WindowRef w_;
};

TEST_F(Drawing, FramesAndLinesFollowThePenOnPixelEdges) {
  const Rect r = R(10, 10, 14, 20);
  FrameRect(&r);
  // The rectangle is 4 high and 10 wide: rows 10 and 13 give 10 pixels each, rows 11 and 12 give 2
  // each, 24 together.
  EXPECT_EQ(Black(), 2 * 10 + 2 * 2);  // the outermost pixels only
  EXPECT_EQ(At(10, 10), 0u);
  EXPECT_EQ(At(19, 13), 0u);
  // Right and bottom lie outside: the last column is h 19, and h 20 stays white.
  EXPECT_EQ(At(20, 13), 0xFFFFFFu);
  EXPECT_EQ(At(11, 11), 0xFFFFFFu);
  EraseRect(&r);
  EXPECT_EQ(Black(), 0);
  MoveTo(30, 30);
  Line(0, 4);  // both ends: 5 pixels
  EXPECT_EQ(Black(), 5);
  PenSize(2, 1);
  LineTo(40, 34);
  // The pen reaches 2 pixels right of its point, so the line covers h 30 to 41 at v 34, 12 pixels.
  // The one at h 30 is already black from the vertical line.
  EXPECT_EQ(Black(), 5 + 12 - 1);  // h 30 to 40 with a 2-pixel pen, the first pixel shared
  const auto& ops = cl::test::Ops(port());
  // FrameRect, EraseRect, Line and LineTo are recorded. MoveTo and PenSize draw nothing and leave
  // no entry.
  ASSERT_EQ(ops.size(), 4u);
  EXPECT_EQ(ops[2].op, "Line");
  EXPECT_EQ(ops[3].from.h, 30);
  EXPECT_EQ(ops[3].to.h, 40);
}

TEST_F(Drawing, XorTwiceRestoresThePixelsAndClipsHold) {
  // A copy of the whole raster, so a single stray pixel would show.
  const std::vector<uint32_t> before = cl::test::Raster(port());
  Pattern grey;
  PenNormal();
  PenMode(patXor);
  PenPat(GetQDGlobalsGray(&grey));
  const Rect r = R(5, 5, 50, 60);
  FrameRect(&r);
  // The line crosses the frame at h 20, where pixels are inverted by both shapes. They come back
  // too, because the second round repeats each shape once.
  MoveTo(20, 0);
  LineTo(20, 99);
  EXPECT_NE(cl::test::Raster(port()), before);
  FrameRect(&r);
  MoveTo(20, 0);
  LineTo(20, 99);
  EXPECT_EQ(cl::test::Raster(port()), before);
  EXPECT_TRUE(cl::test::Ops(port()).back().grey);

  RgnHandle clip = NewRgn(), bar = NewRgn(), keep = NewRgn();
  GetClip(keep);
  // A bar one pixel wide at h 30 over the full height. Taking it from the old clip leaves a hole
  // that PaintRect must not fill.
  const Rect b = R(0, 30, 100, 31);
  RectRgn(bar, &b);
  DiffRgn(keep, bar, clip);
  SetClip(clip);
  // Without this the pen would still paint in grey and patXor, and the pixel at h 29 need not turn
  // black.
  PenNormal();
  const Rect all = R(0, 0, 100, 100);
  PaintRect(&all);
  EXPECT_EQ(At(30, 50), 0xFFFFFFu);
  EXPECT_EQ(At(29, 50), 0u);
  // The port gets its old clip back before the handles are disposed.
  SetClip(keep);
  // The old clip reaches beyond the bar on all four sides, which is why the cut leaves four
  // rectangles and not two.
  EXPECT_EQ(cl::test::RegionRects(clip).size(), 4u);  // above, left, right, below the bar
  DisposeRgn(clip), DisposeRgn(bar), DisposeRgn(keep);
}

// A polygon made by the pen, its layout, and the pixels PaintPoly fills: a
// rectangle's as PaintRect's, a triangle's by their centres.
TEST_F(Drawing, PolygonsFillThePixelsTheirOutlineHolds) {
  PolyHandle poly = OpenPoly();
  ASSERT_NE(poly, nullptr);
  MoveTo(10, 20);
  LineTo(31, 20);
  LineTo(31, 22);
  LineTo(10, 22);
  LineTo(10, 20);
  ClosePoly();
  EXPECT_EQ(cl::test::Ops(port()).size(), 0u);  // nothing drawn while open
  // Two bytes of size and eight of bounding box make the 10. Five points of four bytes follow, the
  // MoveTo and the four LineTo, so the size is 30.
  EXPECT_EQ((*poly)->polySize, 10 + 4 * 5);
  EXPECT_TRUE(Same((*poly)->polyBBox, R(20, 10, 22, 31)));
  EXPECT_EQ((*poly)->polyPoints[2].h, 31);
  EXPECT_EQ((*poly)->polyPoints[2].v, 22);
  PaintPoly(poly);
  // h 10 to 30 and v 20 to 21: 21 by 2 pixels, with the right and bottom edges left out as for
  // rectangles.
  EXPECT_EQ(Black(), 2 * 21);
  EXPECT_EQ(At(10, 20), 0u);
  EXPECT_EQ(At(30, 21), 0u);
  EXPECT_EQ(At(31, 21), 0xFFFFFFu);
  EXPECT_EQ(At(10, 22), 0xFFFFFFu);
  ASSERT_EQ(cl::test::Ops(port()).size(), 1u);
  EXPECT_EQ(cl::test::Ops(port())[0].op, "PaintPoly");
  KillPoly(poly);

  const Rect all = R(0, 0, 100, 100);
  // Cleared because Black counts the whole window, and the rectangle's 42 pixels would be added to
  // the triangle's.
  EraseRect(&all);
  PolyHandle tri = OpenPoly();  // a right triangle of legs 10: 45 centres inside
  MoveTo(0, 50);
  LineTo(10, 50);
  LineTo(0, 60);
  ClosePoly();
  PaintPoly(tri);
  // Row k from the top holds 9 - k centres strictly inside, and 9 + 8 + ... + 0 is 45. At v 58
  // only h 0 is left, at v 59 none: a centre exactly on the sloping edge is not filled.
  EXPECT_EQ(Black(), 45);
  EXPECT_EQ(At(0, 58), 0u);
  EXPECT_EQ(At(1, 58), 0xFFFFFFu);
  EXPECT_EQ(At(0, 59), 0xFFFFFFu);
  KillPoly(tri);
}

TEST(Regions, CombineIntoBands) {
  // The squares 0 to 10 and 5 to 15 overlap by a quarter. Results are listed in bands from top to
  // bottom: the union is 10 wide, then 15, then 10 again, shifted to start at h 5.
  struct Row {
    const char* what;
    void (*op)(RgnHandle, RgnHandle, RgnHandle);
    std::vector<Rect> expected;
  } rows[] = {
      {"union", UnionRgn, {R(0, 0, 5, 10), R(5, 0, 10, 15), R(10, 5, 15, 15)}},
      {"difference", DiffRgn, {R(0, 0, 5, 10), R(5, 0, 10, 5)}},
      {"intersection", SectRgn, {R(5, 5, 10, 10)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RgnHandle a = NewRgn(), b = NewRgn(), c = NewRgn();
    const Rect ra = R(0, 0, 10, 10), rb = R(5, 5, 15, 15);
    RectRgn(a, &ra);
    RectRgn(b, &rb);
    row.op(a, b, c);
    const std::vector<Rect> got = cl::test::RegionRects(c);
    // Sizes must agree first, as the loop indexes the expected list with the positions of the
    // actual one.
    ASSERT_EQ(got.size(), row.expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(Same(got[i], row.expected[i])) << i;
    DisposeRgn(a), DisposeRgn(b), DisposeRgn(c);
  }
  Rect g;
  GetRegionBounds(GetGrayRgn(), &g);
  // The desktop begins at v 20, so the strip above it, where the menu bar is, does not belong to
  // it.
  EXPECT_TRUE(Same(g, R(20, 0, 768, 1024)));
}

TEST_F(Drawing, TextHasFixedMetricsAndDrawsCells) {
  // Advances scale with the size: a narrow letter takes a quarter of it, 'b' a half, 'A' five
  // eighths and 'm' three quarters. Bold adds one pixel per character. The sum is rounded once, so
  // bold "aa" at 9 is 11, where rounding each letter would give 12.
  struct Row {
    int16_t size;
    Style face;
    const char* text;
    int16_t width;
  } rows[] = {
      {12, 0, "il j", 12},      // 4 narrow advances of 3
      {12, 0, "Ab1", 6 + 8 - 1 + 7},  // 7.5 + 6 + 6 = 19.5, rounded
      {24, 0, "mW@x", 18 * 3 + 12},
      {9, bold, "aa", 2 * 5 + 1},  // (4.5 + 1) * 2
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    TextSize(row.size);
    TextFace(row.face);
    Str255 s;
    cl::PSet(s, row.text);
    EXPECT_EQ(StringWidth(s), row.width);
    // A Pascal string keeps its length in byte 0, so the same text is s + 1 with s[0] bytes.
    EXPECT_EQ(TextWidth(s + 1, 0, s[0]), row.width);
  }
  // The last row left 9-point bold set on the port.
  TextFace(0);
  TextSize(12);
  FontInfo f;
  GetFontInfo(&f);
  EXPECT_EQ(f.ascent, 9);
  EXPECT_EQ(f.descent, 3);
  EXPECT_EQ(f.leading, 2);
  EXPECT_EQ(f.widMax, 9);
  MoveTo(10, 50);
  Str255 s;
  cl::PSet(s, "a b");
  DrawString(s);
  Point pen;
  GetPen(&pen);
  EXPECT_EQ(pen.h, 10 + 15);
  // The baseline is v 50, so the 9 rows of ascent and 3 of descent fill v 41 to 52.
  EXPECT_EQ(Black(), 2 * 6 * 12);  // two cells of 6 x (9 + 3); the space blank
  EXPECT_EQ(At(10, 41), 0u);
  EXPECT_EQ(At(10, 40), 0xFFFFFFu);
  EXPECT_EQ(cl::test::Ops(port()).back().text, "a b");
  TextFont(16384);  // a Japanese font: a lead byte and its trail are one character of the size
  const uint8_t two[] = {0x82, 0xA0, 'a'};
  // Three bytes, two characters: 12 for the pair and 6 for the 'a'.
  EXPECT_EQ(TextWidth(two, 0, 3), 12 + 6);
  // The amount is in 16.16 fixed point, so -0x10000 is minus one pixel, and two letters of 6 give
  // 11.
  cl::test::SetKerning(16384, {{{'a', 'a'}, -0x10000}});
  EXPECT_EQ(TextWidth("aa", 0, 2), 11);
}

TEST(Events, KeyDownsAndTheMouseTrackAreScripted) {
  // The event queue is shared, and QueuedEvents below counts on an empty start.
  cl::test::ClearEvents();
  cl::test::PostKeyDown(0x35, 27);
  cl::test::PostKeyDown(0x2F, '.', cmdKey);
  EventRecord e;
  EXPECT_FALSE(EventAvail(mDownMask, &e));
  // EventAvail looks without taking, which is why two events are still queued afterwards.
  // GetNextEvent takes them in the order they were posted.
  ASSERT_TRUE(EventAvail(keyDownMask, &e));
  // Bits 8 to 15 of the message hold the key code.
  EXPECT_EQ(e.message >> 8 & 0xFF, 0x35u);
  EXPECT_EQ(cl::test::QueuedEvents(), 2u);
  ASSERT_TRUE(GetNextEvent(keyDownMask, &e));
  ASSERT_TRUE(GetNextEvent(keyDownMask, &e));
  EXPECT_EQ(e.modifiers, cmdKey);
  EXPECT_FALSE(GetNextEvent(keyDownMask, &e));
  EXPECT_EQ(GetDblTime(), 30u);
  EXPECT_EQ(GetCaretTime(), 30u);

  // With the screen's own port current, GetMouse answers screen coordinates.
  SetPort(nullptr);
  // The first point holds until StillDown is asked. Each call then moves on one point, and the
  // call after the last one answers false. The loop thus sees 20 and 30, and 10 was read before
  // it.
  cl::test::SetMouseTrack({{1, 10}, {2, 20}, {3, 30}});
  Point p;
  GetMouse(&p);
  EXPECT_EQ(p.h, 10);
  std::vector<int> seen;
  while (StillDown()) {
    GetMouse(&p);
    seen.push_back(p.h);
  }
  EXPECT_EQ(seen, (std::vector<int>{20, 30}));
  EXPECT_FALSE(Button());
}

}  // namespace

namespace {

TEST_F(Drawing, IconsAndPicturesComeFromResourcesAndDrawTheirPixels) {
  const int16_t f = cl::OpenResFilePath(FIXTURE_RSRC, fsRdPerm);
  ASSERT_GT(f, 0);
  CIconHandle icon = GetCIcon(128);
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(Same((**icon).iconPMap.bounds, R(0, 0, 2, 2)));
  // The 2 by 2 icon is drawn into 4 by 4, so each source pixel covers a 2 by 2 block: h 13, v 11
  // falls in the right column of the top row.
  const Rect r = R(10, 10, 14, 14);  // scaled twice
  PlotCIcon(&r, icon);
  EXPECT_EQ(At(10, 10), 0xFF0000u);
  EXPECT_EQ(At(13, 11), 0x00FF00u);
  EXPECT_EQ(At(11, 13), 0x0000FFu);
  // The masked pixel is not drawn, and the window's white shows through.
  EXPECT_EQ(At(13, 13), 0xFFFFFFu);  // transparent
  DisposeCIcon(icon);
  PicHandle pic = GetPicture(128);
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ((**pic).picSize, 34);
  EXPECT_TRUE(Same((**pic).picFrame, R(0, 0, 2, 3)));
  // As large as the picture's frame, so nothing is scaled and each pixel can be checked by itself.
  const Rect p = R(20, 20, 22, 23);
  DrawPicture(pic, &p);
  EXPECT_EQ(At(22, 20), 0x112233u);
  EXPECT_EQ(At(20, 21), 0x445566u);
  KillPicture(pic);
  // A missing icon gives null, which callers must check before plotting.
  EXPECT_EQ(GetCIcon(999), nullptr);
  CloseResFile(f);
}

TEST_F(Drawing, WindowsAreFoundByTheirPartsAndScrollingMovesPixels) {
  WindowRef front = cl::NewHostWindow(R(150, 150, 250, 250), "front");
  // The windows overlap from 150 to 200. At 160, 160 the front one wins; 140, 160 lies in the back
  // window's content but also in the front one's title bar, and again the front one wins. v is
  // written before h.
  struct Row {
    int v, h;
    int16_t part;
    WindowRef window;
  } rows[] = {
      {5, 500, inMenuBar, nullptr}, {300, 500, inDesk, nullptr}, {120, 120, inContent, w_},
      {160, 160, inContent, front}, {140, 160, inDrag, front},  {90, 120, inDrag, w_},
  };
  for (const Row& row : rows) {
    // Packs both coordinates into one number: 5, 500 shows as 5500.
    SCOPED_TRACE(row.v * 1000 + row.h);
    WindowRef found = nullptr;
    EXPECT_EQ(FindWindow(Point{int16_t(row.v), int16_t(row.h)}, &found), row.part);
    EXPECT_EQ(found, row.window);
  }
  // MoveWindow takes h first, unlike Point, so the corner is at v 400, h 600.
  MoveWindow(w_, 600, 400, 1);  // now in front
  WindowRef found = nullptr;
  EXPECT_EQ(FindWindow(Point{450, 650}, &found), inContent);
  EXPECT_EQ(found, w_);
  Point p{0, 0};
  // The current port is still that of w_, set in SetUp, so its corner is what gets converted.
  LocalToGlobal(&p);
  EXPECT_EQ(p.h, 600);
  EXPECT_EQ(p.v, 400);
  cl::DisposeHostWindow(front);

  const Rect dot = R(10, 10, 11, 11), area = R(0, 0, 50, 50);
  PaintRect(&dot);
  RgnHandle update = NewRgn();
  // Shifts the area 5 to the right and 0 down. The dot moves from h 10 to h 15, and the five
  // columns left bare at the left edge are returned as the region to redraw.
  ScrollRect(&area, 5, 0, update);
  EXPECT_EQ(At(10, 10), 0xFFFFFFu);
  EXPECT_EQ(At(15, 10), 0u);
  Rect b;
  GetRegionBounds(update, &b);
  EXPECT_TRUE(Same(b, R(0, 0, 50, 5)));  // the strip scrolled in
  DisposeRgn(update);
}

}  // namespace

namespace {

// A new port draws on the screen's pixels, which start white however late
// they are first drawn on; two new ports see each other's drawing.
TEST(Screens, NewPortsShareTheScreensPixels) {
  GrafPtr old;
  GetPort(&old);
  CGrafPtr a = CreateNewPort();
  CGrafPtr b = CreateNewPort();
  const Point at{int16_t(300), int16_t(400)};
  // Asked before anything is drawn through either port, so this reads the starting colour.
  EXPECT_EQ(cl::test::Pixel(b, at), 0xFFFFFFu);
  SetPort(a);
  const Rect r = R(300, 400, 302, 402);
  PaintRect(&r);
  EXPECT_EQ(cl::test::Pixel(b, at), 0u);
  SetPort(nullptr);  // the screen's own port
  GrafPtr screen;
  GetPort(&screen);
  EXPECT_EQ(cl::test::Pixel(screen, at), 0u);
  // Erasing through the screen's port is seen from a as well, and leaves the shared pixels white
  // again.
  EraseRect(&r);
  EXPECT_EQ(cl::test::Pixel(a, at), 0xFFFFFFu);
  DisposePort(a);
  DisposePort(b);
  // Both ports are gone by now. The port that was current before the test is put back.
  SetPort(old);
}

// Drawing goes to the main screen, whose depth a test may lower.
TEST(Screens, TheDrawingDeviceIsTheMainScreenWithItsDepth) {
  GDHandle d = GetGDevice();
  ASSERT_EQ(d, GetMainDevice());
  ASSERT_NE((*d)->gdPMap, nullptr);
  EXPECT_EQ((*(*d)->gdPMap)->pixelSize, 32);
  // The device's pixel map covers the same rectangle as the device itself.
  EXPECT_TRUE(Same((*(*d)->gdPMap)->bounds, (*d)->gdRect));
  cl::test::SetPixelDepth(8);
  // The device is asked for again instead of using d, so the check holds for a caller that comes
  // after the change.
  EXPECT_EQ((*(*GetGDevice())->gdPMap)->pixelSize, 8);
  // The depth belongs to the shared screen and would otherwise carry over into later tests.
  cl::test::SetPixelDepth(32);
}

}  // namespace
