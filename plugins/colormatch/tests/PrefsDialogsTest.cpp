// The profile manager, the profile information palette and the document
// colour preferences, run through the dialog layer with the shell linked in
// and real profiles in the ColorSync folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <lcms2.h>

#include "carbonlite/ColorSync.h"
#include "carbonlite/Gestalt.h"
#include "carbonlite/TextUtils.h"
#include "colormatch/Display.h"
#include "colormatch/Globals.h"
#include "colormatch/Prefs.h"
#include "colormatch/PrefsDialogs.h"
#include "colormatch/ProfList.h"
#include "colormatch/Profiles.h"
#include "colormatch/Rendering.h"
#include "colormatch/Shell.h"
#include "glue/ADConstants.h"
#include "glue/HostFunctions.h"
#include "vfhost/Dialogs.h"
#include "vfhost/HostTest.h"

namespace {

using vfhost::dialogs;
using vfhost::host;

const std::string kGsIcc = "/usr/share/color/icc/ghostscript/";

std::string S(const uint8_t* p) { return std::string(cl::PView(p)); }

class PrefsDialogs : public vfhost::HostTest {
 protected:
  void SetUp() override {
    vfhost::HostTest::SetUp();
    cl::SetGestaltValue(FourCC("cmtc"), 0x201);
    folder_ = disk() + "/Profiles";
    std::filesystem::create_directories(folder_);
    for (const char* f : {"srgb.icc", "default_cmyk.icc"}) std::filesystem::copy_file(kGsIcc + f, folder_ + "/" + f);
    cl::test::SetColorSyncFolders({"VFDisk:Profiles:"});
    vfhost::LoadOptions o;
    o.addHooksFirst = true;
    o.resourceFile = CM_TEST_RESOURCES;
    ASSERT_TRUE(link("colormatch", ADActivateCallback, o).setUp());
    // The host declares its colour classes, which gives each its defaults.
    ADCallbackHeader classes{ADCB_DECLARENONSPACECLASSES, 0};
    fire(ADCB_DECLARENONSPACECLASSES, &classes);
    vfhost::Project& p = model().newProject("Project");
    layout_ = &model().newLayout(p, "Layout");
    model().makeCurrent(layout_);
  }
  void TearDown() override {
    cl::test::SetColorSyncFolders({});
    vfhost::HostTest::TearDown();
  }
  static void AsPlugin(std::function<void()> f) {
    static std::function<void()> pending;
    pending = std::move(f);
    host().call(*host().plugin("colormatch"),
                [](void*) -> int32_t {
                  pending();
                  return 0;
                },
                nullptr, "test");
  }
  static Handle Db() { return ad::adfiledb_697(FourCC("ICCP")); }
  static std::string AuxFolder() {
    std::string out;
    AsPlugin([&] {
      uint8_t text[256] = {0};
      ad::adfiledb_704(Db(), getauxfolderid(Db()), nullptr, 256, text);
      out = S(text);
    });
    return out;
  }
  static void SetAuxFolder(const std::string& text) {
    AsPlugin([&] {
      uint8_t t[256];
      cl::PSet(t, text);
      ad::adfiledb_705(Db(), getauxfolderid(Db()), 1, t);
    });
  }
  // The manager opened as its menu command does; its steps, then closed.
  vfhost::Dialog* Manager(const std::vector<vfhost::DialogStep>& steps) {
    static int32_t id = 0;
    id = 0;
    AsPlugin([] { ad::adfdcore_2080(adbasecbcode + 4, 0, &id); });
    vfhost::Dialog* d = dialogs().find(id);
    if (!d) return nullptr;
    dialogs().steps(id, steps);
    dialogs().close(id);
    return d;
  }
  static uint16_t RowId(const vfhost::DialogItem& list, size_t row) {
    uint16_t id = 0;
    if (row < list.lineData.size() && list.lineData[row].size() == 2) std::memcpy(&id, list.lineData[row].data(), 2);
    return id;
  }
  static int32_t RowOf(const vfhost::DialogItem& list, const std::string& description) {
    for (size_t k = 0; k < list.cells.size(); ++k)
      if (list.cells[k].size() > 1 && list.cells[k][1] == description) return int32_t(k);
    return -1;
  }
  static std::vector<std::string> Descriptions(const vfhost::DialogItem& list) {
    std::vector<std::string> out;
    for (const auto& row : list.cells) out.push_back(row.size() > 1 ? row[1] : std::string());
    return out;
  }
  // A click in a cell: the row and column at bytes 8 and 12.
  static vfhost::DialogStep CellClick(int32_t item, int32_t row, int32_t column) {
    return vfhost::act([=](vfhost::Dialog& d) {
      const int32_t data[4] = {0, 0, row, column};
      dialogs().send(d, 2, item, 23, data);
    });
  }
  std::string folder_;
  vfhost::Layout* layout_ = nullptr;
  void ColourManaged(bool on) {
    AsPlugin([on] {
      Handle doc = docprf_getcurdocprefs(1);
      cmsdocprefsrec h{};
      docprf_getheader(doc, &h);
      h.flags = on ? (h.flags | kCMOn) : (h.flags & ~kCMOn);
      docprf_setheader(doc, &h);
      docprf_setcurdocprefs(doc);
      docprf_freeprefs(doc);
    });
  }
};

TEST_F(PrefsDialogs, ManagerListsEveryRealProfileWithItsPlace) {
  vfhost::Dialog* d = Manager({vfhost::pick(6, 0)});
  ASSERT_NE(d, nullptr);
  const vfhost::DialogItem& list = *d->item(6);
  EXPECT_EQ(list.columnHeaders, (std::vector<int32_t>{4, 5}));
  EXPECT_TRUE(list.columnsDone);
  ASSERT_EQ(list.lines.size(), 2u);  // the pseudo-profiles are not listed
  const int32_t cmyk = RowOf(list, "Artifex CMYK SWOP Profile");
  ASSERT_GE(cmyk, 0) << testing::PrintToString(Descriptions(list));
  for (size_t k = 0; k < 2; ++k) EXPECT_EQ(list.marks[k], std::vector<int32_t>{0});
  // Row 0 was selected: its folder, file and space.
  EXPECT_EQ(list.rowActions, 4);
  const std::string file = cmyk == 0 ? "default_cmyk.icc" : "srgb.icc";
  EXPECT_EQ(d->item(9)->text, "VFDisk:Profiles:");
  EXPECT_EQ(d->item(11)->text, file);
  EXPECT_EQ(d->item(18)->text, cmyk == 0 ? "CMYK" : "RGB ");
}

// A CMYK profile made by lcms2 with only a device-to-PCS table: its space
// says it cannot be a destination.
TEST_F(PrefsDialogs, ManagerTellsAnInkProfileThatOnlyReads) {
  cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
  ASSERT_NE(p, nullptr);
  cmsSetProfileVersion(p, 2.1);
  cmsSetDeviceClass(p, cmsSigOutputClass);
  cmsSetColorSpace(p, cmsSigCmykData);
  cmsSetPCS(p, cmsSigLabData);
  cmsMLU* desc = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(desc, "en", "US", "Reads only");
  cmsWriteTag(p, cmsSigProfileDescriptionTag, desc);
  cmsMLUfree(desc);
  cmsPipeline* lut = cmsPipelineAlloc(nullptr, 4, 3);
  cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 2, 4, 3, nullptr);
  cmsPipelineInsertStage(lut, cmsAT_BEGIN, clut);
  cmsWriteTag(p, cmsSigAToB0Tag, lut);
  cmsPipelineFree(lut);
  ASSERT_TRUE(cmsSaveProfileToFile(p, (folder_ + "/reads.icc").c_str()));
  cmsCloseProfile(p);
  vfhost::Dialog* d = Manager({vfhost::click(3), vfhost::act([](vfhost::Dialog& dd) {
                                 const int32_t row = RowOf(*dd.item(6), "Reads only");
                                 ASSERT_GE(row, 0) << testing::PrintToString(Descriptions(*dd.item(6)));
                                 dialogs().steps(dd.id, {vfhost::pick(6, row)});
                               })});
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->item(18)->text, "CMYK (no PCS-to-device table)");
}

TEST_F(PrefsDialogs, ManagerEmptiesThePlaceWithoutASelection) {
  vfhost::Dialog* d = Manager({vfhost::pick(6, 0), vfhost::pick(6, -1)});
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->item(6)->rowActions, 2);
  for (int32_t item : {9, 11, 18}) EXPECT_EQ(d->item(item)->text, "") << item;
}

// Excluding is kept only by OK; then no pop-up purpose accepts the profile.
TEST_F(PrefsDialogs, ExcludingAProfileLastsOnlyWhenConfirmed) {
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm);
    uint16_t id = 0;
    int32_t mark = -1;
    vfhost::Dialog* d = Manager({CellClick(6, 0, 1), vfhost::act([&](vfhost::Dialog& dd) {
                                   // A click outside the mark column changes nothing.
                                   EXPECT_EQ(dd.item(6)->marks[0], std::vector<int32_t>{0});
                                 }),
                                 CellClick(6, 0, 0), vfhost::act([&](vfhost::Dialog& dd) {
                                   id = RowId(*dd.item(6), 0);
                                   mark = dd.item(6)->marks[0][0];
                                 }),
                                 confirm ? vfhost::ok() : vfhost::cancel()});
    ASSERT_NE(d, nullptr);
    ASSERT_NE(id, 0);
    EXPECT_EQ(mark, 1);
    AsPlugin([&] {
      iccinforec info{};
      ASSERT_TRUE(icc_getprofileinfo(id, &info));
      EXPECT_EQ((info.flags & kICCIncluded) != 0, !confirm);
      const int32_t entry = rtpc_lookupbyiccprofid(id);
      for (int32_t purpose = 101; confirm && purpose <= 108; ++purpose)
        for (OSType cls : {FourCC("VRGB"), FourCC("VCMK")}) EXPECT_FALSE(rtpc_suitablefor(entry, purpose, cls));
    });
    if (confirm) {
      EXPECT_EQ(forcepaletterebuild, 1);
    }
    // Opened again, the row shows what the database keeps.
    vfhost::Dialog* again = Manager({});
    const int32_t row = RowOf(*again->item(6), d->item(6)->cells[0][1]);
    ASSERT_GE(row, 0);
    EXPECT_EQ(again->item(6)->marks[size_t(row)][0], confirm ? 1 : 0);
    if (confirm) Manager({CellClick(6, row, 0), vfhost::ok()});  // back in for the next case
  }
}

TEST_F(PrefsDialogs, RescanListsAProfileFileAddedMeanwhile) {
  vfhost::Dialog* d = Manager({vfhost::act([&](vfhost::Dialog&) {
                                 std::filesystem::copy_file(kGsIcc + "sgray.icc", folder_ + "/sgray.icc");
                               }),
                               vfhost::click(3), vfhost::cancel()});
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->item(6)->lines.size(), 3u) << testing::PrintToString(Descriptions(*d->item(6)));
}

// ":" is shown as "None" and stored back as no folder; a chosen folder is
// shown with its path and reaches the database only with OK.
TEST_F(PrefsDialogs, AuxiliaryFolderEntry) {
  SetAuxFolder(":");
  vfhost::Dialog* d = Manager({vfhost::act([](vfhost::Dialog& dd) { EXPECT_EQ(dd.item(14)->text, "None"); }),
                               vfhost::ok()});
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(AuxFolder(), "");

  std::filesystem::create_directories(disk() + "/Aux");
  std::filesystem::copy_file(kGsIcc + "sgray.icc", disk() + "/Aux/sgray.icc");
  dialogs().cancelFile();
  dialogs().chooseFile(disk() + "/Aux");
  d = Manager({vfhost::click(12), vfhost::act([](vfhost::Dialog& dd) { EXPECT_EQ(dd.item(14)->text, ""); }),
               vfhost::click(12), vfhost::cancel()});
  EXPECT_EQ(d->item(14)->text, "VFDisk:Aux:");
  EXPECT_EQ(dialogs().prompts().back(), "Choose the auxiliary profile folder:");
  EXPECT_EQ(AuxFolder(), "");
  dialogs().chooseFile(disk() + "/Aux");
  d = Manager({vfhost::click(12), vfhost::click(3),
               vfhost::act([](vfhost::Dialog& dd) { EXPECT_EQ(dd.item(6)->lines.size(), 3u); }), vfhost::ok()});
  EXPECT_EQ(AuxFolder(), "VFDisk:Aux:");
}

// The document preferences dialog: the host's tab control at byte 8 of 387.
class DocPrefs : public PrefsDialogs {
 protected:
  struct TabsRec {
    ADCallbackHeader header;
    ADWord tabcontrol;
  };
  std::vector<vfhost::Dialog*> Open() {
    rec_ = {};
    rec_.header.code = 387;
    return dialogs().openTabbed(387, &rec_, &rec_.tabcontrol);
  }
  static std::vector<vfhost::Dialog*> Tabs(vfhost::Dialog& pane) {
    std::vector<vfhost::Dialog*> out;
    for (int32_t id : pane.item(14)->panes) out.push_back(dialogs().find(id));
    return out;
  }
  static cmsdocprefsrec Header() {
    cmsdocprefsrec h{};
    AsPlugin([&] {
      Handle doc = docprf_getcurdocprefs(0);
      docprf_getheader(doc, &h);
      docprf_freeprefs(doc);
    });
    return h;
  }
  TabsRec rec_{};
};

// One tab per class that may carry profiles, titled by the class; the
// check box is offered only for RGB and CMYK.
TEST_F(DocPrefs, ColourModelTabsFollowTheClasses) {
  ColourManaged(true);
  std::vector<vfhost::Dialog*> panes = Open();
  ASSERT_EQ(panes.size(), 1u);
  vfhost::Dialog& pane = *panes[0];
  EXPECT_EQ(pane.resourceId, 23100);
  std::vector<OSType> expected;
  AsPlugin([&] {
    for (OSType cls = ad::adcc_246(); cls; cls = ad::adcc_247(cls))
      if (allowsprofileassignment(cls)) expected.push_back(cls);
  });
  const std::vector<vfhost::Dialog*> tabs = Tabs(pane);
  ASSERT_EQ(tabs.size(), expected.size());
  bool other = false;
  for (size_t k = 0; k < tabs.size(); ++k) {
    vfhost::Dialog& tab = *tabs[k];
    SCOPED_TRACE(tab.title);
    EXPECT_EQ(OSType(tab.refcon), expected[k]);
    if (!tab.made) dialogs().showTab(pane, 14, int32_t(k));
    ASSERT_TRUE(tab.made);
    const bool box = expected[k] == FourCC("VRGB") || expected[k] == FourCC("VCMK");
    other |= !box;
    EXPECT_EQ(tab.item(13)->state(), box ? 4 : 1);
    EXPECT_EQ(tab.item(6)->lines.size(), 4u);  // the rendering intents
    EXPECT_EQ(tab.item(4)->state(), 4);
  }
  EXPECT_TRUE(other) << "no class beside RGB and CMYK takes profiles";
  // Switching colour management off disables the profiles; hidden stays hidden.
  dialogs().steps(pane.id, {vfhost::check(3, 0)});
  EXPECT_EQ(pane.item(7)->state(), 2);
  for (vfhost::Dialog* tab : tabs) {
    EXPECT_EQ(tab->item(4)->state(), 2);
    EXPECT_EQ(tab->item(13)->state(), OSType(tab->refcon) == FourCC("VRGB") || OSType(tab->refcon) == FourCC("VCMK") ? 2 : 1);
  }
  dialogs().closeTabbed(panes, false);
  EXPECT_TRUE(Header().flags & kCMOn);  // cancelled: the document keeps its setting
}

// Colour management switched on in an open document runs the document-open
// processing once, whose missing-profile report shows the Usage dialog.
TEST_F(DocPrefs, SwitchingColourManagementOnRunsTheOpenProcessingOnce) {
  ColourManaged(false);
  std::vector<vfhost::Dialog*> panes = Open();
  ASSERT_EQ(panes.size(), 1u);
  dialogs().steps(panes[0]->id, {vfhost::check(3, 1)});
  const size_t mark = log().mark();
  dialogs().closeTabbed(panes, true);
  EXPECT_TRUE(Header().flags & kCMOn);
  EXPECT_EQ(Header().cmMark, 1);  // what the open processing marks
  size_t opens = 0;
  for (const std::string& n : log().names(mark)) opens += n == "addoc 4054";
  // The open processing reads the open flags at its start, and the
  // missing-profiles offer it ends with reads them once more.
  EXPECT_EQ(opens, 2u);
  EXPECT_EQ(gIsOpenPrjLegacyDoc, 0);
  // Already on: confirming again runs nothing.
  panes = Open();
  const size_t again = log().mark();
  dialogs().closeTabbed(panes, true);
  for (const std::string& n : log().names(again)) EXPECT_NE(n, "addoc 4054");
}

// Without a document the pane edits the application preferences, which
// cannot be stored unless their file is writable: then the dialog's OK is
// disabled.
TEST_F(DocPrefs, WithoutADocumentOKNeedsAWritablePreferencesFile) {
  model().makeCurrent(nullptr);
  for (const uint8_t permission : {uint8_t(2), uint8_t(1)}) {
    SCOPED_TRACE(int(permission));
    gPrefsPermission = permission;
    const size_t mark = log().mark();
    std::vector<vfhost::Dialog*> panes = Open();
    ASSERT_EQ(panes.size(), 1u);
    bool disabled = false;
    for (size_t i = mark; i < log().entries().size(); ++i) {
      const vfhost::LogEntry& e = log().entries()[i];
      disabled |= e.name == "adfdcore 2131" && e.args == std::vector<int64_t>{1, 2} && i > mark &&
                  log().entries()[i - 1].name == "adfdcore 2084" &&
                  log().entries()[i - 1].args.at(0) == panes[0]->parentDialog;
    }
    EXPECT_EQ(disabled, permission != 2);
    dialogs().closeTabbed(panes, false);
  }
}

// The tabs write the class defaults into the working copy on OK only.
TEST_F(DocPrefs, ColourModelTabsStoreTheClassDefaults) {
  ColourManaged(true);
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm);
    std::vector<vfhost::Dialog*> panes = Open();
    ASSERT_EQ(panes.size(), 1u);
    vfhost::Dialog* rgb = nullptr;
    for (vfhost::Dialog* t : Tabs(*panes[0]))
      if (OSType(t->refcon) == FourCC("VRGB")) rgb = t;
    ASSERT_NE(rgb, nullptr);
    ASSERT_TRUE(rgb->made);
    dialogs().steps(rgb->id, {vfhost::pick(6, 2), vfhost::pick(12, 3), vfhost::check(13, 0)});
    dialogs().closeTabbed(panes, confirm);
    cmscldefrec e{};
    AsPlugin([&] {
      Handle doc = docprf_getcurdocprefs(0);
      docprf_getclassdefaults(doc, FourCC("VRGB"), &e);
      docprf_freeprefs(doc);
    });
    EXPECT_EQ(e.solidIntent, confirm ? 2 : 0);
    EXPECT_EQ(e.pictureIntent, confirm ? 3 : 0);
  }
}

// The palette on the current box, opened as the menu command does.
class Palette : public PrefsDialogs {
 protected:
  void SetUp() override {
    PrefsDialogs::SetUp();
    if (HasFatalFailure()) return;
    ColourManaged(true);
  }
  vfhost::Box& Picture(OSType type, OSType cls) {
    vfhost::Box& b = model().addPictureBox(*layout_);
    b.picture = 1;
    b.pictureFileType = type;
    b.pictureColorClass = cls;
    b.pictureFile = "VFDisk:pic";
    model().currentBox = b.ref;
    return b;
  }
  // The box's source descriptor and intent.
  static void SetSource(int32_t box, int32_t kind, int32_t rtpc, int32_t intent) {
    AsPlugin([&] {
      Handle b = boxprf_getprefs(box, 1);
      ASSERT_NE(b, nullptr);
      cmsboxprefsrec h{};
      boxprf_getheader(b, &h);
      profdesc_set(b, h.descriptor, kind, rtpc);
      h.intent = intent;
      h.flags |= 1;  // its own profile: what the preview depends on
      boxprf_setheader(b, &h);
      boxprf_setprefs(box, b);
      boxprf_freeprefs(b);
    });
  }
  static int32_t EntryOf(uint16_t profile) {
    int32_t e = 0;
    AsPlugin([&] { e = rtpc_lookupbyiccprofid(profile); });
    return e;
  }
  // The installed RGB profile (srgb.icc).
  static uint16_t RgbProfile() {
    uint16_t id = 0;
    AsPlugin([&] {
      for (uint16_t p = icc_getfirstprofile(); p; p = icc_getnextprofile(p)) {
        iccinforec info{};
        if (p < kLabProfile && icc_getprofileinfo(p, &info) && info.colorSpace == FourCC("RGB ")) id = p;
      }
    });
    return id;
  }
  static void Include(uint16_t profile, bool on) {
    AsPlugin([&] {
      iccinforec info{};
      icc_getprofileinfo(profile, &info);
      info.flags = on ? (info.flags | kICCIncluded) : (info.flags & ~kICCIncluded);
      icc_setprofileinfo(profile, &info);
      rtpc_invalidateall();
    });
  }
  vfhost::Dialog* Open() {
    AsPlugin([] { palette_setopen(true); });
    return dialogs().find(palettedlgid);
  }
  // (kind, rtpc) of list 8's entries.
  static std::vector<std::pair<int32_t, int32_t>> Entries(vfhost::Dialog& d) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const auto& data : d.item(8)->lineData) {
      proflistauxrec a{};
      if (data.size() >= sizeof a) std::memcpy(&a, data.data(), sizeof a);
      out.emplace_back(a.kind, a.rtpcid);
    }
    return out;
  }
};

TEST_F(Palette, AStoredPositionOfZeroOpensAtTheDefaultPlace) {
  AsPlugin([] {
    const Point zero{0, 0};
    setpalettepospref(&zero);
  });
  vfhost::Dialog* d = Open();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->resourceId, 23300);
  EXPECT_EQ(d->rect.top, 112);
  EXPECT_EQ(d->rect.left, 87);
  EXPECT_TRUE(getpaletteopenpref());
}

// Conversion without intent choice shows the box's profile, disabled;
// full conversion enables the list, the intent and the check box.
TEST_F(Palette, TheListFollowsTheConversion) {
  struct Case {
    OSType type;
    int32_t conversion, state;
  };
  const uint16_t srgb = RgbProfile();
  ASSERT_NE(srgb, 0);
  for (const Case& c : {Case{FourCC("PICT"), 2, 2}, Case{FourCC("TIFF"), 3, 4}}) {
    SCOPED_TRACE(c.conversion);
    vfhost::Box& box = Picture(c.type, FourCC("VRGB"));
    int32_t conversion = 0;
    AsPlugin([&] { conversion = allowfiletypeconversion(c.type, FourCC("VRGB")); });
    ASSERT_EQ(conversion, c.conversion);
    SetSource(box.ref, 4, EntryOf(srgb), 2);
    vfhost::Dialog* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(curps.conversion, c.conversion);
    const auto entries = Entries(*d);
    ASSERT_GT(entries.size(), 1u);
    ASSERT_GE(d->item(8)->selected, 0);
    EXPECT_EQ(entries[size_t(d->item(8)->selected)], std::make_pair(4, EntryOf(srgb)));
    EXPECT_EQ(d->item(10)->selected, 2);
    for (int32_t item : {8, 10, 11}) EXPECT_EQ(d->item(item)->state(), c.state) << item;
    EXPECT_EQ(d->item(4)->text, c.type == FourCC("PICT") ? "PICT" : "TIFF");
    AsPlugin([] { palette_setopen(false); });
  }
}

// A source profile that does not suit is listed and selected while it is
// the box's; a refresh after it suits again rebuilds the list, which then
// holds it once. Choosing another entry meanwhile drops the special entry
// without a rebuild.
TEST_F(Palette, AnUnsuitableSourceIsShownWhileTheBoxUsesIt) {
  const uint16_t srgb = RgbProfile();
  ASSERT_NE(srgb, 0);
  const std::pair<int32_t, int32_t> special(4, EntryOf(srgb));
  for (const bool suitsAgain : {true, false}) {
    SCOPED_TRACE(suitsAgain);
    Include(srgb, true);
    vfhost::Box& box = Picture(FourCC("TIFF"), FourCC("VRGB"));
    SetSource(box.ref, 4, EntryOf(srgb), 0);
    Include(srgb, false);
    vfhost::Dialog* d = Open();
    ASSERT_NE(d, nullptr);
    auto entries = Entries(*d);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), special), 1);
    ASSERT_GE(d->item(8)->selected, 0);
    EXPECT_EQ(entries[size_t(d->item(8)->selected)], special);
    EXPECT_EQ(curps.unsuitable, EntryOf(srgb));
    const size_t mark = log().mark();
    if (suitsAgain) {
      Include(srgb, true);
      dialogs().steps(d->id, {vfhost::message(0x08000007)});
    } else {
      dialogs().steps(d->id, {vfhost::pick(8, 0)});  // Default
    }
    size_t inserts = 0;
    for (const std::string& n : log().names(mark)) inserts += n == "adfdctllst 2212" || n == "adfdctllst 2213";
    entries = Entries(*d);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), special), suitsAgain ? 1 : 0);
    EXPECT_EQ(inserts > 0, suitsAgain);
    EXPECT_EQ(curps.unsuitable, 0);
    ASSERT_GE(d->item(8)->selected, 0);
    EXPECT_EQ(entries[size_t(d->item(8)->selected)].first, suitsAgain ? 4 : 3);
    AsPlugin([] { palette_setopen(false); });
  }
}

// A source profile that is not installed is offered as the box's, selected.
TEST_F(Palette, AMissingSourceIsListedAndSelected) {
  vfhost::Box& box = Picture(FourCC("TIFF"), FourCC("VRGB"));
  int32_t gone = 0;
  AsPlugin([&] {
    uint8_t name[256];
    cl::PSet(name, "Gone");
    gone = rtpc_lookup(name);
  });
  ASSERT_NE(gone, 0);
  SetSource(box.ref, 4, gone, 0);
  vfhost::Dialog* d = Open();
  ASSERT_NE(d, nullptr);
  const auto entries = Entries(*d);
  EXPECT_EQ(std::count(entries.begin(), entries.end(), std::make_pair(4, gone)), 1);
  ASSERT_GE(d->item(8)->selected, 0);
  EXPECT_EQ(entries[size_t(d->item(8)->selected)], std::make_pair(4, gone));
  EXPECT_EQ(curps.unsuitable, gone);
}

// Choosing a profile stores it as the box's source; the picture is
// imported again when its preview depends on it (not here: the document
// corrects no display), and always for a new intent.
TEST_F(Palette, ChoicesAreStoredInTheBox) {
  const uint16_t srgb = RgbProfile();
  vfhost::Box& box = Picture(FourCC("TIFF"), FourCC("VRGB"));
  SetSource(box.ref, 3, 0, 0);
  vfhost::Dialog* d = Open();
  ASSERT_NE(d, nullptr);
  const auto entries = Entries(*d);
  const auto at = std::find(entries.begin(), entries.end(), std::make_pair(4, EntryOf(srgb)));
  ASSERT_NE(at, entries.end());
  auto imports = [&](size_t mark) {
    size_t n = 0;
    for (const std::string& name : log().names(mark)) n += name == "adpicture 1160";
    return n;
  };
  auto stored = [&] {
    std::vector<int32_t> out(3);
    AsPlugin([&] {
      Handle b = boxprf_getprefs(box.ref, 1);
      cmsboxprefsrec h{};
      boxprf_getheader(b, &h);
      profdesc_get(b, h.descriptor, &out[0], &out[1]);
      out[2] = h.intent;
      boxprf_freeprefs(b);
    });
    return out;
  };
  size_t mark = log().mark();
  dialogs().steps(d->id, {vfhost::pick(8, int32_t(at - entries.begin()))});
  EXPECT_EQ(stored(), (std::vector<int32_t>{4, EntryOf(srgb), 0}));
  EXPECT_EQ(imports(mark), 0u);
  mark = log().mark();
  dialogs().steps(d->id, {vfhost::pick(10, 3)});
  EXPECT_EQ(stored(), (std::vector<int32_t>{4, EntryOf(srgb), 3}));
  EXPECT_EQ(imports(mark), 1u);
}

}  // namespace
