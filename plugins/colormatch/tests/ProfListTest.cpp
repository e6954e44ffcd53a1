// Profile pop-ups built from a scanned database into a list of a dialog the
// test makes current, and the dialog helpers beside them.
#include <cstdlib>
#include <tuple>

#include "CmTestKit.h"
#include "carbonlite/ColorSync.h"
#include "colormatch/Display.h"
#include "colormatch/Globals.h"
#include "colormatch/Prefs.h"
#include "colormatch/ProfList.h"
#include "colormatch/Usage.h"
#include "colormatch/Profiles.h"
#include "colormatch/Rendering.h"
#include "glue/HostFunctions.h"
#include "vfhost/Dialogs.h"

namespace {

using cmtest::P;

// Dialog items are numbered from 1 in the calls and from 0 in the fixture, so item 1 is
// dialog_.items[0]; the static text set as item 2 further down is dialog_.items[1].
constexpr int32_t kList = 1;

// Gives each test a scanned database holding one monitor and one CMYK profile, and a current
// dialog with an empty list. Tests reach the list by number through the code under test and check
// it through dialog_, so both must mean the same dialog.
class ProfList : public cmtest::CmTest {
 protected:
  void SetUp() override {
    CmTest::SetUp();
    Start();
    // The folder is needed in two forms: the returned path for copying files, and the one stored
    // in hfs_ for the ColorSync folder list.
    const std::string folder = Folder("Profiles", &hfs_);
    for (const char* f : {"srgb.icc", "default_cmyk.icc"}) std::filesystem::copy_file(cmtest::kGsIcc + f, folder + "/" + f);
    cl::test::SetColorSyncFolders({hfs_});
    ASSERT_NE(icc_push(true), nullptr);
    // The copies and the folder setting have to be in place before this scan, because the tests
    // look profiles up by the ids it hands out.
    icc_scanforprofiles(0);
    ASSERT_EQ(rtpc_init(), 0);
    spas_init();
    spas_rebuildtable();
    // A global that ProfileAssignmentByClass changes, so it is set again here for each test.
    colorsync_version = 0x201;
    dialog_.items.resize(2);
    dialog_.items[0].list = true;
    // Top, left, bottom, right: 200 high and 300 wide. The position test computes its expected
    // corners from these numbers.
    dialog_.rect = Rect{40, 60, 240, 360};
    // The dialog stack gets a pointer to a member of the fixture, so TearDown has to pop it before
    // the fixture is destroyed.
    vfhost::dialogs().pushCurrent(&dialog_);
  }
  void TearDown() override {
    vfhost::dialogs().popCurrent();
    rtpc_deinit();
    if (sgh) DisposeHandle(sgh);
    // Cleared after disposal, since a stale value would pass the check above in a later TearDown
    // and be disposed of twice.
    sgh = nullptr;
    cl::test::SetColorSyncFolders({});
    CmTest::TearDown();
  }
  // (kind, rtpc, iccid) of every entry.
  std::vector<std::vector<int32_t>> Entries() {
    std::vector<std::vector<int32_t>> out;
    const size_t n = dialog_.items[0].lines.size();
    for (size_t k = 0; k < n; ++k) {
      proflistauxrec a{};
      // The call returns 12 for a row that exists and 0 for one past the end, so this also proves
      // that each row carries its record.
      EXPECT_EQ(proflist_getaux(kList, int32_t(k), &a), 12);
      out.push_back({a.kind, a.rtpcid, a.iccid});
    }
    return out;
  }
  std::string hfs_;
  vfhost::Dialog dialog_;
};

// Room for two filters: a monitor and a separation profile at once, which
// no profile is.
struct TwoFilters {
  // The order of the two members matters: with filtercount 2 the second filter is read right
  // behind rec.filters[0], which is where more lies.
  proflistrec rec;
  proflistfilterrec more;
};

TEST_F(ProfList, BuildsFromTheDatabaseTheCurrentProfileAndTheSpecialEntries) {
  const uint16_t srgb = icc_getfirstprofilebytype(FourCC("mntr"), 0);
  ASSERT_NE(srgb, 0);
  const int32_t monitor = rtpc_lookupbyiccprofid(srgb);
  // A name without an installed profile still gets a positive id. Its rows therefore show that id
  // with an iccid of 0, while the monitor's rows show both ids.
  const int32_t missing = rtpc_lookup(P("A profile no longer installed"));
  ASSERT_GT(missing, 0);
  // In flags, 1 puts None (kind 1) first, 2 and 0x20 together give kinds 3 and 5, and 0x10 drops a
  // current profile that is missing. For example 8 | 4 | 1 with the missing profile current gives
  // None at row 0, the missing one at row 1 and the monitor at row 2, so row 1 is selected.
  struct Case {
    const char* name;
    int32_t flags;
    bool impossible;  // the two filters no profile passes, else monitors
    int32_t current;
    std::vector<std::vector<int32_t>> entries;
    int32_t selected;
  } cases[] = {
      {"nothing passes", 8 | 4, true, 0, {{2, 0, 0}}, 0},
      {"missing current first", 8 | 4, false, missing, {{4, missing, 0}, {4, monitor, srgb}}, 0},
      {"missing current after None", 8 | 4 | 1, false, missing, {{1, 0, 0}, {4, missing, 0}, {4, monitor, srgb}}, 1},
      {"missing current left out", 8 | 4 | 0x10, false, missing, {{4, monitor, srgb}}, 0},
      {"missing current alone", 8 | 4, true, missing, {{4, missing, 0}, {2, 0, 0}}, 0},
      {"current passes", 8 | 4, false, monitor, {{4, monitor, srgb}}, 0},
      {"Default and Embedded", 2 | 0x20, true, 0, {{3, 0, 0}, {5, 0, 0}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoFilters t{};
    t.rec.flags = c.flags;
    t.rec.selectmode = 4;
    t.rec.currentrtpc = c.current;
    // With a count of 1 the second filter is ignored, although it is filled in for every case.
    // Filter 103 alone lets the monitor profile through and keeps the CMYK one out.
    t.rec.filtercount = c.impossible ? 2 : 1;
    t.rec.filters[0] = {103, 0};
    t.more = {105, 0};
    // Taken right before the build, so that drawing calls logged by earlier cases are not counted.
    const size_t mark = log().mark();
    proflist_buildlist(kList, &t.rec, 2);
    EXPECT_EQ(Entries(), c.entries);
    EXPECT_EQ(proflist_getselect(kList), c.selected);
    // Drawn once, after the rebuild.
    std::vector<std::string> drawing;
    // Argument 1 of this host call is the new drawing state. The expected 0 then 1 means one
    // switch off and one switch on; a build that switched for each row would log a longer
    // sequence.
    for (size_t i = mark; i < log().entries().size(); ++i)
      if (log().entries()[i].name == "adfdctllst 2208") drawing.push_back(std::to_string(log().entries()[i].args.at(1)));
    EXPECT_EQ(drawing, (std::vector<std::string>{"0", "1"}));
    EXPECT_TRUE(dialog_.items[0].drawing);
  }
}

TEST_F(ProfList, SelectionModesPickTheirEntryOrNothing) {
  // Modes 1, 2 and 3 pick rows 0, 1 and 2, the special entries at the top. Mode 4 goes by the
  // current profile, which is 0 here, and ends on row 0; modes 0 and 9 select nothing.
  for (auto [mode, selected] : {std::pair{0, -1}, {1, 0}, {2, 1}, {3, 2}, {4, 0}, {9, -1}}) {
    SCOPED_TRACE(mode);
    // Without the reset, row 0 chosen by mode 4 could still be selected when mode 9 is checked,
    // which expects -1.
    dialog_.items[0].selected = -1;
    proflistrec rec{};
    rec.flags = 1 | 2 | 0x20 | 8;
    rec.selectmode = mode;
    rec.filtercount = 1;
    rec.filters[0] = {103, 0};
    proflist_buildlist(kList, &rec, 0);
    EXPECT_EQ(proflist_getselect(kList), selected);
  }
}

TEST_F(ProfList, FindMatchesKindAndEntryOrAnchorAndProfile) {
  proflistrec rec{};
  rec.flags = 1 | 8;
  rec.filtercount = 1;
  rec.filters[0] = {103, 0};
  proflist_buildlist(kList, &rec, 0);
  const uint16_t srgb = icc_getfirstprofilebytype(FourCC("mntr"), 0);
  const int32_t monitor = rtpc_lookupbyiccprofid(srgb);
  // The list is None at row 0 and the monitor at row 1. A key with a kind is matched on kind and
  // rtpcid, so monitor + 1000 finds nothing. A key of kind 0 is matched on anchor and iccid: all
  // zeros fits None, srgb fits row 1, and anchor 7 fits no row.
  struct Case {
    proflistauxrec key;
    int32_t index;
  } cases[] = {{{4, monitor, 0, 0}, 1}, {{4, monitor + 1000, 0, 0}, -1}, {{0, 0, 0, 0}, 0},
               {{0, 0, 0, srgb}, 1},    {{0, 0, 7, 0}, -1},               {{1, 0, 0, 0}, 0}};
  for (const Case& c : cases) EXPECT_EQ(proflist_find(kList, &c.key), c.index) << c.key.kind << " " << c.key.rtpcid;
  // Row 5 does not exist in a list of two. The nines show that a failed call leaves the caller's
  // record as it was, so callers must check the result before using it.
  proflistauxrec untouched{9, 9, 9, 9};
  EXPECT_EQ(proflist_getaux(kList, 5, &untouched), 0);
  EXPECT_EQ(untouched.kind, 9);
}

TEST_F(ProfList, PlainTextsOfTheEntriesComeFromTheStringList) {
  proflistrec rec{};
  rec.flags = 1 | 8;
  rec.filtercount = 1;
  rec.filters[0] = {103, 0};
  proflist_buildlist(kList, &rec, 0);
  ASSERT_EQ(dialog_.items[0].lineTexts.size(), 2u);
  uint8_t none[256];
  // The expected text is read from the same string list as the None entry, string 8 of list 23000,
  // so the check does not depend on its wording.
  GetIndString(none, 23000, 8);
  EXPECT_EQ(dialog_.items[0].lineTexts[0], cmtest::S(none));
  uint8_t name[256] = {0};
  rtpc_getname(rtpc_lookupbyiccprofid(icc_getfirstprofilebytype(FourCC("mntr"), 0)), 0, name);
  EXPECT_EQ(dialog_.items[0].lineTexts[1], cmtest::S(name));
}

TEST_F(ProfList, PositionsAndTheSharedTypeString) {
  // A v of -32767 asks for no move. The dialog stays put and its position is written back into the
  // point, replacing the 100 in h as well.
  Point keep{-32767, 100};
  set_pos(&keep);
  EXPECT_EQ(dialog_.rect.top, 40);
  EXPECT_EQ(dialog_.rect.left, 60);
  EXPECT_EQ(keep.v, 40);
  EXPECT_EQ(keep.h, 60);
  // A real position moves the whole rectangle and keeps its size: bottom becomes 10 + 200 = 210
  // and right 20 + 300 = 320.
  Point to{10, 20};
  set_pos(&to);
  EXPECT_EQ(dialog_.rect.top, 10);
  EXPECT_EQ(dialog_.rect.left, 20);
  EXPECT_EQ(dialog_.rect.bottom, 210);
  EXPECT_EQ(dialog_.rect.right, 320);
  Point got{};
  get_pos(&got);
  EXPECT_EQ(got.v, 10);
  EXPECT_EQ(got.h, 20);
  uint8_t* a = fourchars2string(FourCC("VRGB"));
  EXPECT_EQ(cmtest::S(a), "VRGB");
  // Both calls return the same buffer, so a second call overwrites the first text. A caller that
  // needs two of them must copy the first before asking for the next.
  EXPECT_EQ(fourchars2string(FourCC("Lab ")), a);
  EXPECT_EQ(cmtest::S(a), "Lab ");
}

}  // namespace

namespace {

// A preference pop-up shows the descriptor's profile; an output purpose
// offers None first, which a None descriptor selects.
TEST_F(ProfList, PreferencePopupSelectsTheDescriptorsSetting) {
  Handle prefs = docprf_makedefaultprefs();
  ASSERT_NE(prefs, nullptr);
  cmsdocprefsrec h{};
  docprf_getheader(prefs, &h);
  const int32_t monitor = rtpc_lookupbyiccprofid(icc_getfirstprofilebytype(FourCC("mntr"), 0));
  loadprefsprofilelist(kList, prefs, 103, 0);
  ASSERT_GE(Entries().size(), 2u);
  EXPECT_EQ(Entries()[0][0], 1);
  EXPECT_EQ(proflist_getselect(kList), 0);
  // The header read earlier stays usable, because h.monitor names the descriptor and what changes
  // is the setting behind it.
  profdesc_set(prefs, h.monitor, 4, monitor);
  loadprefsprofilelist(kList, prefs, 103, 0);
  const proflistauxrec key{4, monitor, 0, 0};
  EXPECT_EQ(proflist_getselect(kList), proflist_find(kList, &key));
  // Needed beside the equality above, which would also hold if the profile were in neither place
  // and both calls gave -1.
  EXPECT_GT(proflist_getselect(kList), 0);
  DisposeHandle(prefs);
}

}  // namespace

namespace {

// Four bytes with the highest first, as ICC files store numbers: 144 becomes 00 00 00 90. Building
// from a list of characters keeps the zero bytes, which a C string would end at.
std::string BE(uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// An abstract Lab profile of the plug-in's maker: a header and its 'desc'.
std::string MakersLabProfile() {
  const std::string desc = "Maker Lab";
  // The count is 9 + 1 = 10 because it includes the closing zero, which is the first of the 79
  // zeros behind the text. The whole tag is 4 + 4 + 4 + 9 + 79 = 100 bytes.
  const std::string d = "desc" + std::string(4, '\0') + BE(uint32_t(desc.size() + 1)) + desc + std::string(79, '\0');
  // The tag data starts after the 128-byte header, the 4-byte tag count and one 12-byte tag entry,
  // at 144; with the 100 bytes of the tag the file is 244 long. Another tag entry would move this
  // offset and change the BE(1) count below.
  const uint32_t at = 132 + 12;
  return BE(uint32_t(at + d.size())) + "lcms" + BE(0x02100000) + "spacLab Lab " + std::string(12, '\0') + "acsp" +
         std::string(8, '\0') + "VLO " + std::string(76, '\0') + BE(1) + "desc" + BE(at) + BE(uint32_t(d.size())) + d;
}

// Every host class gets its entry: flag 1, flag 2 unless the host prints
// its colours through an ink model, and descriptors from the first
// suitable profile of its spaces (None when there is none).
TEST_F(ProfList, NewColourClassesGetTheirDefaults) {
  cmtest::WriteFile(Folder("Profiles") + "/makerlab.icc", MakersLabProfile());
  // SetUp scanned before makerlab.icc was written, so a second scan is needed for the database to
  // know it.
  icc_scanforprofiles(0);
  Handle prefs = docprf_makedefaultprefs();
  ASSERT_NE(prefs, nullptr);
  // Starting from no class entries proves that the rows checked below were added by the update
  // call.
  ASSERT_EQ(docprf_getclassdefaultscount(prefs), 0);
  EXPECT_EQ(updatecurrentcolorclasses(prefs), 0);
  const int32_t srgb = rtpc_lookupbyiccprofid(icc_getfirstprofilebytype(0, FourCC("RGB ")));
  const int32_t cmyk = rtpc_lookupbyiccprofid(icc_getfirstprofilebytype(0, FourCC("CMYK")));
  // The maker's own abstract profile serves the Lab class; XYZ keeps the
  // first profile of its space.
  int32_t makers[2] = {0, 0};
  for (int k = 0; k < 1; ++k) {
    const OSType space = FourCC("Lab ");
    // Walks the Lab profiles until one carries the maker's flag; an id of 0 ends the walk, and the
    // check after it then fails instead of comparing against 0.
    for (uint16_t id = icc_getfirstprofilebytype(FourCC("spac"), space); id && !makers[k];
         id = icc_getnextprofilebytype(id, FourCC("spac"), space)) {
      iccinforec info{};
      if (icc_getprofileinfo(id, &info) && (info.flags & kICCMakers)) makers[k] = rtpc_lookupbyiccprofid(id);
    }
    EXPECT_GT(makers[k], 0);
  }
  struct Row {
    const char* cls;
    int32_t flags;
    int32_t solidKind, solid, pictureKind, picture;  // kind 0: no descriptor
  } rows[] = {{"VRGB", 1, 4, srgb, 4, srgb},
              {"VCMK", 1, 4, cmyk, 4, cmyk},
              {"VHSB", 3, 0, 0, 0, 0},
              {"VLAB", 3, 4, makers[0], 4, makers[0]},
              {"VXYZ", 3, 4, rtpc_lookupbyiccprofid(icc_getfirstprofilebytype(0, FourCC("XYZ "))), 4,
               rtpc_lookupbyiccprofid(icc_getfirstprofilebytype(0, FourCC("XYZ ")))}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.cls);
    cmscldefrec e{};
    // Packs the four letters with the first in the top byte, so "VRGB" becomes 0x56524742. The
    // casts to uint8_t keep a negative char from spreading its sign into the higher bytes.
    const OSType cls = OSType(uint8_t(r.cls[0])) << 24 | OSType(uint8_t(r.cls[1])) << 16 | OSType(uint8_t(r.cls[2])) << 8 | uint8_t(r.cls[3]);
    ASSERT_TRUE(docprf_getclassdefaults(prefs, cls, &e));
    EXPECT_EQ(e.flags, r.flags);
    int32_t kind = 0, rtpc = 0;
    // A class without a suitable profile has descriptor number 0 in both fields, so there is
    // nothing to pass to profdesc_get.
    if (r.solidKind) {
      EXPECT_EQ(profdesc_get(prefs, e.solid, &kind, &rtpc), 0);
      EXPECT_EQ(std::vector<int32_t>({kind, rtpc}), std::vector<int32_t>({r.solidKind, r.solid}));
      EXPECT_EQ(profdesc_get(prefs, e.picture, &kind, &rtpc), 0);
      EXPECT_EQ(std::vector<int32_t>({kind, rtpc}), std::vector<int32_t>({r.pictureKind, r.picture}));
    } else {
      EXPECT_EQ(e.solid, 0);
      EXPECT_EQ(e.picture, 0);
    }
  }
  // A second call finds every class and adds nothing.
  const int32_t count = docprf_getclassdefaultscount(prefs);
  updatecurrentcolorclasses(prefs);
  EXPECT_EQ(docprf_getclassdefaultscount(prefs), count);
  ad::adsdb_1562(prefs);
}

}  // namespace

namespace {

// Styled entries: every entry bold (0x80), the special ones, a failing
// current profile and No profiles also in the special style (2).
TEST_F(ProfList, StyledEntriesSetTheSpecialOnesApart) {
  const int32_t missing = rtpc_lookup(P("A profile no longer installed"));
  proflistrec rec{};
  rec.flags = 1 | 8 | 4;
  rec.selectmode = 4;
  rec.currentrtpc = missing;
  rec.filtercount = 1;
  rec.filters[0] = {103, 0};
  proflist_buildlist(kList, &rec, 2);
  std::vector<std::pair<std::string, int32_t>> got;
  for (ADWord line : dialog_.items[0].lines) {
    // The list stores record numbers counted from 1, hence the line - 1 below; a 0 would wrap
    // round to a huge index.
    ASSERT_GE(line, 1u);
    const vfhost::LineRecord& r = vfhost::dialogs().records.at(size_t(line - 1));
    ASSERT_EQ(r.texts.size(), 1u);
    got.push_back({r.texts[0].text, r.texts[0].attributes});
  }
  uint8_t none[256], name[256] = {0};
  GetIndString(none, 23000, 8);
  rtpc_getname(rtpc_lookupbyiccprofid(icc_getfirstprofilebytype(FourCC("mntr"), 0)), 0, name);
  const std::vector<std::pair<std::string, int32_t>> expected = {
      {cmtest::S(none), 0x82}, {"A profile no longer installed", 0x82}, {cmtest::S(name), 0x80}};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(proflist_getselect(kList), 1);
}

// The named profiles of a usage index in its order, a missing one in the
// special style; class anchors give no entry.
TEST_F(ProfList, InUseEntriesFollowTheUsageIndex) {
  Handle index = ad::adsdb_1561(kUsageTag);
  ASSERT_NE(index, nullptr);
  // The index gets its header element before any anchor is added.
  ASSERT_EQ(ad::adsdb_1572(index, kUsageHeaderSize, kUsageHeaderType, 0), 1);
  const int32_t installed = rtpc_lookupbyiccprofid(icc_getfirstprofilebytype(FourCC("mntr"), 0));
  const int32_t missing = rtpc_lookup(P("A profile no longer installed"));
  // The installed profile is anchored first, yet the missing one is expected at the top: the rows
  // follow the order of the names and not that of the anchors.
  const uint16_t a = prusagei_addanchor(index, 1, 0, installed), b = prusagei_addanchor(index, 1, 0, missing);
  prusagei_addanchor(index, 2, FourCC("VRGB"), 0);
  struct Case {
    int32_t flags;
    std::vector<std::vector<int32_t>> entries;  // kind, rtpc, anchor, attributes
  };
  // Adding 0x10000 narrows the list to the missing profile, so the result drops from two rows to
  // one.
  for (const Case& c : {Case{3, {{4, missing, b, 0x82}, {4, installed, a, 0x80}}}, Case{3 | 0x10000, {{4, missing, b, 0x82}}}}) {
    SCOPED_TRACE(c.flags);
    // Appending keeps the rows already there; without this the second case would find the two rows
    // of the first ahead of its own.
    proflist_clear(kList);
    EXPECT_EQ(proflist_appendinuse(kList, index, c.flags), int32_t(c.entries.size()));
    std::vector<std::vector<int32_t>> got;
    for (size_t k = 0; k < dialog_.items[0].lines.size(); ++k) {
      proflistauxrec aux{};
      proflist_getaux(kList, int32_t(k), &aux);
      const vfhost::LineRecord& r = vfhost::dialogs().records.at(size_t(dialog_.items[0].lines[k] - 1));
      got.push_back({aux.kind, aux.rtpcid, aux.anchorid, r.texts.at(0).attributes});
    }
    // "A profile ..." sorts before the monitor profile's name.
    EXPECT_EQ(got, c.entries);
  }
  ad::adsdb_1562(index);
}

TEST_F(ProfList, StaticTextIsSetOnlyWhenItChanges) {
  dialog_.items[1].text = "Same";
  for (auto [text, sets] : {std::pair{"Same", 0}, {"Other", 1}}) {
    SCOPED_TRACE(text);
    const size_t mark = log().mark();
    flicker_free_settext(2, P(text));
    int n = 0;
    // Counts the host call that sets the text. "Same" equals what the item holds and gives 0;
    // "Other" differs and gives 1.
    for (const std::string& s : log().names(mark)) n += s == "adfdctltxt 2333";
    EXPECT_EQ(n, sets);
    EXPECT_EQ(dialog_.items[1].text, text);
  }
}

TEST_F(ProfList, ProfileAssignmentByClass) {
  struct Row {
    OSType cls;
    int32_t version;
    bool allowed;
  } rows[] = {{0, 0x201, false},
              {FourCC("VGRY"), 0x201, false},
              {FourCC("VLAB"), 0x201, false},  // device-independent
              {FourCC("VHSB"), 0x201, false},  // not colour managed
              {FourCC("VRGB"), 0x201, true},
              {FourCC("VCMK"), 0x201, true},
              {FourCC("VCMK"), 0x200, true}};  // four components: below 5
  for (const Row& r : rows) {
    // The version is a global that the function reads besides its argument, so it has to be set
    // before the call in each row.
    colorsync_version = r.version;
    EXPECT_EQ(allowsprofileassignment(r.cls), r.allowed) << std::string(cmtest::S(fourchars2string(r.cls)));
  }
}

}  // namespace

namespace {

// A picture the host keeps as it is is not re-imported; the error word is
// cleared instead.
TEST_F(ProfList, ReimportingFollowsThePictureState) {
  vfhost::Project& p = model().newProject("Project");
  vfhost::Layout& l = model().newLayout(p, "Layout");
  model().makeCurrent(&l);
  vfhost::Box& b = model().addPictureBox(l);
  b.picture = 1;
  // reimports is a running total on one box, so the states build on each other: state 0 raises it
  // to 1, state 1 leaves it there and clears the error word once, and state 2 raises it to 2. The
  // order of the states therefore matters.
  for (auto [state, reimports, errors] : {std::tuple{0, 1, 0}, {1, 1, 1}, {2, 2, 0}}) {
    SCOPED_TRACE(state);
    b.pictureState = state;
    const size_t mark = log().mark();
    EXPECT_EQ(my_reimportpic(b.ref), 0);
    EXPECT_EQ(b.reimports, reimports);
    int n = 0;
    for (const std::string& s : log().names(mark)) n += s == "aderror 640";
    EXPECT_EQ(n, errors);
  }
}

}  // namespace

namespace {

TEST_F(ProfList, ThePalettePositionIsKeptInTheApplicationPreferences) {
  const Point at{30, 40};
  setpalettepospref(&at);
  // Starts from values unlike the stored ones, so a getter that reports success without filling
  // the point is caught. The stored 30 and 40 differ so that swapped coordinates show up too.
  Point got{-1, -1};
  EXPECT_EQ(getpalettepospref(&got), 0);
  EXPECT_EQ(got.v, 30);
  EXPECT_EQ(got.h, 40);
  // Reads the position a second way, through the preferences record itself. The fields are copied
  // into extra before the handle is freed, so the checks after it remain valid.
  Handle prefs = docprf_getapplicationprefs(0);
  cmsappextrarec extra{};
  docprf_getappextra(prefs, &extra);
  docprf_freeprefs(prefs);
  EXPECT_EQ(extra.h, 40);
  EXPECT_EQ(extra.v, 30);
}

}  // namespace
