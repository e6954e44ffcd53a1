// The profile usage index of the current document: anchors and locations
// from the document's descriptors, class defaults and picture boxes, the
// name order of named profiles, substitution and the preview refresh; the
// spread count it walks.
#include "CmTestKit.h"
#include "carbonlite/ColorSync.h"
#include "colormatch/Prefs.h"
#include "colormatch/Profiles.h"
#include "colormatch/Rendering.h"
#include "colormatch/Usage.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"

namespace {

using cmtest::Names;
using cmtest::P;

class Usage : public cmtest::CmTest {
 protected:
  void SetUp() override {
    CmTest::SetUp();
    Start();
    AsPlugin([] {
      ASSERT_EQ(rtpc_init(), 0);
      spas_init();
      spas_rebuildtable();
      cmsprf_init();
    });
    vfhost::Project& p = model().newProject("Project");
    layout_ = &model().newLayout(p, "Layout");
    model().makeCurrent(layout_);
  }
  void TearDown() override {
    AsPlugin([this] {
      if (index_) prusage_disposeusage(index_);
      cmsprf_deinit();
      rtpc_deinit();
    });
    CmTest::TearDown();
  }
  // The document's three descriptors name these entries (0: left as they are).
  void DocDescriptors(int32_t a, int32_t b, int32_t c) {
    AsPlugin([&] {
      Handle doc = docprf_getcurdocprefs(0);
      cmsdocprefsrec h{};
      docprf_getheader(doc, &h);
      h.flags |= kCMOn;
      docprf_setheader(doc, &h);
      const uint16_t ids[3] = {h.monitor, h.composite, h.separation};
      const int32_t entries[3] = {a, b, c};
      for (int i = 0; i < 3; ++i)
        if (entries[i]) profdesc_set(doc, ids[i], 4, entries[i]);
      docprf_freeprefs(doc);
    });
  }
  vfhost::Box& Picture(OSType cls, int32_t kind, int32_t entry = 0, bool sameSignature = false) {
    vfhost::Box& b = model().addPictureBox(*layout_, 1);
    b.picture = 1;
    b.pictureColorClass = cls;
    b.pictureFileType = FourCC("TIFF");
    AsPlugin([&] {
      Handle block = boxprf_getprefs(b.ref, 1);
      ASSERT_NE(block, nullptr);
      cmsboxprefsrec h{};
      boxprf_getheader(block, &h);
      profdesc_set(block, h.descriptor, kind, entry);
      Handle doc = docprf_getcurdocprefs(1);
      h.signature = boxprf_calcsignature(doc, block) ^ (sameSignature ? 0 : 1);
      docprf_freeprefs(doc);
      boxprf_setheader(block, &h);
      boxprf_setprefs(b.ref, block);
      boxprf_freeprefs(block);
    });
    return b;
  }
  void Search(int32_t flags) {
    AsPlugin([&] { index_ = prusage_searchcurdoc(flags); });
    ASSERT_NE(index_, nullptr);
  }
  struct Anchor {
    cmsanchorinforec info;
    std::vector<cmslocinforec> locations;
  };
  std::vector<Anchor> Anchors() {
    std::vector<Anchor> out;
    AsPlugin([&] {
      for (uint16_t a = prusage_getfirstanchor(index_); a; a = prusage_getnextanchor(index_, a)) {
        Anchor x{};
        prusage_getanchorinfo(index_, a, &x.info);
        for (uint16_t l = prusage_getfirstlocation(index_, a); l; l = prusage_getnextlocation(index_, l)) {
          cmslocinforec loc{};
          prusage_getlocinfo(index_, l, &loc);
          x.locations.push_back(loc);
        }
        out.push_back(x);
      }
    });
    return out;
  }
  cmsusagestatsrec Stats() {
    cmsusagestatsrec s{};
    AsPlugin([&] { prusage_getstatistics(index_, &s); });
    return s;
  }
  static int32_t Entry(const char* name) {
    int32_t e = 0;
    AsPlugin([&] { e = rtpc_lookup(P(name)); });
    return e;
  }
  vfhost::Layout* layout_ = nullptr;
  Handle index_ = nullptr;
};

std::vector<int32_t> Kinds(const std::vector<cmslocinforec>& locs) {
  std::vector<int32_t> k;
  for (const cmslocinforec& l : locs) k.push_back(l.kind);
  return k;
}

TEST_F(Usage, ThreeDescriptorsOfOneProfileGiveOneAnchor) {
  const int32_t e = Entry("Press");
  DocDescriptors(e, e, e);
  Search(4);
  const auto anchors = Anchors();
  ASSERT_EQ(anchors.size(), 1u);
  EXPECT_EQ(anchors[0].info.kind, 1);
  EXPECT_EQ(anchors[0].info.entry, e);
  EXPECT_EQ(anchors[0].info.locations, 3);
  EXPECT_EQ(Kinds(anchors[0].locations), (std::vector<int32_t>{1, 2, 3}));
  const cmsusagestatsrec s = Stats();
  EXPECT_EQ(s.anchors, 1);
  EXPECT_EQ(s.namedAnchors, 1);
  EXPECT_EQ(s.missingAnchors, 1);  // no installed profile has the name
}

// Named profiles in name order as 1111 sorts them, whatever order they are
// found in; a class anchor added later goes in front of them.
TEST_F(Usage, NamedAnchorsFollowTheirNamesAndClassAnchorsComeFirst) {
  const int32_t gamma = Entry("Gamma"), alpha = Entry("Alpha"), beta = Entry("Beta");
  DocDescriptors(gamma, alpha, beta);
  vfhost::Box& classless = Picture(0, 3);
  vfhost::Box& rgb = Picture(FourCC("VRGB"), 3);
  vfhost::Box& named = Picture(FourCC("VRGB"), 4, beta);
  Search(0);
  const auto anchors = Anchors();
  std::vector<std::pair<int32_t, int32_t>> order;  // (kind, entry or class)
  for (const Anchor& a : anchors) order.push_back({a.info.kind, a.info.entry ? a.info.entry : int32_t(a.info.colorClass)});
  EXPECT_EQ(order, (std::vector<std::pair<int32_t, int32_t>>{
                       {2, int32_t(FourCC("VRGB"))}, {2, 0}, {1, alpha}, {1, beta}, {1, gamma}}));
  ASSERT_EQ(anchors.size(), 5u);
  EXPECT_EQ(anchors[0].locations.at(0).box, rgb.ref);
  EXPECT_EQ(anchors[1].locations.at(0).box, classless.ref);
  EXPECT_EQ(Kinds(anchors[3].locations), (std::vector<int32_t>{3, 6}));
  EXPECT_EQ(anchors[3].locations.at(1).box, named.ref);
  const cmsusagestatsrec s = Stats();
  EXPECT_EQ(s.anchors, 5);
  EXPECT_EQ(s.classAnchors, 1);  // the classless box's anchor has no class
  EXPECT_EQ(s.namedAnchors, 3);
  EXPECT_EQ(s.missingAnchors, 3);
  EXPECT_EQ(s.classlessBoxes, 1);
}

TEST_F(Usage, FlagsThreeGiveTheHeaderAlone) {
  const int32_t e = Entry("Press");
  DocDescriptors(e, e, e);
  Picture(FourCC("VRGB"), 3);
  Search(2 | 4);
  EXPECT_TRUE(Anchors().empty());
  const cmsusagestatsrec s = Stats();
  EXPECT_EQ(s.anchors + s.classAnchors + s.namedAnchors + s.missingAnchors + s.classlessBoxes, 0);
  AsPlugin([&] {
    const int32_t offset = ad::adsdb_1573(index_, 1, kUsageHeaderType);
    ASSERT_GT(offset, 0);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*index_) + offset;
    int16_t doc = -1;
    ad::addoc_507(&doc);
    EXPECT_EQ(int16_t(p[20] << 8 | p[21]), doc);
  });
}

// Kind 4 with value 0 at a document location: the preference changes, the
// location leaves the index (and its anchor with it), and the answer is no.
TEST_F(Usage, SubstitutingNoProfileAtADocumentLocation) {
  const int32_t e = Entry("Press"), other = Entry("Proof");
  DocDescriptors(e, other, 0);
  Search(4);
  bool changed = true;
  AsPlugin([&] {
    const uint16_t anchor = prusagei_findanchor(index_, 1, 0, e);
    const uint16_t loc = prusage_getfirstlocation(index_, anchor);
    changed = prusage_dosubstitution(index_, loc, 4, 0);
  });
  EXPECT_FALSE(changed);
  const auto anchors = Anchors();
  ASSERT_EQ(anchors.size(), 1u);
  EXPECT_EQ(anchors[0].info.entry, other);
  EXPECT_EQ(Stats().anchors, 1);
  AsPlugin([&] {
    Handle doc = docprf_getcurdocprefs(0);
    cmsdocprefsrec h{};
    docprf_getheader(doc, &h);
    int32_t kind = 0, value = -1;
    profdesc_get(doc, h.monitor, &kind, &value);
    EXPECT_EQ(kind, 4);
    EXPECT_EQ(value, 0);  // no profile named: no entry
    docprf_freeprefs(doc);
  });
  // A box location moves to the anchor of its new profile.
  vfhost::Box& box = Picture(FourCC("VRGB"), 3);
  AsPlugin([&] { prusage_disposeusage(index_); });
  Search(2);
  AsPlugin([&] {
    const uint16_t loc = prusage_getfirstlocation(index_, prusage_getfirstanchor(index_));
    EXPECT_TRUE(prusage_dosubstitution(index_, loc, 4, other));
  });
  const auto moved = Anchors();
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].info.entry, other);
  EXPECT_EQ(moved[0].locations.at(0).box, box.ref);
}

std::vector<std::pair<int32_t, int32_t>> gPhases;  // (phase, total)
void Record(usagecallbackrec* r) { gPhases.push_back({r->phase, r->total}); }

TEST_F(Usage, ARefreshWithoutChangesReimportsNothing) {
  DocDescriptors(0, 0, 0);
  Picture(FourCC("VRGB"), 3, 0, true);
  Picture(FourCC("VCMK"), 3, 0, true);
  Search(2);
  gPhases.clear();
  const size_t mark = log().mark();
  AsPlugin([&] {
    Handle doc = docprf_getcurdocprefs(1);
    EXPECT_EQ(prusage_updateallpreviews(index_, doc, Record), 0);
    docprf_freeprefs(doc);
  });
  std::vector<int32_t> phases;
  for (auto [phase, total] : gPhases) phases.push_back(phase);
  EXPECT_EQ(phases, (std::vector<int32_t>{1, 2, 3, 3, 4, 5, 8, 9}));
  EXPECT_EQ(gPhases.at(5).second, 0);
  const Names calls = log().names(mark);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "adpicture 1160"), 0);

  // A box whose settings changed is re-imported between phases 6 and 7.
  Picture(FourCC("VRGB"), 3, 0, false);
  AsPlugin([&] { prusage_disposeusage(index_); });
  Search(2);
  gPhases.clear();
  const size_t again = log().mark();
  AsPlugin([&] {
    Handle doc = docprf_getcurdocprefs(1);
    prusage_updateallpreviews(index_, doc, Record);
    docprf_freeprefs(doc);
  });
  phases.clear();
  for (auto [phase, total] : gPhases) phases.push_back(phase);
  EXPECT_EQ(phases, (std::vector<int32_t>{1, 2, 3, 3, 3, 4, 5, 6, 7, 8, 9}));
  const Names reimports = log().names(again);
  EXPECT_EQ(std::count(reimports.begin(), reimports.end(), "adpicture 1160"), 1);
}

// The spread count: 507, 4677 and 1696, each with -1 preset; -1 without a
// document.
TEST_F(Usage, SpreadCountOfTheCurrentDocument) {
  layout_->spreads = 3;
  int16_t n = 0;
  size_t mark = log().mark();
  AsPlugin([&] { n = numsprds(); });
  EXPECT_EQ(n, 3);
  Names calls;
  for (const std::string& c : log().names(mark))
    if (c.rfind("addoc", 0) == 0 || c.rfind("adspread", 0) == 0) calls.push_back(c);
  EXPECT_EQ(calls, (Names{"addoc 507", "addoc 4677", "adspread 1696"}));
  model().makeCurrent(nullptr);
  AsPlugin([&] { n = numsprds(); });
  EXPECT_EQ(n, -1);
}

}  // namespace
