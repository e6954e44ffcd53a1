// Missing profiles over a project of three layouts opened in turn: what is
// collected, the offer after the project is open, the dialog's list and
// buttons, the replace dialog's filters and the substitution in every
// layout.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "CmTestKit.h"
#include "carbonlite/ColorSync.h"
#include "carbonlite/Gestalt.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/TextUtils.h"
#include "colormatch/MissingProfiles.h"
#include "colormatch/Prefs.h"
#include "colormatch/Profiles.h"
#include "colormatch/ProfList.h"
#include "colormatch/Rendering.h"
#include "colormatch/Shell.h"
#include "glue/ADConstants.h"
#include "glue/HostFunctions.h"
#include "glue/Records/ColorConversion.h"
#include "glue/Records/Picture.h"
#include "glue/Records/Project.h"
#include "vfhost/Dialogs.h"
#include "vfhost/HostTest.h"
#include "vfhost/Menus.h"

static bool operator==(const proflistfilterrec& a, const proflistfilterrec& b) {
  return a.purpose == b.purpose && a.colorclass == b.colorclass;
}

namespace {

using vfhost::host;
using vfhost::dialogs;
using Dialog = vfhost::Dialog;
using Steps = std::vector<vfhost::DialogStep>;

constexpr int32_t kMissing = 24600, kReplace = 23400;
constexpr int32_t kClear = 2, kReplaceButton = 3, kList = 4, kPopup = 6;
const std::string kGsIcc = "/usr/share/color/icc/ghostscript/";

struct Desc {
  int32_t kind = 0;
  std::string name;
  bool operator==(const Desc&) const = default;
};
[[maybe_unused]] void PrintTo(const Desc& d, std::ostream* os) { *os << "(" << d.kind << ", " << d.name << ")"; }

class MissingProfiles : public vfhost::HostTest {
 protected:
  void SetUp() override {
    vfhost::HostTest::SetUp();
    cl::SetGestaltValue(FourCC("cmtc"), 0x201);
    const std::string folder = disk() + "/Profiles";
    std::filesystem::create_directories(folder);
    for (const char* f : {"srgb.icc", "default_cmyk.icc"}) std::filesystem::copy_file(kGsIcc + f, folder + "/" + f);
    cl::test::SetColorSyncFolders({"VFDisk:Profiles:"});
    vfhost::LoadOptions o;
    o.addHooksFirst = true;
    o.resourceFile = CM_TEST_RESOURCES;
    ASSERT_TRUE(link("colormatch", ADActivateCallback, o).setUp());
    project_ = &model().newProject("Project");
    for (const char* n : {"A", "B", "C"}) layouts_.push_back(&model().newLayout(*project_, n));
    vfhost::menus().currentProject = project_->ref;
    for (vfhost::Layout* l : layouts_) {
      model().makeCurrent(l);
      AsPlugin([] {
        Handle doc = docprf_getcurdocprefs(1);
        cmsdocprefsrec h{};
        docprf_getheader(doc, &h);
        h.flags |= kCMOn;
        docprf_setheader(doc, &h);
        docprf_setcurdocprefs(doc);
        docprf_freeprefs(doc);
      });
    }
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
  static int32_t Entry(const std::string& name) {
    int32_t e = 0;
    Str255 p{};
    cl::PSet(p, name);
    AsPlugin([&] { e = rtpc_lookup(p); });
    return e;
  }
  static std::string Name(int32_t entry) {
    uint8_t n[256] = {0};
    AsPlugin([&] { rtpc_getname(entry, 256, n); });
    return std::string(cl::PView(n));
  }
  // Descriptor 1 monitor, 3 separation of layout i names the profile.
  void Document(size_t i, int which, const std::string& profile) {
    model().makeCurrent(layouts_[i]);
    const int32_t e = Entry(profile);
    AsPlugin([&] {
      Handle doc = docprf_getcurdocprefs(1);
      cmsdocprefsrec h{};
      docprf_getheader(doc, &h);
      profdesc_set(doc, which == 1 ? h.monitor : which == 2 ? h.composite : h.separation, 4, e);
      docprf_setcurdocprefs(doc);
      docprf_freeprefs(doc);
    });
  }
  Desc DocumentDesc(size_t i, int which) {
    model().makeCurrent(layouts_[i]);
    Desc d;
    int32_t e = 0;
    AsPlugin([&] {
      Handle doc = docprf_getcurdocprefs(0);
      cmsdocprefsrec h{};
      docprf_getheader(doc, &h);
      profdesc_get(doc, which == 1 ? h.monitor : which == 2 ? h.composite : h.separation, &d.kind, &e);
      docprf_freeprefs(doc);
    });
    d.name = Name(e);
    return d;
  }
  // A picture box of layout i whose source profile is the named one.
  int32_t Picture(size_t i, const std::string& profile, OSType cls = FourCC("VRGB")) {
    model().makeCurrent(layouts_[i]);
    vfhost::Box& b = model().addPictureBox(*layouts_[i], 1);
    b.picture = 1;
    b.pictureColorClass = cls;
    b.pictureFileType = FourCC("TIFF");
    const int32_t e = Entry(profile), ref = b.ref;
    AsPlugin([&] {
      Handle block = boxprf_getprefs(ref, 1);
      cmsboxprefsrec h{};
      boxprf_getheader(block, &h);
      profdesc_set(block, h.descriptor, 4, e);
      Handle doc = docprf_getcurdocprefs(1);
      h.signature = boxprf_calcsignature(doc, block);
      docprf_freeprefs(doc);
      boxprf_setheader(block, &h);
      boxprf_setprefs(ref, block);
      boxprf_freeprefs(block);
    });
    return ref;
  }
  Desc BoxDesc(size_t i, int32_t box) {
    model().makeCurrent(layouts_[i]);
    Desc d;
    int32_t e = 0;
    AsPlugin([&] {
      Handle block = boxprf_getprefs(box, 1);
      cmsboxprefsrec h{};
      boxprf_getheader(block, &h);
      profdesc_get(block, h.descriptor, &d.kind, &e);
      boxprf_freeprefs(block);
    });
    d.name = Name(e);
    return d;
  }
  // The layouts open in turn with the host's open flags, the last one
  // current, then the project is open.
  void Open(int32_t flags = 0) {
    model().openFlags = flags;
    for (vfhost::Layout* l : layouts_) {
      model().makeCurrent(l);
      ADCallbackHeader r{ADCB_OPEN, 0};
      EXPECT_EQ(fire(ADCB_OPEN, &r), 0);
    }
    model().openFlags = 0;
    const int16_t current = model().currentDocument;
    adProjectOpenRec r{{ADCB_POSTPROJECTOPEN, 0}, project_->ref};
    EXPECT_EQ(fire(ADCB_POSTPROJECTOPEN, &r), 0);
    EXPECT_EQ(model().currentDocument, current);
    EXPECT_TRUE(gMissingProfilesData.empty());
    EXPECT_TRUE(gUsageDBHandleMap.empty());
    EXPECT_TRUE(gProfileInfo.empty());
  }
  static std::vector<std::vector<std::string>> Rows(Dialog& d) { return d.item(kList)->cells; }
  static int32_t State(Dialog& d, int32_t item) { return d.item(item)->state(); }
  // The popup's entries as (kind, name).
  static std::vector<Desc> Entries(Dialog& d) {
    std::vector<Desc> out;
    vfhost::DialogItem* p = d.item(kPopup);
    for (const auto& data : p->lineData) {
      proflistauxrec a{};
      std::memcpy(&a, data.data(), std::min(data.size(), sizeof a));
      out.push_back({a.kind, a.rtpcid ? Name(a.rtpcid) : std::string()});
    }
    return out;
  }
  static int32_t EntryOfKind(Dialog& d, int32_t kind, const std::string& name = "") {
    const auto e = Entries(d);
    for (size_t k = 0; k < e.size(); ++k)
      if (e[k].kind == kind && (name.empty() || e[k].name == name)) return int32_t(k);
    return -1;
  }
  // The replace dialog picks the named installed profile (its CMYK one by
  // default) and confirms; what its record asked for is kept.
  void ReplaceWith(const std::string& name) {
    dialogs().script(kReplace, {vfhost::act([this, name](Dialog& d) {
                                  const auto* rec = reinterpret_cast<const proflistrec*>(d.refcon);
                                  asked_.push_back(*rec);
                                  std::vector<proflistfilterrec> f(rec->filters, rec->filters + rec->filtercount);
                                  filters_.push_back(f);
                                  d.item(kPopup)->selected = EntryOfKind(d, kEntryProfile, name);
                                }),
                                vfhost::ok()});
  }
  std::string CmykName() {
    std::string n;
    int32_t e = 0;
    AsPlugin([&] { e = rtpc_lookupbyiccprofid(icc_getfirstprofilebytype(FourCC("prtr"), 0)); });
    return e ? Name(e) : n;
  }

  vfhost::Project* project_ = nullptr;
  std::vector<vfhost::Layout*> layouts_;
  std::vector<proflistrec> asked_;
  std::vector<std::vector<proflistfilterrec>> filters_;
};

// One missing profile used in three layouts: one alert naming the project,
// one row, each use's filter once, and the replacement reaches every
// layout; the current layout stays current.
TEST_F(MissingProfiles, OneProfileOfSeveralLayoutsIsListedOnceAndReplacedInEach) {
  Document(0, 3, "Gone");
  Document(1, 2, "Gone");
  Document(2, 3, "Gone");
  const int32_t box = Picture(1, "Gone", FourCC("VCMK"));
  const std::string cmyk = CmykName();
  ASSERT_FALSE(cmyk.empty());
  ReplaceWith(cmyk);
  std::vector<std::vector<std::string>> before, after;
  std::string title;
  std::vector<int32_t> states;
  dialogs().script(kMissing, {vfhost::act([&](Dialog& d) {
                                title = d.title;
                                before = Rows(d);
                                states = {State(d, kClear), State(d, kReplaceButton)};
                              }),
                              vfhost::pick(kList, 0), vfhost::click(kReplaceButton),
                              vfhost::act([&](Dialog& d) {
                                after = Rows(d);
                                states.push_back(State(d, kClear));
                              }),
                              vfhost::ok()});
  host().alertAnswers().push_back(1);
  Open();
  ASSERT_EQ(host().alerts().size(), 1u);
  EXPECT_EQ(host().alerts()[0].id, 23600);
  EXPECT_EQ(host().alerts()[0].texts[0], "Project");
  EXPECT_EQ(title, "Missing profiles of Project");
  EXPECT_EQ(before, (std::vector<std::vector<std::string>>{{"Gone", "*", "CMYK"}}));
  EXPECT_EQ(after, (std::vector<std::vector<std::string>>{{"Gone", cmyk, "CMYK"}}));
  EXPECT_EQ(states, (std::vector<int32_t>{2, 2, 4}));
  ASSERT_EQ(filters_.size(), 1u);
  EXPECT_EQ(filters_[0], (std::vector<proflistfilterrec>{{105, 0}, {104, 0}, {102, FourCC("VCMK")}}));
  EXPECT_EQ(asked_[0].flags, kListDatabase | kListNoFailingCurrent);
  EXPECT_EQ(DocumentDesc(0, 3), (Desc{4, cmyk}));
  EXPECT_EQ(DocumentDesc(1, 2), (Desc{4, cmyk}));
  EXPECT_EQ(DocumentDesc(2, 3), (Desc{4, cmyk}));
  EXPECT_EQ(BoxDesc(1, box), (Desc{4, cmyk}));
}

// Used only by picture boxes: the replace dialog offers Default; choosing
// it leaves the row at "*", the clear button off and the boxes as they were.
TEST_F(MissingProfiles, PictureBoxesOnlyOfferDefaultWhichRecordsNoChoice) {
  const int32_t a = Picture(0, "Gone"), c = Picture(2, "Gone");
  int32_t flags = 0, defaults = -1;
  dialogs().script(kReplace, {vfhost::act([&](Dialog& d) {
                                flags = reinterpret_cast<const proflistrec*>(d.refcon)->flags;
                                defaults = EntryOfKind(d, kEntryDefault);
                                d.item(kPopup)->selected = defaults;
                              }),
                              vfhost::ok()});
  std::vector<std::vector<std::string>> rows;
  int32_t clear = 0;
  dialogs().script(kMissing, {vfhost::pick(kList, 0), vfhost::event(kList, 22), vfhost::act([&](Dialog& d) {
                                rows = Rows(d);
                                clear = State(d, kClear);
                                EXPECT_EQ(d.item(kReplaceButton)->flashes, 1);
                              }),
                              vfhost::ok()});
  host().alertAnswers().push_back(1);
  Open();
  EXPECT_TRUE(flags & kListDefault);
  EXPECT_GE(defaults, 0);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][1], "*");
  EXPECT_EQ(clear, 2);
  EXPECT_EQ(BoxDesc(0, a), (Desc{4, "Gone"}));
  EXPECT_EQ(BoxDesc(2, c), (Desc{4, "Gone"}));
}

// Two profiles replaced, then every choice cleared: the rows go back to "*",
// the clear button is disabled and confirming changes nothing.
TEST_F(MissingProfiles, ClearingAllChoicesResetsEveryRow) {
  Document(0, 3, "Gone 1");
  Document(1, 3, "Gone 2");
  const std::string cmyk = CmykName();
  ReplaceWith(cmyk);
  std::vector<std::vector<std::string>> chosen, cleared;
  int32_t clear = 0;
  dialogs().script(kMissing, {vfhost::pick(kList, 0), vfhost::click(kReplaceButton), vfhost::pick(kList, 1),
                              vfhost::click(kReplaceButton), vfhost::act([&](Dialog& d) { chosen = Rows(d); }),
                              vfhost::click(kClear), vfhost::act([&](Dialog& d) {
                                cleared = Rows(d);
                                clear = State(d, kClear);
                                for (const auto& [id, rep] : gProfileInfo) {
                                  EXPECT_EQ(rep.replacementid, 0);
                                  EXPECT_EQ(rep.replacementname[0], 0);
                                }
                              }),
                              vfhost::ok()});
  host().alertAnswers().push_back(1);
  Open();
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(chosen[0][1], cmyk);
  EXPECT_EQ(chosen[1][1], cmyk);
  ASSERT_EQ(cleared.size(), 2u);
  EXPECT_EQ(cleared[0][1], "*");
  EXPECT_EQ(cleared[1][1], "*");
  EXPECT_EQ(clear, 2);
  EXPECT_EQ(DocumentDesc(0, 3), (Desc{4, "Gone 1"}));
  EXPECT_EQ(DocumentDesc(1, 3), (Desc{4, "Gone 2"}));
}

// Filters by the kinds of use, each (purpose, class) once: a monitor in one
// layout and a separation profile in two others; then, added to those, a
// class default for solid colours, boxes of two classes and one of no class,
// which stop at five filters in the order met. The first class found names
// the use; only boxes would add the Default entry.
TEST_F(MissingProfiles, FiltersFollowTheKindsOfUse) {
  const OSType rgb = FourCC("VRGB");
  struct Case {
    std::function<void()> make;
    std::vector<proflistfilterrec> filters;
    bool byClass;
  };
  const Case cases[] = {
      {[&] {
         Document(0, 1, "Gone");
         Document(1, 3, "Gone");
         Document(2, 3, "Gone");
       },
       {{103, 0}, {105, 0}},
       false},
      {[&] {
         model().makeCurrent(layouts_[0]);
         const int32_t e = Entry("Gone");
         AsPlugin([&] {
           Handle doc = docprf_getcurdocprefs(1);
           cmscldefrec def{};
           def.solid = profdesc_new(doc, 4, e);
           def.flags = 2;
           docprf_setclassdefaults(doc, rgb, &def);
           docprf_setcurdocprefs(doc);
           docprf_freeprefs(doc);
         });
         Picture(0, "Gone", FourCC("VCMK"));
         Picture(1, "Gone", rgb);
         Picture(2, "Gone", 0);
       },
       {{103, 0}, {101, rgb}, {102, FourCC("VCMK")}, {105, 0}, {102, rgb}},
       true},
  };
  uint8_t cls[256] = {0};
  AsPlugin([&] { ad::adcc_249(rgb, 0, 256, cls); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filters.size());
    c.make();
    filters_.clear();
    asked_.clear();
    ReplaceWith(CmykName());
    std::vector<std::vector<std::string>> rows;
    dialogs().script(kMissing, {vfhost::act([&](Dialog& d) { rows = Rows(d); }), vfhost::pick(kList, 0),
                                vfhost::click(kReplaceButton), vfhost::cancel()});
    host().alertAnswers().push_back(1);
    Open();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][2], c.byClass ? std::string(cl::PView(cls)) : "No colour class");
    ASSERT_EQ(filters_.size(), 1u);
    EXPECT_EQ(filters_[0], c.filters);
    EXPECT_FALSE(asked_[0].flags & kListDefault);
  }
}

// A layout opened twice before the project is open counts once: one
// occurrence, its earlier index disposed.
TEST_F(MissingProfiles, ALayoutOpenedAgainCountsOnce) {
  Document(0, 3, "Gone");
  model().makeCurrent(layouts_[0]);
  ADCallbackHeader r{ADCB_OPEN, 0};
  EXPECT_EQ(fire(ADCB_OPEN, &r), 0);
  ASSERT_EQ(gMissingProfilesData.size(), 1u);
  ReplaceWith(CmykName());
  size_t occurrences = 0;
  dialogs().script(kMissing, {vfhost::act([&](Dialog&) { occurrences = gMissingProfilesData.begin()->second.size(); }),
                              vfhost::cancel()});
  host().alertAnswers().push_back(1);
  Open();
  EXPECT_EQ(occurrences, 1u);
}

// The ways the offer ends without a change: the host's open flag 2 (nothing
// collected, no alert), an alert answered with 2, a cancelled dialog.
TEST_F(MissingProfiles, NothingChangesUnlessTheDialogIsConfirmed) {
  struct Case {
    int32_t flags, answer;
    bool confirm;
    size_t alerts;
  };
  Document(0, 3, "Gone");
  Document(1, 3, "Gone");
  const std::string cmyk = CmykName();
  for (const Case& c : {Case{2, 1, true, 0}, Case{0, 2, true, 1}, Case{0, 1, false, 1}}) {
    SCOPED_TRACE(testing::Message() << c.flags << " " << c.answer << " " << c.confirm);
    ReplaceWith(cmyk);
    int shown = 0;
    dialogs().script(kMissing, {vfhost::act([&](Dialog&) { ++shown; }), vfhost::pick(kList, 0),
                                vfhost::click(kReplaceButton), c.confirm ? vfhost::ok() : vfhost::cancel()});
    host().alerts().clear();
    host().alertAnswers().push_back(c.answer);
    Open(c.flags);
    host().alertAnswers().clear();
    EXPECT_EQ(host().alerts().size(), c.alerts);
    EXPECT_EQ(shown, c.alerts && c.answer == 1 ? 1 : 0);
    EXPECT_EQ(DocumentDesc(0, 3), (Desc{4, "Gone"}));
    EXPECT_EQ(DocumentDesc(1, 3), (Desc{4, "Gone"}));
  }
}

// A context of the host around a conversion: the hook runs as the host's
// stack grows and before it shrinks.
void Context(int32_t event, int32_t kind = 0, int32_t sub = 0, OSType type = 0, int32_t object = 0) {
  adcxcontextobject c{1, kind, sub, type, object};
  adcxcontextrec r{};
  r.header.code = ADCB_CXCONTEXT;
  r.event = event;
  r.object = event == 1 ? &c : nullptr;
  vfhost::host().fire(ADCB_CXCONTEXT, &r);
  vfhost::model().cxStackDepth += event == 1 ? 1 : -1;
}

// The preview of a picture box made again as the host re-imports it: the
// picture's RGB rows through the pixel-map hook inside the box's and the
// file's contexts, into the output's CMYK; the map left as it was when no
// plug-in converted it.
cmtest::Bytes Reimport(int32_t box, const cmtest::Bytes& rgb, int32_t w, int32_t h) {
  static s_cxpixmap pm;
  pm = {};
  pm.host0[0] = ADCB_CXTRANSLATEPIXMAP;
  pm.model = FourCC("VRGB");
  pm.kind = 5;
  pm.packing.width = w, pm.packing.height = h, pm.packing.model = FourCC("VRGB"), pm.packing.bitsPerSample = 8;
  pm.steps[0] = {1, 0x30002, FourCC("VCMK"), {}};
  static const cmtest::Bytes* pixels;
  pixels = &rgb;
  vfhost::host().call(*vfhost::host().plugin("colormatch"), +[](void*) -> int32_t {
    if (ad::adcx_441(&pm.packing, nullptr, nullptr)) return 1;
    pm.pixels = NewHandleClear(pm.packing.totalBytes);
    pm.scratch = NewHandle(0);
    std::memcpy(*pm.pixels, pixels->data(), std::min<size_t>(pixels->size(), size_t(pm.packing.totalBytes)));
    return 0;
  }, nullptr, "test");
  Context(1, 1, 104, FourCC("VBOX"), box);
  Context(1, 5, 0, FourCC("VFIL"), int32_t(FourCC("TIFF")));
  Context(1, 1, 102);
  vfhost::host().fire(ADCB_CXTRANSLATEPIXMAP, &pm);
  Context(2);
  Context(2);
  Context(2);
  cmtest::Bytes out = pm.step == 1 ? cmtest::Bytes(*pm.pixels, size_t(pm.packing.totalBytes)) : cmtest::Bytes();
  DisposeHandle(pm.pixels);
  DisposeHandle(pm.scratch);
  return out;
}

// Three layouts whose composite output profile is one that is not installed,
// with RGB pictures in two of them: reported once, replaced by the installed
// CMYK profile, and the pictures' previews made again equal lcms2's tificc
// from sRGB into that profile within 1 per channel. Before, they could not
// be converted at all.
TEST_F(MissingProfiles, AReplacedOutputProfileGivesPreviewsAsTificcDoes) {
  constexpr int W = 40, H = 24;
  const std::string d = disk() + "/Documents/";
  std::filesystem::create_directories(d);
  {
    std::string ppm = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) ppm += char(x * 6), ppm += char(y * 10), ppm += char((x * 7 + y * 13) & 0xFF);
    cmtest::WriteFile(d + "in.ppm", ppm);
  }
  const std::string profiles = disk() + "/Profiles/";
  ASSERT_EQ(cmtest::Run("convert-im6.q16 '" + d + "in.ppm' -depth 8 -compress none '" + d + "pic.tif'"), 0);
  // -n: ImageMagick writes chromaticity tags, which tificc would otherwise
  // make its input profile in place of the one named.
  ASSERT_EQ(cmtest::Run("tificc -n -i '" + profiles + "srgb.icc' -o '" + profiles + "default_cmyk.icc' -t 0 '" + d +
                        "pic.tif' '" + d + "ref.tif'"),
            0);
  ASSERT_EQ(cmtest::Run("convert-im6.q16 '" + d + "pic.tif' -depth 8 'rgb:" + d + "pic.raw'"), 0);
  ASSERT_EQ(cmtest::Run("convert-im6.q16 '" + d + "ref.tif' -depth 8 'cmyk:" + d + "ref.raw'"), 0);
  const cmtest::Bytes rgb = cmtest::ReadFile(d + "pic.raw"), want = cmtest::ReadFile(d + "ref.raw");
  ASSERT_EQ(rgb.size(), size_t(W * H * 3));
  ASSERT_EQ(want.size(), size_t(W * H * 4));

  uint16_t srgb = 0;
  AsPlugin([&] { srgb = icc_getfirstprofilebytype(FourCC("mntr"), 0); });
  ASSERT_NE(srgb, 0);
  std::vector<std::pair<size_t, int32_t>> boxes;
  for (size_t i = 0; i < layouts_.size(); ++i) {
    Document(i, 2, "Proof 9");
    // sRGB for RGB pictures; the boxes take their class's default.
    AsPlugin([&] {
      Handle doc = docprf_getcurdocprefs(1);
      cmscldefrec e{};
      e.solid = profdesc_new(doc, 4, rtpc_lookupbyiccprofid(srgb));
      e.picture = profdesc_new(doc, 4, rtpc_lookupbyiccprofid(srgb));
      e.flags = 3;
      docprf_setclassdefaults(doc, FourCC("VRGB"), &e);
      docprf_setcurdocprefs(doc);
      docprf_freeprefs(doc);
    });
    if (i == 1) continue;
    vfhost::Box& b = model().addPictureBox(*layouts_[i], 1);
    b.picture = 1;
    b.pictureColorClass = FourCC("VRGB");
    b.pictureFileType = FourCC("TIFF");
    const int32_t ref = b.ref;
    AsPlugin([&] {
      Handle block = boxprf_getprefs(ref, 1);
      cmsboxprefsrec h{};
      boxprf_getheader(block, &h);
      h.colorClass = FourCC("VRGB");
      h.fileType = FourCC("TIFF");
      h.intent = 0;
      profdesc_set(block, h.descriptor, kEntryDefault, 0);
      Handle doc = docprf_getcurdocprefs(1);
      h.signature = boxprf_calcsignature(doc, block);
      docprf_freeprefs(doc);
      boxprf_setheader(block, &h);
      boxprf_setprefs(ref, block);
      boxprf_freeprefs(block);
    });
    boxes.emplace_back(i, ref);
  }
  for (auto [i, box] : boxes) {
    model().makeCurrent(layouts_[i]);
    EXPECT_TRUE(Reimport(box, rgb, W, H).empty()) << "no output profile to convert into";
  }
  const std::string cmyk = CmykName();
  ReplaceWith(cmyk);
  std::vector<std::vector<std::string>> rows;
  dialogs().script(kMissing, {vfhost::act([&](Dialog& dlg) { rows = Rows(dlg); }), vfhost::pick(kList, 0),
                              vfhost::click(kReplaceButton), vfhost::ok()});
  host().alertAnswers().push_back(1);
  Open();
  EXPECT_EQ(host().alerts().size(), 1u);
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"Proof 9", "*", "No colour class"}}));
  for (size_t i = 0; i < layouts_.size(); ++i) EXPECT_EQ(DocumentDesc(i, 2), (Desc{4, cmyk})) << i;
  for (auto [i, box] : boxes) {
    SCOPED_TRACE(i);
    model().makeCurrent(layouts_[i]);
    const cmtest::Bytes got = Reimport(box, rgb, W, H);
    ASSERT_EQ(got.size(), want.size());
    int worst = 0;
    size_t at = 0;
    for (size_t k = 0; k < want.size(); ++k)
      if (const int e = std::abs(int(uint8_t(got[k])) - int(uint8_t(want[k]))); e > worst) worst = e, at = k;
    EXPECT_LE(worst, 1) << "pixel " << at / 4 << " channel " << at % 4;
  }
}

// A replacement the rendering table cannot make an entry for (a full table
// that cannot grow) is skipped: every location keeps the missing profile
// rather than naming an entry that does not exist.
TEST_F(MissingProfiles, AReplacementWithoutAnEntryChangesNothing) {
  Document(0, 3, "Gone");
  Document(1, 2, "Gone");
  const int32_t gone = Entry("Gone");
  ReplaceWith(CmykName());
  dialogs().script(kMissing, {vfhost::pick(kList, 0), vfhost::click(kReplaceButton), vfhost::act([&](Dialog&) {
                                ASSERT_EQ(gProfileInfo.count(gone), 1u);
                                // A profile id the table has no entry for, and a table at its
                                // capacity (32, growing by eight) that cannot grow.
                                gProfileInfo[gone].replacementid = 0x7F7F;
                                for (int k = 0, id = 0; id < 32 || id % 8; ++k) id = Entry("Filler " + std::to_string(k));
                                cl::test::FailAllocations(0, 1 << 20);
                              }),
                              vfhost::ok()});
  host().alertAnswers().push_back(1);
  Open();
  cl::test::FailAllocations(0, 0);
  EXPECT_EQ(DocumentDesc(0, 3), (Desc{4, "Gone"}));
  EXPECT_EQ(DocumentDesc(1, 2), (Desc{4, "Gone"}));
}

}  // namespace
