// The procedure set and the calls as the plug-in writes them, run by
// Ghostscript as a separate process. Expected colours come from the blend's
// rule: the band count, the steps and which shapes touch a pixel.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "BlendkitTestKit.h"
#include "carbonlite/CoreFoundation.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Printing.h"
#include "vfhost/HostFn.h"
#include "glue/Records/Blend.h"
#include "glue/Records/Print.h"

namespace {

using blendkit_test::BlendTest;
using blendkit_test::Code;

// Stand-ins for the host's procedures the set calls: its linear blend
// marks the page, DeviceN inks are a single black ink.
constexpr const char* kHostProcs =
    "/blnd {(host blnd) = 2 eq {8} {2} ifelse {pop} repeat} def\n"
    "/blndrgb {(host blndrgb) = 2 eq {6} {2} ifelse {pop} repeat} def\n"
    "/setcustomcolorrgb {exch aload pop pop 3 {1 exch sub 3 index mul 1 exch sub 3 1 roll} repeat setrgbcolor pop} def\n"
    "/inkmul {} def /dntocmykf {0 0 0 4 -1 roll} def\n";

struct GsRun {
  std::string output;  // what the job printed, and any error lines
  std::vector<uint8_t> cmyk;  // 256 x 256, top row first
  uint8_t Black(int x, int y) const { return cmyk[(size_t(255 - y) * 256 + size_t(x)) * 4 + 3]; }
  uint8_t Cyan(int x, int y) const { return cmyk[(size_t(255 - y) * 256 + size_t(x)) * 4]; }
};

class BlendGhostscript : public BlendTest {
 protected:
  void SetUp() override {
    BlendTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    char dir[] = "/tmp/blendgs-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    std::remove((dir_ + "/job.ps").c_str());
    std::remove((dir_ + "/out.pam").c_str());
    ::rmdir(dir_.c_str());
    BlendTest::TearDown();
  }
  std::string ProcSet() {
    model().printStream.clear();
    adpscommentsrec comments{};
    Fire(ADCB_PSCOMMENTS, &comments);
    adpsrec rec{};
    Fire(ADCB_PSINITIALIZATION, &rec);
    return model().printStream;
  }
  // The plug-in's call for a blend id, after the operands.
  std::string Call(int16_t id, const char* space, uint8_t spot = 0, bool deviceN = false, bool grey = false) {
    adsupportcolorspacerec q{};
    q.space = deviceN ? FourCC("VDVN") : Code(space);
    Fire(ADCB_SUPPORTCOLORSPACE, &q);
    Handle blend = NewHandleClear(6);
    std::memcpy(*blend + 4, &id, 2);
    adbackgroundprintrec r{};
    r.blend = blend;
    r.colour = grey ? 0 : 1;
    r.spot = spot;
    r.space = Code(space);
    model().printStream.clear();
    Fire(ADCB_BACKGROUNDPRINT, &r);
    DisposeHandle(blend);
    return model().printStream;
  }
  // One job: the level shadow, the host's procedures, the set, the page.
  GsRun Render(int level, const std::string& page, const std::string& extra = "", int dpi = 72, bool render = true) {
    std::string job = "%!PS\n";
    if (level < 3) job += "userdict /languagelevel " + std::to_string(level) + " put\n";
    job += extra + kHostProcs + ProcSet() + "\n" + page + "\nshowpage\n";
    {
      std::ofstream f(dir_ + "/job.ps", std::ios::binary);
      f << job;
    }
    const std::string device = render ? "-sDEVICE=pamcmyk32 -sOutputFile=" + dir_ + "/out.pam" : "-sDEVICE=nullpage";
    const std::string cmd = "gs -q -dBATCH -dNOPAUSE -dSHORTERRORS " + device + " -r" + std::to_string(dpi) +
                            " -dDEVICEWIDTHPOINTS=256 -dDEVICEHEIGHTPOINTS=256 " + dir_ + "/job.ps 2>&1";
    GsRun run;
    if (std::FILE* p = ::popen(cmd.c_str(), "r")) {
      char buf[512];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) run.output.append(buf, n);
      ::pclose(p);
    }
    if (render) {
      std::ifstream f(dir_ + "/out.pam", std::ios::binary);
      std::string pam((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      const size_t at = pam.find("ENDHDR\n");
      if (at != std::string::npos && pam.find("WIDTH 256") != std::string::npos &&
          pam.find("TUPLTYPE CMYK") != std::string::npos)
        run.cmyk.assign(pam.begin() + long(at + 7), pam.end());
    }
    return run;
  }
  std::string dir_;
};

bool HasError(const std::string& output) { return output.find("Error") != std::string::npos; }

// How far a shape of kind s must reach to touch the pixel [x, x+1] x [y, y+1]
// (square coordinates): the painters grow shapes about (128, 128).
double Reach(int shape, int x, int y) {
  auto nearest = [](double lo, double hi) { return lo <= 0 && hi >= 0 ? 0.0 : std::min(std::fabs(lo), std::fabs(hi)); };
  const double ax = nearest(x - 128.0, x + 1 - 128.0), ay = nearest(y - 128.0, y + 1 - 128.0);
  switch (shape) {
    case 0: return (128 - (x + 1 - 128.0)) / 2;  // the band's left edge at 128 - 2r
    case 1: return ax;
    case 2: return std::max(ax, ay);
    case 3: return ax + ay;
    case 4: return std::hypot(ax, ay);
    default: return std::hypot(ax, ay) / std::sqrt(2.0);
  }
}

// The value the last band touching the pixel paints.
double Expected(int shape, int x, int y, int steps, double v0, double v1, double slack) {
  if (steps == 0) return v0;
  const double w = 128.0 / (steps + 1), d = Reach(shape, x, y) + slack;
  if (d > 128) return v0;
  const int band = std::min(steps, int(std::floor((128 - d) / w)));
  return v0 + band * (v1 - v0) / steps;
}

void ExpectBlack(const GsRun& run, int shape, int steps, double k0, double k1) {
  ASSERT_EQ(run.cmyk.size(), 256u * 256u * 4u) << run.output;
  int bad = 0;
  for (int y = 3; y < 256; y += 17)
    for (int x = 5; x < 256; x += 13) {
      // Arcs are flattened to within a device pixel inside the circle.
      const double slack = shape >= 4 ? 1.5 : 0;
      const int a = int(std::lround(Expected(shape, x, y, steps, k0, k1, 0) * 255));
      const int b = int(std::lround(Expected(shape, x, y, steps, k0, k1, slack) * 255));
      const int v = run.Black(x, y);
      if ((v < std::min(a, b) - 1 || v > std::max(a, b) + 1) && bad++ < 5)
        ADD_FAILURE() << "shape " << shape << " at (" << x << ", " << y << "): " << v << " not " << a << " to " << b;
    }
  EXPECT_EQ(bad, 0);
}

TEST_F(BlendGhostscript, SetAndEveryCallRunAtEachLevel) {
  const std::string cmykOps = "0.1 0.2 0.3 0 0.6 0.2 0.3 0.5 ";
  for (int level : {1, 2, 3}) {
    SCOPED_TRACE(level);
    std::string page = "xbldct60 /maxblnd known ==\n";
    for (int16_t id = 27672; id <= 27676; ++id) {
      page += cmykOps + Call(id, "VCMK");
      page += "0.2 0.8 " + Call(id, "VCMK", 0, false, true);
      page += "0.1 0.2 0.3 0.6 0.2 0.3 " + Call(id, "VRGB");
      page += "[1 0 0 0 (Spot)] 0.5 [0 1 0 0 (Other)] 1 " + Call(id, "VCMK", 1);
      page += "[0 0 0 0.4] -2 [0 0 0 0.7] -1 " + Call(id, "VCMK", 1);
      page += "[1 0 0 (Spot)] 0.5 [0.2 0.4 0.6 0 0.5] -2 " + Call(id, "VRGB", 1);
      page += "[/Black] [0] [1] " + Call(id, "VCMK", 0, true);
      page += "0.2 0.9 -2 " + Call(id, "VCMK", 0, true);
    }
    page += "count ==\n";
    const GsRun run = Render(level, page, "", 72, false);
    EXPECT_FALSE(HasError(run.output)) << run.output;
    EXPECT_EQ(run.output, "false\n0\n") << "maxblnd undefined at first; the stack left clean";
  }
}

// Level 1 takes the band count from the device and its screen; level 2
// and above take 256. Each on a fresh job.
TEST_F(BlendGhostscript, BandCountPerLevel) {
  const std::string screen = "60 45 {dup mul exch dup mul add 1 exch sub} setscreen\n";
  const std::string page = "0 0 0 0 0 0 0 1 " + Call(27674, "VCMK") + "xbldct60 begin maxblnd == blstp == end\n";
  EXPECT_EQ(Render(1, page, screen, 300, false).output, "32\n32\n");
  EXPECT_EQ(Render(2, page, screen, 300, false).output, "256\n256\n");
  EXPECT_EQ(Render(3, page, screen, 72, false).output, "256\n256\n");
}

TEST_F(BlendGhostscript, FiveKindsFromWhiteToBlack) {
  for (int level : {1, 2}) {
    for (int16_t id = 27672; id <= 27676; ++id) {
      SCOPED_TRACE(testing::Message() << "level " << level << " id " << id);
      const GsRun run = Render(level, "0 0 0 0 0 0 0 1 " + Call(id, "VCMK"),
                             "60 45 {dup mul exch dup mul add 1 exch sub} setscreen\n");
      // At 72 dpi and 60 lines g = 1.44: level 1 gives the least 16 bands.
      ExpectBlack(run, id - 27672 + 1, level == 1 ? 16 : 256, 0, 1);
    }
  }
}

TEST_F(BlendGhostscript, EqualColoursFillOnlyTheStartColour) {
  const GsRun run = Render(2, "0 0 0 0.4 0 0 0 0.4 " + Call(27675, "VCMK") + "xbldct60 begin blstp == end\n");
  EXPECT_EQ(run.output, "0\n");
  ExpectBlack(run, 4, 0, 0.4, 0.4);
}

// Cyan's difference equals black's: black stays the leading pair.
TEST_F(BlendGhostscript, LeadingPairChangesOnlyForALargerDifference) {
  const GsRun run =
      Render(2, "0.1 0.2 0.3 0 0.6 0.2 0.3 0.5 " + Call(27673, "VCMK") + "xbldct60 begin blstp == lp0 == end\n");
  EXPECT_EQ(run.output, "128\n0\n");
  ExpectBlack(run, 2, 128, 0, 0.5);
  const GsRun cyan = Render(2, "0.1 0.2 0.3 0 0.7 0.2 0.3 0.5 " + Call(27673, "VCMK") + "xbldct60 begin blstp == end\n");
  EXPECT_EQ(cyan.output, "154\n");
}

// The host's linear blend in a DeviceN job: level 3 paints shape 0 with
// the inks; below it goes through CMYK.
TEST_F(BlendGhostscript, HostLinearBlendInDeviceN) {
  for (int level : {2, 3}) {
    SCOPED_TRACE(level);
    const GsRun run = Render(level, "[/Black] [0] [1] " + Call(10000, "VCMK", 0, true));
    EXPECT_FALSE(HasError(run.output)) << run.output;
    if (level == 3) {
      ExpectBlack(run, 0, 256, 0, 1);
    } else {
      EXPECT_NE(run.output.find("host blnd"), std::string::npos) << run.output;
    }
  }
}

// A spot whose colour prints as grey (the job asks for a grey space) goes
// through the separation grey: 1 - tint of the spot, painted on every plate.
TEST_F(BlendGhostscript, SpotPrintingAsGreyTakesTheGreyPath) {
  const std::string page = "[1 0 0 0 (Spot)] 0.6 [1 0 0 0 (Spot)] 0.6 " + Call(27675, "VCMK", 1) +
                           "xbldct60 begin doregblnd == blmode == end\n";
  const GsRun grey = Render(2, page, "/vflcid 1 def\n");
  ASSERT_EQ(grey.cmyk.size(), 256u * 256u * 4u) << grey.output;
  EXPECT_EQ(grey.output, "true\n1\n");
  for (size_t plate = 0; plate < 4; ++plate) EXPECT_NEAR(grey.cmyk[(128 * 256 + 128) * 4 + plate], 153, 1) << plate;
  const GsRun colour = Render(2, page);
  ASSERT_EQ(colour.cmyk.size(), 256u * 256u * 4u) << colour.output;
  EXPECT_EQ(colour.output, "true\n2\n");
  EXPECT_NEAR(colour.Cyan(128, 128), 153, 1);
  EXPECT_EQ(colour.Black(128, 128), 0);
}

}  // namespace

namespace {

using blendkit_test::BlendTest;

class BlendPrintJob : public BlendTest {};

// A print job of a layout whose box has a rectangle blend: the job carries
// the set in its set-up, maps the box onto the square and the call paints
// it; Ghostscript renders the page.
TEST_F(BlendPrintJob, BoxBackgroundPrintedThroughTheSimulator) {
  ASSERT_TRUE(Start().setUp());
  vfhost::Layout& l = Layout();
  vfhost::Box& b = model().addTextBox(l, "", 1, 1);  // a frame only: the blend stays visible
  const vfhost::Page& page = l.pages[0];
  b.frame[0] = page.rect[0];
  b.frame[1] = page.rect[1];
  b.frame[2] = page.rect[0] + 256 * 65536;
  b.frame[3] = page.rect[1] + 256 * 65536;
  const double white[4] = {0, 0, 0, 0}, black[4] = {0, 0, 0, 1};
  vfhost::SetBoxBlend(b, FourCC("VFCB"), 27673, white, black);
  char dir[] = "/tmp/blendjob-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string ps = std::string(dir) + "/job.ps", pam = std::string(dir) + "/job.pam";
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

  const std::string& out = model().printStream;
  const size_t set = out.find("/xbldct60 80 dict put");
  ASSERT_NE(set, std::string::npos);
  EXPECT_GT(set, out.find("%%BeginSetup"));
  EXPECT_LT(set, out.find("%%EndSetup"));
  EXPECT_EQ(out.find("/xbldct60 80 dict put", set + 1), std::string::npos);
  EXPECT_NE(out.find("1\nxbldct60 begin 2 xblnd end\n"), std::string::npos);

  const std::string cmd = "gs -q -dBATCH -dNOPAUSE -dSHORTERRORS -sDEVICE=pamcmyk32 -r72 -sOutputFile=" + pam + " " +
                          ps + " 2>&1";
  std::string output;
  if (std::FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
    ::pclose(p);
  }
  EXPECT_EQ(output.find("Error"), std::string::npos) << output;
  std::ifstream f(pam, std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::remove(ps.c_str());
  std::remove(pam.c_str());
  ::rmdir(dir);
  int width = 0;
  const size_t w = image.find("WIDTH ");
  if (w != std::string::npos) width = std::atoi(image.c_str() + w + 6);
  const size_t at = image.find("ENDHDR\n");
  ASSERT_TRUE(width > 256 && at != std::string::npos) << output;
  auto k = [&](int x, int y) { return uint8_t(image[at + 7 + (size_t(y) * size_t(width) + size_t(x)) * 4 + 3]); };
  // The box is the square at the page's top left: the centre has the last
  // band, the rest the bands of the rule (away from the box's frame).
  for (const auto& [x, y] : {std::pair{128, 128}, {2, 2}, {64, 128}, {200, 40}, {130, 250}})
    EXPECT_NEAR(k(x, y), int(std::lround(Expected(2, x, y, 256, 0, 1, 0) * 255)), 1) << x << ", " << y;
}

}  // namespace
