// Drawing text-edit fields into a recording port: lines, the selection and
// caret by inversion, the caret blink and activation by window. Font 3 at
// 12 points: lower-case letters 6 pixels wide, space 3, ascent 9, descent 3.
#include <cstring>
#include <string>
#include <vector>

#include "VEKit.h"
#include "xmlweave/VETextEdit.h"
#include "xmlweave/VEdit.h"

namespace {

// Each test runs against a raster and an op log that SetUp has just emptied. Checks read the log
// for what was drawn and where, and the raster for the pixels that came out. Most tests clear the
// log once more after building the field, so that the counts hold just the call under test.
class VEDrawTest : public xmltest::FieldTest {
 protected:
  // The base runs first, so that whatever its setup draws or logs is cleared as well.
  void SetUp() override {
    FieldTest::SetUp();
    cl::test::ClearRaster(port_);
    cl::test::ClearOps(port_);
  }
  // A field at (100, 100) in the port, wrapping at width.
  VEHandle Make(const std::string& text, long flags, short width = 60) {
    // A Rect lists top, left, bottom, right: the view is 60 pixels high and as wide as the wrap
    // width, with its first line starting at x 100.
    Rect view{100, 100, 160, int16_t(100 + width)};
    VEHandle f = nullptr;
    RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_EQ(venew(&f, &view, &view, width, &white, flags, &style_, 0), noErr);
    // The length is passed explicitly, so text holding zero bytes, as the object records below do,
    // arrives whole.
    EXPECT_EQ(vesettext(f, reinterpret_cast<const unsigned char*>(text.data()), long(text.size()), 0), noErr);
    return f;
  }
  // Returns copies in the order they were logged, so a result stays valid after a later ClearOps.
  std::vector<cl::test::QDOp> OpsNamed(const std::string& name) {
    std::vector<cl::test::QDOp> out;
    for (const cl::test::QDOp& op : cl::test::Ops(port_))
      if (op.op == name) out.push_back(op);
    return out;
  }
};

constexpr long kShown = VEFLAG_VISIBLE | VEFLAG_ENABLED | VEFLAG_MODIFIABLE | VEFLAG_EDITABLE | VEFLAG_SHOWCARET;

TEST_F(VEDrawTest, ACaretAtASoftWrapIsDrawnByItsAffinity) {
  // "aaaaa " (33 pixels) wraps before "bbbbb" at a width of 60.
  VEHandle f = Make("aaaaa bbbbb", kShown);
  // Becoming current shows the caret at once, so the log is cleared after this call and not before
  // it.
  vesetcurrentfield(f);
  cl::test::ClearOps(port_);
  // Offset 6 is both the end of the first line and the start of the second; the last two arguments
  // choose between them, 1 for the end and 0 for the start.
  vedrawselrange(f, 6, 6, 1, 1);
  vedrawselrange(f, 6, 6, 0, 0);
  const std::vector<cl::test::QDOp> lines = OpsNamed("Line");
  ASSERT_EQ(lines.size(), 2u);
  // Five letters and the space put the first caret at 133, behind the trailing space; the second
  // stands at the left edge, one line lower.
  EXPECT_EQ(lines[0].from.h, 100 + 5 * 6 + 3);
  EXPECT_EQ(lines[1].from.h, 100);
  EXPECT_GT(lines[1].from.v, lines[0].from.v);
  // A line includes its end point, so a caret covering 9 + 3 = 12 rows ends 11 below its start.
  EXPECT_EQ(lines[0].to.v - lines[0].from.v, 9 + 3 - 1);
}

TEST_F(VEDrawTest, AFullWidthSelectionRunsToTheWrapWidthAndDrawingItTwiceRestoresThePort) {
  // Lines "aaaaa " [0, 6), "bbbbb\r" [6, 12), "ccc" [12, 15).
  VEHandle f = Make("aaaaa bbbbb\rccc", kShown | VEFLAG_FULLWIDTHSEL);
  vesetcurrentfield(f);
  veupdate(f);
  // Taken after the field is current and drawn, so that the two selection calls are the sole
  // difference from it.
  const std::vector<uint32_t> before = cl::test::Raster(port_);
  cl::test::ClearOps(port_);
  vedrawselrange(f, 2, 14, 0, 1);
  const std::vector<cl::test::QDOp> rects = OpsNamed("PaintRect");
  ASSERT_EQ(rects.size(), 3u);
  // The range starts two letters into the first line (112) and ends two letters into the third
  // (112). The lines it runs past are filled to 160, although "aaaaa " ends at 133 and "bbbbb" at
  // 130.
  const int16_t lefts[] = {100 + 12, 100, 100}, rights[] = {160, 160, 100 + 12};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rects[i].rect.left, lefts[i]) << i;
    EXPECT_EQ(rects[i].rect.right, rights[i]) << i;
    EXPECT_EQ(rects[i].rect.bottom - rects[i].rect.top, 12) << i;
  }
  EXPECT_NE(cl::test::Raster(port_), before);
  // Inverting the same rectangles again brings back the old pixels, which is how a selection is
  // removed without redrawing text.
  vedrawselrange(f, 2, 14, 0, 1);
  EXPECT_EQ(cl::test::Raster(port_), before);
}

TEST_F(VEDrawTest, LinesAreDrawnInPiecesBetweenTabsAndWithoutTrailingSpaces) {
  struct Case {
    std::string text;
    long flags;
    std::vector<std::pair<std::string, int>> pieces;  // text and its x
  };
  // The tab splits the text and moves "c" to 136, though "ab" ends at 112. Fifteen letters and two
  // spaces take 96 pixels, so "bbbbb" (30) passes 120 and wraps, and the spaces are left out of
  // the drawn piece. With VEFLAG_INVISIBLES a return is drawn as the byte 0xA6.
  const Case cases[] = {
      {"ab\tc", 0, {{"ab", 100}, {"c", 136}}},
      {"abc", VEFLAG_PASSWORD, {{"***", 100}}},
      {"aaaaaaaaaaaaaaa  bbbbb", 0, {{"aaaaaaaaaaaaaaa", 100}, {"bbbbb", 100}}},
      {"a\rb", VEFLAG_INVISIBLES, {{"a\xA6", 100}, {"b", 100}}},
  };
  for (const Case& c : cases) {
    VEHandle f = Make(c.text, VEFLAG_VISIBLE | VEFLAG_ENABLED | c.flags, 120);
    cl::test::ClearOps(port_);
    veupdate(f);
    const std::vector<cl::test::QDOp> texts = OpsNamed("DrawText");
    // Must be fatal, since the loop indexes the expected pieces by the number of drawn ones.
    ASSERT_EQ(texts.size(), c.pieces.size()) << c.text;
    for (size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(texts[i].text, c.pieces[i].first) << c.text;
      EXPECT_EQ(texts[i].from.h, c.pieces[i].second) << c.text;
    }
    vedispose(&f);
  }
}

TEST_F(VEDrawTest, ALineLongerThan1023BytesIsDrawnUpToThatPoint) {
  // VEFLAG_NOWRAP keeps all 1500 letters on one line, far wider than the view.
  VEHandle f = Make(std::string(1500, 'a'), VEFLAG_VISIBLE | VEFLAG_ENABLED | VEFLAG_NOWRAP, 120);
  cl::test::ClearOps(port_);
  veupdate(f);
  size_t drawn = 0;
  // Adding up the sizes makes the result independent of how many DrawText calls the line is split
  // into.
  for (const cl::test::QDOp& op : OpsNamed("DrawText")) drawn += op.text.size();
  EXPECT_EQ(drawn, 1024u);
}

TEST_F(VEDrawTest, RedrawingPaintsEachBandAndDeferredFieldsInvalidateInstead) {
  VEHandle f = Make("ab\rcd", VEFLAG_VISIBLE | VEFLAG_ENABLED, 120);
  cl::test::ClearOps(port_);
  veredraw(f, 0, 2);
  EXPECT_EQ(OpsNamed("DrawText").size(), 2u);
  EXPECT_FALSE(OpsNamed("EraseRect").empty());
  EXPECT_TRUE(OpsNamed("InvalRect").empty());
  // The erased band right of "ab" keeps the text's own pixels.
  EXPECT_EQ(cl::test::Pixel(port_, Point{int16_t(100 + 9), 130}), 0xFFFFFFu);
  vesetflags(f, VEFLAG_DEFERDRAW);
  cl::test::ClearOps(port_);
  veredraw(f, 0, 2);
  EXPECT_TRUE(OpsNamed("DrawText").empty());
}

TEST_F(VEDrawTest, AnImageWithoutPictureAndBorderIsFramedWithOnePixel) {
  imgrec img{};
  // The size counts the bytes after the code, 24 for a record without strings.
  img.size = 24;
  img.width = 20;
  img.height = 10;
  std::string text = "a\x0e";
  text.append(reinterpret_cast<const char*>(&img), sizeof img);
  text += "b";
  VEHandle f = Make(text, VEFLAG_VISIBLE | VEFLAG_ENABLED, 120);
  cl::test::ClearOps(port_);
  veupdate(f);
  const std::vector<cl::test::QDOp> frames = OpsNamed("FrameRect");
  ASSERT_EQ(frames.size(), 1u);
  const Rect r = frames[0].rect;
  EXPECT_EQ(r.left, 100 + 6);
  EXPECT_EQ(r.right - r.left, 20);
  EXPECT_EQ(r.bottom - r.top, 10);
  // Rect's right and bottom lie just outside it, so the far corner is at right - 1, bottom - 1.
  // Black corners with white one pixel further in prove a frame one pixel thick.
  EXPECT_EQ(cl::test::Pixel(port_, Point{r.top, r.left}), 0u);
  EXPECT_EQ(cl::test::Pixel(port_, Point{int16_t(r.bottom - 1), int16_t(r.right - 1)}), 0u);
  EXPECT_EQ(cl::test::Pixel(port_, Point{int16_t(r.top + 1), int16_t(r.left + 1)}), 0xFFFFFFu);
  const std::vector<cl::test::QDOp> texts = OpsNamed("DrawText");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1].text, "b");
  // The image advances the line by its width of 20, so "b" starts at 126, flush with the image's
  // right edge.
  EXPECT_EQ(texts[1].from.h, 100 + 6 + 20);
}

TEST_F(VEDrawTest, TheCaretBlinksByInversion) {
  VEHandle f = Make("ab", kShown);
  // Selecting before the field is current leaves the caret undrawn, which gives the blank picture
  // to compare with.
  vesetselect(f, 1, 1, 0);
  const std::vector<uint32_t> blank = cl::test::Raster(port_);
  vesetcurrentfield(f);  // becoming current shows the caret at once
  const std::vector<uint32_t> shown = cl::test::Raster(port_);
  EXPECT_NE(shown, blank);
  // The first veidle takes the caret away and the second puts it back, pixel for pixel.
  veidle();
  EXPECT_EQ(cl::test::Raster(port_), blank);
  veidle();
  EXPECT_EQ(cl::test::Raster(port_), shown);
  // A range does not blink.
  vesetselect(f, 0, 2, 0);
  const std::vector<uint32_t> range = cl::test::Raster(port_);
  veidle();
  EXPECT_EQ(cl::test::Raster(port_), range);
}

TEST_F(VEDrawTest, ChangingTheCurrentFieldHidesTheOldSelection) {
  VEHandle a = Make("ab", kShown);
  vesetselect(a, 0, 1, 0);
  // Glyph cells are drawn solid, which inversion leaves alone: compare the
  // highlight on a cleared screen.
  cl::test::ClearRaster(port_);
  const std::vector<uint32_t> blank = cl::test::Raster(port_);
  vesetcurrentfield(a);
  EXPECT_NE(cl::test::Raster(port_), blank);
  // An empty text, moved to its own place below, leaves the caret as b's mark on the screen, clear
  // of a's highlight.
  VEHandle b = Make("", kShown | VEFLAG_NOBACK);
  (**b).view = Rect{200, 200, 220, 260};
  vesetcurrentfield(b);  // shows b's caret, hides a's range
  // With no current field b's caret goes too, so a fully blank raster shows that both fields
  // cleaned up.
  vesetcurrentfield(nullptr);
  EXPECT_EQ(cl::test::Raster(port_), blank);
}

TEST_F(VEDrawTest, ActivatingAPortAgainRestoresItsCurrentField) {
  VEHandle f = Make("ab", kShown);
  veactivate(port_);
  vesetcurrentfield(f);
  // Deactivating leaves no current field but marks f with VEFLAG_WASACTIVE; activating the same
  // port makes f current again and takes the mark away.
  vedeactivate(port_);
  EXPECT_EQ(vecurrentfield(), nullptr);
  EXPECT_TRUE((**f).flags & VEFLAG_WASACTIVE);
  EXPECT_FALSE((**f).flags & VEFLAG_ACTIVE);
  veactivate(port_);
  EXPECT_EQ(vecurrentfield(), f);
  EXPECT_FALSE((**f).flags & VEFLAG_WASACTIVE);
}

}  // namespace

namespace {

// An object's bytes: its code, then the record.
template <class R>
std::string Object(uint8_t code, const R& record, const std::string& tail = "") {
  std::string s(1, char(code));
  // For an array argument R is the array type itself, so sizeof covers all its bytes, as with the
  // 32-byte swatch below.
  s.append(reinterpret_cast<const char*>(&record), sizeof record);
  return s + tail;
}

TEST_F(VEDrawTest, AnImageWithoutPictureShowsItsCaptionCentredAndClipped) {
  imgrec img{};
  // Strings are stored with a length byte in front and count towards the size: 24 + 4 = 28.
  img.size = int16_t(24 + 1 + 2 + 1);  // the caption "ab" and an empty second string
  img.width = 40;
  img.height = 20;
  // The literal is split because "\x02ab" would be read as one hex escape, and the length 4 keeps
  // the closing zero byte, which is the empty string.
  VEHandle f = Make("x" + Object(VECHAR_IMAGE, img, std::string("\x02" "ab\x00", 4)), VEFLAG_VISIBLE | VEFLAG_ENABLED,
                    120);
  cl::test::ClearOps(port_);
  veupdate(f);
  const std::vector<cl::test::QDOp> texts = OpsNamed("DrawText");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1].text, "ab");
  // Inside the one-pixel frame from x 106: 38 pixels wide, "ab" 12.
  EXPECT_EQ(texts[1].from.h, 107 + (38 - 12) / 2);
  EXPECT_EQ(GetPortTextFont(port_), 0);  // the port's font came back (it was 0)
}

TEST_F(VEDrawTest, APictureFromTheDialogFieldsTableIsDrawnAtTheImagesCorner) {
  VEdit owner(1, VEdit::kEditFlags, 0);
  VEHandle f = Make("a", VEFLAG_VISIBLE | VEFLAG_ENABLED | VEFLAG_EDITABLE | VEFLAG_MODIFIABLE | VEFLAG_STYLED, 120);
  owner.AttachField(f);
  // A 2 x 2 red picture framed at (5, 5).
  const uint32_t red = 0xFFFF0000u;
  std::string bytes(sizeof(Picture), '\0');
  // The frame lies away from the origin on purpose of the check: drawing must shift it to the
  // image's corner. The size covers the header and four pixels of 4 bytes.
  Picture pic{int16_t(sizeof(Picture) + 16), {5, 5, 7, 7}};
  std::memcpy(bytes.data(), &pic, sizeof pic);
  for (int i = 0; i < 4; ++i) bytes.append(reinterpret_cast<const char*>(&red), 4);
  Handle h = nullptr;
  ASSERT_EQ(PtrToHand(bytes.data(), &h, Size(bytes.size())), noErr);
  owner.SetSelect(1, 1, false);
  ASSERT_EQ(owner.InsertImage(h, 1, 10, 10, 0, 0), noErr);
  cl::test::ClearOps(port_);
  veupdate(f);
  const std::vector<cl::test::QDOp> pics = OpsNamed("DrawPicture");
  ASSERT_EQ(pics.size(), 1u);
  EXPECT_EQ(pics[0].rect.left, 100 + 6);
  // The picture keeps its own width of 2 and is not stretched to the image's 10.
  EXPECT_EQ(pics[0].rect.right - pics[0].rect.left, 2);
  EXPECT_TRUE(OpsNamed("FrameRect").empty());  // border 0 with a picture: no frame
  // The field is detached while owner still exists, and the picture is released after the last
  // drawing that uses it.
  owner.AttachField(nullptr);
  DisposeHandle(h);
}

TEST_F(VEDrawTest, ColourBoxesAndRoundBulletsArePainted) {
  // swatchrec: size, off flag, on flag, the colour at byte 4, width at 28,
  // height at 30 (native 16-bit fields).
  uint8_t swatch[32] = {};
  const int16_t size = 32, width = 8, height = 5;
  std::memcpy(swatch, &size, 2);
  // Byte 3 is the on flag; the off flag at byte 2 stays zero.
  swatch[3] = 1;
  const RGBColor green{0, 0xFFFF, 0};
  std::memcpy(swatch + 4, &green, sizeof green);
  std::memcpy(swatch + 28, &width, 2);
  std::memcpy(swatch + 30, &height, 2);
  // The second value picks the shape: 5 is painted as a solid oval, 6 is framed as a ring.
  bulletrec filled{8, 5, 0, 1, 0, 0}, empty{8, 6, 0, 1, 0, 0};
  std::string text = "a";
  text.append(Object(VECHAR_SWATCH, swatch)).append(Object(VECHAR_BULLET, filled)).append(Object(VECHAR_BULLET, empty));
  VEHandle f = Make(text + "b", VEFLAG_VISIBLE | VEFLAG_ENABLED, 120);
  cl::test::ClearOps(port_);
  veupdate(f);
  const std::vector<cl::test::QDOp> paints = OpsNamed("PaintRect");
  ASSERT_FALSE(paints.empty());
  // The box is the last PaintRect logged, so earlier ones don't matter; the assertion above keeps
  // back() off an empty vector.
  const Rect box = paints.back().rect;
  EXPECT_EQ(box.left, 100 + 6);
  EXPECT_EQ(box.right - box.left, 8);
  EXPECT_EQ(box.bottom - box.top, 5);
  EXPECT_EQ(cl::test::Pixel(port_, Point{box.top, box.left}), 0x00FF00u);
  ASSERT_EQ(OpsNamed("PaintOval").size(), 1u);
  ASSERT_EQ(OpsNamed("FrameOval").size(), 1u);
  const Rect oval = OpsNamed("PaintOval")[0].rect;
  EXPECT_EQ(oval.right - oval.left, 6);
  EXPECT_EQ(oval.bottom - oval.top, 6);
  // Each glyph bullet is 11 pixels wide; its shape ends 5 before that.
  EXPECT_EQ(oval.right, 100 + 6 + 11 - 5);
  EXPECT_EQ(cl::test::Pixel(port_, Point{int16_t(oval.top + 3), int16_t(oval.left + 3)}), 0u);
  const Rect ring = OpsNamed("FrameOval")[0].rect;
  // The same inner point is black in the solid bullet and white here, which tells the ring from
  // the disc.
  EXPECT_EQ(cl::test::Pixel(port_, Point{int16_t(ring.top + 3), int16_t(ring.left + 3)}), 0xFFFFFFu);
}

TEST_F(VEDrawTest, SelectionsOfFieldsWithABackgroundAreHighlighted) {
  cl::test::SetHiliteColor({0x9999, 0xCCCC, 0xFFFF});
  // Two spaces (3 pixels each) between letters: background to highlight.
  VEHandle f = Make("a  b", kShown);
  vesetcurrentfield(f);
  veupdate(f);
  const std::vector<uint32_t> before = cl::test::Raster(port_);
  // The "a" covers columns 100 to 105 and the first space 106 to 108, so column 108 shows plain
  // background.
  const Point inSpace{105, 100 + 6 + 2};
  ASSERT_EQ(cl::test::Pixel(port_, inSpace), 0xFFFFFFu);
  vedrawselrange(f, 1, 3, 0, 1);
  EXPECT_EQ(cl::test::Pixel(port_, inSpace), 0x99CCFFu);
  EXPECT_EQ(LMGetHiliteMode() & pHiliteBit, pHiliteBit);  // set again after drawing
  // Highlighting swaps the background and highlight colours, so a second call swaps them back.
  vedrawselrange(f, 1, 3, 0, 1);
  EXPECT_EQ(cl::test::Raster(port_), before);
  // Without a background (VEFLAG_NOBACK) the range is simply inverted.
  (**f).flags |= VEFLAG_NOBACK;
  vedrawselrange(f, 1, 3, 0, 1);
  EXPECT_EQ(cl::test::Pixel(port_, inSpace), 0u);
}

TEST_F(VEDrawTest, ABlendDrawsWithTheOpColourAndEveryPassRestoresTheTextMode) {
  VEHandle f = Make("abc", VEFLAG_VISIBLE | VEFLAG_ENABLED);
  (**f).blend = 0x8000;
  // srcBic differs from the srcOr expected below: a pass ends by setting srcOr, not by bringing
  // back the mode it found.
  TextMode(srcBic);
  cl::test::ClearOps(port_);
  veredraw(f, 0, 0);
  EXPECT_EQ(GetPortTextMode(port_), srcOr);  // veenddraw's
  ASSERT_FALSE(OpsNamed("DrawText").empty());
  // Within a pass black painted over white at half weight is mid grey.
  cl::test::ClearRaster(port_);
  vestartdraw(f, false);
  EXPECT_EQ(GetPortTextMode(port_), blend);
  const Rect r{150, 150, 152, 152};
  PaintRect(&r);
  // The weight 0x8000 is half of the full range, so black over white gives 0x7F in each component.
  EXPECT_EQ(cl::test::Pixel(port_, Point{150, 150}), 0x7F7F7Fu);
  veenddraw(f);
  EXPECT_EQ(GetPortTextMode(port_), srcOr);
}

}  // namespace

namespace {

TEST_F(VEDrawTest, RunsDrawInTheirLinkOrStyleColourAndDisabledLinesDimmed) {
  VEHandle f = Make("ab cd ef", VEFLAG_VISIBLE | VEFLAG_ENABLED | VEFLAG_STYLED, 120);
  RGBColor red{0xFFFF, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF}, blue{0, 0, 0xFFFF};
  // The last colour is the one used for visited links: "cd" gets VEFACE_VISITED below and is drawn
  // blue, while "ab" is drawn red.
  vesethotlinkstyle(f, 0, &red, &red, &blue);
  VESTYLEREC s = style_;
  s.linkId = 2;
  ASSERT_EQ(vesetstylerange(f, &s, VEMASK_LINK, 0, 2), noErr);
  s.linkId = 3;
  s.face = int16_t(VEFACE_VISITED);
  ASSERT_EQ(vesetstylerange(f, &s, VEMASK_LINK | long(VEFACE_VISITED), 3, 5), noErr);
  VESTYLEREC green = style_;
  green.green = 0x80;
  ASSERT_EQ(vesetstylerange(f, &green, VEMASK_COLOR, 6, 8), noErr);
  cl::test::ClearOps(port_);
  veupdate(f);
  std::vector<uint16_t> colours;
  // Folds a colour into one number: 1 for red, 2 for blue, otherwise the green component, which
  // makes black 0.
  for (const cl::test::QDOp& op : OpsNamed("DrawText")) colours.push_back(op.fore.red ? 1 : op.fore.blue ? 2 : op.fore.green);
  // The spaces are runs of their own and stay black. The style's 8-bit green 0x80 is widened to
  // 0x8080 by repeating the byte.
  EXPECT_EQ(colours, (std::vector<uint16_t>{1, 0, 2, 0, 0x8080}));
  // A white link colour leaves the style's colour.
  vesethotlinkstyle(f, 0, &white, &white, &white);
  cl::test::ClearOps(port_);
  veupdate(f);
  EXPECT_EQ(OpsNamed("DrawText")[0].fore.red, 0);
  // A disabled list line draws halfway to the white background.
  VEHandle list = Make("\x01off\ron\r", VEFLAG_VISIBLE | VEFLAG_ENABLED | VEFLAG_LIST | VEFLAG_NOWRAP, 120);
  cl::test::ClearOps(port_);
  veupdate(list);
  const std::vector<cl::test::QDOp> texts = OpsNamed("DrawText");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "off");
  // Black is 0 and white 0xFFFF, so halfway is 0x7FFF. The leading byte 1 that disables the line
  // is not drawn.
  EXPECT_EQ(texts[0].fore.red, 0x7FFF);
  EXPECT_EQ(texts[1].fore.red, 0);
}

}  // namespace

namespace {

// Typing redraws from the line ahead of the change to the end; the lines
// before it are not drawn again.
TEST_F(VEDrawTest, TypingRedrawsFromTheLineAheadOfTheChange) {
  // "aaaaa " [0, 6), "bbbbb " [6, 12), "ccccc " [12, 18), "ddddd" at width 60.
  VEHandle f = Make("aaaaa bbbbb ccccc ddddd", kShown);
  cl::test::ClearOps(port_);
  ASSERT_EQ(veputchars(f, reinterpret_cast<const unsigned char*>("x"), 1, 14, 0, false, nullptr), noErr);
  std::vector<std::string> drawn;
  for (const cl::test::QDOp& op : OpsNamed("DrawText")) drawn.push_back(op.text);
  // The "x" lands two letters into the third line. Redrawing starts one line earlier because a
  // change can alter what fits there; "aaaaa" is left alone.
  EXPECT_EQ(drawn, (std::vector<std::string>{"bbbbb", "ccxccc", "ddddd"}));
  cl::test::ClearOps(port_);
  // Without one "a" the first line has 27 pixels and "bbbbb" adds 30, so the word moves up within
  // 60; "ccxccc" (36) still doesn't fit behind it.
  ASSERT_EQ(vedeleterange(f, 3, 4), noErr);
  drawn.clear();
  for (const cl::test::QDOp& op : OpsNamed("DrawText")) drawn.push_back(op.text);
  // "aaaa bbbbb " now fits the first line.
  EXPECT_EQ(drawn, (std::vector<std::string>{"aaaa bbbbb", "ccxccc", "ddddd"}));
}

}  // namespace
