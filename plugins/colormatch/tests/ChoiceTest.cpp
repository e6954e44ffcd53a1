// The profiles and intents a conversion takes from the preferences: class
// defaults by kind of use, the print device and the print job, picture
// boxes.
#include "CmTestKit.h"
#include "carbonlite/ColorSync.h"
#include "colormatch/Engine.h"
#include "colormatch/Prefs.h"
#include "colormatch/Profiles.h"
#include "colormatch/Rendering.h"

namespace {

// Fixture with two scanned profiles, one RGB and one CMYK, and a document block naming them. The
// default intents differ between solids and pictures, so the intent a test gets back shows which
// default was taken.
class Choice : public cmtest::CmTest {
 protected:
  void SetUp() override {
    CmTest::SetUp();
    Start();
    const std::string folder = Folder("Profiles", &hfs_);
    for (const char* f : {"srgb.icc", "default_cmyk.icc"}) std::filesystem::copy_file(cmtest::kGsIcc + f, folder + "/" + f);
    // The files are copied and their folder is named before the scan, because the lookups by type
    // further down depend on what the scan found.
    cl::test::SetColorSyncFolders({hfs_});
    ASSERT_NE(icc_push(true), nullptr);
    icc_scanforprofiles(0);
    ASSERT_EQ(rtpc_init(), 0);
    spas_init();
    spas_rebuildtable();
    AsPlugin([] { cmsprf_init(); });
    vfhost::Project& p = model().newProject("Project");
    layout_ = &model().newLayout(p, "Layout");
    model().makeCurrent(layout_);
    rgb_ = icc_getfirstprofilebytype(FourCC("mntr"), 0);
    cmyk_ = icc_getfirstprofilebytype(FourCC("prtr"), 0);
    // This block is held for the whole test and handed straight to the functions under test;
    // TearDown releases it.
    doc_ = docprf_getcurdocprefs(1);
    cmsdocprefsrec h{};
    docprf_getheader(doc_, &h);
    // Kind 4 names a profile through its rtpc entry, not through its profile id, hence the lookup
    // in each call.
    profdesc_set(doc_, h.monitor, 4, rtpc_lookupbyiccprofid(rgb_));
    profdesc_set(doc_, h.composite, 4, rtpc_lookupbyiccprofid(cmyk_));
    // The separation descriptor names the RGB profile while composite names the CMYK one, so the
    // tests can tell by the answer which of the two was read.
    profdesc_set(doc_, h.separation, 4, rtpc_lookupbyiccprofid(rgb_));
    // Only VRGB lacks flag 2 here, the flag that lets a class be matched when source and
    // destination class are the same.
    const struct {
      OSType cls;
      uint16_t solid, picture;
      int32_t flags, solidIntent, pictureIntent;
    } defaults[] = {{FourCC("VCMK"), cmyk_, cmyk_, 3, 2, 3}, {FourCC("VRGB"), rgb_, rgb_, 1, 1, 4}, {FourCC("VGRY"), rgb_, rgb_, 3, 1, 2}};
    for (const auto& d : defaults) {
      cmscldefrec e{};
      e.solid = profdesc_new(doc_, 4, rtpc_lookupbyiccprofid(d.solid));
      e.picture = profdesc_new(doc_, 4, rtpc_lookupbyiccprofid(d.picture));
      e.flags = d.flags;
      e.solidIntent = d.solidIntent;
      e.pictureIntent = d.pictureIntent;
      docprf_setclassdefaults(doc_, d.cls, &e);
    }
  }
  // The print job, sgh, the embedded profile and the folder list outlive a test, so each is reset
  // here, also when a test leaves a job set, as ProofingChainsAndTheirShortening does.
  void TearDown() override {
    setprintprofiles(nullptr);
    docprf_freeprefs(doc_);
    AsPlugin([] { cmsprf_deinit(); });
    rtpc_deinit();
    if (sgh) DisposeHandle(sgh);
    sgh = nullptr;
    icc_setembeddedprofile(nullptr);
    cl::test::SetColorSyncFolders({});
    CmTest::TearDown();
  }
  std::string hfs_;
  vfhost::Layout* layout_ = nullptr;
  Handle doc_ = nullptr;
  uint16_t rgb_ = 0, cmyk_ = 0;
};

// The low word of a kind picks the use: 1 separation, 2 composite, 3 screen, 4 solids, 5 and 8
// pictures. Devices take their profile from the document's descriptors and have intent 0; the uses
// take both from the class defaults. For example VCMK with 0x10001 gives the separation profile
// rgb_, and VRGB with 8 gives rgb_ and picture intent 4. Grey pictures get 0 although VGRY has a
// picture default.
TEST_F(Choice, DefaultProfilesAndIntentsByKind) {
  const OSType cmyk = FourCC("VCMK"), rgb = FourCC("VRGB"), grey = FourCC("VGRY");
  const struct {
    OSType cls;
    int32_t kind;
    uint16_t profile;
    int32_t intent;
  } rows[] = {
      {cmyk, 1, 0, 0},        {cmyk, 0x10001, rgb_, 0}, {cmyk, 0x10002, 0, 0},  {cmyk, 0x30002, cmyk_, 0},
      {rgb, 3, rgb_, 0},      {cmyk, 3, 0, 0},          {cmyk, 4, cmyk_, 2},    {rgb, 4, rgb_, 1},
      {rgb, 5, rgb_, 4},      {rgb, 8, rgb_, 4},        {grey, 5, 0, 0},        {grey, 4, rgb_, 1},
      {rgb, 0, 0, 0},         {rgb, 6, 0, 0},           {rgb, 7, 0, 0},         {rgb, 9, 0, 0},
      {FourCC("VLAB"), 5, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.kind) + " " + vfhost::CodeName(r.cls));
    EXPECT_EQ(getdefaultprofile(doc_, r.cls, r.kind), r.profile);
    EXPECT_EQ(getdefaultrenderingintent(doc_, r.cls, r.kind), r.intent);
  }
  // 0x30002 holds bit 0x10000 and low word 2, so VCMK is expected; 0x10003 has the bit but low
  // word 3, and 1 lacks the bit, so both expect 0.
  for (int32_t kind : {1, 2, 0x10001, 0x10002, 0x30002, 0x10003})
    EXPECT_EQ(getprintdevspace(doc_, kind), (kind & 0x10000) && (kind & 0xFFFF) <= 2 ? FourCC("VCMK") : 0u) << kind;
}

TEST_F(Choice, ThePrintJobsProfilesUntilItEnds) {
  // The fourth member answers for composite output (0x30002) and the fifth for separations
  // (0x10001), both ahead of the document's descriptors.
  printprofilesrec job{0, 1, 0, 0xFFF0, 0xFFF1};
  EXPECT_EQ(getprintprofiles(nullptr), 0);
  setprintprofiles(&job);
  printprofilesrec got{};
  EXPECT_EQ(getprintprofiles(&got), 1);
  EXPECT_EQ(got.simulate, 1);
  EXPECT_EQ(getdefaultprofile(doc_, FourCC("VCMK"), 0x30002), 0xFFF0);
  EXPECT_EQ(getdefaultprofile(doc_, FourCC("VCMK"), 0x10001), 0xFFF1);
  int32_t r = 0;
  uint16_t p = 0;
  OSType cls = 0;
  // Here the kind is the plain 2, without the high bits that getdefaultprofile needs for the same
  // device.
  EXPECT_EQ(getpsdeviceinfo(2, &r, &p, &cls), nullptr);
  EXPECT_EQ(p, 0xFFF0);
  EXPECT_EQ(cls, FourCC("VLAB"));
  EXPECT_EQ(r, rtpc_lookupbyiccprofid(0xFFF0));
  // The end of the job drops its profiles, so the same questions are answered from the document
  // again: cmyk_ and rgb_.
  EXPECT_EQ(ps_printjob_cx_end_callback(nullptr), 0);
  EXPECT_EQ(getprintprofiles(nullptr), 0);
  EXPECT_EQ(getdefaultprofile(doc_, FourCC("VCMK"), 0x30002), cmyk_);
  EXPECT_EQ(getdefaultprofile(doc_, FourCC("VCMK"), 0x10001), rgb_);
  getpsdeviceinfo(2, &r, &p, &cls);
  EXPECT_EQ(p, cmyk_);
  EXPECT_EQ(cls, FourCC("VCMK"));
  // The three variables still hold the composite answer, so the zeros below prove that a kind
  // without a device overwrites them all.
  getpsdeviceinfo(5, &r, &p, &cls);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(p, 0);
  EXPECT_EQ(cls, 0u);
}

TEST_F(Choice, PictureBoxes) {
  const OSType cmyk = FourCC("VCMK"), rgb = FourCC("VRGB");
  vfhost::Box& box = model().addPictureBox(*layout_);
  box.picture = 1;
  box.pictureColorClass = cmyk;
  box.pictureFileType = FourCC("TIFF");
  Handle b = boxprf_getprefs(box.ref, 1);
  ASSERT_NE(b, nullptr);
  cmsboxprefsrec h{};
  boxprf_getheader(b, &h);
  h.flags = 0;
  h.intent = 2;
  // h is a copy of the header; a change to it counts only once it is written back to the block.
  boxprf_setheader(b, &h);
  // Same classes, no own settings, nothing to match.
  EXPECT_EQ(getboxdbhprofile(b, doc_, cmyk, cmyk), 0);
  EXPECT_EQ(getboxdbhrenderingintent(b, doc_, cmyk, cmyk), 0);
  // Into another class: the descriptor says "class default".
  EXPECT_EQ(getboxdbhprofile(b, doc_, cmyk, rgb), cmyk_);
  // The intent 2 is the box's own, although the profile came from the class default; VCMK's
  // picture default would have been 3.
  EXPECT_EQ(getboxdbhrenderingintent(b, doc_, cmyk, rgb), 2);
  profdesc_set(b, h.descriptor, 4, rtpc_lookupbyiccprofid(rgb_));
  EXPECT_EQ(getboxdbhprofile(b, doc_, cmyk, rgb), rgb_);
  // A named profile of no entry resolves to no entry.
  profdesc_set(b, h.descriptor, 4, 0);
  // entry starts at -1, so the 0 read below was written by profdesc_get and is not a leftover.
  int32_t kind = 0, entry = -1;
  EXPECT_EQ(profdesc_get(b, h.descriptor, &kind, &entry), 0);
  EXPECT_EQ(kind, 4);
  EXPECT_EQ(entry, 0);
  profdesc_set(b, h.descriptor, 5, 0);
  EXPECT_EQ(getboxdbhprofile(b, doc_, cmyk, rgb), cmyk_);  // no embedded profile: the default
  // Four zero bytes are enough here: once a handle is set, the answer for kind 5 changes from the
  // default to 0xFFF2, the id that stands for the embedded profile.
  icc_setembeddedprofile(NewHandleClear(4));
  EXPECT_EQ(getboxdbhprofile(b, doc_, cmyk, rgb), 0xFFF2);
  // Flag 1 makes the box match within its own class too; the same question gave 0 above while the
  // flags were 0.
  h.flags = 1;
  boxprf_setheader(b, &h);
  EXPECT_EQ(getboxdbhprofile(b, doc_, cmyk, cmyk), 0xFFF2);
  EXPECT_EQ(getboxdbhrenderingintent(b, doc_, cmyk, cmyk), 2);
  // A box of another class than the source: the source's class defaults.
  EXPECT_EQ(getboxdbhprofile(b, doc_, rgb, rgb), 0);  // 'VRGB' lacks flag 2
  EXPECT_EQ(getboxdbhrenderingintent(b, doc_, rgb, rgb), 0);
  EXPECT_EQ(getboxdbhprofile(b, doc_, rgb, cmyk), rgb_);
  EXPECT_EQ(getboxdbhrenderingintent(b, doc_, rgb, cmyk), 4);
  // The calls by reference below read the stored settings, so the block is stored before it is
  // released.
  boxprf_setprefs(box.ref, b);
  boxprf_freeprefs(b);
  // By reference: the block read and released around the rule.
  size_t mark = log().mark();
  EXPECT_EQ(getboxprofile(box.ref, doc_, cmyk, cmyk), 0xFFF2);
  const cmtest::Names calls = log().names(mark);
  EXPECT_EQ(calls.front(), "adadbox 4640");
  EXPECT_EQ(calls.back(), "adadbox 4641");
  EXPECT_EQ(getboxrenderingintent(box.ref, doc_, cmyk, rgb), 2);
  EXPECT_EQ(getboxprofile(0, doc_, cmyk, rgb), 0);
  vfhost::Box& text = model().addTextBox(*layout_, "x");
  EXPECT_EQ(getboxprofile(text.ref, doc_, cmyk, rgb), 0);
}

}  // namespace

namespace {

// One line for each transform asked of a test engine, as engine:profile count:intent; "1:2:2" is
// engine 1, two profiles, intent 2.
std::vector<std::string> gBuilt;
// Starts at 1 because buildmxid answers 0 for no transform; it grows with each reference, so two
// builds never share a number.
int32_t gRef = 1;
// The engine record holds plain functions with no argument for their owner, so the number is a
// template parameter and each engine gets functions of its own.
template <int16_t E>
struct Engine {
  static int32_t init() {
    gActiveCMM = E;
    return 1;
  }
  static int32_t deinit() {
    gActiveCMM = kNoEngine;
    return 1;
  }
  static int32_t newx1(uint16_t) { return gRef++; }
  static int32_t disposex1(int32_t) { return 1; }
  static int32_t newmx(int32_t count, const int32_t*, int32_t intent) {
    gBuilt.push_back(std::to_string(E) + ":" + std::to_string(count) + ":" + std::to_string(intent));
    return gRef++;
  }
  static int32_t disposemx(int32_t) { return 1; }
  static implementationrec Rec() { return {init, deinit, newx1, disposex1, newmx, disposemx, nullptr, nullptr}; }
};

// Puts recording engines in the place of the real ones, so the tests see which transforms
// buildmxid asks for without any colour being converted.
class Dispatch : public Choice {
 protected:
  void SetUp() override {
    Choice::SetUp();
    gEngineTable[0] = Engine<0>::Rec();
    gEngineTable[1] = Engine<1>::Rec();
    // The record is fetched after the table is filled, so the installed engine is the recording
    // one.
    implementationrec c{};
    GetImplementation(&c, kColorSyncEngine);
    SetGlobalImplementation(&c);
    Display(kCMOn, 21);
    gBuilt.clear();
  }
  // The transform cache is emptied first, while the engine and the profile tables it was built
  // with are still in place.
  void TearDown() override {
    icc_dumpmxcache();
    SetGlobalImplementation(nullptr);
    cl::test::SetPreferredCMM(0);
    Choice::TearDown();
  }
  // Replaces all header flags, so passing 0 turns colour management off; the header is read first
  // to keep its descriptors.
  void Display(int32_t flags, int32_t correction) {
    cmsdocprefsrec h{};
    docprf_getheader(doc_, &h);
    h.flags = flags;
    h.displayCorrection = correction;
    docprf_setheader(doc_, &h);
  }
};

TEST_F(Dispatch, WhenThereIsNoTransform) {
  const OSType cmyk = FourCC("VCMK"), rgb = FourCC("VRGB"), grey = FourCC("VGRY");
  const struct {
    const char* what;
    OSType src;
    int32_t srcKind;
    OSType dst;
    int32_t dstKind;
  } none[] = {
      {"grey source", grey, 4, cmyk, 0x30002},       {"grey destination", rgb, 4, grey, 4},
      {"separation without PostScript", rgb, 4, cmyk, 1}, {"composite without PostScript", rgb, 4, cmyk, 2},
      {"composite without a device profile", rgb, 4, cmyk, 0x10002}, {"equal profiles", rgb, 4, rgb, 3},
      {"no source profile", FourCC("VLAB"), 4, rgb, 3}, {"a kind without a source", rgb, 1, cmyk, 0x30002},
  };
  for (const auto& n : none) EXPECT_EQ(buildmxid(n.src, n.srcKind, n.dst, n.dstKind, nullptr, 0), 0) << n.what;
  // Each case was refused before an engine was asked, not after a failed build.
  EXPECT_EQ(gBuilt, std::vector<std::string>{});
  // The screen only with display correction on.
  Display(kCMOn, 20);
  EXPECT_EQ(buildmxid(cmyk, 4, rgb, 3, nullptr, 0), 0);
  Display(0, 21);
  EXPECT_EQ(buildmxid(cmyk, 4, rgb, 3, nullptr, 0), 0);
  Display(kCMOn, 21);
  EXPECT_NE(buildmxid(cmyk, 4, rgb, 3, nullptr, 0), 0);
  // A single entry: the two refused calls before it built nothing. The intent 2 is VCMK's solid
  // default.
  EXPECT_EQ(gBuilt, std::vector<std::string>{"1:2:2"});
  // Colours on their own plate: worked out, never asked for.
  cxg.noTransform = 1;
  EXPECT_EQ(buildmxid(rgb, 4, cmyk, 0x30002, nullptr, 0), 0);
  cxg.noTransform = 0;
  EXPECT_EQ(gBuilt.size(), 1u);
  // No engine installed.
  SetGlobalImplementation(nullptr);
  EXPECT_EQ(buildmxid(rgb, 4, cmyk, 0x30002, nullptr, 0), 0);
}

TEST_F(Dispatch, ProofingChainsAndTheirShortening) {
  const OSType cmyk = FourCC("VCMK"), rgb = FourCC("VRGB");
  Display(kCMOn, 22);  // the composite printer simulated on screen
  EXPECT_NE(buildmxid(rgb, 8, rgb, 3, nullptr, 0), 0);  // sRGB -> CMYK -> sRGB
  EXPECT_NE(buildmxid(cmyk, 4, rgb, 3, nullptr, 0), 0);  // CMYK -> CMYK -> sRGB: two
  // Kind 8 takes the picture intent 4 over three profiles. In the second chain the source and the
  // simulated printer are both cmyk_, so the pair counts once and two remain.
  EXPECT_EQ(gBuilt, (std::vector<std::string>{"1:3:4", "1:2:2"}));
  // Composite output through the separation profile of the print job.
  gBuilt.clear();
  printprofilesrec job{0, 1, 0, cmyk_, 0xFFF0};
  setprintprofiles(&job);
  EXPECT_NE(buildmxid(rgb, 4, cmyk, 0x30002, nullptr, 0), 0);
  EXPECT_EQ(gBuilt, (std::vector<std::string>{"1:3:1"}));
}

TEST_F(Dispatch, AProfileAskingForKodakSwitchesTheEngine) {
  const OSType cmyk = FourCC("VCMK"), rgb = FourCC("VRGB");
  // The engine reads the header as ColorSync opens the profile.
  FSSpec spec{};
  // The location is that of the copy on the test's disk, so the edit leaves the installed profile
  // alone.
  ASSERT_TRUE(icc_getprofilelocation(cmyk_, &spec));
  cmtest::Bytes b = cmtest::ReadFile(cl::PosixPath(spec));
  // Bytes 4 to 7 of an ICC header name the preferred CMM; four bytes replace four, so the offsets
  // in the file stay right.
  b.replace(4, 4, "KCMS");
  cmtest::WriteFile(cl::PosixPath(spec), b);
  const int32_t k = buildmxid(rgb, 5, cmyk, 0x30002, nullptr, 0);  // picture intent 4
  EXPECT_NE(k, 0);
  EXPECT_EQ(gActiveCMM, kKodakEngine);
  // The picture intent 4 reaches engine 0 as 2, while ColorSync gets it unchanged below ("1:2:4").
  EXPECT_EQ(gBuilt, std::vector<std::string>{"0:2:2"});
  // A CMM chosen by the user keeps ColorSync.
  cl::test::SetPreferredCMM(FourCC("appl"));
  // A reference other than k shows that the transform built by the other engine was not reused.
  EXPECT_NE(buildmxid(rgb, 5, cmyk, 0x30002, nullptr, 0), k);
  EXPECT_EQ(gActiveCMM, kColorSyncEngine);
  EXPECT_EQ(gBuilt.back(), "1:2:4");
}

}  // namespace
