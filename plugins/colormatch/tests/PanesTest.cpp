// The profile panes in the host's print, Save Page as EPS and Get Picture
// dialogs, driven through vfhost's tabbed dialogs: what each pane offers
// and enables, what the print pane announces to its dialog, and what
// confirming or cancelling stores.
#include <algorithm>
#include <filesystem>
#include <tuple>

#include "CmTestKit.h"
#include "carbonlite/ColorSync.h"
#include "carbonlite/Gestalt.h"
#include "colormatch/Engine.h"
#include "colormatch/Hooks.h"
#include "colormatch/Panes.h"
#include "colormatch/Prefs.h"
#include "colormatch/Profiles.h"
#include "colormatch/ProfList.h"
#include "colormatch/Rendering.h"
#include "colormatch/Shell.h"
#include "glue/ADConstants.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Bleed.h"
#include "glue/Records/Dialog.h"
#include "vfhost/Dialogs.h"
#include "vfhost/PrintJob.h"

namespace {

using vfhost::dialogs;
using vfhost::host;

constexpr OSType kRGB = FourCC("VRGB"), kCMYK = FourCC("VCMK");

// What the print pane sent its dialog: (message, value, changed).
std::vector<std::tuple<int32_t, int32_t, int32_t>> gSent;

// Shared ground for the pane tests: a folder with one RGB and two CMYK profiles, the plug-in
// loaded, and a current layout with colour management on. The helpers open the host's dialogs, act
// on their items as a user would, and read back what the document holds.
class Panes : public cmtest::CmTest {
 protected:
  void SetUp() override {
    CmTest::SetUp();
    gSent.clear();
    cl::SetGestaltValue(FourCC("cmtc"), 0x201);
    folder_ = Folder("Profiles", &hfs_);
    for (const char* f : {"srgb.icc", "default_cmyk.icc"}) std::filesystem::copy_file(cmtest::kGsIcc + f, folder_ + "/" + f);
    // A second CMYK output profile: the same one under another name.
    cmtest::Bytes other = cmtest::ReadFile(cmtest::kGsIcc + "default_cmyk.icc");
    const size_t name = other.find("Artifex CMYK SWOP");
    ASSERT_NE(name, std::string::npos);
    // Seven bytes replace seven, so the offsets and sizes inside the ICC file still hold. A name
    // of another length would shift everything behind it.
    other.replace(name, 7, "Varlo 2");
    cmtest::WriteFile(folder_ + "/second_cmyk.icc", other);
    cl::test::SetColorSyncFolders({hfs_});
    // What panes send their dialogs is kept (the table is filled at setup).
    if (keepSent_)
      host().override<ad::G_adfdcore, 2092>(+[](int32_t, int32_t m, int32_t, int32_t v, int32_t changed, void*) -> int32_t {
      // The replacement records the message and passes nothing on, so the dialog itself does not
      // hear from the pane while keepSent_ is true.
      gSent.emplace_back(m, v, changed);
      return 0;
    });
    vfhost::LoadOptions o;
    o.addHooksFirst = true;
    o.resourceFile = CM_TEST_RESOURCES;
    ASSERT_TRUE(link("colormatch", ADActivateCallback, o).setUp());
    vfhost::Project& p = model().newProject("Project");
    layout_ = &model().newLayout(p, "Layout");
    model().makeCurrent(layout_);
    AsPlugin([&] {
      srgb_ = rtpc_lookupbyiccprofid(icc_getfirstprofilebytype(FourCC("mntr"), 0));
      // Collects the output profiles in database order as rendering-table entries, not as ICC ids;
      // the two numberings differ, and the panes' lists and the stored descriptors use the former.
      for (uint16_t id = icc_getfirstprofile(); id; id = icc_getnextprofile(id)) {
        iccinforec info{};
        icc_getprofileinfo(id, &info);
        if (info.deviceClass == FourCC("prtr")) cmyk_.push_back(rtpc_lookupbyiccprofid(id));
      }
    });
    // The tests index cmyk_[0] and cmyk_[1] unchecked, so setup stops here if the renamed copy was
    // not taken up as a profile of its own.
    ASSERT_EQ(cmyk_.size(), 2u);
    SetManaged(true);
  }
  void TearDown() override {
    // The block is freed inside the plug-in's context and before the base class takes the fixture
    // down. The pointer is then cleared, since a non-null one means that an import is under way.
    if (getpictureboxdbh) AsPlugin([] { boxprf_freeprefs(getpictureboxdbh); });
    getpictureboxdbh = nullptr;
    cl::test::SetColorSyncFolders({});
    CmTest::TearDown();
  }
  // Changes one flag and leaves the rest of the header as it was. Needs the plug-in loaded and a
  // layout current, so SetUp calls it last. The block fetched here is also freed here.
  void SetManaged(bool on) {
    AsPlugin([&] {
      Handle doc = docprf_getcurdocprefs(1);
      cmsdocprefsrec h{};
      docprf_getheader(doc, &h);
      h.flags = on ? (h.flags | kCMOn) : (h.flags & ~kCMOn);
      docprf_setheader(doc, &h);
      docprf_setcurdocprefs(doc);
      docprf_freeprefs(doc);
    });
  }
  // The header holds descriptors rather than profiles, so the two optional results are looked up
  // through profdesc_get while the block is still there. They receive rendering-table entries, 0
  // standing for None.
  cmsdocprefsrec Header(int32_t* composite = nullptr, int32_t* separation = nullptr) {
    cmsdocprefsrec h{};
    AsPlugin([&] {
      Handle doc = docprf_getcurdocprefs(1);
      docprf_getheader(doc, &h);
      if (composite) profdesc_get(doc, h.composite, nullptr, composite);
      if (separation) profdesc_get(doc, h.separation, nullptr, separation);
      docprf_freeprefs(doc);
    });
    return h;
  }
  // Returns an empty list when no pane joined, so a caller must check the size before taking
  // panes[0]. The result goes back to closeTabbed, which confirms or cancels.
  std::vector<vfhost::Dialog*> OpenPrint() {
    adgenericaddtabrec r{{ADCB_PRINTADDTABS, 0}, 0};
    ADWord tab = 0;
    auto panes = dialogs().openTabbed(ADCB_PRINTADDTABS, &r, &tab);
    return panes;
  }
  // The format is announced before the tabs are asked for, so that the pane is built for this
  // format and colour space from the start.
  std::vector<vfhost::Dialog*> OpenEps(int16_t format, int8_t colorspace) {
    adepsformatrec f{{ADCB_EPSFORMAT, 0}, format, colorspace, 0};
    fire(ADCB_EPSFORMAT, &f);
    adsaveasepsrec r{{ADCB_SAVEASEPS, 0}, 0};
    return dialogs().openTabbed(ADCB_SAVEASEPS, &r, &r.dialog, true);
  }
  // The entry of a pop-up showing this rendering-table entry.
  int32_t LineOf(vfhost::Dialog& d, int32_t list, int32_t rtpc) {
    int32_t found = -1;
    // proflist_find takes an item number but no dialog, so the pane has to be the current dialog
    // during the search. The result stays -1 if nothing was found.
    dialogs().pushCurrent(&d);
    AsPlugin([&] {
      const proflistauxrec key{kEntryProfile, rtpc, 0, 0};
      found = proflist_find(list, &key);
    });
    dialogs().popCurrent();
    return found;
  }
  // Setting the selection alone tells the pane nothing. The message sent afterwards makes it
  // react, and by then the new line must be in place.
  void Pick(vfhost::Dialog& d, int32_t list, int32_t line) {
    d.item(list)->selected = line;
    dialogs().send(d, 2, list, 21);
  }
  // A picture import under way: its box block.
  void Importing() {
    AsPlugin([] { getpictureboxdbh = boxprf_makedefaultprefs(); });
  }
  // Read in SetUp, so a derived fixture has to change it before calling Panes::SetUp.
  bool keepSent_ = true;
  std::string folder_, hfs_;
  vfhost::Layout* layout_ = nullptr;
  int32_t srgb_ = 0;
  std::vector<int32_t> cmyk_;
};

TEST_F(Panes, PanesJoinOnlyWithColourManagementAndTheGetPictureOneOnlyOnImport) {
  Importing();
  // Kept aside because the loop clears the global for the case without an import. It is put back
  // at the end so that TearDown can free the block.
  const Handle importing = getpictureboxdbh;
  for (auto [managed, import] : {std::pair{false, true}, std::pair{true, false}, std::pair{true, true}}) {
    SCOPED_TRACE(::testing::Message() << managed << import);
    SetManaged(managed);
    getpictureboxdbh = import ? importing : nullptr;
    auto print = OpenPrint();
    EXPECT_EQ(print.size(), managed ? 1u : 0u);
    dialogs().closeTabbed(print, false);
    auto eps = OpenEps(0, 0);
    EXPECT_EQ(eps.size(), managed ? 1u : 0u);
    dialogs().closeTabbed(eps, false);
    adPrepTabGetPutGenericRec prep{};
    const int32_t id = dialogs().openGetPicture(&prep);
    // The print and EPS panes need just colour management. This one needs the import too: of the
    // three cases, managed without import gives the other two panes but not this one, and only the
    // last case gives all three.
    const bool pane = managed && import;
    EXPECT_EQ(prep.count, pane ? 1 : 0);
    EXPECT_EQ(prep.height, pane ? 120 : 0);
    EXPECT_EQ(dialogs().find(id)->item(1)->panes.size(), pane ? 1u : 0u);
    dialogs().takeFile(id, false);
  }
  getpictureboxdbh = importing;
}

TEST_F(Panes, PrintPaneAnnouncesOnlyChangedProfilesAndTheirClassChange) {
  auto panes = OpenPrint();
  ASSERT_EQ(panes.size(), 1u);
  vfhost::Dialog& d = *panes[0];
  EXPECT_EQ(d.resourceId, 23700);
  const int32_t a = LineOf(d, 4, cmyk_[0]), b = LineOf(d, 4, cmyk_[1]);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  using Sent = std::vector<std::tuple<int32_t, int32_t, int32_t>>;
  struct Step {
    int32_t line;
    Sent sent;
  };
  // The steps share one dialog and build on each other: the second is silent because a is still
  // selected from the first. Reordering them changes what each must send.
  const Step steps[] = {
      {a, {{0x28000008, 1, 1}}},  // from none: a new class
      {a, {}},                    // the same ICC profile again
      {b, {{0x28000008, 1, 0}}},  // another profile of the same class
      {0, {{0x28000008, 1, 1}}},  // back to None
  };
  // The composite list announces itself with 0.
  gSent.clear();
  Pick(d, 2, LineOf(d, 2, cmyk_[0]));
  EXPECT_EQ(gSent, (Sent{{0x28000008, 0, 1}}));
  for (const Step& s : steps) {
    SCOPED_TRACE(s.line);
    gSent.clear();
    Pick(d, 4, s.line);
    EXPECT_EQ(gSent, s.sent);
  }
  dialogs().closeTabbed(panes, false);
}

TEST_F(Panes, PrintPaneConfirmStoresBothProfilesAndTheSimulationCancelKeepsThem) {
  // Cancelling comes first, while the document still has no profiles, so the zeros expected then
  // prove that nothing was written. Confirming comes second and leaves the values that the
  // reopened pane is checked against.
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    auto panes = OpenPrint();
    ASSERT_EQ(panes.size(), 1u);
    vfhost::Dialog& d = *panes[0];
    // A PostScript printer: the check box follows the two lists.
    EXPECT_EQ(d.item(5)->state(), 2);
    Pick(d, 2, LineOf(d, 2, cmyk_[0]));
    Pick(d, 4, LineOf(d, 4, cmyk_[1]));
    // State 4 is an item the user can operate, 2 one that is shown but fixed. The box is freed
    // once both lists name a profile; with None in them it was fixed.
    EXPECT_EQ(d.item(5)->state(), 4);
    d.item(5)->value = 1;
    dialogs().send(d, 2, 5, 1);
    EXPECT_EQ(getprintprofiles(nullptr), 1) << "in force while the dialog is open";
    dialogs().closeTabbed(panes, ok);
    // Holds for both ways of closing: the print profiles are in force for the life of the dialog,
    // even when its choices were stored.
    EXPECT_EQ(getprintprofiles(nullptr), 0);
    int32_t composite = 0, separation = 0;
    const cmsdocprefsrec h = Header(&composite, &separation);
    EXPECT_EQ(composite, ok ? cmyk_[0] : 0);
    EXPECT_EQ(separation, ok ? cmyk_[1] : 0);
    EXPECT_EQ((h.flags & kCompositeThroughSeparation) != 0, ok);
  }
  // Reopened, the pane shows what was stored.
  auto panes = OpenPrint();
  vfhost::Dialog& d = *panes[0];
  EXPECT_EQ(d.item(2)->selected, LineOf(d, 2, cmyk_[0]));
  EXPECT_EQ(d.item(5)->value, 1);
  dialogs().closeTabbed(panes, false);
}

TEST_F(Panes, PrintPaneListsFollowThePrinter) {
  // Set before the dialog opens, so that the pane starts with a printer that is not PostScript.
  vfhost::printJob().postScriptPrinter = 0;
  auto panes = OpenPrint();
  vfhost::Dialog& d = *panes[0];
  EXPECT_EQ(d.item(2)->state(), 2);
  EXPECT_EQ(d.item(4)->state(), 2);
  // Inside the PDF export dialog both are offered.
  dialogs().send(d, 0x2800000E, 0, 1);
  EXPECT_EQ(d.item(2)->state(), 4);
  EXPECT_EQ(d.item(4)->state(), 4);
  // DeviceN output takes the composite choice away.
  dialogs().send(d, 0x2800000F, 0, 1);
  dialogs().send(d, 0x2800000E, 0, 1);
  // The list just freed for PDF export is fixed again, although 0x2800000E was repeated last: the
  // DeviceN message outlasts it. The separation list is not affected.
  EXPECT_EQ(d.item(2)->state(), 2);
  EXPECT_EQ(d.item(4)->state(), 4);
  dialogs().closeTabbed(panes, false);
}

TEST_F(Panes, EpsFormatOneOffersNothingAndKeepsTheSettings) {
  // The first dialog takes the application's (None) profiles.
  auto first = OpenEps(2, 0);
  EXPECT_EQ(std::make_tuple(epssettings.composite, epssettings.separation, epssettings.initialised),
            std::make_tuple(0, 0, uint8_t(1)));
  dialogs().closeTabbed(first, false);
  // With initialised at 1 the next dialog starts from these values instead of fetching the
  // application's profiles again.
  epssettings = {cmyk_[0], cmyk_[1], 1, 1};
  const epssettingsrec before = epssettings;
  auto panes = OpenEps(1, 0);
  ASSERT_EQ(panes.size(), 1u);
  vfhost::Dialog& d = *panes[0];
  EXPECT_EQ(d.resourceId, 23800);
  for (int32_t list : {2, 4}) {
    // The single line is None, although both remembered profiles are suitable output profiles.
    EXPECT_EQ(d.item(list)->lines.size(), 1u) << list;
    EXPECT_EQ(d.item(list)->selected, 0);
    EXPECT_EQ(d.item(list)->state(), 2);
  }
  EXPECT_EQ(d.item(5)->value, 0);
  EXPECT_EQ(d.item(5)->state(), 2);
  // Confirmed on purpose: the pane now shows None twice and a cleared check box, and still none of
  // that may overwrite the remembered settings.
  dialogs().closeTabbed(panes, true);
  EXPECT_EQ(epssettings.composite, before.composite);
  EXPECT_EQ(epssettings.separation, before.separation);
  EXPECT_EQ(epssettings.simulate, before.simulate);
}

TEST_F(Panes, EpsPaneFollowsTheFormatAndDropsUnsuitableProfiles) {
  // A remembered composite profile that is no longer an output profile.
  epssettings = {srgb_, cmyk_[0], 1, 1};
  auto panes = OpenEps(2, 0);
  vfhost::Dialog& d = *panes[0];
  EXPECT_EQ(d.item(2)->selected, 0) << "shown as None";
  EXPECT_EQ(d.item(4)->selected, LineOf(d, 4, cmyk_[0]));
  EXPECT_EQ(d.item(5)->state(), 2) << "None in one list";
  // Choosing a profile here leaves neither list at None, which frees the check box. Its value is
  // still the 1 remembered in the settings.
  Pick(d, 2, LineOf(d, 2, cmyk_[1]));
  EXPECT_EQ(d.item(5)->state(), 4);
  EXPECT_EQ(d.item(5)->value, 1);
  // The format changes to 0 with colour space 3: separation only.
  adepsformatrec f{{ADCB_EPSFORMAT, 0}, 0, 3, 0};
  // The callback alone brings the new format to the plug-in; the open pane takes it up with the
  // message that follows.
  fire(ADCB_EPSFORMAT, &f);
  dialogs().send(d, 20);
  EXPECT_EQ(d.item(2)->state(), 2);
  EXPECT_EQ(d.item(4)->state(), 4);
  EXPECT_EQ(d.item(5)->state(), 2);
  dialogs().closeTabbed(panes, true);
  // The composite list held cmyk_[1] until the format changed, yet 0 is stored. That differs from
  // format 1, which leaves the remembered profiles alone.
  EXPECT_EQ(epssettings.composite, 0) << "this format stores the composite list's None";
  EXPECT_EQ(epssettings.separation, cmyk_[0]);
  printprofilesrec p{};
  // Unlike the print dialog, a confirmed EPS dialog leaves its profiles in force after it has
  // closed.
  ASSERT_EQ(getprintprofiles(&p), 1);
  cmsrtpcinforec info{};
  AsPlugin([&] { rtpc_getinfo(cmyk_[0], &info); });
  // The print profiles are given as ICC profiles, so the rendering-table entry must be translated
  // through its info before the two can be compared.
  EXPECT_EQ(p.separation, info.profile);
  // The confirmed dialog left these in force and the fixture's TearDown does not withdraw them, so
  // the test does.
  setprintprofiles(nullptr);
}

// The PDF export plug-in as the host loads it, its options dialog showing
// the print pane among its own.
class PdfExportDialog : public Panes {
 protected:
  void SetUp() override {
    // Here the pane must really talk to the dialog around it, so the recording replacement stays
    // out. Panes::SetUp reads the switch, hence the order.
    keepSent_ = false;
    Panes::SetUp();
    // The PDF export's private folders on the test's disk, not in the run tree.
    model().applicationFolder = disk() + "/Applications";
    std::filesystem::create_directories(model().applicationFolder);
    vfhost::LoadOptions o;
    o.addHooksFirst = true;
    ASSERT_TRUE(load("pdfexport", o).setUp());
  }
  int32_t Run() {
    vfhost::Plugin* p = host().plugin("pdfexport");
    // Static because a lambda that becomes a plain function pointer cannot capture locals. The
    // code is set anew on each run, from the start of the plug-in's first run of codes.
    static int32_t code = 0, result = 0;
    code = p->codeRuns.front().first + 9;
    host().call(*p, +[](void*) -> int32_t { return ad::adfdcore_2082(code, 0, &result); }, nullptr, "options dialog");
    return result;
  }
};

TEST_F(PdfExportDialog, ThePrintPaneJoinsAndTalksWithTheDialog) {
  constexpr int32_t kOptions = 22500, kOutput = 20500;
  vfhost::printJob().printerFlags = 0x08;
  model().outputManaged = true;
  // All the scripts have to be in place before Run(), which does not return until the options
  // dialog has been answered.
  dialogs().script(kOutput, {vfhost::pick(6, 5)});
  int32_t line = -1;
  dialogs().script(23700, {vfhost::act([&](vfhost::Dialog& d) {
                             // The line can be looked up only while the pane is open, so the
                             // search is part of the script. As in Pick, the selection is made
                             // before the event that reports it.
                             line = LineOf(d, 4, cmyk_[0]);
                             d.item(4)->selected = line;
                           }),
                           vfhost::event(4, 21)});
  dialogs().script(kOptions, {vfhost::ok()});
  const size_t mark = log().mark();
  EXPECT_EQ(Run(), 2);
  vfhost::Dialog* options = dialogs().byResource(kOptions);
  ASSERT_NE(options, nullptr);
  std::vector<int32_t> resources;
  for (int32_t id : options->item(3)->panes) resources.push_back(dialogs().find(id)->resourceId);
  // The print pane comes last, behind the four of the export itself.
  EXPECT_EQ(resources, (std::vector<int32_t>{20200, 20300, 21300, 20500, 23700}));
  EXPECT_GT(line, 0);
  EXPECT_EQ(calledFromPDF, 1);
  EXPECT_EQ(deviceNActive, 1) << "choice 5 of the output pane";
  // The profile change made the dialog check its output pane again.
  const auto& m = options->messages;
  EXPECT_NE(std::find(m.begin(), m.end(), 0x28000008), m.end());
  const auto names = log().names(mark);
  EXPECT_NE(std::find(names.begin(), names.end(), "adfdctltab 2325"), names.end());
  int32_t separation = 0;
  Header(nullptr, &separation);
  // Confirming the options dialog confirms the guest pane with it, and the choice ends up in the
  // document.
  EXPECT_EQ(separation, cmyk_[0]);
}

class GetPicturePane : public Panes {
 protected:
  // A fake plug-in's tab comes before ours when `first`.
  vfhost::Dialog* Open(bool first) {
    if (first) {
      vfhost::Fake& f = host().addFake(FourCC("Tab2"));
      // Static for the same reason as in Run(): both callbacks are lambdas without captures, and
      // the second needs the code to add the tab.
      static int32_t code = 0;
      code = f.codes(1);
      f.on(code, +[](void* rec) -> int32_t {
        auto* r = static_cast<fdwapparamrec*>(rec);
        // Answers the creation message by naming the pane's resource and kind; other messages are
        // ignored.
        if (r->message == int32_t(0x80000000)) {
          auto* c = reinterpret_cast<fdcreaterec*>(r->value);
          c->resourceid = 23900;
          c->kind = 2;
        }
        return 0;
      });
      f.on(ADCB_GETPICADDTABS, +[](void* rec) -> int32_t {
        ad::adfdctltab_2321(ADWord(static_cast<adgenericaddtabrec*>(rec)->dialog), code, 0, 0);
        return 0;
      }, AD_MODE_ACTIVE, 10);
    }
    id_ = dialogs().openGetPicture(&prep_);
    vfhost::Dialog& dlg = *dialogs().find(id_);
    const std::vector<int32_t> tabs = dlg.item(1)->panes;
    // The pane is found by its plug-in, because its position depends on whether the fake's tab is
    // there. If none matches, pane_ keeps its earlier value, so a test that opens twice clears it
    // first.
    for (size_t i = 0; i < tabs.size(); ++i)
      if (vfhost::Dialog* p = dialogs().find(tabs[i]); p && p->plugin == host().plugin("colormatch")) {
        // A pane behind another tab may not be made yet. Showing its tab creates it, and its items
        // can then be examined.
        if (!p->made) dialogs().showTab(dlg, 1, int32_t(i));
        pane_ = p;
      }
    return pane_;
  }
  void File(OSType type, OSType cls, bool embedded) {
    // Has to be set before the picture is selected, since the pane fills its list in response to
    // the selection.
    tiffhadembedded = embedded;
    dialogs().selectPicture(id_, type, cls);
  }
  int32_t Kind(int32_t line) {
    proflistauxrec aux{};
    // As in LineOf, the list is addressed by item number alone, so the pane must be current.
    dialogs().pushCurrent(pane_);
    AsPlugin([&] { proflist_getaux(2, line, &aux); });
    dialogs().popCurrent();
    return aux.kind;
  }
  cmsboxprefsrec Block() {
    cmsboxprefsrec h{};
    AsPlugin([&] { boxprf_getheader(getpictureboxdbh, &h); });
    return h;
  }
  int32_t id_ = 0;
  vfhost::Dialog* pane_ = nullptr;
  adPrepTabGetPutGenericRec prep_{};
};

TEST_F(GetPicturePane, ControlsMoveOnlyBesideAnotherTab) {
  Importing();
  for (bool second : {false, true}) {
    SCOPED_TRACE(second);
    pane_ = nullptr;
    ASSERT_NE(Open(second), nullptr);
    // Stays 1 even with two tabs: the fake adds its tab directly and does not touch this count.
    EXPECT_EQ(prep_.count, 1) << "ours counted";
    EXPECT_EQ(prep_.height, 120);
    // Beside another tab the controls move by 10 both ways: item 1 goes from top 10, left 10 to
    // 20, 20, and item 2 from left 160 to 170.
    const int16_t d = second ? 10 : 0;
    const std::pair<int32_t, Rect> at[] = {{1, {10, 10, 30, 150}}, {2, {10, 160, 30, 420}}, {3, {40, 10, 60, 150}},
                                           {4, {40, 160, 60, 420}}, {5, {70, 160, 90, 420}}};
    for (const auto& [item, r] : at) {
      EXPECT_EQ(pane_->item(item)->rect.top, r.top + d) << item;
      EXPECT_EQ(pane_->item(item)->rect.left, r.left + d) << item;
    }
    dialogs().takeFile(id_, false);
  }
}

TEST_F(GetPicturePane, TheFileDecidesWhatTheListOffers) {
  Importing();
  ASSERT_NE(Open(false), nullptr);
  EXPECT_EQ(pane_->resourceId, 23900);
  EXPECT_EQ(pane_->item(4)->lineTexts.size(), 4u) << "the rendering intents";
  struct Case {
    OSType type, cls;
    bool embedded;
    int32_t selectedKind;
    int32_t listState, checkState;
    bool offersProfiles;
  };
  // The files are chosen one after another in the same dialog, so the order tests the change as
  // well: the CMYK TIFF follows one with an embedded profile, and must lose both the Embedded line
  // and the flag in the block.
  const Case cases[] = {
      {FourCC("PICT"), kRGB, false, kEntryDefault, 2, 2, true},   // the bitmap test refuses: shown, fixed
      {FourCC("PICT"), kRGB, true, kEntryDefault, 2, 2, true},    // not a TIFF: no Embedded
      {FourCC("TIFF"), kRGB, true, kEntryEmbedded, 4, 4, true},   // offered, selected
      {FourCC("TIFF"), kCMYK, false, kEntryDefault, 4, 4, true},
      {FourCC("EPSF"), kCMYK, false, kEntryNone, 2, 2, false},    // never converted
      {FourCC("TIFF"), 0, false, kEntryDefault, 2, 2, false},     // no colour class
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::string(reinterpret_cast<const char*>(&c.type), 4) << c.embedded);
    File(c.type, c.cls, c.embedded);
    const vfhost::DialogItem& list = *pane_->item(2);
    EXPECT_EQ(Kind(list.selected), c.selectedKind);
    EXPECT_EQ(list.state(), c.listState);
    EXPECT_EQ(pane_->item(5)->state(), c.checkState);
    // One line means that just Default or None is listed; more means that there is something to
    // choose from.
    EXPECT_EQ(list.lines.size() > 1, c.offersProfiles);
    bool embeddedOffered = false;
    for (size_t i = 0; i < list.lines.size(); ++i) embeddedOffered |= Kind(int32_t(i)) == kEntryEmbedded;
    EXPECT_EQ(embeddedOffered, c.selectedKind == kEntryEmbedded);
    const cmsboxprefsrec h = Block();
    EXPECT_EQ(h.colorClass, c.cls);
    EXPECT_EQ(h.fileType, c.type);
    // Bit 4 of the block's flags follows the list: set when Embedded is selected, cleared again by
    // the next file.
    EXPECT_EQ((h.flags & 4) != 0, c.selectedKind == kEntryEmbedded);
  }
  // A choice reaches the import's block, and the box on confirmation.
  File(FourCC("TIFF"), kCMYK, false);
  Pick(*pane_, 2, LineOf(*pane_, 2, cmyk_[1]));
  Pick(*pane_, 4, 3);
  pane_->item(5)->value = 1;
  dialogs().send(*pane_, 2, 5, 1);
  int32_t kind = 0, rtpc = 0;
  cmsboxprefsrec h = Block();
  AsPlugin([&] { profdesc_get(getpictureboxdbh, h.descriptor, &kind, &rtpc); });
  // The intent equals the line picked in list 4, here 3, and bit 1 of the flags comes from the
  // check box.
  EXPECT_EQ(std::make_tuple(kind, rtpc, h.intent, h.flags & 1), std::make_tuple(kEntryProfile, cmyk_[1], 3, 1));
  vfhost::Box& box = model().addPictureBox(*layout_);
  box.picture = 1;
  box.pictureColorClass = kCMYK;
  box.pictureFileType = FourCC("TIFF");
  box.pictureFile = "VFDisk:pic.tif";
  // The box must exist and be current before the file is taken, since confirming copies the
  // import's block to it. Its class and type match those of the chosen file.
  model().currentBox = box.ref;
  dialogs().takeFile(id_, true);
  AsPlugin([&] {
    Handle b = boxprf_getprefs(box.ref, 0);
    // A failing assertion leaves just this lambda, not the test, but that is enough to keep the
    // null handle from being read.
    ASSERT_NE(b, nullptr);
    boxprf_getheader(b, &h);
    EXPECT_EQ(h.intent, 3);
    boxprf_freeprefs(b);
  });
}

TEST_F(GetPicturePane, NoFileOffersOnlyTheDefault) {
  Importing();
  ASSERT_NE(Open(false), nullptr);
  // Starts from the richest case, a TIFF with an embedded profile, so that the checks below show
  // the list and the embedded mark being taken back.
  File(FourCC("TIFF"), kRGB, true);
  dialogs().selectFile(id_, std::nullopt);
  EXPECT_EQ(tiffhadembedded, 0);
  EXPECT_EQ(pane_->item(2)->lines.size(), 1u);
  EXPECT_EQ(Kind(0), kEntryDefault);
  for (int32_t item : {2, 4, 5}) EXPECT_EQ(pane_->item(item)->state(), 2) << item;
  dialogs().takeFile(id_, false);
}

}  // namespace
