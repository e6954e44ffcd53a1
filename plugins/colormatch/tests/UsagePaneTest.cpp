// The profiles tab of the Usage dialog over a document's descriptors, class
// defaults and picture boxes; the Replace Profile dialog it opens; the
// preview refresh and its progress dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "carbonlite/ColorSync.h"
#include "carbonlite/Gestalt.h"
#include "carbonlite/TextUtils.h"
#include "colormatch/Globals.h"
#include "colormatch/Prefs.h"
#include "colormatch/Profiles.h"
#include "colormatch/Rendering.h"
#include "colormatch/Shell.h"
#include "colormatch/UsagePane.h"
#include "glue/Records/Dialog.h"
#include "vfhost/Dialogs.h"
#include "vfhost/HostTest.h"

namespace {

using vfhost::dialogs;
using vfhost::host;

// The tests need these profiles installed on the machine; a missing one makes copy_file throw in
// SetUp.
const std::string kGsIcc = "/usr/share/color/icc/ghostscript/";
constexpr OSType kRGB = FourCC("VRGB"), kCMYK = FourCC("VCMK");

// Links the plug-in into a host with two layouts, the first of them current, and looks up the
// rendering-table entries of four installed profiles and one that is not. A test sets up the
// document with Document and Picture, opens the Usage dialog with Open, drives it by events and
// messages, then reads back the dialog or the stored preferences.
class UsagePane : public vfhost::HostTest {
 protected:
  void SetUp() override {
    vfhost::HostTest::SetUp();
    // The Gestalt answer, the profile files and the folder list are put in place before link, so
    // that they are there when the plug-in sets itself up.
    cl::SetGestaltValue(FourCC("cmtc"), 0x201);
    const std::string folder = disk() + "/Profiles";
    std::filesystem::create_directories(folder);
    for (const char* f : {"srgb.icc", "a98.icc", "default_cmyk.icc"})
      std::filesystem::copy_file(kGsIcc + f, folder + "/" + f);
    // A second CMYK output profile: the same tables under another name.
    std::ifstream in(kGsIcc + "default_cmyk.icc", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = bytes.find("SWOP");
    ASSERT_NE(at, std::string::npos);
    // Both words have four letters, so the offsets and sizes recorded in the profile stay right.
    // Only the first occurrence changes, and the psCmyk_ check below proves that it was the one in
    // the description.
    bytes.replace(at, 4, "News");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the plug-in is linked.
    std::ofstream(folder + "/news_cmyk.icc", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    cl::test::SetColorSyncFolders({"VFDisk:Profiles:"});
    vfhost::LoadOptions o;
    o.addHooksFirst = true;
    o.resourceFile = CM_TEST_RESOURCES;
    ASSERT_TRUE(link("colormatch", ADActivateCallback, o).setUp());
    vfhost::Project& p = model().newProject("Project");
    layout_ = &model().newLayout(p, "Layout");
    other_ = &model().newLayout(p, "Other");
    model().makeCurrent(layout_);
    AsPlugin([this] {
      for (uint16_t id = icc_getfirstprofile(); id; id = icc_getnextprofile(id)) {
        // One length byte and up to 255 characters, the limit passed to the next call.
        uint8_t d[256] = {0};
        icc_getprofiledescription(id, 255, d);
        const std::string s(cl::PView(d));
        if (s.find("sRGB") != std::string::npos) srgb_ = rtpc_lookupbyiccprofid(id), srgbId_ = id;
        if (s.find("A98") != std::string::npos) a98_ = rtpc_lookupbyiccprofid(id), a98Id_ = id;
        if (s.find("SWOP") != std::string::npos)
          cmyk_ = rtpc_lookupbyiccprofid(id);
        else if (s.find("News") != std::string::npos)
          psCmyk_ = rtpc_lookupbyiccprofid(id);
      }
      // Looking up the name of a profile that is not installed still yields an entry above 0,
      // which the tests use as the missing profile.
      missing_ = rtpc_lookup(Desc("A profile no longer installed"));
      (void)a98Id_;
    });
    // An entry stays 0 when no description matched, so SetUp fails here rather than letting a test
    // run with a profile it does not have.
    ASSERT_GT(srgb_, 0);
    ASSERT_GT(a98_, 0);
    ASSERT_GT(missing_, 0);
    ASSERT_GT(cmyk_, 0);
    ASSERT_GT(psCmyk_, 0);
  }
  void TearDown() override {
    // A failed ASSERT leaves a test before its own Close, so dialogs still open are closed here
    // while the host is running.
    for (auto& d : dialogs().all())
      if (d->open && d->code == -1) dialogs().close(d->id);
    cl::test::SetColorSyncFolders({});
    vfhost::HostTest::TearDown();
  }
  // The returned Pascal string lives in one shared buffer: use it before the next call overwrites
  // it.
  static const uint8_t* Desc(const std::string& s) {
    static uint8_t b[256];
    cl::PSet(b, s);
    return b;
  }
  // Runs f as a call into the plug-in. The callback given to the host has no captures, so f is
  // parked in a static for it to find. Calls therefore must not nest: an inner one would replace
  // the function being run. The call has finished on return, so f may capture the caller's locals
  // by reference.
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
  // The current document colour managed, its prefs changed by f and stored.
  void Document(std::function<void(Handle doc, cmsdocprefsrec& h)> f) {
    AsPlugin([&] {
      Handle doc = docprf_getcurdocprefs(1);
      cmsdocprefsrec h{};
      docprf_getheader(doc, &h);
      h.flags |= kCMOn;
      // The header is stored before f runs, so f can use h to find descriptor ids, but a change it
      // makes to h itself is not saved. Changes have to go through doc. As f already runs inside
      // AsPlugin, it must not call Picture or BoxProfile.
      docprf_setheader(doc, &h);
      f(doc, h);
      docprf_setcurdocprefs(doc);
      docprf_freeprefs(doc);
    });
  }
  // A class's defaults: made (both Default) when the document has none.
  void ClassDefault(Handle doc, OSType cls, bool picture, int32_t kind, int32_t entry) {
    // Meant to be called from the function given to Document, which stores doc afterwards. Of the
    // descriptor kinds, 3 stands for Default and 4 names a rendering-table entry.
    cmscldefrec e{};
    // A second call for the same class finds the record made by the first, so the solid and
    // picture defaults can be set one after the other without undoing each other.
    if (!docprf_getclassdefaults(doc, cls, &e)) {
      e.colorClass = cls;
      e.solid = profdesc_new(doc, 3, 0);
      e.picture = profdesc_new(doc, 3, 0);
      e.flags = 2;
      e.solidIntent = e.pictureIntent = 1;
      docprf_setclassdefaults(doc, cls, &e);
    }
    // Only the descriptor's contents change, not its id, so the class record need not be stored
    // again.
    profdesc_set(doc, picture ? e.picture : e.solid, kind, entry);
  }
  // Adds a box with a picture to page 1 of the current layout and points its picture descriptor at
  // a profile. A cls of 0 makes a picture of no class. The name ends the picture's path, and the
  // list shows that last part as the row's text.
  vfhost::Box& Picture(OSType cls, int32_t kind, int32_t entry, const std::string& name) {
    vfhost::Box& b = model().addPictureBox(*layout_, 1);
    b.picture = 1;
    b.pictureColorClass = cls;
    b.pictureFileType = FourCC("TIFF");
    b.pictureFile = "VFDisk:pics:" + name;
    AsPlugin([&] {
      Handle block = boxprf_getprefs(b.ref, 1);
      cmsboxprefsrec h{};
      boxprf_getheader(block, &h);
      profdesc_set(block, h.descriptor, kind, entry);
      boxprf_setheader(block, &h);
      boxprf_setprefs(b.ref, block);
      boxprf_freeprefs(block);
    });
    return b;
  }
  // The kind and entry a box's picture descriptor names now.
  std::pair<int32_t, int32_t> BoxProfile(const vfhost::Box& b) {
    std::pair<int32_t, int32_t> out{};
    AsPlugin([&] {
      Handle block = boxprf_getprefs(b.ref, 1);
      cmsboxprefsrec h{};
      boxprf_getheader(block, &h);
      profdesc_get(block, h.descriptor, &out.first, &out.second);
      boxprf_freeprefs(block);
    });
    return out;
  }
  void Open(int32_t flags) {
    // One pane is expected because the plug-in adds its tab only to a colour-managed document; a
    // test that skips Document would get none.
    std::vector<vfhost::Dialog*> panes = dialogs().openUsage(flags);
    ASSERT_EQ(panes.size(), 1u);
    pane_ = panes[0];
    usage_ = dialogs().find(pane_->parentDialog);
    ASSERT_NE(usage_, nullptr);
  }
  // Closing the parent dialog closes the pane with it.
  void Close() { dialogs().close(usage_->id); }
  // The first column of each row.
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    for (const auto& row : pane_->item(9)->cells) out.push_back(row.at(0));
    return out;
  }
  int32_t Row(const std::string& first) {
    std::vector<std::string> rows = Rows();
    for (size_t k = 0; k < rows.size(); ++k)
      if (rows[k] == first) return int32_t(k);
    ADD_FAILURE() << "no row " << first;
    return -1;
  }
  // Rows selected together, then the list tells its selection changed.
  void Select(std::vector<int32_t> rows) {
    // Setting the selection changes only the dialog's data; event 21 on the list is what makes the
    // pane look at it. An empty selection is stored as -1.
    dialogs().steps(pane_->id, {vfhost::act([rows](vfhost::Dialog& d) {
                                  d.item(9)->selection = rows;
                                  d.item(9)->selected = rows.empty() ? -1 : rows.front();
                                }),
                                vfhost::event(9, 21)});
  }
  // The pair is (Show, Replace), so item 3 comes before item 1. Both buttons belong to the parent
  // dialog, not to the pane.
  std::pair<int32_t, int32_t> Buttons() { return {usage_->item(3)->state(), usage_->item(1)->state()}; }
  // The rendering-table entries of the pop-up's entries.
  std::vector<int32_t> Popup() {
    std::vector<int32_t> out;
    for (const auto& data : pane_->item(2)->lineData) {
      proflistauxrec aux{};
      // The stored bytes may be shorter than the record; aux starts zeroed, so whatever is not
      // copied reads as 0.
      std::memcpy(&aux, data.data(), std::min(data.size(), sizeof aux));
      out.push_back(aux.rtpcid);
    }
    return out;
  }
  // Looks only at entries logged from mark onwards, so calls made while the test was being set up
  // do not count.
  bool Called(size_t mark, const std::string& name) {
    for (size_t i = mark; i < log().entries().size(); ++i)
      if (log().entries()[i].name == name) return true;
    return false;
  }

  // The model owns both layouts. The second is there so that two documents are open, which the
  // display-change refresh requires.
  vfhost::Layout *layout_ = nullptr, *other_ = nullptr;
  // The pane holds the profile pop-up (2), the status (4), the colour class (6) and the list of
  // uses (9). The parent holds Replace (1), Show (3), the More information check box (6) and its
  // text (7).
  vfhost::Dialog *pane_ = nullptr, *usage_ = nullptr;
  // psCmyk_ is the renamed copy of cmyk_, giving the tests a second CMYK profile to replace the
  // first with.
  int32_t srgb_ = 0, a98_ = 0, cmyk_ = 0, psCmyk_ = 0, missing_ = 0;
  uint16_t srgbId_ = 0, a98Id_ = 0;
};

TEST_F(UsagePane, MissingOnlyModeTitlesTheDialogListsOnlyMissingProfilesAndHidesItsCheckBox) {
  Document([&](Handle doc, cmsdocprefsrec& h) {
    // One installed and one missing profile, so that the two modes give different lists: flags
    // 0x80 must leave srgb_ out, flags 2 must show both.
    profdesc_set(doc, h.monitor, 4, srgb_);
    profdesc_set(doc, h.composite, 4, missing_);
  });
  struct Case {
    int32_t flags;
    std::string title;
    std::vector<int32_t> entries;
    bool checkBoxHidden;
  };
  for (const Case& c : {Case{0x80, "Missing Profiles", {missing_}, true}, Case{2, "Usage", {srgb_, missing_}, false}}) {
    SCOPED_TRACE(c.flags);
    Open(c.flags);
    EXPECT_EQ(usage_->title, c.title);
    std::vector<int32_t> entries = Popup();
    // Sorted on both sides because the order of the pop-up is not what is tested.
    std::sort(entries.begin(), entries.end());
    std::vector<int32_t> want = c.entries;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(entries, want);
    EXPECT_EQ(pane_->item(2)->selected, 0);
    EXPECT_EQ(usage_->item(6)->hidden, c.checkBoxHidden);
    EXPECT_EQ(usage_->item(1)->text, "Replace...");
    EXPECT_EQ(usage_->item(3)->text, "Show");
    Close();
    EXPECT_FALSE(pane_->open);
  }
}

TEST_F(UsagePane, ButtonsFollowTheSelection) {
  Document([&](Handle doc, cmsdocprefsrec& h) { profdesc_set(doc, h.monitor, 4, srgb_); });
  Picture(kRGB, 4, srgb_, "a.tif");
  Open(2);
  ASSERT_EQ(Popup(), std::vector<int32_t>{srgb_});
  const int32_t monitor = Row("Monitor profile of the document"), box = Row("a.tif");
  EXPECT_EQ(pane_->item(9)->cells.at(size_t(box)).at(1), "TIFF");
  EXPECT_EQ(pane_->item(9)->cells.at(size_t(monitor)).at(1), "Document setting");
  // (show, replace): 4 enabled, 2 disabled.
  struct Case {
    const char* name;
    std::vector<int32_t> rows;
    std::pair<int32_t, int32_t> buttons;
  };
  // Show needs exactly one row and that row must be a box; Replace needs at least one row of
  // either kind.
  for (const Case& c : {Case{"none", {}, {2, 2}}, Case{"several", {monitor, box}, {2, 4}}, Case{"one box", {box}, {4, 4}},
                        Case{"one other", {monitor}, {2, 4}}}) {
    SCOPED_TRACE(c.name);
    Select(c.rows);
    EXPECT_EQ(Buttons(), c.buttons);
  }
  // A row already replaced (its data 0) leaves the buttons as they are.
  dialogs().steps(pane_->id, {vfhost::act([&](vfhost::Dialog& d) { d.item(9)->lineData.at(size_t(box)).assign(2, 0); })});
  // The last case left (2, 4), and an ordinary box row would now give (4, 4). Staying at (2, 4)
  // shows that the replaced row was passed over.
  Select({box});
  EXPECT_EQ(Buttons(), (std::pair<int32_t, int32_t>{2, 4}));
  Close();
}

// Show selects the box and brings it into view; other rows show nothing.
// More information: the chosen profile's CMM, class and maker, or nothing
// for a missing one.
TEST_F(UsagePane, ShowAndMoreInformation) {
  Document([&](Handle doc, cmsdocprefsrec& h) {
    profdesc_set(doc, h.monitor, 4, srgb_);
    profdesc_set(doc, h.composite, 4, missing_);
  });
  vfhost::Box& box = Picture(kRGB, 4, srgb_, "a.tif");
  Open(2);
  ASSERT_EQ(Popup().size(), 2u);
  // The pop-up's order is not assumed. With two entries, 1 - at is the position of the missing
  // profile.
  const int32_t at = Popup()[0] == srgb_ ? 0 : 1;
  dialogs().steps(pane_->id, {vfhost::pick(2, at)});
  for (auto [row, shown] : {std::pair{std::string("Monitor profile of the document"), false}, {std::string("a.tif"), true}}) {
    SCOPED_TRACE(row);
    Select({Row(row)});
    const size_t mark = log().mark();
    // The message goes straight to the pane, although Show is disabled for the monitor row, so the
    // pane itself has to ignore a row that is not a box.
    dialogs().steps(pane_->id, {vfhost::message(0x30000001)});
    EXPECT_EQ(Called(mark, "adbox 209"), shown);
    EXPECT_EQ(Called(mark, "adbox 210"), shown);
  }
  EXPECT_EQ(model().currentBox, box.ref);
  // The message reports a click but does not tick the box, so its value is set by hand first.
  usage_->item(6)->value = 1;
  dialogs().steps(pane_->id, {vfhost::message(0x30000002)});
  iccinforec info{};
  AsPlugin([&] {
    cmsrtpcinforec r{};
    rtpc_getinfo(srgb_, &r);
    icc_getprofileinfo(r.profile, &info);
  });
  // Takes the code's characters from the high byte down; a code of 0 is shown as "unknown".
  auto Four = [](OSType c) {
    std::string s(4, ' ');
    for (int k = 0; k < 4; ++k) s[size_t(k)] = char(c >> (24 - 8 * k));
    return c ? s : std::string("unknown");
  };
  // The expected text is built from what the plug-in reads out of the profile, so the test does
  // not depend on the contents of srgb.icc.
  EXPECT_EQ(usage_->item(7)->text, "Preferred CMM: " + Four(info.preferredCMM) + "\rDevice class: " + Four(info.deviceClass) +
                                       "\rManufacturer: " + Four(info.manufacturer));
  EXPECT_EQ(pane_->item(4)->text, "Present");
  EXPECT_EQ(pane_->item(6)->text, "RGB");
  dialogs().steps(pane_->id, {vfhost::pick(2, 1 - at)});
  EXPECT_EQ(usage_->item(7)->text, "");
  EXPECT_EQ(pane_->item(4)->text, "Missing");
  EXPECT_EQ(pane_->item(6)->text, "No colour class");
  Close();
}

TEST_F(UsagePane, ReplacingAProfileByItselfChangesNothing) {
  Document([&](Handle doc, cmsdocprefsrec& h) { profdesc_set(doc, h.monitor, 4, srgb_); });
  Open(2);
  Select({Row("Monitor profile of the document")});
  // The Replace Profile dialog offers the profile replaced, selected.
  dialogs().script(23400, {vfhost::ok()});
  // Taken before the clicks, so the check after Close covers the replacement as well as the
  // closing.
  const size_t mark = log().mark();
  // A double click with a modifier key down does not replace.
  dialogs().modifiers = 0x800;
  dialogs().steps(pane_->id, {vfhost::event(9, 22)});
  EXPECT_EQ(dialogs().byResource(23400), nullptr);
  dialogs().modifiers = 0;
  // The same double click without the modifier acts as the Replace button, which flashes once. The
  // scripted OK has already closed the Replace Profile dialog when this returns.
  dialogs().steps(pane_->id, {vfhost::event(9, 22)});
  EXPECT_EQ(usage_->item(1)->flashes, 1);
  vfhost::Dialog* replace = dialogs().byResource(23400);
  ASSERT_NE(replace, nullptr);
  EXPECT_FALSE(replace->open);
  std::string name;
  AsPlugin([&] {
    uint8_t n[256] = {0};
    rtpc_getname(srgb_, 0, n);
    name.assign(reinterpret_cast<char*>(n + 1), n[0]);
  });
  EXPECT_EQ(replace->item(4)->text, name);
  EXPECT_EQ(pane_->messages.back(), 0x20000000);
  Close();
  // Nothing changed: no refresh on closing.
  EXPECT_FALSE(Called(mark, "adcolor 343"));
  // Read back from the stored preferences, not from the dialog: the monitor descriptor must still
  // name the same entry.
  int32_t kind = 0, entry = 0;
  AsPlugin([&] {
    Handle doc = docprf_getcurdocprefs(0);
    cmsdocprefsrec h{};
    docprf_getheader(doc, &h);
    profdesc_get(doc, h.monitor, &kind, &entry);
    docprf_freeprefs(doc);
  });
  EXPECT_EQ(kind, 4);
  EXPECT_EQ(entry, srgb_);
}

TEST_F(UsagePane, BoxesAloneMayGoBackToTheDefaultAndClosingRefreshes) {
  vfhost::Box& a = Picture(kRGB, 4, srgb_, "a.tif");
  vfhost::Box& b = Picture(kRGB, 4, srgb_, "b.tif");
  // The empty function changes no descriptor; the call is needed for turning colour management on,
  // without which the tab is not added.
  Document([](Handle, cmsdocprefsrec&) {});
  Open(2);
  Select({Row("a.tif"), Row("b.tif")});
  // Entry 0 is Default, offered because every row is a box.
  dialogs().script(23400, {vfhost::pick(6, 0), vfhost::ok()});
  const size_t mark = log().mark();
  dialogs().steps(pane_->id, {vfhost::message(0x30000000)});
  // The list built for the Replace Profile dialog can still be inspected after that dialog has
  // closed.
  ASSERT_NE(usagepane_replacelist(), nullptr);
  EXPECT_TRUE(usagepane_replacelist()->flags & kListDefault);
  // Kind 3 is Default, so both boxes have given up their own profile.
  EXPECT_EQ(BoxProfile(a).first, 3);
  EXPECT_EQ(BoxProfile(b).first, 3);
  // The profile is no longer in use: the pop-up is empty and disabled.
  EXPECT_TRUE(Popup().empty());
  EXPECT_FALSE(pane_->item(2)->enabled);
  // With no rows left nothing can be selected, and both buttons go back to disabled.
  EXPECT_EQ(Buttons(), (std::pair<int32_t, int32_t>{2, 2}));
  Close();
  // These two calls mark the refresh. The test above, where nothing was changed, closes without
  // the first of them.
  EXPECT_TRUE(Called(mark, "adcolor 343"));
  EXPECT_TRUE(Called(mark, "adcolor 355"));
}

// Composite and separation, a class's solid and picture defaults and two
// boxes of no class: five filters, and the sixth row is replaced too.
TEST_F(UsagePane, SixRowsGiveFiveFiltersAndAllSixAreSubstituted) {
  Document([&](Handle doc, cmsdocprefsrec& h) {
    profdesc_set(doc, h.composite, 4, cmyk_);
    profdesc_set(doc, h.separation, 4, cmyk_);
    ClassDefault(doc, kCMYK, false, 4, cmyk_);
    ClassDefault(doc, kCMYK, true, 4, cmyk_);
  });
  vfhost::Box& a = Picture(0, 4, cmyk_, "a.tif");
  vfhost::Box& b = Picture(0, 4, cmyk_, "b.tif");
  Open(2);
  ASSERT_EQ(Popup(), std::vector<int32_t>{cmyk_});
  ASSERT_EQ(Rows().size(), 6u);
  Select({0, 1, 2, 3, 4, 5});
  int32_t offered = -1;
  dialogs().script(23400, {vfhost::act([&](vfhost::Dialog& d) {
                             // The replacement is found by its table entry, since its place in the
                             // list is not known beforehand. If it is not offered, -1 remains and
                             // the check after the dialog fails.
                             for (size_t k = 0; k < d.item(6)->lineData.size(); ++k) {
                               proflistauxrec aux{};
                               std::memcpy(&aux, d.item(6)->lineData[k].data(), sizeof aux);
                               if (aux.rtpcid == psCmyk_) offered = int32_t(k);
                             }
                             d.item(6)->selected = offered;
                           }),
                           vfhost::ok()});
  dialogs().steps(pane_->id, {vfhost::message(0x30000000)});
  EXPECT_GE(offered, 0);
  const proflistrec* rec = usagepane_replacelist();
  ASSERT_NE(rec, nullptr);
  ASSERT_EQ(rec->filtercount, 5);
  std::vector<std::pair<int32_t, OSType>> filters;
  for (int32_t k = 0; k < 5; ++k) filters.emplace_back(rec->filters[k].purpose, rec->filters[k].colorclass);
  std::sort(filters.begin(), filters.end());
  // Six rows, yet five different filters: the two for kCMYK come from the class's defaults, and
  // the other three have no class. They are sorted above because their order does not matter.
  EXPECT_EQ(filters, (std::vector<std::pair<int32_t, OSType>>{{101, kCMYK}, {102, kCMYK}, {104, 0}, {105, 0}, {108, 0}}));
  EXPECT_EQ(BoxProfile(a), (std::pair<int32_t, int32_t>{4, psCmyk_}));
  EXPECT_EQ(BoxProfile(b), (std::pair<int32_t, int32_t>{4, psCmyk_}));
  // The boxes were read first because BoxProfile makes its own AsPlugin call, which cannot run
  // inside this one. Here the four document descriptors are checked, so together all six rows are
  // covered.
  AsPlugin([&] {
    Handle doc = docprf_getcurdocprefs(0);
    cmsdocprefsrec h{};
    docprf_getheader(doc, &h);
    cmscldefrec e{};
    docprf_getclassdefaults(doc, kCMYK, &e);
    for (uint16_t id : {h.composite, h.separation, e.solid, e.picture}) {
      int32_t kind = 0, entry = 0;
      profdesc_get(doc, id, &kind, &entry);
      EXPECT_EQ(std::make_pair(kind, entry), std::make_pair(4, psCmyk_)) << id;
    }
    docprf_freeprefs(doc);
  });
  // The pop-up now offers the replacement, and the rows follow it.
  EXPECT_EQ(Popup(), std::vector<int32_t>{psCmyk_});
  // The count stays at six because all six uses moved to the same replacement; a row left behind
  // would still belong to cmyk_.
  EXPECT_EQ(Rows().size(), 6u);
  Close();
}

TEST_F(UsagePane, ReplacingAClassPictureDefaultListsTheBoxesThatUseIt) {
  Document([&](Handle doc, cmsdocprefsrec&) { ClassDefault(doc, kRGB, true, 4, srgb_); });
  // Kind 3 gives the box no profile of its own. It uses srgb_ only through the class default, and
  // so it appears as a second row.
  Picture(kRGB, 3, 0, "default.tif");
  Open(2);
  ASSERT_EQ(Popup(), std::vector<int32_t>{srgb_});
  EXPECT_EQ(Rows(), (std::vector<std::string>{"RGB pictures", "default.tif"}));
  Select({0});
  dialogs().script(23400, {vfhost::act([&](vfhost::Dialog& d) {
                             // The candidates are RGB profiles; the replaced one is selected.
                             std::vector<int32_t> offered;
                             for (const auto& data : d.item(6)->lineData) {
                               proflistauxrec aux{};
                               std::memcpy(&aux, data.data(), sizeof aux);
                               offered.push_back(aux.rtpcid);
                             }
                             // a98_ is offered and cmyk_ is not, which shows that the row's class
                             // limits the candidates.
                             EXPECT_NE(std::find(offered.begin(), offered.end(), a98_), offered.end());
                             EXPECT_EQ(std::find(offered.begin(), offered.end(), cmyk_), offered.end());
                             const auto at = std::find(offered.begin(), offered.end(), a98_) - offered.begin();
                             d.item(6)->selected = int32_t(at);
                           }),
                           vfhost::ok()});
  dialogs().steps(pane_->id, {vfhost::message(0x30000000)});
  EXPECT_EQ(Popup(), std::vector<int32_t>{a98_});
  // Only the class row was selected, yet the box is listed under a98_ too, since it follows the
  // default.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"RGB pictures", "default.tif"}));
  Close();
}

TEST_F(UsagePane, DisplayChangeNeedsTwoOpenDocuments) {
  Document([](Handle, cmsdocprefsrec&) {});
  // The case with two documents has to come first, because the other one closes layouts and does
  // not reopen them.
  for (bool two : {true, false}) {
    SCOPED_TRACE(two);
    if (!two) {
      // The current document stays: only the host's count stops the refresh.
      const int16_t current = model().currentDocument;
      model().closeLayout(other_->ref);
      if (model().layoutCount() >= 2) model().closeLayout(layout_->ref);
      ASSERT_LT(model().layoutCount(), 2u);
      model().currentDocument = current;
    }
    const size_t mark = log().mark();
    // In the second pass the layout may have been closed, so its counter is read only while both
    // are known to be open.
    const int before = two ? layout_->viewInvalidations : 0;
    AsPlugin([] { possibledisplaychange(nullptr, nullptr); });
    // Below two nothing at all happens, not even the screen colours.
    EXPECT_EQ(Called(mark, "adcolor 343"), two);
    EXPECT_EQ(Called(mark, "adcolor 355"), two);
    if (two) {
      // The current layout is redrawn exactly once for one display change.
      EXPECT_EQ(layout_->viewInvalidations, before + 1);
    }
  }
}

// Progress by the number of locations scanned and of boxes to re-import.
TEST_F(UsagePane, TheProgressDialogOpensOnlyWhenThereIsMuchToDo) {
  vfhost::Box& box = Picture(kRGB, 4, srgb_, "shown.tif");
  struct Case {
    int32_t locations, boxes;
    bool opened;
    std::string searching;  // the text at the scan
  };
  // These rows sit on the limits. During the scan 64 locations open nothing and 65 do; for
  // re-importing, one box opens nothing and two do. With 64 and 2 the dialog appears only at the
  // boxes, so the text at the scan stays empty.
  for (const Case& c : {Case{64, 1, false, ""}, Case{64, 2, true, ""}, Case{65, 0, true, "Searching for picture boxes to update.."},
                        Case{3, 0, false, ""}}) {
    SCOPED_TRACE(testing::Message() << c.locations << " " << c.boxes);
    vfhost::Dialog* seen = nullptr;
    std::string atScan, atBox;
    AsPlugin([&] {
      usagecallbackrec r{};
      // Plays the phases of a usage walk by hand, in order. One record serves them all, so total,
      // current and box must be set before the phase that reads them.
      auto step = [&](int32_t phase) {
        r.phase = phase;
        updatecallback(&r);
      };
      step(1);
      r.total = c.locations;
      step(2);
      // statusxdid is nonzero only while the dialog is open, and its text changes later, so both
      // are captured at this phase.
      if (statusxdid) seen = dialogs().find(statusxdid), atScan = seen->item(1)->text;
      r.current = 1;
      step(3);
      step(4);
      r.current = 0;
      r.total = c.boxes;
      step(5);
      if (statusxdid) seen = dialogs().find(statusxdid);
      // Just one box is played even when the total is 2, which is why the last progress setting
      // expected below is (2, 1). Without boxes, phases 6 and 7 are left out.
      if (c.boxes) {
        r.box = box.ref;
        step(6);
        if (statusxdid) atBox = dialogs().find(statusxdid)->item(1)->text;
        r.current = 1;
        step(7);
      }
      step(8);
      step(9);
      // Whether or not the dialog was opened, the end of the walk must leave no id behind for the
      // next one.
      EXPECT_EQ(statusxdid, 0);
    });
    EXPECT_EQ(seen != nullptr, c.opened);
    if (!seen) continue;
    EXPECT_EQ(seen->resourceId, 24200);
    // A closed dialog can still be examined, so seen remains usable here for its texts and
    // progress settings.
    EXPECT_FALSE(seen->open);
    EXPECT_EQ(atScan, c.searching);
    if (c.boxes) {
      EXPECT_EQ(atBox, "shown.tif");
      EXPECT_EQ(seen->item(2)->pbSettings.back(), (std::pair<int32_t, int32_t>{c.boxes, 1}));
    } else {
      // For 65 locations the bar is set to (1, 0) at first and then to (65, 1) after the first
      // location.
      EXPECT_EQ(seen->item(2)->pbSettings,
                (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {c.locations, 1}}));
    }
  }
}

}  // namespace
