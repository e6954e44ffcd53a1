// The shell as the host runs it: activation, add-hooks, the setup's
// registrations in table order, the colour plug-in's hook, and the bridge
// loaded by path and started.
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Files.h"
#include "carbonlite/Fonts.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADHelpers.h"
#include "glue/ADSetup.h"
#include "pdfexport/Bridge.h"
#include "pdfexport/Folders.h"
#include "pdfexport/FontDevice.h"
#include "pdfexport/Globals.h"
#include "pdfexport/Shell.h"
#include "carbonlite/Menus.h"
#include "glue/HostFunctions.h"
#include "vfhost/Fakes.h"
#include "vfhost/HostTest.h"
#include "vfhost/Menus.h"

extern "C" int32_t ADActivateCallback(void* record);

namespace {

using vfhost::host;

class Shell : public vfhost::HostTest {
 protected:
  // The application folder on the test's disk, so that its "jaws" folders
  // are the test's own.
  void SetUp() override {
    vfhost::HostTest::SetUp();
    app_ = disk() + "/Applications";
    std::filesystem::create_directories(app_);
    model().applicationFolder = app_;
  }
  vfhost::LoadResult Start(vfhost::LoadOptions o = {}) {
    o.addHooksFirst = true;  // the private rows need the codes
    o.resourceFile = PDF_TEST_RESOURCES;
    return link("pdfexport", ADActivateCallback, o);
  }
  const std::string& app() const { return app_; }
  // (code, mode, order) of every registration since the mark.
  std::vector<std::vector<int64_t>> Registrations(size_t mark) {
    std::vector<std::vector<int64_t>> out;
    const std::string prefix = "rec registerCallback ";
    const auto& e = log().entries();
    for (size_t i = mark; i < e.size(); ++i)
      if (e[i].name.rfind(prefix, 0) == 0)
        out.push_back({std::stoll(e[i].name.substr(prefix.size())), e[i].args.at(0), e[i].args.at(1)});
    return out;
  }

 private:
  std::string app_;
};

TEST_F(Shell, HostVersionDecidesActivation) {
  struct Case {
    uint32_t version;
    int32_t activation;
  };
  for (Case c : {Case{0x0403FFFFu, ADERR_FAIL}, Case{0x04040000u, 0}}) {
    vfhost::LoadOptions o;
    o.hostVersion = c.version;
    o.addHooksFirst = true;
    o.resourceFile = PDF_TEST_RESOURCES;
    vfhost::LoadResult r = link("pdfexport", ADActivateCallback, o);
    EXPECT_EQ(r.activation, c.activation) << std::hex << c.version;
    host().quit();
    UnloadVPDFLibrary();
  }
}

TEST_F(Shell, LanguageOffset) {
  struct Case {
    int16_t host, offset;
  };
  for (Case c : {Case{19, 3}, Case{0, 0}, Case{7, 7}}) {
    vfhost::LoadOptions o;
    o.language = c.host;
    ASSERT_TRUE(Start(o).setUp());
    EXPECT_EQ(mylang, c.offset);
    host().quit();
  }
}

TEST_F(Shell, SetupRegistersTheTableThenPrintStream) {
  const size_t mark = log().mark();
  ASSERT_TRUE(Start().setUp());
  const int64_t b = pdfcbcode;
  ASSERT_NE(b, 0);
  const std::vector<std::vector<int64_t>> expected = {
      {3, 7, 200},      {4, 7, 200},      {7, 7, 0},        {8, 7, 0},        {618, 7, 200},    {6, 7, 200},
      {46, 7, 200},     {386, 7, 200},    {813, 7, 200},    {482, 7, 100},    {b + 9, 7, 200},  {b + 11, 7, 200},
      {b + 10, 7, 200}, {b + 15, 7, 200}, {b + 16, 7, 200}, {b + 12, 7, 200}, {591, 7, 200},    {b + 7, 7, 200},
      {b + 6, 7, 200},  {140, 7, 300},    {105, 7, 300},    {106, 7, 300},    {b + 8, 7, 200},  {481, 7, 200},
      {360, 7, 200},    {352, 7, 200},    {67, 7, 200},     {53, 7, 200},     {724, 7, 200},    {609, 7, 200},
      {365, 0, 200},    {77, 7, 200},     {236, 7, 200},    {b + 13, 7, 200}, {948, 7, 200},    {957, 7, 200},
      {958, 7, 200},    {959, 7, 200},    {973, 7, 200},    {974, 7, 300},    {869, 7, 200},    {990, 7, 200},
      {952, 7, 200},    {1001, 7, 200},   {121, 7, 200},
      // 878 and 879 switched off, then 102
      {878, 0, 200},    {879, 0, 200},    {102, 7, 200},
      // psregister: three, then its table from the last entry to the first
      {184, 0, 0},      {185, 0, 0},      {97, 0, 0},       {407, 0, 0},      {890, 0, 300},    {133, 0, 0},
      {390, 0, 0},      {389, 0, 0},      {192, 0, 0},      {190, 0, 0},      {194, 0, 0},      {193, 0, 0},
      {196, 0, 0},      {195, 0, 0}};
  std::vector<std::vector<int64_t>> got = Registrations(mark);
  // setup and add-hooks come first
  EXPECT_EQ(got, expected);
  vfhost::Plugin& p = *host().plugin("pdfexport");
  ASSERT_FALSE(p.codeRuns.empty());
  EXPECT_EQ(p.codeRuns[0].second, 17);
  ASSERT_FALSE(p.groupRuns.empty());
  EXPECT_EQ(p.groupRuns[0], std::make_pair(pdffuncgrp, 1));
  EXPECT_EQ(cmsadindex, -1);
  EXPECT_NE(FixMulDiv, 0u);
}

TEST_F(Shell, ColourPlugInHookOnlyWhenItRuns) {
  for (bool active : {false, true}) {
    vfhost::Fake& f = host().addFake(FourCC("FCLR"));
    const int32_t base = f.codes(12);
    f.plugin().listedInactive = !active;
    const size_t mark = log().mark();
    ASSERT_TRUE(Start().setUp());
    bool seen = false;
    for (const auto& r : Registrations(mark))
      if (r[0] == base + 8) {
        seen = true;
        EXPECT_EQ(r[1], 7);
        EXPECT_EQ(r[2], 100);
      }
    EXPECT_EQ(seen, active);
    host().quit();
  }
}

// (OPI present, hyperlink groups published; -1: no hyperlinks plug-in), one
// host per case.
class OutsidePlugIns : public Shell, public testing::WithParamInterface<std::pair<bool, int>> {};

TEST_P(OutsidePlugIns, FoundWhenTheyRun) {
  const auto [opi, hyperlinkGroups] = GetParam();
  const int32_t opiBase = opi ? vfhost::fakes::Opi().plugin().codeRuns.at(0).first : 0;
  const int32_t hlBase =
      hyperlinkGroups >= 0 ? vfhost::fakes::Hyperlinks(hyperlinkGroups).plugin().codeRuns.at(0).first : 0;
  ASSERT_TRUE(Start().setUp());
  EXPECT_EQ(gOPIADPresent, opi ? 1 : 0);
  if (opi) {
    EXPECT_EQ(gOPI_BaseCallback, opiBase);
    EXPECT_EQ(host().published.at(gOPIBaseFuncGrpId).second.first, gOPIFuncHndl);
  }
  EXPECT_EQ(gHyperlinksFunc1Hndl != nullptr, hyperlinkGroups >= 1);
  // Without a group the tables and the base code are not taken.
  EXPECT_EQ(gHLReferenceFuncGrpH != nullptr, hyperlinkGroups == 2);
  EXPECT_EQ(gHLAdbasecbcode, hyperlinkGroups == 2 ? hlBase : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutsidePlugIns,
                         testing::Values(std::make_pair(false, -1), std::make_pair(true, 2), std::make_pair(false, 0)));

TEST_F(Shell, FailuresOfFetchesAndGroups) {
  struct Case {
    int32_t failFunction;
    bool setUp;
  };
  for (Case c : {Case{3753, true}, Case{4697, false}}) {
    faults().failHostFunction = {c.failFunction};
    EXPECT_EQ(Start().setUp(), c.setUp) << c.failFunction;
    host().quit();
    faults() = {};
  }
  // A failed group fill still looks for the plug-ins of steps 4 to 6.
  faults().failGroupRow[5] = -1;
  const size_t mark = log().mark();
  EXPECT_EQ(Start().setup, ADERR_FAIL);
  const std::vector<std::string> n = log().names(mark);
  EXPECT_NE(std::find(n.begin(), n.end(), "rec getPluginBaseGroup VLoP"), n.end());
  EXPECT_NE(std::find(n.begin(), n.end(), "rec getPluginBaseGroup FCLR"), n.end());
}

TEST_F(Shell, MissingBridgeShowsItem45Once) {
  cl::SetMainBundlePath(disk() + "/Nowhere/VarloFolian.app");
  host().alertAnswers().push_back(1);
  vfhost::LoadResult r = Start();
  EXPECT_EQ(r.setup, ADERR_FAIL);
  ASSERT_EQ(host().alerts().size(), 1u);
  EXPECT_EQ(host().alerts()[0].id, 22100);
  EXPECT_NE(host().alerts()[0].texts[1], "");
  // The alert shows its first parameter: the message, naming the library.
  const std::string shown = host().alerts()[0].texts[0];
  EXPECT_EQ(shown.rfind("The PDF library ", 0), 0u) << shown;
  EXPECT_NE(shown.find("pdfbridge.dylib could not be loaded."), std::string::npos) << shown;
}

TEST_F(Shell, BridgeBoundStartedAndUnloadedAtTakeDown) {
  // A temporary folder from an earlier start, opened wider, is kept owner only.
  std::filesystem::create_directories(app() + "/jaws/temp");
  ::chmod((app() + "/jaws/temp").c_str(), 0755);
  ASSERT_TRUE(Start().setUp());
  ASSERT_NE(sJawsLibHinst, nullptr);
  EXPECT_NE(pdfb::VPDFFontInfoCount, nullptr);
  EXPECT_EQ(gInitedLibrary, 1);
  EXPECT_NE(gJawsModuleName, nullptr);
  void* module = nullptr;
  EXPECT_EQ(GetFunctionPointer(sJawsLibHinst, nullptr, &module), nullptr);
  EXPECT_EQ(GetFunctionPointer(sJawsLibHinst, "VPDFNoSuchExport", &module), nullptr);
  EXPECT_EQ(module, nullptr);
  EXPECT_EQ(GetFunctionPointer(sJawsLibHinst, "VPDFFontInfoCount", &module),
            reinterpret_cast<void*>(pdfb::VPDFFontInfoCount));
  EXPECT_EQ(module, gJawsModuleName);
  EXPECT_EQ(ApplicationFolderPath(), app());
  for (const char* f : {"/jaws", "/jaws/temp", "/jaws/ttfont"}) {
    struct stat st {};
    ASSERT_EQ(stat((app() + f).c_str(), &st), 0) << f;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << f;
  }
  ASSERT_EQ(vfhost::filters().pictureTypes.size(), 1u);
  EXPECT_EQ(vfhost::filters().pictureTypes[0].type, FourCC("PDF "));
  EXPECT_EQ(vfhost::filters().pictureTypes[0].flags, 3);
  EXPECT_NE(gDestinationFileRef, 0);
  EXPECT_NE(gTempPSFileRef, 0);
  const size_t mark = log().mark();
  host().quit();
  const std::vector<std::string> n = log().names(mark);
  EXPECT_EQ(std::count(n.begin(), n.end(), "adfile 4985"), 2);
  EXPECT_EQ(gTempPSFileRef, 0);
  EXPECT_EQ(sJawsLibHinst, nullptr);
  EXPECT_EQ(pdfb::postscript_dll_startup, nullptr);
  UnloadVPDFLibrary();  // nothing loaded: nothing happens
}

TEST_F(Shell, TempFileReferenceEmptied) {
  ASSERT_TRUE(Start().setUp());
  FSSpec spec{};
  spec.vRefNum = -1;
  spec.parID = 2;
  cl::PSet(spec.name, "job.ps");
  ASSERT_EQ(ad::adfile_4994(gTempPSFileRef, &spec), 0);
  const size_t mark = log().mark();
  EXPECT_EQ(PSInitFileInfoRef(gTempPSFileRef), 0);
  EXPECT_EQ(log().names(mark), (std::vector<std::string>{"adfile 4990", "adfile 4992", "adfile 4988"}));
  uint8_t got[256] = {9};
  EXPECT_EQ(ad::adfile_4171(gTempPSFileRef, got), 0);
  EXPECT_EQ(got[0], 0);
  EXPECT_NE(PSInitFileInfoRef(gTempPSFileRef + 1000), 0);  // no such reference
}

// A peer plug-in: it finds the export plug-in's group through the host and
// calls each of its twelve words (the export with no file, the others
// with a null record).
std::vector<int32_t> gPeerResults;
int32_t gPeerWords = 0;
int32_t PeerSetup(adsetuprec* r) {
  int32_t group = 0;
  ADWord** table = nullptr;
  if (r->getPluginBaseGroup(FourCC("FPDF"), &group) || r->getFunctionGroup(uint32_t(group), &table, nullptr, 0))
    return ADERR_FAIL;
  gPeerWords = int32_t(GetHandleSize(reinterpret_cast<Handle>(table)) / Size(sizeof(ADWord)));
  // Slot 0, the export, takes its two file references: none is paramErr.
  if (gPeerWords > 0) gPeerResults.push_back(reinterpret_cast<int16_t (*)(int32_t, int32_t)>((*table)[0])(0, 0));
  for (int32_t i = 1; i < gPeerWords; ++i) gPeerResults.push_back(reinterpret_cast<ADCallback>((*table)[i])(nullptr));
  return 0;
}
int32_t PeerEntry(void* rec) {
  auto* a = static_cast<adactivaterec*>(rec);
  if (!(a->accept(FourCC("PEER"), 0, 5, AD_ACTIVATE_VERSION, 0) & 0xFF)) return ADERR_FAIL;
  a->registerSetupCallback(ad::Callback<PeerSetup>(), 7, 200, 0);
  return 0;
}

TEST_F(Shell, APeerCallsThePublishedGroupThroughTheHost) {
  ASSERT_TRUE(Start().setUp());
  gPeerResults.clear();
  const size_t mark = log().mark();
  ASSERT_TRUE(link("pdfpeer", PeerEntry).setUp());
  EXPECT_EQ(gPeerWords, 12);
  std::vector<int32_t> expected(12, 0);
  expected[0] = paramErr;
  expected[3] = expected[4] = 4;  // the page import functions report a null argument
  EXPECT_EQ(gPeerResults, expected);
  const std::vector<std::string> n = log().names(mark);
  EXPECT_NE(std::find(n.begin(), n.end(), "rec getFunctionGroup " + std::to_string(pdffuncgrp)), n.end());
}

TEST_F(Shell, RefusedReservationsOrPublishFailAddHooks) {
  struct Case {
    const char* what;
    int32_t vfhost::Faults::*fault;
  };
  for (Case c : {Case{"codes", &vfhost::Faults::failReserveCodes}, Case{"groups", &vfhost::Faults::failReserveGroups},
                 Case{"publish", &vfhost::Faults::failPublish}}) {
    faults().*c.fault = -1;
    const vfhost::LoadResult r = Start();
    EXPECT_EQ(r.addHooks, ADERR_FAIL) << c.what;
    EXPECT_EQ(host().published.count(pdffuncgrp), 0u) << c.what;
    host().quit();
    faults() = {};
  }
}

TEST(DevicePath, LengthAndLayout) {
  const std::string app = "/Apps/VF";
  const std::string font = "%xfont%+/Apps/VF/jaws/ttfont;%psfont%=/Library/Fonts;";
  const std::string d = MakeDevicePath(app, font);
  EXPECT_EQ(d, "%os%=;" + font + "%temp%=/Apps/VF/jaws/temp;%default%+/Apps/VF/jaws/default;%ram%!");
  EXPECT_EQ(GetJawsDevicePathLen(app.size()) + font.size(), d.size() + 1);
}

}  // namespace

namespace {

class Menu : public Shell {};

TEST_F(Menu, EnabledOnlyForAnOpenLayoutWithoutMasters) {
  ASSERT_TRUE(Start().setUp());
  vfhost::menus().addItems();
  MenuRef m = MenuRef(gExportMenu);
  ASSERT_NE(m, nullptr);
  const int16_t item = vfhost::menus().itemOf(m, gMenu_savepdf);
  ASSERT_GT(item, 0);
  auto enabled = [&] {
    vfhost::menus().update();
    return bool(IsMenuItemEnabled(m, MenuItemIndex(item)));
  };
  EXPECT_FALSE(enabled());  // no document
  vfhost::Project& p = model().newProject("Project");
  vfhost::Layout& l = model().newLayout(p, "Layout");
  model().addPages(l, {1});
  model().makeCurrent(&l);
  EXPECT_EQ(enabled(), ad::addoc_504() > 1);
  l.mastersShown = true;
  EXPECT_FALSE(enabled());
  l.mastersShown = false;
  EXPECT_TRUE(enabled());
}

TEST_F(Menu, DisabledForAWebDocument) {
  vfhost::fakes::WebTools();
  ASSERT_TRUE(Start().setUp());
  vfhost::menus().addItems();
  MenuRef m = MenuRef(gExportMenu);
  const int16_t item = vfhost::menus().itemOf(m, gMenu_savepdf);
  vfhost::Project& p = model().newProject("Project");
  vfhost::Layout& l = model().newLayout(p, "Layout");
  model().addPages(l, {1});
  model().makeCurrent(&l);
  int16_t doc = -1;
  ad::addoc_507(&doc);
  vfhost::menus().update();
  EXPECT_TRUE(IsMenuItemEnabled(m, MenuItemIndex(item)));
  vfhost::fakes::WebDocuments().insert(doc);
  vfhost::menus().update();
  EXPECT_FALSE(IsMenuItemEnabled(m, MenuItemIndex(item)));
  vfhost::fakes::WebDocuments().clear();
}

TEST_F(Menu, LanguageRegistersThePageSizeMessages) {
  ASSERT_TRUE(Start().setUp());
  adsetlanguagerec r{};
  r.header.code = ADCB_SETLANGUAGE;
  r.language = 19;
  fire(ADCB_SETLANGUAGE, &r);
  EXPECT_EQ(mylang, 3);
  EXPECT_NE(customerr_pgtoobig, 0);
  EXPECT_NE(customerr_pgtoosmall, 0);
  EXPECT_NE(customerr_pgtoobig, customerr_pgtoosmall);
}

}  // namespace

namespace {

TEST_F(Shell, PrivateRowsWaitForAddHooksWhenItRunsSecond) {
  vfhost::LoadOptions o;
  o.resourceFile = PDF_TEST_RESOURCES;
  const size_t mark = log().mark();
  ASSERT_TRUE(link("pdfexport", ADActivateCallback, o).setUp());
  const int64_t b = pdfcbcode;
  std::vector<int64_t> codes;
  for (const auto& r : Registrations(mark)) codes.push_back(r[0]);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 6), 1);  // only setlanguage
  // the ten private rows in table order, after all of setup's
  EXPECT_EQ(std::vector<int64_t>(codes.end() - 10, codes.end()),
            (std::vector<int64_t>{b + 9, b + 11, b + 10, b + 15, b + 16, b + 12, b + 7, b + 6, b + 8, b + 13}));
}

}  // namespace

namespace {

TEST_F(Shell, TheModuleExportsItsEntryAloneAndSetsUp) {
  vfhost::LoadOptions o;
  o.addHooksFirst = true;
  vfhost::LoadResult r = load("pdfexport", o);
  ASSERT_TRUE(r.setUp()) << r.activation << " " << r.setup << " " << r.addHooks;
  const std::string so = host().root + "/Addendix/pdfexport.adx/Contents/MacOs/pdfexport.so";
  std::FILE* f = ::popen(("nm -D --defined-only '" + so + "'").c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, f)) out += buf;
  ::pclose(f);
  std::vector<std::string> names;
  for (size_t at = 0; (at = out.find('\n')) != std::string::npos; out.erase(0, at + 1))
    names.push_back(out.substr(out.rfind(' ', at) + 1, at - out.rfind(' ', at) - 1));
  EXPECT_EQ(names, std::vector<std::string>{"ADActivateCallback"});
}

}  // namespace

namespace {

TEST_F(Shell, ABridgeLackingOneExportFailsSilently) {
  namespace fs = std::filesystem;
  fs::create_directories(disk() + "/App/VarloFolian.app/Contents/MacOS");
  fs::create_directories(disk() + "/App/Addendix");
  fs::copy_file(PDF_LACKING_BRIDGE, disk() + "/App/Addendix/pdfbridge.so");
  cl::SetMainBundlePath(disk() + "/App/VarloFolian.app");
  EXPECT_EQ(Start().setup, ADERR_FAIL);
  EXPECT_TRUE(host().alerts().empty());
  EXPECT_NE(sJawsLibHinst, nullptr);
  EXPECT_EQ(pdfb::VPDFFontInfoCount, nullptr);
  EXPECT_NE(pdfb::VPDFFontInfoClear, nullptr);
  UnloadVPDFLibrary();
}

TEST_F(Shell, FixMulDivRoundsToNearest) {
  ASSERT_TRUE(Start().setUp());
  ASSERT_NE(FixMulDiv, 0u);
  struct Case {
    int32_t a, b, c, result;
  };
  for (Case k : {Case{0x10000, 0x18000, 0x20000, 0xC000}, Case{1, 1, 3, 0}, Case{2, 1, 3, 1},
                 Case{0x7FFFFFFF, 0x7FFFFFFF, 1, 0x7FFFFFFF}})
    EXPECT_EQ(ad::CallSingle<3753>(FixMulDiv, k.a, k.b, k.c), k.result) << k.a;
}

}  // namespace

namespace {

// A folder whose POSIX path is exactly 300 bytes, made through the File
// Manager so it has a specification.
TEST_F(Shell, LongPathsReportTheirLengthForASecondTry) {
  FSSpec spec{};
  ASSERT_EQ(FSMakeFSSpec(0, 0, reinterpret_cast<const unsigned char*>("\x07VFDisk:"), &spec), noErr);
  const int16_t vol = spec.vRefNum;
  int32_t dir = fsRtDirID;
  std::string expected = disk();
  while (expected.size() < 300) {
    const size_t len = std::min<size_t>(30, 300 - expected.size() - 1);
    std::string name(len, 'd');
    unsigned char p[32] = {uint8_t(len)};
    std::memcpy(p + 1, name.data(), len);
    FSSpec s{};
    FSMakeFSSpec(vol, dir, p, &s);
    int32_t created = 0;
    ASSERT_EQ(FSpDirCreate(&s, 0, &created), noErr) << expected.size();
    expected += "/" + name;
    dir = created;
    spec = s;
  }
  ASSERT_EQ(expected.size(), 300u);
  char small[256];
  EXPECT_EQ(FSSpecToUnixPath(&spec, small, sizeof small, kCFStringEncodingUTF8), 300);
  std::string big(301, 'x');
  EXPECT_EQ(FSSpecToUnixPath(&spec, big.data(), 301, kCFStringEncodingUTF8), 300);
  EXPECT_EQ(std::string(big.c_str()), expected);
  FSSpec missing = spec;
  missing.name[1] = 'z';
  EXPECT_EQ(FSSpecToUnixPath(&missing, big.data(), 301, kCFStringEncodingUTF8), -1);
}

}  // namespace

namespace {

std::string Slurp(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  std::string s;
  char buf[512];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  std::fclose(f);
  return s;
}

std::string FinderTypeAndCreator(const std::string& folder, const std::string& name) {
  const std::string b = Slurp(folder + "/.forks/" + name + ".finfo");
  return b.size() == 20 ? b.substr(0, 8) : "<none>";
}

// Fonts of the host's families in folders of the test's disk.
class Fonts : public Shell {
 protected:
  FSSpec FontFile(const std::string& folder, const std::string& name) {
    std::filesystem::create_directories(disk() + "/" + folder);
    std::FILE* f = std::fopen((disk() + "/" + folder + "/" + name).c_str(), "wb");
    if (f) std::fclose(f);
    FSSpec spec{};
    EXPECT_EQ(cl::SpecFromPosix(disk() + "/" + folder + "/" + name, &spec), noErr) << name;
    return spec;
  }
  void Face(FMFontFamily family, FMFontStyle style, OSType format, const std::string& ps, FSSpec file) {
    cl::test::AddFontFace({family, "Family " + std::to_string(family), style, format, ps, file});
  }
  std::string stubs() const { return app() + "/jaws/ttfont"; }
};

TEST_F(Fonts, TheHostsFontsGiveStubsByKindAndNameVariants) {
  const FSSpec dfont = FontFile("Library/Fonts", "VarloSans.dfont");
  Face(900, 0, FourCC("true"), "Varlo Sans Bold", dfont);
  Face(900, 1, FourCC("typ1"), "Plain", FontFile("Library/Fonts", "Plain (1).ttf"));
  Face(900, 3, FourCC("true"), "Dotted", FontFile("Library/Fonts", "v1.2.ttf"));
  Face(901, 2, FourCC("LWFN"), "Outline", FontFile("Other Fonts", "OutlineBol"));
  Face(901, 3, FourCC("OTTO"), "Cff", FontFile("Other Fonts", "Cff.otf"));
  Face(902, 0, FourCC("ffil"), "None", FontFile("Elsewhere", "None.bin"));
  Face(902, 1, FourCC("true"), "Bad/Name", FontFile("Library/Fonts", "Bad.ttf"));
  Face(903, 0, FourCC("OTTO"), "Kept", FontFile("Other Fonts", "Kept.otf"));
  cl::test::SetDomainFolder(kLocalDomain, kFontsFolderType, "VFDisk:Library:Fonts:");
  // A stub of an earlier start is neither rewritten nor listed again.
  std::filesystem::create_directories(stubs());
  { std::ofstream(stubs() + "/Kept.ps") << "earlier"; }
  const size_t mark = log().mark();
  ASSERT_TRUE(Start().setUp());
  const std::vector<std::string> n = log().names(mark);
  EXPECT_EQ(std::count(n.begin(), n.end(), "adfont 4811"), 1);
  EXPECT_GT(std::count(n.begin(), n.end(), "adfont 4812"), 4);

  const std::string sfnt = " definesfntfontset 0 get definefont pop";
  const std::string dfontLoad = "  (%psfont%VarloSans.dfont) (r) file << /ResourceType /sfnt\n /Fork /data\n"
                                " >> /ResourceDecode filter\n" + sfnt;
  struct Case {
    const char* stub;
    std::string content;
  };
  for (const Case& c : {Case{"Varlo-Sans-Bold", "/Varlo-Sans-Bold" + dfontLoad},
                        Case{"Varlo,Sans,Bold", "/Varlo,Sans,Bold" + dfontLoad},
                        Case{"VarloSansBold", "/VarloSansBold" + dfontLoad},
                        Case{"Plain", "/Plain  (%psfont%Plain \\(1\\).ttf)" + sfnt},
                        Case{"Dotted", "/Dotted  (%psfont%v1.2.ttf)" + sfnt},
                        Case{"Outline", "/Outline  (%psfont%OutlineBol) (r) file << /ResourceType /POST >> "
                                        "/ResourceDecode filter cvx exec"},
                        Case{"Cff", "/Cff  (%psfont%Cff.otf)" + sfnt}, Case{"Kept", "earlier"}}) {
    EXPECT_EQ(Slurp(stubs() + "/" + c.stub + ".ps"), c.content) << c.stub;
    if (std::string(c.stub) != "Kept") {
      EXPECT_EQ(FinderTypeAndCreator(stubs(), std::string(c.stub) + ".ps"), "TEXTFLN3") << c.stub;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(stubs() + "/None.ps"));
  EXPECT_FALSE(std::filesystem::exists(stubs() + "/Bad"));
  EXPECT_EQ(Slurp(stubs() + "/_edir_"),
            "/Varlo-Sans-Bold (Varlo-Sans-Bold.ps)\n/Varlo,Sans,Bold (Varlo,Sans,Bold.ps)\n"
            "/VarloSansBold (VarloSansBold.ps)\n/Plain (Plain.ps)\n/Dotted (Dotted.ps)\n"
            "/Outline (Outline.ps)\n/Cff (Cff.ps)\n");
  EXPECT_EQ(FinderTypeAndCreator(stubs(), "_edir_"), "TEXTFLN3");
  // The local domain's folder first; each folder of a font once, with or
  // without a stub; none for a font of no kind.
  const FontDevice& fd = FontDevice::GetInstance();
  EXPECT_EQ(std::string(fd.GetDevicePathString()),
            "%xfont%+" + stubs() + ";%psfont%=" + disk() + "/Library/Fonts," + disk() + "/Other Fonts;");
  EXPECT_EQ(fd.GetDevicePathStringLength(), std::strlen(fd.GetDevicePathString()));
  EXPECT_EQ(fd.path(), "VFDisk:Applications:jaws:ttfont:");
}

TEST_F(Fonts, KindsOfTheFontManagersFormats) {
  const FSSpec file = FontFile("Library/Fonts", "f.ttf");
  const OSType formats[] = {FourCC("true"), FourCC("LWFN"), FourCC("typ1"), FourCC("OTTO"), FourCC("sfnt")};
  const int kinds[] = {FontDevice::kTrueType, FontDevice::kPostScript, FontDevice::kType1,
                       FontDevice::kOpenTypeCFF, FontDevice::kNone};
  for (int i = 0; i < 5; ++i) {
    Face(FMFontFamily(910 + i), 2, formats[i], "F", file);
    EXPECT_EQ(FontDevice::GetFontType(FMFontFamily(910 + i), 2), kinds[i]) << i;
    EXPECT_EQ(FontDevice::GetFontType(FMFontFamily(910 + i), 0), FontDevice::kNone) << i;  // no such instance
  }
  EXPECT_EQ(FontDevice::GetFontType(999, 0), FontDevice::kNone);  // no such family
}

TEST_F(Fonts, StubNamesAndTheirLimits) {
  ASSERT_TRUE(Start().setUp());
  FontDevice& fd = FontDevice::GetInstance();
  // At most 255 characters with the folder's path and ".ps".
  const size_t room = 255 - fd.path().size() - 3;
  EXPECT_EQ(fd.CreateFontStubFile(std::string(room + 1, 'N'), "x.ttf", FontDevice::kTrueType), bdNamErr);
  for (const char* bad : {"a(b", "a b", "50%", "\xE9t\xE9"})
    EXPECT_EQ(fd.CreateFontStubFile(bad, "x.ttf", FontDevice::kTrueType), bdNamErr) << bad;
  EXPECT_EQ(fd.CreateFontStubFile("Zero", "x.ttf", FontDevice::kNone), 0);
  EXPECT_FALSE(std::filesystem::exists(stubs() + "/Zero.ps"));
  struct Split {
    const char* file;
    const char* name;
    const char* suffix;
  };
  for (Split s : {Split{"a.b.dfont", "a.b", "dfont"}, Split{"plain", "plain", ""}, Split{".ttf", "", "ttf"}}) {
    std::string name, suffix;
    FontDevice::GetFileNameAndExtension(s.file, name, suffix);
    EXPECT_EQ(name, s.name) << s.file;
    EXPECT_EQ(suffix, s.suffix) << s.file;
  }
}

// An application path of 250 characters: the stub folder's paths would not
// fit, so the font part stays empty and start-up still gets the rest.
TEST_F(Fonts, ALongApplicationPathLeavesTheFontPartEmpty) {
  std::string deep = disk();
  while (deep.size() < 250) deep += "/" + std::string(std::min<size_t>(40, 250 - deep.size() - 1), 'p');
  ASSERT_EQ(deep.size(), 250u);
  std::filesystem::create_directories(deep);
  model().applicationFolder = deep;
  Face(900, 0, FourCC("true"), "Lost", FontFile("Library/Fonts", "Lost.ttf"));
  ASSERT_TRUE(Start().setUp());
  EXPECT_EQ(FontDevice::GetInstance().GetDevicePathStringLength(), 0u);
  EXPECT_STREQ(FontDevice::GetInstance().GetDevicePathString(), "");
  EXPECT_FALSE(std::filesystem::exists(deep + "/jaws/ttfont/Lost.ps"));
  EXPECT_EQ(ApplicationFolderPath(), deep);
}

TEST_F(Fonts, DomainFontFoldersInDomainOrder) {
  std::filesystem::create_directories(disk() + "/User Fonts");
  std::filesystem::create_directories(disk() + "/Local Fonts");
  cl::test::SetDomainFolder(kUserDomain, kFontsFolderType, "VFDisk:User Fonts:");
  cl::test::SetDomainFolder(kLocalDomain, kFontsFolderType, "VFDisk:Local Fonts:");
  ASSERT_TRUE(Start().setUp());
  std::vector<std::string> mine;
  for (const std::string& f : FontDevice::GetInstance().fontFolders())
    if (f.rfind(disk(), 0) == 0) mine.push_back(f.substr(disk().size()));
  EXPECT_EQ(mine, (std::vector<std::string>{"/Local Fonts", "/User Fonts"}));
}

}  // namespace

namespace {

// The recording bridge beside an application of the test's disk: the
// library is loaded from the main bundle, the folders come from the host's
// application folder.
class Recorded : public Fonts {
 protected:
  void SetUp() override {
    Fonts::SetUp();
    namespace fs = std::filesystem;
    fs::create_directories(disk() + "/Bundle/VarloFolian.app/Contents/MacOS");
    fs::create_directories(disk() + "/Bundle/Addendix");
    fs::copy_file(PDF_RECORDING_BRIDGE, bridge());
    cl::SetMainBundlePath(disk() + "/Bundle/VarloFolian.app");
    ::unsetenv("RB_STARTUP_RESULT");
  }
  void TearDown() override {
    ::unsetenv("RB_STARTUP_RESULT");
    Fonts::TearDown();
  }
  std::string bridge() const { return disk() + "/Bundle/Addendix/pdfbridge.so"; }
  // What the loaded bridge recorded; the handle keeps it loaded until closed.
  std::string Recording(void*& handle) {
    if (!handle) handle = ::dlopen(bridge().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return "<not loaded>";
    return static_cast<const char*>(::dlsym(handle, "rb_log"));
  }
};

TEST_F(Recorded, StartUpGetsTheWholeDevicePathAfterTheMemorySize) {
  Face(900, 0, FourCC("true"), "Varlo", FontFile("Library/Fonts", "Varlo.ttf"));
  cl::test::SetDomainFolder(kLocalDomain, kFontsFolderType, "VFDisk:Library:Fonts:");
  ASSERT_TRUE(Start().setUp());
  EXPECT_EQ(gInitedLibrary, 1);
  void* h = nullptr;
  const std::string a = app();
  EXPECT_EQ(Recording(h), "memory 100\nstartup 0 %lib%init.ps %os%=;%xfont%+" + a + "/jaws/ttfont;%psfont%=" + disk() +
                              "/Library/Fonts;%temp%=" + a + "/jaws/temp;%default%+" + a + "/jaws/default;%ram%!\n");
  EXPECT_TRUE(std::filesystem::is_directory(a + "/jaws/temp"));
  // Deactivation finishes the interpreter, then unlinks the library.
  host().quit();
  EXPECT_EQ(sJawsLibHinst, nullptr);
  EXPECT_EQ(Recording(h).substr(Recording(h).rfind('\n', Recording(h).size() - 2) + 1), "finish\n");
  if (h) ::dlclose(h);
}

TEST_F(Recorded, AnyStartUpResultButMinusTwoLeavesTheLibraryNotStarted) {
  struct Case {
    const char* result;
    uint8_t inited;
  };
  for (Case c : {Case{"0", 1}, Case{"-2", 1}, Case{"-1", 0}, Case{"7", 0}}) {
    ::setenv("RB_STARTUP_RESULT", c.result, 1);
    EXPECT_TRUE(Start().setUp()) << c.result;
    EXPECT_EQ(gInitedLibrary, c.inited) << c.result;
    host().quit();
  }
}

TEST_F(Shell, FoldersWithPrivilegesThroughTheirFullPath) {
  ASSERT_TRUE(Start().setUp());
  FSSpec spec{};
  ASSERT_EQ(FSMakeFSSpec(0, 0, reinterpret_cast<const unsigned char*>("\x13VFDisk:Documents:Sh"), &spec), fnfErr);
  const std::string path = disk() + "/Documents/Sh";
  auto mode = [&] {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 0777) : 01000u;
  };
  const size_t mark = log().mark();
  EXPECT_EQ(CreateDirWithPrivileges(&spec, 0x0707071F), noErr);
  EXPECT_EQ(mode(), 0777u);
  EXPECT_EQ(log().names(mark), (std::vector<std::string>{"adfile 4006"}));
  EXPECT_EQ(CreateDirWithPrivileges(&spec, kJawsFolderAccess), dupFNErr);
  EXPECT_EQ(mode(), 0777u);
  EXPECT_EQ(SetPrivileges(&spec, kJawsFolderAccess), noErr);
  EXPECT_EQ(mode(), 0700u);
  FSSpec missing = spec;
  cl::PSet(missing.name, "Gone");
  EXPECT_EQ(SetPrivileges(&missing, kJawsFolderAccess), fnfErr);
  std::ofstream(disk() + "/Documents/file") << "x";
  FSSpec file = spec;
  cl::PSet(file.name, "file");
  EXPECT_EQ(SetPrivileges(&file, kJawsFolderAccess), dirNFErr);
}

TEST_F(Shell, PathStringsToPosixPaths) {
  std::filesystem::create_directories(disk() + "/Documents/In");
  std::ofstream(disk() + "/Documents/In/here.ps") << "x";
  const std::string d = disk() + "/Documents";
  struct Case {
    const char* path;
    CFURLPathStyle style;
    Boolean folder;
    CFStringEncoding out;
    int length;  // -1 fails
    std::string posix;
  };
  const Case cases[] = {
      {"VFDisk:Documents:In:here.ps", 1, false, kCFStringEncodingUTF8, 0, d + "/In/here.ps"},
      {"VFDisk:Documents:In:", 1, true, kCFStringEncodingUTF8, 0, d + "/In"},
      {"VFDisk:Documents:In:new.pdf", 1, false, kCFStringEncodingUTF8, 0, d + "/In/new.pdf"},  // not there yet
      {"VFDisk:Documents:a/b", 1, false, kCFStringEncodingUTF8, 0, d + "/a:b"},
      {"VFDisk:Documents:\x8E", 1, false, kCFStringEncodingUTF8, 0, d + "/\xC3\xA9"},
      {"VFDisk:Documents:\x8E", 1, false, kCFStringEncodingMacRoman, 0, d + "/\x8E"},
      {"VFDisk:Nowhere:x", 1, false, kCFStringEncodingUTF8, -1, ""},
      {"NoDisk:x", 1, false, kCFStringEncodingUTF8, -1, ""},
      {"/tmp/a b/", 0, true, kCFStringEncodingUTF8, 0, "/tmp/a b"},
      {"/tmp/x", 2, false, kCFStringEncodingUTF8, -1, ""},
  };
  for (const Case& c : cases) {
    char out[512] = "untouched";
    const int n = FileSystemPathToUnixPath(c.path, c.style, c.folder, out, sizeof out, kCFStringEncodingMacRoman, c.out);
    if (c.length < 0) {
      EXPECT_EQ(n, -1) << c.path;
      continue;
    }
    EXPECT_EQ(n, int(c.posix.size())) << c.path;
    EXPECT_EQ(std::string(out), c.posix) << c.path;
  }
  // Too small a buffer: the length alone, for a second try.
  char tiny[8] = "keep";
  EXPECT_EQ(FileSystemPathToUnixPath("VFDisk:Documents:In:here.ps", 1, false, tiny, sizeof tiny, 0,
                                     kCFStringEncodingUTF8),
            int(d.size() + 11));
  EXPECT_STREQ(tiny, "keep");
}

}  // namespace
