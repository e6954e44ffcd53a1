// Fonts activated through the stand-in font manager for documents and EPS
// files: the manager's request log, carbonlite's font table and the calls
// the link makes to the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "TestEntry.h"
#include "carbonlite/Fonts.h"
#include "carbonlite/Gestalt.h"
#include "carbonlite/MacMemory.h"
#include "fontlink/Activation.h"
#include "fontlink/FontSync.h"
#include "fontlink/Preferences.h"
#include "fontlink/Protocol.h"
#include "vfhost/Dialogs.h"
#include "vfhost/FontManager.h"

namespace {

using fontlink::FontRecord;
using fontlink::VArray;
using vfhost::fakes::FontManager;

constexpr int16_t kBody = 3201, kTrio1 = 3202, kTrio2 = 3203, kTrio3 = 3204;

std::string Name(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }
void SetName(unsigned char* dst, const std::string& s) {
  dst[0] = uint8_t(s.size());
  std::memcpy(dst + 1, s.data(), s.size());
}

// The host's packed font list: a count, then number, second value and the
// two length-prefixed names of each font.
Handle PackedList(const std::vector<std::pair<std::string, std::string>>& fonts) {
  std::vector<uint8_t> b(2);
  const int16_t count = int16_t(fonts.size());
  std::memcpy(b.data(), &count, 2);
  int16_t number = 100;
  for (const auto& [first, second] : fonts) {
    const int16_t words[2] = {number++, 0};
    const auto* w = reinterpret_cast<const uint8_t*>(words);
    b.insert(b.end(), w, w + 4);
    for (const std::string* s : {&first, &second}) {
      b.push_back(uint8_t(s->size()));
      b.insert(b.end(), s->begin(), s->end());
    }
  }
  Handle h = NewHandle(Size(b.size()));
  std::memcpy(*h, b.data(), b.size());
  return h;
}

class Activation : public fontlink::test::LinkedTest {
 protected:
  void SetUp() override {
    LinkedTest::SetUp();
    PreferencesStartup();  // a new file: the defaults, written
    ASSERT_NE(fontlink::gPrefs, nullptr);
    SetPreference_enabled(1);
    SetPreference_epsSupport(1);
    SetPreference_checkForDuplicates(1);
    SetPreference_fontSync(1);
    std::filesystem::create_directories(disk() + "/Library/Fonts");
    for (const char* f : {"DejaVuSans.ttf", "DejaVuSerif.ttf", "DejaVuSansMono.ttf"})
      std::filesystem::copy_file(std::string("/usr/share/fonts/truetype/dejavu/") + f,
                                 disk() + "/Library/Fonts/" + f);
    cl::SetGestaltValue(FourCC("sysv"), 0x1000);
    cl::SetGestaltValue(FourCC("bbox"), 1);
    manager_ = std::make_unique<FontManager>();
    body_ = manager_->addFont("Body", {Spec("DejaVuSans.ttf"), kBody, FourCC("true"), "DejaVuSans"});
    trio_[0] = manager_->addFont("Trio", {Spec("DejaVuSerif.ttf"), kTrio1, FourCC("true"), "DejaVuSerif"});
    trio_[1] = manager_->addFont("Trio", {Spec("DejaVuSansMono.ttf"), kTrio2, FourCC("true"), "DejaVuSansMono"});
    trio_[2] = manager_->addFont("Trio", {Spec("DejaVuSans.ttf"), kTrio3, FourCC("true"), "DejaVuSans"});
    Trunkelo9ExtensionInterface(nullptr);
    layout_ = &model().newLayout(model().newProject("P"), "L");
    model().makeCurrent(layout_);
  }
  void TearDown() override {
    manager_.reset();
    LinkedTest::TearDown();
  }
  FSSpec Spec(const std::string& file) {
    FSSpec s{};
    EXPECT_EQ(cl::SpecFromPosix(disk() + "/Library/Fonts/" + file, &s), 0);
    return s;
  }
  static VArray List(const std::vector<std::pair<std::string, std::string>>& fonts) {
    Handle h = PackedList(fonts);
    VArray a = nullptr;
    EXPECT_EQ(ExtractFontDataToArray(h, &a), 0);
    DisposeHandle(h);
    return a;
  }
  // The selectors and references of the manager's requests since `from`.
  std::vector<std::pair<int32_t, uint32_t>> Requests(size_t from = 0) const {
    std::vector<std::pair<int32_t, uint32_t>> out;
    const auto& r = manager_->requests();
    for (size_t i = from; i < r.size(); ++i) {
      const auto& b = r[i].block;
      out.emplace_back(r[i].selector, uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
    }
    return out;
  }
  std::vector<uint32_t> ActivatedReferences() const {
    std::vector<uint32_t> out;
    if (!fontlink::gActivatedFontsArray) return out;
    for (int32_t i = 1; i <= VA_GetCount(fontlink::gActivatedFontsArray); ++i)
      out.push_back(static_cast<FontRecord*>(VA_GetNthBytes(fontlink::gActivatedFontsArray, i))->reference);
    return out;
  }
  size_t HostCalls(const std::string& name) {
    const auto names = log().names();
    return size_t(std::count(names.begin(), names.end(), name));
  }
  // The FontSync record of "Trio" as the document stores it, made while the
  // n-th candidate was active.
  void StoreTrioRecordOf(int n) {
    ASSERT_EQ(ADActivateFontByID(trio_[n - 1]), 0);
    fontlink::FontSyncRecord r{};
    const unsigned char* name = reinterpret_cast<const unsigned char*>("\4Trio");
    ASSERT_EQ(CreateFontSyncRecord(name, FMGetFontFamilyFromName(name), &r), 0);
    ASSERT_EQ(StoreFontSyncSlug(&r), 0);
    DisposeFontSyncRecord(&r);
    ASSERT_EQ(ADDeactivateFont(trio_[n - 1]), 0);
  }
  void Process(VArray list, bool eps = false) {
    Boolean activated = 0;
    EXPECT_EQ(ProcessFontsArray(list, eps, &activated), 0);
    VA_Dispose(list);
  }

  std::unique_ptr<FontManager> manager_;
  uint32_t body_ = 0;
  uint32_t trio_[3] = {};
  vfhost::Layout* layout_ = nullptr;
};

constexpr int32_t kActivate = 2, kDeactivate = 3, kCount = 6, kInfo = 7;

TEST_F(Activation, AnUnknownFirstNameIsActivatedByItsSecond) {
  Boolean activated = 0;
  VArray list = List({{"Nowhere", "Body"}});
  EXPECT_EQ(ProcessFontsArray(list, 0, &activated), 0);
  EXPECT_TRUE(activated);
  EXPECT_TRUE(manager_->active(body_));
  EXPECT_EQ(ActivatedReferences(), std::vector<uint32_t>{body_});
  EXPECT_EQ(static_cast<FontRecord*>(VA_GetNthBytes(list, 1))->state, fontlink::kFontActivated);
  EXPECT_NE(FMGetFontFamilyFromName(reinterpret_cast<const unsigned char*>("\4Body")), 0);
  EXPECT_EQ(HostCalls("adfdcore 2082"), 0u);  // nothing missing
  VA_Dispose(list);
}

TEST_F(Activation, AFontSyncScoreOfTwentyKeepsThatCandidateWithoutAsking) {
  StoreTrioRecordOf(2);
  const size_t from = manager_->requests().size();
  Process(List({{"Trio", ""}}));
  const std::vector<std::pair<int32_t, uint32_t>> expected = {
      {kActivate, 0}, {kCount, 0}, {kInfo, 0}, {kActivate, trio_[0]}, {kDeactivate, trio_[0]},
      {kInfo, 0}, {kActivate, trio_[1]}};
  auto got = Requests(from);
  // Name-addressed requests carry the name, not a reference, at 0.
  for (auto& [s, ref] : got)
    if (s == kCount || s == kInfo || (s == kActivate && ref != trio_[0] && ref != trio_[1])) ref = 0;
  EXPECT_EQ(got, expected);
  EXPECT_FALSE(manager_->active(trio_[0]));
  EXPECT_TRUE(manager_->active(trio_[1]));
  EXPECT_FALSE(manager_->active(trio_[2]));
  EXPECT_EQ(ActivatedReferences(), std::vector<uint32_t>{trio_[1]});
  EXPECT_EQ(HostCalls("adfdcore 2082"), 0u);
}

TEST_F(Activation, WithoutACloseMatchEveryRatedCandidateIsDeactivatedAndTheUserAsked) {
  // A record of another font's file: no candidate reaches 20.
  ASSERT_EQ(ADActivateFontByID(body_), 0);
  fontlink::FontSyncRecord r{};
  ASSERT_EQ(CreateFontSyncRecord(reinterpret_cast<const unsigned char*>("\4Body"), kBody, &r), 0);
  SetName(r.name, "Trio");
  ASSERT_EQ(StoreFontSyncSlug(&r), 0);
  DisposeFontSyncRecord(&r);
  ASSERT_EQ(ADDeactivateFont(body_), 0);
  Process(List({{"Trio", ""}}));
  for (uint32_t t : trio_) EXPECT_FALSE(manager_->active(t)) << t;
  EXPECT_EQ(HostCalls("adfdcore 2082"), 1u);  // the duplicate fonts dialog, not accepted here
  EXPECT_EQ(ActivatedReferences(), std::vector<uint32_t>{});
  EXPECT_EQ(fontlink::gDuplicateFontsArray, nullptr);
}

TEST_F(Activation, WithDuplicateCheckingOffASharedNameTakesTheFirstCandidate) {
  SetPreference_checkForDuplicates(0);
  Process(List({{"Trio", ""}}));
  EXPECT_TRUE(manager_->active(trio_[0]));
  EXPECT_FALSE(manager_->active(trio_[1]));
  EXPECT_EQ(ActivatedReferences(), std::vector<uint32_t>{trio_[0]});
  EXPECT_EQ(HostCalls("adfdcore 2082"), 0u);
}

TEST_F(Activation, AnEpsWithAnUnknownFontActivatesNothingAndShowsNoDialog) {
  std::vector<uint8_t> names = {2, 0, 7, 'N', 'o', 'w', 'h', 'e', 'r', 'e', 4, 'B', 'o', 'd', 'y'};
  Handle h = NewHandle(Size(names.size()));
  std::memcpy(*h, names.data(), names.size());
  uint8_t record[16] = {};
  std::memcpy(record + 8, &h, sizeof h);
  EXPECT_EQ(createepsfonts_callback(record), 0);
  EXPECT_EQ(ActivatedReferences(), std::vector<uint32_t>{body_});
  EXPECT_EQ(HostCalls("adfdcore 2082"), 0u);
  EXPECT_EQ(fontlink::gShowFontUsageDialog, 0);
  // Without EPS support nothing is asked of the font manager.
  SetPreference_epsSupport(0);
  const size_t from = manager_->requests().size();
  EXPECT_EQ(createepsfonts_callback(record), 0);
  EXPECT_EQ(manager_->requests().size(), from);
  DisposeHandle(h);
}

TEST_F(Activation, MissingFontsAreListedSortedAndTheUsageDialogFollowsARefusal) {
  // The dialog's procedure is the plug-in shell's; here the host finds none,
  // so the dialog ends without 2.
  Boolean activated = 0;
  int32_t duplicates = 0, missing = 0;
  VArray list = List({{"zeta", ""}, {"Body", ""}, {"Alpha", ""}, {"mid", ""}});
  EXPECT_EQ(DoProcess_Singles(list, &duplicates, &missing, &activated), 0);
  EXPECT_EQ(missing, 3);
  // The sort the dialog shows.
  ASSERT_EQ(VA_Create(4 * 156 + 256, 0, &fontlink::gMissingFontsArray), 0);
  for (int32_t i = 1; i <= 4; ++i) {
    auto* r = static_cast<FontRecord*>(VA_GetNthBytes(list, i));
    if (r->state == fontlink::kFontMissing) VA_AddRecord(fontlink::gMissingFontsArray, r, int32_t(sizeof *r), nullptr);
  }
  SortMissingFontsArray();
  std::vector<std::string> sorted;
  for (int32_t i = 1; i <= VA_GetCount(fontlink::gMissingFontsArray); ++i)
    sorted.push_back(Name(static_cast<FontRecord*>(VA_GetNthBytes(fontlink::gMissingFontsArray, i))->firstName));
  EXPECT_EQ(sorted, (std::vector<std::string>{"Alpha", "mid", "zeta"}));
  EXPECT_EQ(DoProcess_Missing(list, missing), 0);
  EXPECT_EQ(HostCalls("adfdcore 2082"), 1u);
  EXPECT_EQ(fontlink::gShowFontUsageDialog, 5);
  EXPECT_EQ(fontlink::gMissingFontsArray, nullptr);
  VA_Dispose(list);
}

TEST_F(Activation, EqualScoresSortByFileNameIgnoringCase) {
  struct Row {
    int32_t score;
    const char* file;
  } rows[] = {{3, "b.ttf"}, {7, "z.ttf"}, {3, "A.ttf"}, {0, "a0.ttf"}, {7, "c.ttf"}};
  VArray candidates = nullptr;
  ASSERT_EQ(VA_Create(5 * 88 + 256, 0, &candidates), 0);
  for (const Row& r : rows) {
    fontlink::Candidate c{};
    c.score = r.score;
    SetName(c.info + 14, r.file);
    VA_AddRecord(candidates, &c, int32_t(sizeof c), nullptr);
  }
  SortDuplicateFontsArray(candidates);
  std::vector<std::string> got;
  for (int32_t i = 1; i <= 5; ++i)
    got.push_back(Name(static_cast<fontlink::Candidate*>(VA_GetNthBytes(candidates, i))->info + 14));
  EXPECT_EQ(got, (std::vector<std::string>{"c.ttf", "z.ttf", "A.ttf", "b.ttf", "a0.ttf"}));
  VA_Dispose(candidates);
}

TEST_F(Activation, ClosingDeactivatesFontsNoOpenDocumentUses) {
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, std::string>> other;  // another open document's fonts
    bool unreadable;
    std::vector<bool> stays;  // Body, Trio
  } rows[] = {
      {"no other document", {}, false, {false, false}},
      {"another uses Trio", {{"TRIO", ""}}, false, {false, true}},
      {"another's list is unreadable", {{"Trio", ""}}, true, {false, false}},
  };
  SetPreference_checkForDuplicates(0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Process(List({{"Body", ""}, {"Trio", ""}}));
    ASSERT_EQ(ActivatedReferences(), (std::vector<uint32_t>{body_, trio_[0]}));
    vfhost::Layout* other = nullptr;
    if (!row.other.empty()) {
      other = &model().newLayout(model().newProject("Q"), "M");
      other->fontList = PackedList(row.other);
      if (row.unreadable) SetHandleSize(other->fontList, 5);  // the count promises an entry it lacks
    }
    model().makeCurrent(layout_);
    DoCloseUnusedFonts();
    EXPECT_EQ(manager_->active(body_), row.stays[0]);
    EXPECT_EQ(manager_->active(trio_[0]), row.stays[1]);
    EXPECT_EQ(model().currentDocument, layout_->number);
    if (row.stays[1]) {
      EXPECT_EQ(ActivatedReferences(), std::vector<uint32_t>{trio_[0]});
      // Once the other document is gone too, it goes.
      DisposeHandle(other->fontList);
      other->fontList = PackedList({});
      DoCloseUnusedFonts();
      EXPECT_FALSE(manager_->active(trio_[0]));
    }
    EXPECT_EQ(fontlink::gActivatedFontsArray, nullptr);
  }
}

TEST_F(Activation, WhenTheHostQuitsEveryActivatedFontCloses) {
  SetPreference_checkForDuplicates(0);
  Process(List({{"Body", ""}}));
  layout_->fontList = PackedList({{"Body", ""}});
  vfhost::dialogs().quitting = true;
  DoCloseUnusedFonts();
  EXPECT_FALSE(manager_->active(body_));
  EXPECT_EQ(fontlink::gActivatedFontsArray, nullptr);
}

TEST_F(Activation, TheDocumentsFontListWaitsForTheIdleWork) {
  Handle h = PackedList({{"Body", ""}, {"Nowhere", ""}});
  uint8_t record[28] = {};
  std::memcpy(record + 20, &h, sizeof h);
  const size_t from = manager_->requests().size();
  EXPECT_EQ(DoMissingFonts_callback(record, nullptr), 0);
  EXPECT_EQ(manager_->requests().size(), from);  // nothing asked yet
  EXPECT_EQ(fontlink::gDoDuplicates, 3);
  ASSERT_NE(fontlink::gFontNodeArray, nullptr);
  // A second list before the first was handled replaces it.
  Handle h2 = PackedList({{"Body", ""}});
  std::memcpy(record + 20, &h2, sizeof h2);
  EXPECT_EQ(DoMissingFonts_callback(record, nullptr), 0);
  EXPECT_EQ(VA_GetCount(fontlink::gFontNodeArray), 1);
  DoMissingFonts(fontlink::gFontNodeArray, nullptr);
  fontlink::gFontNodeArray = nullptr;
  EXPECT_TRUE(fontlink::gResyncWindowsFonts);
  EXPECT_TRUE(manager_->active(body_));
  DisposeHandle(h);
  DisposeHandle(h2);
}

}  // namespace
