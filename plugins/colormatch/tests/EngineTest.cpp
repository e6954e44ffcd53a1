// The engines over real profiles: colour lists and pixel maps against
// lcms2's own tools run as separate processes (transicc, tificc), the
// headers a ColorSync build changes, the bitmap spaces of packings.
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "CmTestKit.h"
#include "carbonlite/ColorSync.h"
#include "carbonlite/CoreFoundation.h"
#include "colormatch/Engine.h"
#include "colormatch/Globals.h"
#include "colormatch/Profiles.h"
#include "glue/HostFunctions.h"

namespace {

using cmtest::Bytes;

// Fixture for tests that drive an engine through cxg.implementation. Work goes in the order Scan,
// Install, X1, Mx, Colours: X1 takes the profile ids Scan finds, and X1, Mx and Colours call
// whichever engine was installed last. Tests that need altered profiles rewrite the copies in
// folder_ before Scan.
class Engines : public cmtest::CmTest {
 protected:
  void SetUp() override {
    CmTest::SetUp();
    Start();
    folder_ = Folder("Profiles", &hfs_);
    for (const char* f : {"srgb.icc", "default_cmyk.icc"})
      std::filesystem::copy_file(cmtest::kGsIcc + f, folder_ + "/" + f);
  }
  void TearDown() override {
    // Transforms go before the profiles they were built from, and both before the implementation
    // is cleared, because disposal goes through its function pointers. Ids of one engine must not
    // be left in these lists when another is installed at the end of a test.
    for (int32_t mx : mxs_) cxg.implementation.disposemx(mx);
    for (int32_t x1 : x1s_) cxg.implementation.disposex1(x1);
    SetGlobalImplementation(nullptr);
    // The embedded profile handle is a global, so it is freed and nulled here to keep one test's
    // profile out of the next.
    if (embeddedprofilehndl) DisposeHandle(embeddedprofilehndl), embeddedprofilehndl = nullptr;
    CmTest::TearDown();
  }
  // Finds the first monitor and printer profile in the test folder; a zero id means none was
  // found. It returns void because the ASSERT macros need that.
  void Scan() {
    cl::test::SetColorSyncFolders({hfs_});
    ASSERT_NE(icc_push(true), nullptr);
    icc_scanforprofiles(0);
    rgb_ = icc_getfirstprofilebytype(FourCC("mntr"), 0);
    cmyk_ = icc_getfirstprofilebytype(FourCC("prtr"), 0);
    ASSERT_TRUE(rgb_ && cmyk_);
  }
  void Install(int16_t engine) {
    // The Kodak functions have to be bound from the library in the application bundle before the
    // engine can be installed; ColorSync needs no such step.
    if (engine == kKodakEngine) {
      cl::SetMainBundlePath(vfhost::host().root + "/VarloFolian.app");
      ASSERT_EQ(GetFunctionPointersFromKodakCFMLib(), 0);
    }
    implementationrec r{};
    ASSERT_EQ(GetImplementation(&r, engine), 0);
    SetGlobalImplementation(&r);
  }
  // Opens a profile id with the installed engine. Zero means failure and is handed to the caller
  // without being recorded, so TearDown disposes real ids alone.
  int32_t X1(uint16_t id) {
    const int32_t x1 = cxg.implementation.newx1(id);
    if (x1) x1s_.push_back(x1);
    return x1;
  }
  // The order of x1s is the order of conversion: {rgb, cmyk} separates and {cmyk, rgb} goes back.
  // Intents 1 to 4 stand for lcms2's 0 to 3, while 0 leaves the choice to the profiles.
  int32_t Mx(std::vector<int32_t> x1s, int32_t intent) {
    const int32_t mx = cxg.implementation.newmx(int32_t(x1s.size()), x1s.data(), intent);
    if (mx) mxs_.push_back(mx);
    return mx;
  }
  // Converts colours of n components to m through mx; empty on failure.
  std::vector<uint16_t> Colours(int32_t mx, const std::vector<uint16_t>& in, int n, int m) {
    // Seven RGB colours are 21 values, so n = 3 and m = 4 give 21 / 3 * 4 = 28 outputs. They start
    // at 0xFFFF, so a value the engine skips does not pass for zero.
    std::vector<uint16_t> out(in.size() / n * m, 0xFFFF);
    adcxspacerec r{};
    r.count = int32_t(in.size() / n);
    r.src = const_cast<uint16_t*>(in.data());
    r.srcComponents = int16_t(n);
    r.dst = out.data();
    r.dstComponents = int16_t(m);
    // Success takes both a nonzero result and done set to 1. The empty vector returned otherwise
    // fails the size or equality check that follows in the tests.
    if (!cxg.implementation.cxspace(&r, mx) || r.done != 1) return {};
    return out;
  }
  std::string folder_, hfs_;
  uint16_t rgb_ = 0, cmyk_ = 0;
  std::vector<int32_t> x1s_, mxs_;
};

// transicc's floating-point answers for lines of input values.
std::vector<double> Transicc(const std::string& in, const std::string& out, int intent, const std::string& values) {
  // The values arrive with a literal backslash and n after each colour; the shell's printf turns
  // these into line ends, so transicc reads one colour a line. The intent is lcms2's, counted from
  // 0.
  std::istringstream s(cmtest::Output("printf '" + values + "' | transicc -n -t " + std::to_string(intent) + " -i " +
                                      in + " -o " + out + " 2>/dev/null"));
  std::vector<double> v;
  std::string w;
  // Keeps tokens made of digits, points and minus signs and drops other words. A number in
  // exponent form would be dropped too, and the callers' size checks would then fail.
  while (s >> w)
    if (w.find_first_not_of("0123456789.-") == std::string::npos) v.push_back(std::stod(w));
  return v;
}

// Red, green, blue, white and black, then two mixed colours, as 16-bit components.
const std::vector<uint16_t> kRGB = {65535, 0, 0, 0, 65535, 0, 0, 0, 65535, 65535, 65535, 65535,
                                    0, 0, 0, 0x8000, 0x4000, 0xC000, 0x3333, 0x9999, 0x1111};

// Scales 16-bit components to the 0 to 255 range transicc uses for RGB: 0x3333 is 13107, and 13107
// * 255 / 65535 = 51.
std::string RGBLines() {
  std::string s;
  for (size_t i = 0; i < kRGB.size(); i += 3)
    for (size_t c = 0; c < 3; ++c) s += std::to_string(kRGB[i + c] * 255.0 / 65535) + (c == 2 ? "\\n" : " ");
  return s;
}

TEST_F(Engines, EngineTableHoldsTheEngines) {
  implementationrec r{};
  ASSERT_EQ(GetImplementation(&r, kColorSyncEngine), 0);
  EXPECT_EQ(r.newmx, &colorsync_newmx);
  EXPECT_EQ(r.cxpixmap, &colorsync_cxpixmap);
  // Installing an implementation also sets gActiveCMM, and a null pointer takes it back to
  // kNoEngine, which is the state TearDown leaves behind.
  SetGlobalImplementation(&r);
  EXPECT_EQ(gActiveCMM, kColorSyncEngine);
  SetGlobalImplementation(nullptr);
  EXPECT_EQ(gActiveCMM, kNoEngine);
}

// Runs each of its tests once per engine, including the 16-bit pixel test further down.
class BothEngines : public Engines, public ::testing::WithParamInterface<int16_t> {};
INSTANTIATE_TEST_SUITE_P(Engines, BothEngines, ::testing::Values(kKodakEngine, kColorSyncEngine));

// sRGB to CMYK and back at each intent, within 0.5% of full scale.
TEST_P(BothEngines, ColourListsMatchTransicc) {
  Scan();
  Install(GetParam());
  const std::string s = folder_ + "/srgb.icc", k = folder_ + "/default_cmyk.icc";
  for (int32_t intent = 1; intent <= 4; ++intent) {
    SCOPED_TRACE(intent);
    const int32_t a = X1(rgb_), b = X1(cmyk_);
    const std::vector<uint16_t> cmyk = Colours(Mx({a, b}, intent), kRGB, 3, 4);
    const std::vector<double> want = Transicc(s, k, intent - 1, RGBLines());
    ASSERT_EQ(cmyk.size(), want.size());
    std::string back;
    for (size_t i = 0; i < cmyk.size(); ++i) {
      // Dividing by 655.35 turns 0 to 65535 into the ink percentages transicc prints, so 65535
      // becomes 100 and the tolerance is half a percent of ink.
      EXPECT_NEAR(cmyk[i] / 655.35, want[i], 0.5) << i;
      back += std::to_string(cmyk[i] / 655.35) + (i % 4 == 3 ? "\\n" : " ");
    }
    // The way back starts from the engine's own CMYK, and transicc is given the same numbers
    // through back. Errors of the first conversion therefore do not count against the second.
    const std::vector<uint16_t> rgb = Colours(Mx({b, a}, intent), cmyk, 4, 3);
    const std::vector<double> wantBack = Transicc(k, s, intent - 1, back);
    ASSERT_EQ(rgb.size(), wantBack.size());
    for (size_t i = 0; i < rgb.size(); ++i) EXPECT_NEAR(rgb[i] / 257.0, wantBack[i], 255 * 0.005) << i;
  }
}

TEST_P(BothEngines, RedIntoTheLabPseudoProfile) {
  Scan();
  Install(GetParam());
  const std::vector<uint16_t> lab = Colours(Mx({X1(rgb_), X1(kLabProfile)}, 2), {65535, 0, 0}, 3, 3);
  ASSERT_EQ(lab.size(), 3u);
  // L* runs from 0 to 100 over the 16-bit range, while a* and b* are stored with 128 added and
  // scaled by 257. An a* of 80.81 is thus stored near (80.81 + 128) * 257 = 53664. The expected
  // values are sRGB red relative to D50.
  EXPECT_NEAR(lab[0] * 100.0 / 65535, 54.28, 0.5);
  EXPECT_NEAR(lab[1] / 257.0 - 128, 80.81, 0.5);
  EXPECT_NEAR(lab[2] / 257.0 - 128, 69.88, 0.5);
  EXPECT_EQ(X1(0xFFF3), 0);  // no such resource
}

// Six channels go through 8-bit values: an identity link gives back the high byte times 257.
TEST_F(Engines, SixComponentsGoThroughEightBits) {
  cmsToneCurve* lin = cmsBuildGamma(nullptr, 1.0);
  // One gamma 1.0 curve serves all six channels, which makes the link an identity. As it is a
  // single curve, it is freed once, after the profile has been saved.
  cmsToneCurve* curves[6] = {lin, lin, lin, lin, lin, lin};
  cmsHPROFILE link = cmsCreateLinearizationDeviceLink(cmsSigMCH6Data, curves);
  cmsUInt32Number size = 0;
  // With a null buffer lcms2 reports just the size needed; the second call fills the handle made
  // to that size. The global must be set before X1 asks for kEmbeddedProfile.
  ASSERT_TRUE(cmsSaveProfileToMem(link, nullptr, &size));
  embeddedprofilehndl = NewHandle(Size(size));
  cmsSaveProfileToMem(link, *embeddedprofilehndl, &size);
  cmsCloseProfile(link);
  cmsFreeToneCurve(lin);
  Install(kColorSyncEngine);
  const std::vector<uint16_t> out = Colours(Mx({X1(kEmbeddedProfile)}, 0), {0x1234, 0xFFFF, 0, 0x80FF, 0x0101, 0xFE00}, 6, 6);
  // 0xFE00 shows that the high byte is taken rather than the nearest 8-bit value: 0xFE * 257 is
  // 0xFEFE, while rounding 65024 / 257 would give 253 and so 0xFDFD.
  EXPECT_EQ(out, (std::vector<uint16_t>{0x1212, 0xFFFF, 0, 0x8080, 0x0101, 0xFEFE}));
}

// Profile headers in the order the hook meets them during a build. The hook's lambda captures
// nothing, so it records into a global, which is cleared between the two builds.
std::vector<std::pair<OSType, uint32_t>> gSeen;

// Profiles preferring Apple's CMM: with csflags 3 the first one says
// prefcmmid while the world is built and 'appl' afterwards; intent 0 leaves
// the intents, intent 1 writes 0.
TEST_F(Engines, HeadersDuringAndAfterABuild) {
  for (const char* f : {"srgb.icc", "default_cmyk.icc"}) {
    Bytes b = cmtest::ReadFile(folder_ + "/" + f);
    // Bytes 4 to 7 of an ICC header name the preferred CMM, and byte 67 is the low byte of the
    // big-endian rendering intent at 64. The patch must precede Scan, which reads these files.
    b.replace(4, 4, "appl");
    b[67] = 3;  // rendering intent 3
    cmtest::WriteFile(folder_ + "/" + f, b);
  }
  Scan();
  Install(kColorSyncEngine);
  csflags = 3;
  prefcmmid = FourCC("KCMS");
  cl::test::OnConcatColorWorld([](uint16_t, const CM2Header& h) { gSeen.push_back({h.CMMType, h.renderingIntent}); });
  const int32_t a = X1(rgb_), b = X1(cmyk_);
  auto header = [](int32_t x1) {
    CM2Header h{};
    CMGetProfileHeader(colorsync_profile(x1), &h);
    return std::pair<OSType, uint32_t>{h.CMMType, h.renderingIntent};
  };
  ASSERT_NE(Mx({a, b}, 0), 0);
  // The hook sees the substitute CMM on the first profile alone, and intent 0 leaves the 3 in
  // both. The next check shows 'appl' back in place once the build is over.
  EXPECT_EQ(gSeen, (std::vector<std::pair<OSType, uint32_t>>{{FourCC("KCMS"), 3}, {FourCC("appl"), 3}}));
  EXPECT_EQ(header(a), (std::pair<OSType, uint32_t>{FourCC("appl"), 3}));
  gSeen.clear();
  csflags = 1;
  ASSERT_NE(Mx({a, b}, 1), 0);
  EXPECT_EQ(gSeen, (std::vector<std::pair<OSType, uint32_t>>{{FourCC("appl"), 0}, {FourCC("appl"), 0}}));
  // Unlike the CMM type, the intent written for the build stays in the open profile's header
  // afterwards.
  EXPECT_EQ(header(b), (std::pair<OSType, uint32_t>{FourCC("appl"), 0}));
  // The hook is global and has to be removed, or later builds would go on adding to gSeen.
  cl::test::OnConcatColorWorld(nullptr);
  // The file is never written.
  EXPECT_EQ(cmtest::ReadFile(folder_ + "/srgb.icc").substr(4, 4), "appl");
  EXPECT_EQ(cmtest::ReadFile(folder_ + "/srgb.icc")[67], 3);
}

TEST_F(Engines, BitmapSpacesOfPackings) {
  struct Case {
    int32_t version;
    const char* model;
    uint8_t bits;
    uint32_t space;
    uint8_t older;
  };
  // The same model can give another space from version 0x250 on. Space 0 is the answer for
  // packings without one, here VMC4, VHSB and VMC5 at 16 bits.
  const Case cases[] = {
      {0x200, "VRGB", 8, 0x0801, 1}, {0x250, "VRGB", 8, 0x2101, 0}, {0x200, "VLAB", 8, 0x0A08, 1},
      {0x250, "VLAB", 8, 0x2108, 0}, {0x200, "VCMK", 8, 0x0802, 0}, {0x250, "VGRY", 8, 0x000A, 0},
      {0x250, "VMC5", 8, 0x2211, 0}, {0x250, "VMC6", 8, 0x2312, 0}, {0x250, "VMC5", 16, 0, 0},
      {0x250, "VMC4", 8, 0, 0},      {0x250, "VHSB", 8, 0, 0},
  };
  AsPlugin([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.model + std::to_string(c.version));
      colorsync_version = c.version;
      cxpackingrec p{};
      // Builds the four-character code at run time, first character in the top byte, so "VRGB"
      // becomes 0x56524742. The uint8_t casts prevent sign extension.
      p.model = OSType(uint8_t(c.model[0])) << 24 | OSType(uint8_t(c.model[1])) << 16 | OSType(uint8_t(c.model[2])) << 8 | uint8_t(c.model[3]);
      p.bitsPerSample = c.bits;
      EXPECT_EQ(getspacefrompacking(&p), c.space);
      EXPECT_EQ(p.olderSpace, c.older);
    }
  });
}

}  // namespace

namespace {

// A 256 x 256 RGB picture with a mask plane converted to CMYK: every pixel
// within 1 of lcms2's own 8-bit transform of the same profiles, the mask
// carried unchanged. (tificc 2.14 differs from that transform by up to 19
// in a fifth of the samples with the same profiles and intent, so it is not
// the oracle here; colour lists are checked against transicc.)
class PixelMaps : public Engines, public ::testing::WithParamInterface<int16_t> {};

TEST_P(PixelMaps, MatchLcms2) {
  Scan();
  Install(GetParam());
  constexpr int W = 256, H = 256;
  Bytes rgb(size_t(W) * H * 3, 0);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      uint8_t* p = reinterpret_cast<uint8_t*>(&rgb[(size_t(y) * W + x) * 3]);
      // Red is the column and green the row, so each red and green pair occurs exactly once. Blue
      // mixes the two: x = 100, y = 50 gives 850 & 0xFF = 82.
      p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t((x * 7 + y * 3) & 0xFF);
    }
  const std::string s = folder_ + "/srgb.icc", k = folder_ + "/default_cmyk.icc";
  Bytes want(size_t(W) * H * 4, 0);
  {
    cmsHPROFILE a = cmsOpenProfileFromFile(s.c_str(), "r"), b = cmsOpenProfileFromFile(k.c_str(), "r");
    // lcms2's perceptual intent is 0, the counterpart of the intent 1 passed to Mx below.
    cmsHTRANSFORM t = cmsCreateTransform(a, TYPE_RGB_8, b, TYPE_CMYK_8, INTENT_PERCEPTUAL, 0);
    ASSERT_NE(t, nullptr);
    cmsDoTransform(t, rgb.data(), want.data(), W * H);
    cmsDeleteTransform(t);
    cmsCloseProfile(a);
    cmsCloseProfile(b);
  }

  const int32_t mx = Mx({X1(rgb_), X1(cmyk_)}, 1);
  ASSERT_NE(mx, 0);
  s_cxpixmap pm{};
  pm.model = FourCC("VRGB");
  pm.packing.width = W, pm.packing.height = H, pm.packing.model = FourCC("VRGB");
  pm.packing.bitsPerSample = 8, pm.packing.hasExtra = 1;
  pm.steps[0] = {1, 2, FourCC("VCMK"), {}};
  int32_t done = 0;
  AsPlugin([&] {
    // The layout call must come first: totalBytes, which sizes the handle, and extraOffset, where
    // the mask plane starts, are read from the packing after it.
    ASSERT_EQ(ad::adcx_441(&pm.packing, nullptr, nullptr), 0);
    pm.pixels = NewHandle(pm.packing.totalBytes);
    pm.scratch = NewHandle(0);
    std::memcpy(*pm.pixels, rgb.data(), rgb.size());
    // The mask pattern repeats every 251 bytes, which does not line up with the 256-pixel rows, so
    // a mask shifted by a row would show.
    for (int i = 0; i < W * H; ++i) (*pm.pixels)[pm.packing.extraOffset + i] = char(i * 31 % 251);
    done = cxg.implementation.cxpixmap(&pm, mx);
  });
  ASSERT_EQ(done, 1);
  EXPECT_EQ(pm.packing.model, FourCC("VCMK"));
  EXPECT_EQ(pm.packing.bytesPerPixel, 4);
  ASSERT_GE(GetHandleSize(pm.pixels), pm.packing.totalBytes);
  // The handle is dereferenced after the conversion because resizing can move its block: the
  // colour data grows from 196608 to 262144 bytes. The packing now describes the CMYK result, so
  // extraOffset is read afresh below.
  const uint8_t* got = reinterpret_cast<const uint8_t*>(*pm.pixels);
  int worst = 0;
  size_t at = 0;
  // Remembers the first sample with the largest difference, so a bad conversion gives one message
  // with its place instead of thousands.
  for (size_t i = 0; i < want.size(); ++i)
    if (std::abs(int(got[i]) - int(uint8_t(want[i]))) > worst) worst = std::abs(int(got[i]) - int(uint8_t(want[i]))), at = i;
  EXPECT_LE(worst, 1) << "pixel " << at / 4 << " channel " << at % 4;
  for (int i = 0; i < W * H; ++i) ASSERT_EQ(got[pm.packing.extraOffset + i], uint8_t(i * 31 % 251)) << i;
  DisposeHandle(pm.pixels);
  DisposeHandle(pm.scratch);
}

INSTANTIATE_TEST_SUITE_P(Engines, PixelMaps, ::testing::Values(kKodakEngine, kColorSyncEngine));

// The Kodak library's errors: the title of list 30000, then the item of
// list 30001 for errors 501 to 534 and for -1, nothing more for others.
TEST_F(Engines, KodakErrorTexts) {
  Str255 title;
  GetIndString(title, 30000, 1);
  ASSERT_GT(title[0], 0);
  // Items follow error - 498 inside the range: 501 gives 3 and 534 gives 36. Item 0 means the
  // title alone, and -1 means that nothing is reported.
  const std::pair<int32_t, int16_t> cases[] = {{501, 3}, {534, 36}, {535, 0}, {-1, 1}, {0, -1}};
  for (const auto& [error, item] : cases) {
    SCOPED_TRACE(error);
    vfhost::host().errorReports().clear();
    // The init capture gives the lambda a plain variable, since C++17 does not let a lambda
    // capture a structured binding.
    AsPlugin([&, error = error] { kodakerr(error); });
    if (item < 0) {
      EXPECT_TRUE(vfhost::host().errorReports().empty());
      continue;
    }
    Str255 text{};
    if (item) GetIndString(text, 30001, item);
    ASSERT_EQ(vfhost::host().errorReports().size(), 1u);
    EXPECT_EQ(vfhost::host().errorReports()[0].text, cmtest::S(title) + cmtest::S(text));
  }
}

TEST_F(Engines, KodakLibraryBindsAllElevenNames) {
  cl::SetMainBundlePath(vfhost::host().root + "/VarloFolian.app");
  EXPECT_EQ(GetFunctionPointersFromKodakCFMLib(), 0);
}

TEST_F(Engines, KodakLibraryLackingOneNameFailsTheBinding) {
  cl::SetMainBundlePath(std::string(CM_KODAK_LACKING_ROOT) + "/VarloFolian.app");
  EXPECT_EQ(GetFunctionPointersFromKodakCFMLib(), -1);
  // A bundle path with no library set up by this test gives the same -1 as a library lacking a
  // name.
  cl::SetMainBundlePath(disk() + "/Elsewhere.app");
  EXPECT_EQ(GetFunctionPointersFromKodakCFMLib(), -1);
}

}  // namespace

namespace {

// The transform cache holds real transforms of both engines and evicts the
// oldest with the engine that built it, the installed engine staying.
TEST_F(Engines, TheCacheHoldsTransformsOfBothEngines) {
  Scan();
  Install(kKodakEngine);  // binds the library
  Install(kColorSyncEngine);
  const uint16_t forth[2] = {rgb_, cmyk_}, back[2] = {cmyk_, rgb_};
  // icc_getmxid takes profile ids, not X1 results, and the cache keeps the transforms. They stay
  // out of mxs_, so TearDown does not dispose them a second time.
  const int32_t a = icc_getmxid(2, forth, 1, kColorSyncEngine);
  const int32_t b = icc_getmxid(2, back, 1, kColorSyncEngine);
  Install(kKodakEngine);
  const int32_t c = icc_getmxid(2, forth, 1, kKodakEngine);
  ASSERT_TRUE(a && b && c);
  const std::vector<uint16_t> viaKodak = Colours(c, kRGB, 3, 4);
  ASSERT_EQ(viaKodak.size(), kRGB.size() / 3 * 4);
  adcxspacerec r{};
  std::vector<uint16_t> viaColorSync(viaKodak.size());
  r.count = int32_t(kRGB.size() / 3), r.src = const_cast<uint16_t*>(kRGB.data()), r.srcComponents = 3;
  r.dst = viaColorSync.data(), r.dstComponents = 4;
  // Kodak is installed at this point, so the ColorSync transform is run through its own row of the
  // engine table; Colours would hand it to the wrong engine.
  ASSERT_EQ(gEngineTable[kColorSyncEngine].cxspace(&r, a), 1);
  for (size_t i = 0; i < viaKodak.size(); ++i) EXPECT_NEAR(viaKodak[i], viaColorSync[i], 2) << i;
  // A fourth transform evicts the first, a ColorSync world.
  ASSERT_NE(icc_getmxid(2, back, 1, kKodakEngine), 0);
  EXPECT_EQ(gActiveCMM, kKodakEngine);
  r.done = 0;
  // The cache keeps three transforms. The oldest, a, is gone and ColorSync refuses it, while b
  // still converts, although Kodak was installed during the eviction.
  EXPECT_EQ(gEngineTable[kColorSyncEngine].cxspace(&r, a), 0);
  EXPECT_EQ(gEngineTable[kColorSyncEngine].cxspace(&r, b), 1);
  icc_dumpmxcache();  // every transform with its engine (LeakSanitizer sees the rest)
}

}  // namespace

namespace {

// 16-bit pixels are repacked to 8 bits by the host before they are matched:
// samples k x 257 give what the 8-bit samples k give.
TEST_P(BothEngines, SixteenBitPixelsAreRepackedFirst) {
  Scan();
  Install(GetParam());
  const int32_t mx = Mx({X1(rgb_), X1(cmyk_)}, 1);
  ASSERT_NE(mx, 0);
  auto run = [&](uint8_t bits) {
    s_cxpixmap pm{};
    pm.model = FourCC("VRGB");
    pm.packing.width = 4, pm.packing.height = 2, pm.packing.model = FourCC("VRGB"), pm.packing.bitsPerSample = bits;
    pm.steps[0] = {1, 2, FourCC("VCMK"), {}};
    std::vector<uint8_t> out;
    AsPlugin([&] {
      ASSERT_EQ(ad::adcx_441(&pm.packing, nullptr, nullptr), 0);
      pm.pixels = NewHandle(pm.packing.totalBytes);
      pm.scratch = NewHandle(0);
      for (int i = 0; i < 24; ++i) {
        const uint8_t k = uint8_t(i * 37 + 11);
        if (bits == 8) {
          (*pm.pixels)[i] = char(k);
        } else {
          // Multiplying by 257 puts k in both bytes, so the byte order in memory does not matter.
          // For i = 7, k is 270 - 256 = 14 and v is 0x0E0E.
          const uint16_t v = uint16_t(k * 257);
          std::memcpy(*pm.pixels + 2 * i, &v, 2);
        }
      }
      // The bytes are kept only if the conversion succeeded and left an 8-bit packing; otherwise
      // out stays empty.
      if (cxg.implementation.cxpixmap(&pm, mx) == 1 && pm.packing.bitsPerSample == 8)
        out.assign(*pm.pixels, *pm.pixels + pm.packing.totalBytes);
    });
    DisposeHandle(pm.pixels);
    DisposeHandle(pm.scratch);
    return out;
  };
  const std::vector<uint8_t> eight = run(8);
  // 4 x 2 pixels of four inks make 32 bytes. Without this check two failed runs would compare
  // equal as empty vectors.
  ASSERT_EQ(eight.size(), 32u);
  EXPECT_EQ(run(16), eight);
}

}  // namespace

namespace {

// A second printer, as a version 2 profile (the database takes no other):
// Ghostscript's CMYK profile behind ink curves of gamma 1.4, sampled into
// 16-bit tables both ways.
struct Cargo {
  cmsHTRANSFORM t;
  double gamma;
};

int InkToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  const Cargo* c = static_cast<const Cargo*>(cargo);
  cmsFloat64Number ink[4];
  // The curve comes before the base profile: half-scale input becomes 0.5 to the power 1.4, about
  // 37.9 percent ink.
  for (int i = 0; i < 4; ++i) ink[i] = 100.0 * std::pow(in[i] / 65535.0, c->gamma);
  cmsCIELab lab;
  cmsDoTransform(c->t, ink, &lab, 1);
  // Tables in a version 2 profile hold Lab in the older 16-bit encoding, so both samplers use the
  // V2 conversions. Returning 0 would stop the sampling.
  cmsFloat2LabEncodedV2(out, &lab);
  return 1;
}

int LabToInk(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  const Cargo* c = static_cast<const Cargo*>(cargo);
  cmsCIELab lab;
  cmsLabEncoded2FloatV2(&lab, in);
  cmsFloat64Number ink[4];
  cmsDoTransform(c->t, &lab, ink, 1);
  // Undoes the ink curve of InkToLab, taking about 37.9 percent back to half scale. The clamp
  // keeps a slightly negative ink from turning into NaN in pow and one above 100 from overflowing
  // 16 bits.
  for (int i = 0; i < 4; ++i)
    out[i] = cmsUInt16Number(std::lround(65535.0 * std::pow(std::clamp(ink[i] / 100.0, 0.0, 1.0), 1 / c->gamma)));
  return 1;
}

void WriteSecondPrinter(const std::string& path) {
  cmsHPROFILE base = cmsOpenProfileFromFile((cmtest::kGsIcc + "default_cmyk.icc").c_str(), "r");
  cmsHPROFILE lab = cmsCreateLab2Profile(nullptr);
  Cargo toLab{cmsCreateTransform(base, TYPE_CMYK_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0), 1.4};
  Cargo toInk{cmsCreateTransform(lab, TYPE_Lab_DBL, base, TYPE_CMYK_DBL, INTENT_RELATIVE_COLORIMETRIC, 0), 1.4};
  cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(p, 2.1);
  cmsSetDeviceClass(p, cmsSigOutputClass);
  cmsSetColorSpace(p, cmsSigCmykData);
  cmsSetPCS(p, cmsSigLabData);
  cmsMLU* desc = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(desc, "en", "US", "Second test printer");
  cmsWriteTag(p, cmsSigProfileDescriptionTag, desc);
  cmsMLUfree(desc);
  cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsPipeline* a2b = cmsPipelineAlloc(nullptr, 4, 3);
  // Nine grid points on each of four inks make 6561 nodes of three values; the Lab side uses 17 on
  // three axes, 4913 nodes of four. The null tables are filled by the sampling calls.
  cmsStage* forward = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
  cmsStageSampleCLut16bit(forward, InkToLab, &toLab, 0);
  // The pipeline takes ownership of the stage, so freeing the pipeline later is enough.
  cmsPipelineInsertStage(a2b, cmsAT_BEGIN, forward);
  cmsPipeline* b2a = cmsPipelineAlloc(nullptr, 3, 4);
  cmsStage* back = cmsStageAllocCLut16bit(nullptr, 17, 3, 4, nullptr);
  cmsStageSampleCLut16bit(back, LabToInk, &toInk, 0);
  cmsPipelineInsertStage(b2a, cmsAT_BEGIN, back);
  // The same table serves the perceptual, colorimetric and saturation tags in each direction.
  // cmsWriteTag keeps its own copy, so the pipelines are still this function's to free.
  for (cmsTagSignature t : {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag}) cmsWriteTag(p, t, a2b);
  for (cmsTagSignature t : {cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag}) cmsWriteTag(p, t, b2a);
  cmsSaveProfileToFile(p, path.c_str());
  cmsPipelineFree(a2b);
  cmsPipelineFree(b2a);
  cmsCloseProfile(p);
  cmsDeleteTransform(toLab.t);
  cmsDeleteTransform(toInk.t);
  cmsCloseProfile(lab);
  cmsCloseProfile(base);
}

// A proofing chain, RGB through a printer's CMYK back to RGB, is the two
// conversions one after the other: each colour within ΔE2000 0.5 of
// transicc run twice, for two CMYK profiles and each intent.
class ProofingChains : public Engines,
                       public ::testing::WithParamInterface<std::tuple<int16_t, const char*>> {};

TEST_P(ProofingChains, AreTheirTwoStepsInTurn) {
  const auto [engine, cmykFile] = GetParam();
  // The printer profile in the folder is the one asked for.
  if (std::string(cmykFile) != "default_cmyk.icc") WriteSecondPrinter(folder_ + "/default_cmyk.icc");
  Scan();
  Install(engine);
  const std::string s = folder_ + "/srgb.icc", k = folder_ + "/default_cmyk.icc";
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr), srgb = cmsOpenProfileFromFile(s.c_str(), "r");
  cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  ASSERT_NE(toLab, nullptr);
  for (int32_t intent = 1; intent <= 4; ++intent) {
    SCOPED_TRACE(intent);
    const int32_t mx = Mx({X1(rgb_), X1(cmyk_), X1(rgb_)}, intent);
    ASSERT_NE(mx, 0);
    const std::vector<uint16_t> got = Colours(mx, kRGB, 3, 3);
    ASSERT_EQ(got.size(), kRGB.size());
    // The reference goes through transicc's own CMYK rather than the engine's, so the difference
    // measured below covers both steps of the chain.
    const std::vector<double> cmyk = Transicc(s, k, intent - 1, RGBLines());
    ASSERT_EQ(cmyk.size(), kRGB.size() / 3 * 4);
    std::string lines;
    for (size_t i = 0; i < cmyk.size(); ++i) lines += std::to_string(cmyk[i]) + (i % 4 == 3 ? "\\n" : " ");
    const std::vector<double> want = Transicc(k, s, intent - 1, lines);
    ASSERT_EQ(want.size(), kRGB.size());
    for (size_t i = 0; i < kRGB.size(); i += 3) {
      // Both results are brought to the 0 to 1 range that TYPE_RGB_DBL expects, from 16-bit values
      // and from transicc's 0 to 255, before they are compared in Lab.
      const double a[3] = {got[i] / 65535.0, got[i + 1] / 65535.0, got[i + 2] / 65535.0};
      const double b[3] = {want[i] / 255, want[i + 1] / 255, want[i + 2] / 255};
      cmsCIELab la, lb;
      cmsDoTransform(toLab, a, &la, 1);
      cmsDoTransform(toLab, b, &lb, 1);
      EXPECT_LE(cmsCIE2000DeltaE(&la, &lb, 1, 1, 1), 0.5) << "colour " << i / 3;
    }
  }
  cmsDeleteTransform(toLab);
  cmsCloseProfile(srgb);
  cmsCloseProfile(lab);
}

INSTANTIATE_TEST_SUITE_P(Engines, ProofingChains,
                         ::testing::Combine(::testing::Values(kKodakEngine, kColorSyncEngine),
                                            ::testing::Values("default_cmyk.icc", "second printer")));

}  // namespace
