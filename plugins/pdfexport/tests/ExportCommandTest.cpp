// The export command's checks and the callbacks that keep a layout's export
// settings consistent, through the host.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/Records/Layout.h"
#include "glue/Records/Menu.h"
#include "glue/HostFunctions.h"
#include "pdfexport/DocSettings.h"
#include "pdfexport/Export.h"
#include "pdfexport/ExportCommand.h"
#include "pdfexport/PageList.h"
#include "pdfexport/Prefs.h"
#include "pdfexport/Globals.h"
#include "pdfexport/Shell.h"
#include "vfhost/Dialogs.h"
#include "vfhost/HostTest.h"
#include "vfhost/Menus.h"
#include "vfhost/PrintJob.h"

extern "C" int32_t ADActivateCallback(void* record);

// What the export run was asked: the linker sends the command's calls of
// adpdf_export here (the run itself is tested apart).
std::vector<std::pair<int32_t, int32_t>> gExportRequests;
extern "C" int16_t __wrap__Z12adpdf_exportii(int32_t psRef, int32_t pdfRef) {
  gExportRequests.emplace_back(psRef, pdfRef);
  return 0;
}

namespace {

using vfhost::host;

class Command : public vfhost::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The plug-in's private folders on the test's disk, not in the run tree.
    model().applicationFolder = disk() + "/Applications";
    std::filesystem::create_directories(model().applicationFolder);
  }
  void Start() {
    vfhost::LoadOptions o;
    o.addHooksFirst = true;
    o.resourceFile = PDF_TEST_RESOURCES;
    ASSERT_TRUE(link("pdfexport", ADActivateCallback, o).setUp());
    // The host's language, which registers the page-size messages.
    adsetlanguagerec r{};
    r.header.code = ADCB_SETLANGUAGE;
    fire(ADCB_SETLANGUAGE, &r);
  }
  vfhost::Layout& Open() {
    vfhost::Project& p = model().newProject("Project");
    vfhost::Layout& l = model().newLayout(p, "Layout");
    model().addPages(l, {1});
    model().makeCurrent(&l);
    return l;
  }
  // The stored settings' composite bytes (598, 599), after `change` of the
  // record stored first.
  template <class F>
  void Store(F change) {
    Handle h = nullptr;
    ASSERT_EQ(getdocslug(&h), noErr);
    change(*reinterpret_cast<PDFSettingsRec*>(*h));
    ASSERT_EQ(setdocslug(h), noErr);
    DisposeHandle(h);
  }
  std::pair<uint8_t, uint8_t> Composite() {
    Handle h = nullptr;
    EXPECT_EQ(getdocslug(&h), noErr);
    if (!h) return {0, 0};
    const auto& s = *reinterpret_cast<PDFSettingsRec*>(*h);
    const std::pair<uint8_t, uint8_t> c{s.output.composite, s.output.composite2};
    DisposeHandle(h);
    return c;
  }
};

TEST(ExportName, NamingModesAndTheProjectSuffix) {
  struct Case {
    const char* layout;
    int naming;
    std::string name;
  };
  for (const Case& c : {Case{"Spring.vfd", 1, "Cat_Spring.pdf"}, Case{"Spring.vfd", 0, "Spring_Cat.pdf"},
                        Case{"Spring.VFD", 2, "Spring.pdf"}, Case{"Spring.vfd", 3, "Cat.pdf"},
                        Case{"Spring.Vfd", 2, "Spring.Vfd.pdf"}, Case{".vfd", 1, "Cat_.pdf"}})
    EXPECT_EQ(ProposedExportName("Cat", c.layout, c.naming, ".pdf"), c.name) << c.layout << " " << c.naming;
  // Two long names give way to the suffix within 255 bytes.
  const std::string n = ProposedExportName(std::string(200, 'd'), std::string(200, 'l'), 1, ".pdf");
  EXPECT_EQ(n.size(), 255u);
  EXPECT_EQ(n.substr(0, 202), std::string(200, 'd') + "_l");
  EXPECT_EQ(n.substr(251), ".pdf");
}

TEST_F(Command, PageSizesWithinTheLimitsPass) {
  Start();
  auto pt = [](double v) { return Fixed(std::lround(v * 65536)); };
  struct Case {
    double height, width;
    int16_t error;  // 0 passes
  };
  const Case cases[] = {{72, 3240, 0},          {3240, 72, 0},           {71.99, 100, customerr_pgtoosmall},
                        {100, 71.99, customerr_pgtoosmall}, {3240.01, 100, customerr_pgtoobig},
                        {100, 3240.01, customerr_pgtoobig}, {3240.01, 50, customerr_pgtoobig}};
  // Outside a dialog each refusal is the alert with the limit and the size.
  for (const Case& c : cases) {
    host().problemReports().clear();
    EXPECT_EQ(validatepagedim(pt(c.height), pt(c.width), 2), c.error == 0) << c.height << " x " << c.width;
    if (c.error) {
      ASSERT_EQ(host().problemReports().size(), 1u);
      EXPECT_EQ(host().problemReports()[0].kind, 1000);
      EXPECT_EQ(host().problemReports()[0].number, c.error);
    } else {
      EXPECT_TRUE(host().problemReports().empty());
    }
  }
  EXPECT_NE(customerr_pgtoobig, customerr_pgtoosmall);
  host().problemReports().clear();
  EXPECT_FALSE(validatepagedim(pt(100), pt(3240.5), 2));
  ASSERT_EQ(host().problemReports().size(), 1u);
  EXPECT_EQ(host().problemReports()[0],
            (vfhost::ProblemReport{1000, customerr_pgtoobig, "3240 to 3240pt", "3240.5 to 100pt"}));
}

TEST_F(Command, MessagesGetTheirNumber) {
  Start();
  struct Case {
    int16_t number;
    const char* text;
  };
  for (Case c : {Case{0, "The page range is not valid."}, Case{-43, "The page range is not valid. [-43]"}}) {
    host().alertAnswers().push_back(1);
    const size_t before = host().alerts().size();
    displayerror(11, c.number);
    ASSERT_EQ(host().alerts().size(), before + 1);
    EXPECT_EQ(host().alerts().back().id, 22100);
    EXPECT_EQ(host().alerts().back().texts[0], c.text);
  }
}

TEST_F(Command, ThePrinterDescriptionNameOfAnotherLanguage) {
  Start();
  ASSERT_EQ(mylang, 0);
  struct Case {
    int16_t language;
    const char* name;
    bool changed;
    const char* after;
  };
  for (Case c : {Case{3, "Imprimante PDF g\x8En\x8Erique", true, "Generic PDF Printer"},
                 Case{0, "Generic PDF Printer", false, "Generic PDF Printer"},
                 Case{3, "Another Printer", false, "Another Printer"}, Case{3, "", false, ""}}) {
    Str255 name;
    cl::PSet(name, c.name);
    EXPECT_EQ(GetLocalizedPPDName(c.language, name), c.changed) << c.name;
    EXPECT_EQ(std::string(cl::PView(name)), c.after) << c.name;
  }
}

TEST_F(Command, WarningsTurnBackOn) {
  Start();
  Open();
  Store([](PDFSettingsRec& s) { s.output.composite2 = 0x80; });
  advoidrec r{};
  r.header.code = ADCB_ENABLEWARNINGS;
  fire(ADCB_ENABLEWARNINGS, &r);
  EXPECT_EQ(Composite().second, 0xC0);
}

TEST_F(Command, SavingForAnOlderVersionTakesTheOlderCompositeChoices) {
  Start();
  Open();
  struct Case {
    int32_t version;
    uint8_t composite, composite2;  // before
    uint8_t after, after2;
  };
  for (Case c : {Case{66, 0x01, 0x40, 0x10, 0x40}, Case{66, 0x00, 0xC0, 0x08, 0x40}, Case{66, 0x02, 0x40, 0x02, 0x40},
                 Case{67, 0x01, 0x80, 0x01, 0x80}, Case{70, 0x00, 0x80, 0x00, 0x80}}) {
    Store([&](PDFSettingsRec& s) {
      s.output.composite = c.composite;
      s.output.composite2 = c.composite2;
    });
    adlayoutsaveprerec r{};
    r.header.code = ADCB_LAYOUTSAVEPREP;
    r.version = c.version;
    fire(ADCB_LAYOUTSAVEPREP, &r);
    EXPECT_EQ(Composite(), std::make_pair(c.after, c.after2)) << c.version << " " << int(c.composite);
  }
}

// The command on a layout "Cat" of the project "Spring.vfd" with three
// pages, the save-file dialog scripted.
class ExportCommand : public Command {
 protected:
  vfhost::Layout& OpenProject() {
    vfhost::Project& p = model().newProject("Spring.vfd");
    vfhost::Layout& l = model().newLayout(p, "Cat");
    model().addPages(l, {1, 1, 1});
    model().makeCurrent(&l);
    vfhost::menus().currentProject = p.ref;
    return l;
  }
  void Choose() {
    adhandlecommandrec r{};
    r.header.code = ADCB_HANDLECOMMAND;
    r.command = gMenu_savepdf;
    fire(ADCB_HANDLECOMMAND, &r);
  }
  bool Spreads() {
    Handle h = nullptr;
    EXPECT_EQ(getdocslug(&h), noErr);
    const bool on = h && (reinterpret_cast<PDFSettingsRec*>(*h)->flags16 & 0x80);
    DisposeHandle(h);
    return on;
  }
  vfhost::Dialogs& dialogs() { return vfhost::dialogs(); }
  std::string out() { return disk() + "/Documents/out.pdf"; }
};

TEST_F(ExportCommand, TheProposedNameFollowsTheNamingMode) {
  Start();
  OpenProject();
  struct Case {
    uint32_t flags;
    std::string name;
  };
  for (const Case& c : {Case{kDistNaming1, "Cat_Spring.pdf"}, Case{kDistNaming0, "Spring_Cat.pdf"},
                        Case{kDistNaming2, "Spring.pdf"}, Case{kDistNaming3, "Cat.pdf"},
                        Case{kDistNaming1 | kDistPostScript, "Cat_Spring.ps"}}) {
    ASSERT_EQ(setdistillerflags(c.flags), noErr);
    dialogs().saveSteps({{vfhost::SaveStep::Cancel}});
    const size_t mark = log().mark();
    Choose();
    ASSERT_FALSE(dialogs().saveRequests().empty());
    EXPECT_EQ(dialogs().saveRequests().back().name, c.name) << c.flags;
    EXPECT_EQ(dialogs().saveRequests().back().panes, std::vector<int32_t>{20000});
    // A cancelled dialog releases the reference and exports nothing.
    const std::vector<std::string> n = log().names(mark);
    EXPECT_EQ(std::count(n.begin(), n.end(), "adfile 4984"), 1);
    EXPECT_EQ(std::count(n.begin(), n.end(), "adfile 4985"), 1);
    EXPECT_TRUE(gExportRequests.empty());
  }
  ASSERT_FALSE(vfhost::printJob().selectedDescriptions.empty());
  EXPECT_EQ(vfhost::printJob().selectedDescriptions.back(), "Generic PDF Printer");
}

// PostScript output with the watched folder in use starts the dialog in that
// folder; otherwise, or when the folder is gone, the host's own.
TEST_F(ExportCommand, TheWatchedFolderStartsThePostScriptDialog) {
  Start();
  OpenProject();
  const std::string watch = disk() + "/Documents/Watch";
  std::filesystem::create_directories(watch);
  FSSpec folder{};
  cl::SpecFromPosix(watch, &folder);
  ASSERT_EQ(setwatchedfolderloc(&folder), noErr);
  struct Case {
    uint32_t flags;
    bool inWatched;
  } const cases[] = {{kDistPostScript | kDistWatched, true}, {kDistWatched, false}, {kDistPostScript, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    ASSERT_EQ(setdistillerflags(c.flags | kDistNaming1), noErr);
    dialogs().saveSteps({{vfhost::SaveStep::Cancel}});
    Choose();
    ASSERT_FALSE(dialogs().saveRequests().empty());
    const std::string start = dialogs().saveRequests().back().folder;
    if (c.inWatched)
      EXPECT_NE(start.find("/Documents/Watch"), std::string::npos) << start;
    else
      EXPECT_EQ(start, "");
  }
  std::filesystem::remove(watch);
  ASSERT_EQ(setdistillerflags(kDistPostScript | kDistWatched | kDistNaming1), noErr);
  dialogs().saveSteps({{vfhost::SaveStep::Cancel}});
  Choose();
  EXPECT_EQ(dialogs().saveRequests().back().folder, "") << "a folder that is gone";
}

TEST_F(ExportCommand, OnlyItsOwnCommandForALayout) {
  Start();
  vfhost::menus().addItems();
  const size_t mark = log().mark();
  Choose();  // no layout: the command is not available
  adhandlecommandrec r{};
  r.header.code = ADCB_HANDLECOMMAND;
  r.command = uint16_t(gMenu_savepdf + 1);
  OpenProject();
  fire(ADCB_HANDLECOMMAND, &r);
  const std::vector<std::string> n = log().names(mark);
  EXPECT_EQ(std::count(n.begin(), n.end(), "adfile 4013"), 0);
}

TEST_F(ExportCommand, AConfirmedRangeExportsItsPages) {
  Start();
  OpenProject();
  ASSERT_EQ(setdistillerflags(kDistNaming1), noErr);
  dialogs().script(20000, {vfhost::edit(5, "2-3"), vfhost::check(3, 1)});
  dialogs().saveSteps({{vfhost::SaveStep::Save, out()}});
  Choose();
  ASSERT_EQ(gExportRequests.size(), 1u);
  EXPECT_EQ(gExportRequests[0].first, 0);  // PDF output: (null, reference)
  EXPECT_NE(gExportRequests[0].second, 0);
  ASSERT_EQ(gPageList.getNumRanges(), 1);
  EXPECT_EQ(gPageList.getRange(0)->getFirstPage(), 2);
  EXPECT_EQ(gPageList.getRange(0)->getLastPage(), 3);
  EXPECT_TRUE(Spreads());
  vfhost::Dialog* pane = dialogs().byResource(20000);
  ASSERT_NE(pane, nullptr);
  // 0x28000001: the save dialog shows its proposed name to its panes.
  EXPECT_EQ(pane->messages, (std::vector<int32_t>{int32_t(0x80000000u), int32_t(0x80000001u), int32_t(0x80000002u), 0,
                                                  0x28000001, 2, 2, 0x10000000, 0x48000000}));
  EXPECT_EQ(pane->item(5)->maxLength, 1000);
  EXPECT_EQ(pane->item(5)->popupEntries, std::vector<std::string>{"All"});
  // The check box cleared again stores the option cleared; PostScript
  // output names the reference first.
  ASSERT_EQ(setdistillerflags(kDistNaming1 | kDistPostScript), noErr);
  dialogs().script(20000, {vfhost::choose(5, 0), vfhost::check(3, 0)});
  dialogs().saveSteps({{vfhost::SaveStep::Save, out()}});
  Choose();
  ASSERT_EQ(gExportRequests.size(), 2u);
  EXPECT_NE(gExportRequests[1].first, 0);
  EXPECT_EQ(gExportRequests[1].second, 0);
  EXPECT_FALSE(Spreads());
  ASSERT_EQ(gPageList.getNumRanges(), 1);  // the list's entry: every page
  EXPECT_EQ(gPageList.getRange(0)->getFirstPage(), 1);
  EXPECT_EQ(gPageList.getRange(0)->getLastPage(), 3);
}

TEST_F(ExportCommand, AnInvalidRangeKeepsTheDialogOpen) {
  Start();
  OpenProject();
  dialogs().script(20000, {vfhost::edit(5, "9-x")});
  // Confirmed: message 62 at control 1, open; another button: page 1; then
  // confirmed with the range given up.
  dialogs().saveSteps({{vfhost::SaveStep::Save, out()}, {vfhost::SaveStep::Validate}, {vfhost::SaveStep::Cancel}});
  Choose();
  vfhost::Dialog* pane = dialogs().byResource(20000);
  ASSERT_NE(pane, nullptr);
  ASSERT_FALSE(pane->fieldErrors.empty());
  EXPECT_EQ(pane->fieldErrors[0], std::make_pair(62, 1));
  EXPECT_TRUE(gExportRequests.empty());
  ASSERT_EQ(gPageList.getNumRanges(), 1);
  EXPECT_EQ(gPageList.getRange(0)->getFirstPage(), 1);
  EXPECT_EQ(gPageList.getRange(0)->getLastPage(), 1);
}

TEST_F(ExportCommand, TheCompositeWarningAsksBeforeItExports) {
  Start();
  OpenProject();
  Store([](PDFSettingsRec& s) {
    s.output.composite = 0x10;  // choice 3
    s.output.composite2 = 0x40;
  });
  // Cancelled at the warning: open; then confirmed with "do not warn again".
  dialogs().script(20000, {vfhost::choose(5, 0)});
  dialogs().warningAnswers = {2, 1};
  dialogs().saveSteps({{vfhost::SaveStep::Save, out()}, {vfhost::SaveStep::Save, out()}});
  Choose();
  ASSERT_EQ(dialogs().warnings.size(), 2u);
  EXPECT_EQ(dialogs().warnings[0], "Spot colours of this composite choice are converted. Export anyway?");
  EXPECT_EQ(gExportRequests.size(), 1u);
  EXPECT_EQ(Composite(), std::make_pair(uint8_t(0x10), uint8_t(0x00)));
  // The warning bit cleared, no more warnings.
  dialogs().saveSteps({{vfhost::SaveStep::Save, out()}});
  Choose();
  EXPECT_EQ(dialogs().warnings.size(), 2u);
}

// Pages of exactly 72 x 3240 points pass; a point beyond either limit (the
// page list measures whole points) shows the page-size message at item 2
// and keeps the dialog open. (width, height, exported), one host each.
class PageSizes : public ExportCommand, public testing::WithParamInterface<std::tuple<int, int, bool>> {};

TEST_P(PageSizes, AreCheckedOnConfirmation) {
  const auto [width, height, exported] = GetParam();
  Start();
  vfhost::Project& p = model().newProject("Sizes.vfd");
  vfhost::Layout& l = model().newLayout(p, "Sizes");
  l.pageWidth = Fixed(width << 16);
  l.pageHeight = Fixed(height << 16);
  model().addPages(l, {1});
  model().makeCurrent(&l);
  vfhost::menus().currentProject = p.ref;
  dialogs().script(20000, {vfhost::edit(5, "1")});
  dialogs().saveSteps({{vfhost::SaveStep::Save, out()}});
  if (!exported) dialogs().saveSteps({{vfhost::SaveStep::Cancel}});
  Choose();
  EXPECT_EQ(gExportRequests.size(), exported ? 1u : 0u);
  if (!exported) {
    vfhost::Dialog* pane = dialogs().byResource(20000);
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->fieldErrors.size(), 1u);
    EXPECT_EQ(pane->fieldErrors[0], std::make_pair(int32_t(width < 72 ? customerr_pgtoosmall : customerr_pgtoobig), 2));
    EXPECT_TRUE(host().problemReports().empty());  // the error stands at its item
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, PageSizes,
                         testing::Values(std::make_tuple(72, 3240, true), std::make_tuple(71, 500, false),
                                         std::make_tuple(500, 3241, false)));

// Content slugs of PDF pictures held in the other byte order (big-endian on
// this machine): the host's read fires 121 and the plug-in converts them.
TEST_F(Command, PictureSlugsInTheOtherByteOrder) {
  Start();
  auto bytes = [](std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s += char(v);
    return s;
  };
  std::string vpdm = bytes({0, 0, 0, 2}) + std::string(272, 'x');
  vpdm[4 + 128] = 0x12, vpdm[4 + 129] = 0x34, vpdm[140 + 128] = 0x56, vpdm[140 + 129] = 0x78;
  std::string vpdmSwapped = vpdm;
  vpdmSwapped.replace(0, 4, bytes({2, 0, 0, 0}));
  std::swap(vpdmSwapped[132], vpdmSwapped[133]);
  std::swap(vpdmSwapped[268], vpdmSwapped[269]);
  // A count past the bytes: only the entry they hold.
  std::string claims = bytes({0, 0, 0, 5}) + std::string(136 + 10, 'y');
  claims[132] = 1;
  std::string claimsSwapped = claims;
  claimsSwapped.replace(0, 4, bytes({5, 0, 0, 0}));
  std::swap(claimsSwapped[132], claimsSwapped[133]);
  struct Case {
    const char* id;
    std::string in, out;
  };
  const Case cases[] = {
      {"VPDM", vpdm, vpdmSwapped},
      {"VPDM", claims, claimsSwapped},
      {"VPDM", bytes({0, 0, 2}), bytes({0, 0, 2})},
      {"VPDC", bytes({0, 0, 0, 3}) + "names", bytes({3, 0, 0, 0}) + "names"},
      {"VPDP", bytes({0x12, 0x34, 9}), bytes({0x34, 0x12, 9})},
      {"VPSP", bytes({0x12, 0x34}), bytes({0x34, 0x12})},
      {"VPMF", bytes({1, 2, 3, 4}), bytes({1, 2, 3, 4})},
  };
  for (const Case& c : cases) {
    const int32_t collection = model().newCollection();
    const uint32_t id = uint32_t(uint8_t(c.id[0])) << 24 | uint32_t(uint8_t(c.id[1])) << 16 |
                        uint32_t(uint8_t(c.id[2])) << 8 | uint8_t(c.id[3]);
    (*model().slugs(collection))[id] = c.in;
    model().foreignSlugs.insert({collection, id});
    for (int read = 0; read < 2; ++read) {  // native after the first read
      Handle h = nullptr;
      ASSERT_EQ(ad::adbox_4837(collection, id, &h), 0) << c.id;
      EXPECT_EQ(std::string(*h, size_t(GetHandleSize(h))), c.out) << c.id << " " << c.in.size();
      DisposeHandle(h);
    }
  }
}

// Old list-entry end markers: a character of a text style owned by 'VPF!'
// and its hidden data become hidden 'VPF!' markers when the layout opens,
// in text boxes, each story once at the first box of its chain.
TEST_F(Command, OldMarkersBecomeHiddenMarkersWhenALayoutOpens) {
  Start();
  vfhost::Project& p = model().newProject("Project");
  vfhost::Layout& l = model().newLayout(p, "Layout");
  model().addPages(l, {1});
  struct Case {
    std::string data;
    bool converted;
    std::string after;
    int32_t kind = 3, state = 0;  // the box group's answers: content kind, previous box of the chain
  };
  const std::string z(1, '\0');
  const Case cases[] = {
      {"\x01" "P1" + z + "\x05", true, "\x01\x02" "P1\x05"},  // byte n - 2 is 0
      {"\x01" "ab" + z, true, "\x01\x02" "ab"},                // ends in 0, byte 1 is not n - 3
      {"\x01\x01" "b" + z, false, ""},                          // ends in 0, byte 1 is n - 3
      {"\x01" "ab", false, ""},                                  // no end to the name
      {"\x01" "P1" + z + "\x05", false, "", 2, 0},               // a box of another kind
      {"\x01" "P1" + z + "\x05", false, "", 3, 1},               // not the first box of its chain
  };
  txtattrib marked = l.charSets.at(0);
  marked.host36 = 77;
  const int32_t markerSet = vfhost::Model::charSet(l, marked, -1);
  const int32_t dataSet = model().charSetWithRunKind(l, 0, 128);
  std::vector<int32_t> boxes;
  for (const Case& c : cases) {
    vfhost::Box& b = model().addTextBox(l, "AB", 1, 1);
    b.contentKind = uint8_t(c.kind);
    b.prev = c.state;
    vfhost::Story& st = *b.story;
    ASSERT_EQ(model().insertText(st, 2, "x", 1, markerSet), 0);
    ASSERT_EQ(model().insertText(st, 3, c.data.data(), int32_t(c.data.size()), dataSet), 0);
    ASSERT_EQ(model().insertText(st, int32_t(3 + c.data.size()), "CD", 2, 0), 0);
    boxes.push_back(b.ref);
  }
  vfhost::Box& picture = model().addPictureBox(l, 1, 1);
  // The layout's text styles: the marker's owned by 'VPF!' at byte 40.
  const size_t sets = l.charSets.size();
  if (!l.textSpecs) l.textSpecs = NewHandle(0);
  SetHandleSize(l.textSpecs, Size(sets * 64));
  std::memset(*l.textSpecs, 0, sets * 64);
  const uint32_t owner = FourCC("VPF!");
  std::memcpy(*l.textSpecs + markerSet * 64 + 40, &owner, 4);
  model().makeCurrent(&l, &picture);
  const size_t mark = log().mark();
  advoidrec r{};
  r.header.code = ADCB_OPEN;
  fire(ADCB_OPEN, &r);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    vfhost::Story& st = *model().box(boxes[i])->story;
    const std::string text(*st.text, size_t(GetHandleSize(st.text)));
    if (c.converted) {
      EXPECT_EQ(text, "AB\x04" + c.after + "CD") << i;
      EXPECT_EQ(l.charSets.at(size_t(vfhost::Model::charSetAt(st, 2))).runkind, int32_t(owner)) << i;
      EXPECT_EQ(l.charSets.at(size_t(vfhost::Model::charSetAt(st, 3))).runkind, 128) << i;
    } else {
      EXPECT_EQ(text, "ABx" + c.data + "CD") << i;
    }
  }
  EXPECT_EQ(model().currentBox, picture.ref);  // current again
  const std::vector<std::string> n = log().names(mark);
  EXPECT_EQ(std::count(n.begin(), n.end(), "addoc 493"), 2);
  EXPECT_EQ(std::count(n.begin(), n.end(), "adtext 1936"), 4);  // once per box walked
}

}  // namespace
