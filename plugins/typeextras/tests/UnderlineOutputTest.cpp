// Underlines as the host draws them: the PostScript the post-draw callback
// writes, the screen's line or polygon, and whole pages printed by the
// host's print job and rendered by Ghostscript as a separate process.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "TypeextrasTestKit.h"
#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Printing.h"
#include "carbonlite/Quickdraw.h"
#include "glue/ADConstants.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Print.h"
#include "typeextras/Markers.h"
#include "vfhost/PrintJob.h"

namespace {

using typeextras_test::TypeextrasTest;

constexpr Fixed F(double v) { return Fixed(v * 65536); }

class Underlines : public TypeextrasTest {
 protected:
  void SetUp() override {
    TypeextrasTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    layout_ = &Layout();
    model().addPages(*layout_, {1});
  }
  // A text box at (left, top) of page 1 whose text is the notation: '[' a
  // start marker, ']' an end marker with the next of the rules, '\r' a new
  // line; its characters at the given size.
  vfhost::Box& Story(const std::string& notation, const std::vector<rulerec>& rules, Fixed size = F(12),
                     Fixed left = F(36), Fixed top = F(36)) {
    std::string plain;
    for (char c : notation)
      if (c != '[' && c != ']') plain += c;
    vfhost::Box& box = model().addTextBox(*layout_, plain, 1, 1);
    box.frame[0] = top;
    box.frame[1] = left;
    box.frame[2] = top + F(200);
    box.frame[3] = left + F(300);
    txtattrib a = layout_->charSets[size_t(box.story->charRuns[0].first)];
    a.size = size;
    box.story->charRuns = {{vfhost::Model::charSet(*layout_, a, -1), int32_t(plain.size())}};
    Handle text = box.story->text;
    int32_t at = 0;
    size_t next = 0;
    for (char c : notation) {
      if (c == '[') {
        EXPECT_EQ(ad::adhidden_932(text, at, kStartMarker, 0, nullptr, nullptr), 0);
        at += 1;
      } else if (c == ']') {
        uint8_t b[20];
        WriteRule(rules.at(next++), b);
        EXPECT_EQ(ad::adhidden_932(text, at, kEndMarker, 20, b, nullptr), 0);
        at += 21;
      } else {
        at += 1;
      }
    }
    if (background_ >= 0) {
      box.background = 0;
      box.backgroundColour = background_;
    }
    model().makeCurrent(layout_, &box);
    return box;
  }
  // The run "a[bc]" drawn as the host would on PostScript output: its start
  // marker at x = 10, its end marker at x = 30 on the baseline.
  std::string PrintRun(const rulerec& rule, Fixed baseline = F(20), Fixed size = F(12)) {
    vfhost::Box& box = Story("a[bc]", {rule}, size);
    model().printValue1462 = 3;
    vfhost::printJob().drawingPostScript = true;
    model().printStream.clear();
    adhiddendrawrec pre{};
    pre.box = box.ref;
    pre.offset = 2;
    pre.h = F(10);
    EXPECT_EQ(fire(ADCB_HIDDENPREDRAW, &pre), 0);
    adhiddendrawrec post = pre;
    post.offset = 4;  // the end marker
    post.h = F(30);
    post.v = baseline;
    EXPECT_EQ(fire(ADCB_HIDDENPOSTDRAW, &post), 0);
    EXPECT_EQ(startpx, -1);  // the run ended here
    vfhost::printJob().drawingPostScript = false;
    return model().printStream;
  }
  static std::string Rule(const std::string& l, const std::string& t, const std::string& r, const std::string& b) {
    return "gsave newpath " + l + " " + t + " moveto " + l + " " + b + " lineto " + r + " " + b + " lineto " + r + " " +
           t + " lineto closepath eofill grestore\n";
  }
  vfhost::Color& Colour(int16_t n) {
    for (vfhost::Color& c : layout_->colors)
      if (c.number == n) return c;
    return layout_->colors.front();
  }
  vfhost::Layout* layout_ = nullptr;
  int16_t background_ = -1;  // the colour of the next story's box background
};

// The rectangle's place by unit, offset and size, the numbers as the host
// formats them less their unit, framed by the rule's colour.
TEST_F(Underlines, PostScriptRectangleFollowsTheRule) {
  struct Case {
    const char* what;
    rulerec rule;
    Fixed size;
    std::string expected;
  } cases[] = {
      {"offset 0, width 1 in points: the baseline to 1 point below", {-1, F(1), F(1), 0, 106, 1}, F(12),
       "0.0000 0.0000 0.0000 setrgbcolor\n"
       "gsave newpath 10 20 moveto 10 21 lineto 30 21 lineto 30 20 lineto closepath eofill grestore\n0 setgray\n"},
      {"half the size: the top 6 points above the baseline", {-1, F(1), F(1), F(0.5), 101, 2}, F(12),
       "1.0000 0.0000 0.0000 setrgbcolor\n" + Rule("10", "14", "30", "15") + "0 setgray\n"},
      {"fractions of a point at a shade", {-1, F(0.75), F(0.5), F(-1.5), 106, 4}, F(12),
       "0.5000 0.5000 1.0000 setrgbcolor\n" + Rule("10", "21.5", "30", "22.25") + "0 setgray\n"},
      {"a colour the document lacks is black", {-1, F(1), F(1), 0, 106, 99}, F(12),
       "0.0000 0.0000 0.0000 setrgbcolor\n" + Rule("10", "20", "30", "21") + "0 setgray\n"},
      {"a set's rule shows the set's values", {0, F(2), F(1), F(3), 106, 2}, F(12),
       "0.0000 0.0000 0.0000 setrgbcolor\n" + Rule("10", "20", "30", "21") + "0 setgray\n"},
      {"a deleted set's rule keeps the marker's values", {7, F(2), F(1), F(3), 106, 2}, F(12),
       "1.0000 0.0000 0.0000 setrgbcolor\n" + Rule("10", "17", "30", "19") + "0 setgray\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrintRun(c.rule, F(20), c.size), c.expected) << c.what;
    EXPECT_EQ(vfhost::printJob().textState.colour, 1) << c.what << ": the text state is restored";
    EXPECT_EQ(vfhost::printJob().textState.shade, F(1)) << c.what;
  }
}

// The plate, the trap bit and the background decide whether and where the
// rule is written.
TEST_F(Underlines, PlatesAndTrappingDecideTheRule) {
  const rulerec black{-1, F(1), F(1), 0, 106, 1}, red{-1, F(1), F(1), 0, 106, 2};
  const std::string plain = Rule("10", "20", "30", "21");
  Colour(2).properties.insert(0x10000);  // red at full shade: flagged for 319
  struct Case {
    const char* what;
    rulerec rule;
    bool trapBit, skipPlate, knockoutBackground, spotRule;
    Fixed trap;
    std::string expected;  // the rule's line, empty when it is left out
  } cases[] = {
      {"black over a flagged background with the trap bit", black, true, false, true, false, 0, ""},
      {"black over a flagged background without the trap bit", black, false, false, true, false, 0, plain},
      {"a plate the colour does not print on", red, false, true, false, false, 0, ""},
      {"a spread of a spot colour", red, true, false, false, true, F(0.25),
       Rule("9.75", "19.75", "30.25", "21.25")},
      {"a choke past half the width keeps a quarter point", red, true, false, false, true, F(-0.75),
       Rule("10.375", "20.375", "29.625", "20.625")},
      {"a process colour's trap is halved", red, true, false, false, false, F(0.5),
       Rule("9.75", "19.75", "30.25", "21.25")},
  };
  for (const Case& c : cases) {
    layout_->printVars[8] = c.trapBit ? 0x40 : 0;
    vfhost::printJob().trapSkip = c.skipPlate;
    vfhost::printJob().trap = c.trap;
    vfhost::printJob().trapColours.clear();
    Colour(2).spot = c.spotRule;
    background_ = c.knockoutBackground ? 2 : -1;
    const std::string ps = PrintRun(c.rule);
    const size_t at = ps.find("gsave");
    EXPECT_EQ(at == std::string::npos ? "" : ps.substr(at, ps.find('\n', at) + 1 - at), c.expected) << c.what;
    EXPECT_EQ(ps.substr(ps.size() - 10), "0 setgray\n") << c.what << ": the colour is ended";
    ASSERT_FALSE(vfhost::printJob().trapColours.empty()) << c.what;
    EXPECT_EQ(vfhost::printJob().trapColours[0], c.rule.colour) << c.what << ": the plate asked in the rule's colour";
    EXPECT_EQ(vfhost::printJob().textState.colour, 1) << c.what;
  }
}

// On screen (output kind 0) through the box's transformation into the
// current port: a rule thinner than a pixel is a line, a thicker one a
// painted polygon in the rule's colour.
TEST_F(Underlines, ScreenDrawsALineOrAPolygon) {
  const Rect bounds{100, 100, 300, 400};
  WindowRef window = cl::NewHostWindow(bounds, "layout");
  SetPort(GetWindowPort(window));
  CGrafPtr port = GetWindowPort(window);
  vfhost::printJob().screenTransform = {1, F(2), 0, 0, F(2), F(5), 0};  // 200 %, 5 pixels to the right
  struct Case {
    const char* what;
    Fixed width;
    const char* op;
    Rect rect;  // the polygon's box, or the line's pen bounds
  } cases[] = {
      {"a fifth of a point at 200 % is under half a pixel", F(0.2), "Line", {44, 17, 45, 42}},
      {"three points", F(3), "PaintPoly", {44, 17, 50, 41}},
  };
  for (const Case& c : cases) {
    cl::test::ClearOps(port);
    cl::test::ClearRaster(port);
    // "a[bc]" at (0, 10) of the page: its line's baseline at 22, the run
    // from x 6 to 18, both doubled and moved.
    vfhost::Box& box = Story("a[bc]", {{-1, c.width, F(1), 0, 106, 2}}, F(12), 0, F(10));
    ASSERT_EQ(vfhost::host().drawBox(box.ref), 0) << c.what;
    const auto& ops = cl::test::Ops(port);
    ASSERT_EQ(ops.size(), 1u) << c.what;
    EXPECT_EQ(ops[0].op, c.op) << c.what;
    EXPECT_EQ(ops[0].rect.top, c.rect.top) << c.what;
    EXPECT_EQ(ops[0].rect.left, c.rect.left) << c.what;
    EXPECT_EQ(ops[0].rect.bottom, c.rect.bottom) << c.what;
    EXPECT_EQ(ops[0].rect.right, c.rect.right) << c.what;
    EXPECT_EQ(ops[0].fore.red, 0xFFFF) << c.what;
    EXPECT_EQ(ops[0].fore.green, 0) << c.what;
    EXPECT_EQ(cl::test::Pixel(port, {44, 30}), 0xFF0000u) << c.what;
    EXPECT_EQ(cl::test::Pixel(port, {43, 30}), 0xFFFFFFu) << c.what;
    EXPECT_EQ(cl::test::Pixel(port, {44, 16}), 0xFFFFFFu) << c.what;
    RGBColor after{};
    GetForeColor(&after);
    EXPECT_EQ(after.red, 0) << c.what << ": the colour is ended";
  }
  cl::DisposeHostWindow(window);
}

// Whole pages: the host's print job draws a three-line story with a rule
// that goes on into the second line and one in the third; its PostScript
// runs cleanly in Ghostscript, and rendered at 72 dpi the rules'
// rectangles are filled in their colours where the rules and the lines'
// positions put them, with nothing just outside them.
class UnderlinePages : public Underlines {
 protected:
  std::string Shell(const std::string& command) {
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
      char buf[512];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      ::pclose(p);
    }
    return out;
  }
  void Print(const std::string& path) {
    PMPrintSession session = nullptr;
    PMPageFormat format = nullptr;
    PMPrintSettings settings = nullptr;
    PMCreateSession(&session);
    PMCreatePageFormat(&format);
    PMCreatePrintSettings(&settings);
    CFStringRef p = CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, p, kCFURLPOSIXPathStyle, false);
    PMSessionSetDestination(session, settings, kPMDestinationFile, CFSTR("application/postscript"), url);
    CFRelease(url);
    CFRelease(p);
    EXPECT_EQ(ad::adprint_4690(format, settings), 0);
    EXPECT_EQ(ad::addoc_496(0, 0, 0, 0), 0);
    PMRelease(settings);
    PMRelease(format);
    PMRelease(session);
  }
};

TEST_F(UnderlinePages, GhostscriptFillsTheRulesWhereTheLinesPutThem) {
  // Letters without descenders, so that only rules lie below the baselines.
  const rulerec first{-1, F(3), F(1), F(-2), 106, 2};      // red, 2 to 5 points below
  const rulerec second{-1, F(2), F(1), F(-0.25), 101, 4};  // blue, from a quarter of 12 points below
  const Fixed left = F(36), top = F(36);
  Story("ab[cd\ref]hi\rk[lm]n", {first, second}, F(12), left, top);
  ASSERT_EQ(model().printValue1462, 0);
  const std::string work = disk() + "/job.ps";
  Print(work);
  EXPECT_EQ(model().printValue1462, 0) << "the output kind is the job's only";
  const std::string gs = "gs -q -dBATCH -dNOPAUSE -dSHORTERRORS ";
  EXPECT_EQ(Shell(gs + "-sDEVICE=nullpage '" + work + "' 2>&1"), "");
  EXPECT_EQ(Shell(gs + "-sDEVICE=ppmraw -r72 -o '" + disk() + "/job.ppm' '" + work + "' 2>&1"), "");
  std::ifstream f(disk() + "/job.ppm", std::ios::binary);
  std::string magic;
  f >> magic;
  while (f >> std::ws && f.peek() == '#') f.ignore(1 << 16, '\n');
  int width = 0, height = 0, max = 0;
  f >> width >> height >> max;
  f.get();
  ASSERT_EQ(magic, "P6");
  ASSERT_EQ(max, 255);
  std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
  f.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
  ASSERT_TRUE(f);
  // The pixel holding the point (x, y), top-down page points, as 0xRRGGBB.
  auto at = [&](double x, double y) {
    const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  };

  // Lines are 12 points deep plus what their rules hang below the
  // baseline: width - offset + 1 point, or width + 1 - offset x size; the
  // text's characters are 6 points wide.
  const double x0 = left / 65536.0, y0 = top / 65536.0;
  const double extra1 = 3 - (-2) + 1;
  const double base1 = y0 + 12, base2 = base1 + extra1 + 12, base3 = base2 + extra1 + 12;
  struct Rule {
    const char* what;
    double left, right, top, bottom;
    uint32_t colour;
    bool atFrame;  // starts at the box's left edge, where its frame is stroked
  } rules[] = {
      {"the first rule on line 1", x0 + 2 * 6, x0 + 4 * 6, base1 + 2, base1 + 5, 0xFF0000, false},
      {"its end on line 2", x0, x0 + 2 * 6, base2 + 2, base2 + 5, 0xFF0000, true},
      {"the second rule on line 3", x0 + 6, x0 + 3 * 6, base3 + 0.25 * 12, base3 + 0.25 * 12 + 2, 0x0000FF, false},
  };
  for (const Rule& r : rules) {
    const double mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
    EXPECT_EQ(at(mx, my), r.colour) << r.what;
    EXPECT_EQ(at(r.left + 0.5, r.top + 0.5), r.colour) << r.what << ": its top-left pixel";
    EXPECT_EQ(at(r.right - 0.5, r.bottom - 0.5), r.colour) << r.what << ": its bottom-right pixel";
    if (!r.atFrame) {
      EXPECT_EQ(at(r.left - 0.5, my), 0xFFFFFFu) << r.what << ": left of it";
    }
    EXPECT_EQ(at(r.right + 0.5, my), 0xFFFFFFu) << r.what << ": right of it";
    EXPECT_EQ(at(mx, r.top - 0.5), 0xFFFFFFu) << r.what << ": above it";
    EXPECT_EQ(at(mx, r.bottom + 0.5), 0xFFFFFFu) << r.what << ": below it";
  }
  // Past the first rule's end on line 2 nothing is underlined.
  EXPECT_EQ(at(x0 + 3 * 6, base2 + 3), 0xFFFFFFu);
  // The text is there, black, above each baseline.
  EXPECT_EQ(at(x0 + 1, base1 - 3), 0u);
  EXPECT_EQ(at(x0 + 1, base3 - 3), 0u);
}

}  // namespace
