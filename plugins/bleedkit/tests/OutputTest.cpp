// Bleed in the output: the print-job simulator prints and saves EPS pages
// enlarged by the plug-in's answers, drawing the boxes that reach past the
// trim into the bleed. Ghostscript's bbox device measures what was drawn.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "BleedkitTestKit.h"
#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Printing.h"
#include "vfhost/HostFn.h"

namespace {

using bleedkit_test::BleedTest;
using bleedkit_test::Pt;

constexpr int kWidth = 200, kHeight = 300;

std::string Run(const std::string& command) {
  std::string out;
  if (std::FILE* f = ::popen((command + " 2>&1").c_str(), "r")) {
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    ::pclose(f);
  }
  return out;
}

// The %%HiResBoundingBox of each page the bbox device reports, measured at
// 720 dpi, as (llx, lly, urx, ury) in points.
using Bounds = std::array<double, 4>;
std::vector<Bounds> DrawnBoxes(const std::string& file) {
  std::istringstream in(Run("gs -q -dBATCH -dNOPAUSE -dSAFER -r720 -sDEVICE=bbox " + file));
  std::vector<Bounds> boxes;
  for (std::string line; std::getline(in, line);) {
    Bounds b{};
    if (std::sscanf(line.c_str(), "%%%%HiResBoundingBox: %lf %lf %lf %lf", &b[0], &b[1], &b[2], &b[3]) == 4)
      boxes.push_back(b);
  }
  return boxes;
}

// The device rounds outward to its pixels (0.1 pt here).
void ExpectBounds(const Bounds& got, const Bounds& want) {
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 0.15) << "edge " << i;
}

std::string Box(int llx, int lly, int urx, int ury) {
  return std::to_string(llx) + " " + std::to_string(lly) + " " + std::to_string(urx) + " " + std::to_string(ury);
}

class BleedOutput : public BleedTest {
 protected:
  void SetUp() override {
    BleedTest::SetUp();
    ASSERT_TRUE(Start().setUp());
  }
  // Pages of 200 x 300 pt, one per spread; on page 1 a background reaching
  // 50 pt past the trim on every side, on page 2 a box exactly at the trim.
  vfhost::Layout& Pages(int count) {
    vfhost::Layout& l = model().newLayout(model().newProject("P"), "L");
    l.pageWidth = Pt(kWidth);
    l.pageHeight = Pt(kHeight);
    model().addPages(l, std::vector<int>(size_t(count), 1));
    for (int16_t p = 1; p <= count; ++p) {
      const vfhost::Page& page = l.pages[size_t(p - 1)];
      vfhost::Box& b = model().addPictureBox(l, page.spread, p);
      const Fixed reach = p == 1 ? Pt(50) : 0;
      b.frame[0] = page.rect[0] - reach;
      b.frame[1] = page.rect[1] - reach;
      b.frame[2] = page.rect[2] + reach;
      b.frame[3] = page.rect[3] + reach;
    }
    model().makeCurrent(&l);
    return l;
  }
  std::string Documents() const { return disk() + "/Documents"; }
};

TEST_F(BleedOutput, EpsPageGrowsByTheUniformEpsBleed) {
  Pages(1);
  gUsingPrintValues = 0;
  gAsymBleedRec.epstype = 1;
  gAsymBleedRec.epsuniform = Pt(9);
  gAsymBleedRec.printtype = 1;  // the print half does not matter
  gAsymBleedRec.print[kLeft] = Pt(30);
  const std::string eps = Documents() + "/page.eps";
  ASSERT_EQ(vfhost::SavePageAsEps(1, eps), 0);
  std::ifstream in(eps);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string want = Box(0, 0, kWidth + 18, kHeight + 18);
  EXPECT_NE(text.find("%%BoundingBox: " + want + "\n"), std::string::npos) << text.substr(0, 200);
  const std::vector<Bounds> drawn = DrawnBoxes(eps);
  ASSERT_GE(drawn.size(), 1u);
  ExpectBounds(drawn[0], {0, 0, kWidth + 18, kHeight + 18});
}

TEST_F(BleedOutput, PrintedPagesGrowByEachSidesBleed) {
  Pages(2);
  gUsingPrintValues = 1;
  gAsymBleedRec.printtype = 1;
  gAsymBleedRec.setFlag(kClipBit, true);
  const int top = 3, bottom = 6, left = 9, right = 12;
  gAsymBleedRec.print[kTop] = Pt(top);
  gAsymBleedRec.print[kBottom] = Pt(bottom);
  gAsymBleedRec.print[kLeft] = Pt(left);
  gAsymBleedRec.print[kRight] = Pt(right);

  const std::string ps = Documents() + "/job.ps";
  PMPrintSession session = nullptr;
  PMPrintSettings settings = nullptr;
  ASSERT_EQ(PMCreateSession(&session), noErr);
  ASSERT_EQ(PMCreatePrintSettings(&settings), noErr);
  CFStringRef path = CFStringCreateWithCString(nullptr, ps.c_str(), kCFStringEncodingUTF8);
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, false);
  ASSERT_EQ(PMSessionSetDestination(session, settings, kPMDestinationFile, CFSTR("application/postscript"), url),
            noErr);
  CFRelease(url);
  CFRelease(path);
  vfhost::printJob().printSettings = settings;
  auto print = reinterpret_cast<ad::HostFn<ad::G_addoc, 496>::Type>(vfhost::host().implementation(ad::G_addoc, 496));
  EXPECT_EQ(print(0, 0, 0, 0), 0);
  vfhost::printJob().printSettings = nullptr;
  PMRelease(settings);
  PMRelease(session);

  // Page 1 fills its enlarged page; page 2's trim sits in by the left and
  // bottom bleed.
  const std::vector<Bounds> drawn = DrawnBoxes(ps);
  ASSERT_EQ(drawn.size(), 2u);
  ExpectBounds(drawn[0], {0, 0, kWidth + left + right, kHeight + top + bottom});
  ExpectBounds(drawn[1], {left, bottom, left + kWidth, bottom + kHeight});
  ASSERT_EQ(vfhost::printJob().bleeds.size(), 2u);
  EXPECT_FALSE(vfhost::printJob().bleeds[0].clip);
}

}  // namespace
