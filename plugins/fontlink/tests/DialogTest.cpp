// The link's dialogs as the host's dialog layer runs them: what each shows,
// what the user's steps change and what is kept afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "carbonlite/DateTime.h"
#include "carbonlite/Gestalt.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "fontlink/Activation.h"
#include "fontlink/Dialogs.h"
#include "fontlink/FontList.h"
#include "fontlink/Preferences.h"
#include "fontlink/Protocol.h"
#include "fontlink/Shell.h"
#include "glue/ADConstants.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"
#include "vfhost/Dialogs.h"
#include "vfhost/FontManager.h"
#include "vfhost/HostTest.h"

extern "C" int32_t ADActivateCallback(void* record);

namespace {

using fontlink::Candidate;
using fontlink::FontRecord;
using vfhost::Dialog;
using vfhost::fakes::FontManager;

std::string P(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

class Dialogs : public vfhost::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    std::filesystem::create_directories(disk() + "/Library/Fonts");
    for (const char* f : {"DejaVuSans.ttf", "DejaVuSerif.ttf", "DejaVuSansMono.ttf"})
      std::filesystem::copy_file(std::string("/usr/share/fonts/truetype/dejavu/") + f, disk() + "/Library/Fonts/" + f);
    manager_ = std::make_unique<FontManager>();
    for (const char* f : {"DejaVuSerif.ttf", "DejaVuSansMono.ttf", "DejaVuSans.ttf"})
      manager_->addFont("Trio", {Spec(f), int16_t(3500 + trio_++), FourCC("true"), "Trio"});
    manager_->addFont("Duo", {Spec("DejaVuSans.ttf"), 3510, FourCC("true"), "Duo"});
    manager_->addFont("Duo", {Spec("DejaVuSerif.ttf"), 3511, FourCC("true"), "Duo"});
    cl::SetGestaltValue(FourCC("sysv"), 0x1000);
    cl::SetGestaltValue(FourCC("bbox"), 1);
    vfhost::LoadOptions o;
    o.resourceFile = FONTLINK_TEST_RESOURCES;
    o.addHooksFirst = true;
    ASSERT_TRUE(link("fontlink", ADActivateCallback, o).setUp());
    fontlink::gCheckTrunkeloVersion = 0;
    UseResFile(myadresfnum);  // as from the plug-in's own callbacks
  }
  void TearDown() override {
    if (fontlink::gDuplicateFontsArray) {
      for (int32_t i = 1; i <= VA_GetCount(fontlink::gDuplicateFontsArray); ++i) {
        FontRecord* r = Font(i);
        if (r->candidates) VA_Dispose(r->candidates);
      }
      VA_Dispose(fontlink::gDuplicateFontsArray);
      fontlink::gDuplicateFontsArray = nullptr;
    }
    manager_.reset();
    HostTest::TearDown();
  }
  FSSpec Spec(const std::string& file) {
    FSSpec s{};
    EXPECT_EQ(cl::SpecFromPosix(disk() + "/Library/Fonts/" + file, &s), 0);
    return s;
  }
  // A duplicate font with the manager's candidates of that name, scored.
  void AddDuplicate(const std::string& name, const std::vector<int32_t>& scores, int32_t choice = 1) {
    if (!fontlink::gDuplicateFontsArray) {
      ASSERT_EQ(VA_Create(4 * 156 + 256, 0, &fontlink::gDuplicateFontsArray), 0);
    }
    FontRecord r{};
    r.firstName[0] = uint8_t(name.size());
    std::memcpy(r.firstName + 1, name.data(), name.size());
    r.state = fontlink::kFontSeveral;
    r.choice = choice;
    ASSERT_EQ(VA_Create(int32_t(scores.size()) * 88 + 256, 0, &r.candidates), 0);
    for (size_t k = 0; k < scores.size(); ++k) {
      Candidate c{};
      ASSERT_EQ(ADGetNamedFontInfo(r.firstName, int32_t(k + 1), c.info), 0);
      c.score = scores[k];
      ASSERT_EQ(VA_AddRecord(r.candidates, &c, int32_t(sizeof c), nullptr), 0);
    }
    ASSERT_EQ(VA_AddRecord(fontlink::gDuplicateFontsArray, &r, int32_t(sizeof r), nullptr), 0);
  }
  static FontRecord* Font(int32_t n) {
    return static_cast<FontRecord*>(VA_GetNthBytes(fontlink::gDuplicateFontsArray, n));
  }
  static int32_t Run(int32_t offset) {
    int32_t answer = 0;
    EXPECT_EQ(ad::adfdcore_2082(fontlink::adbasecbcode + offset, 0, &answer), 0);
    return answer;
  }
  static std::vector<std::string> Column(Dialog& d, int32_t item, size_t column) {
    std::vector<std::string> out;
    for (const auto& row : d.item(item)->cells) out.push_back(row.size() > column ? row[column] : "");
    return out;
  }

  std::unique_ptr<FontManager> manager_;
  int trio_ = 0;
};

enum : int32_t { kNext = 1, kPrevious = 3, kAll = 4, kHeading = 6, kNumber = 7, kCount = 9, kName = 10,
                 kList = 11, kPath = 13 };

TEST_F(Dialogs, DuplicateFontsWithOneFontOffersActivateAtOnceAndNoPrevious) {
  SetPreference_fontSync(1);
  AddDuplicate("Trio", {0, 1, 20});
  std::string title, heading, name, count, number, path;
  std::vector<std::string> paths, scores;
  std::vector<int32_t> widths;
  int32_t previous = 0, width = 0;
  vfhost::dialogs().script(26999, {vfhost::act([&](Dialog& d) {
                                     title = d.item(kNext)->text;
                                     previous = d.item(kPrevious)->state();
                                     heading = d.item(kHeading)->text;
                                     count = d.item(kCount)->text;
                                     number = d.item(kNumber)->text;
                                     name = d.item(kName)->text;
                                     paths = Column(d, kList, 0);
                                     scores = Column(d, kList, 1);
                                     widths = d.item(kList)->columnWidths;
                                     width = d.item(kList)->rect.right - d.item(kList)->rect.left;
                                     path = d.item(kPath)->text;
                                   }),
                                   vfhost::click(kNext)});
  EXPECT_EQ(Run(1), 2);
  EXPECT_EQ(title, "Activate");
  EXPECT_EQ(previous, 2);
  EXPECT_EQ(heading, "1 fonts share their names with other fonts.");
  EXPECT_EQ(count, "1");
  EXPECT_EQ(number, "1");
  EXPECT_EQ(name, "Trio");
  EXPECT_EQ(widths, (std::vector<int32_t>{width - 40, 40}));
  // Scores 1 to 20 as numbers, an unscored candidate as not rated.
  EXPECT_EQ(scores, (std::vector<std::string>{"not rated ", "1 ", "20 "}));
  // Each path shortened to the first column; the chosen one's in full.
  ASSERT_EQ(paths.size(), 3u);
  const char* files[] = {"DejaVuSerif.ttf", "DejaVuSansMono.ttf", "DejaVuSans.ttf"};
  for (size_t k = 0; k < 3; ++k) {
    const FSSpec s = Spec(files[k]);
    Str255 shortPath, first, second;
    ASSERT_EQ(FSpGetFilePath(&s, shortPath, nullptr, 0, int16_t(width - 40)), 0);
    EXPECT_EQ(paths[k], P(shortPath));
    if (k == 0) {
      ASSERT_EQ(FSpGetFilePath(&s, first, second, 0, 0), 0);
      std::string whole = P(first) + P(second);
      if (!whole.empty() && whole.back() == ':') whole.pop_back();
      EXPECT_EQ(path, whole);
      EXPECT_NE(whole.find("DejaVuSerif.ttf"), std::string::npos);
    }
  }
}

TEST_F(Dialogs, UnscoredCandidatesShowNotRatedWithoutFontSync) {
  SetPreference_fontSync(0);
  AddDuplicate("Duo", {5, 0});
  std::vector<std::string> scores;
  vfhost::dialogs().script(26999, {vfhost::act([&](Dialog& d) { scores = Column(d, kList, 1); }), vfhost::ok()});
  EXPECT_EQ(Run(1), 2);
  EXPECT_EQ(scores, (std::vector<std::string>{"not rated ", "not rated "}));
}

TEST_F(Dialogs, DuplicateFontsStepsThroughTheFontsKeepingEachChoice) {
  AddDuplicate("Trio", {0, 0, 0});
  AddDuplicate("Duo", {0, 0}, 7);  // a choice out of range counts as 1
  std::vector<std::string> seen;
  auto look = [&](Dialog& d) {
    seen.push_back(d.item(kNumber)->text + " " + d.item(kName)->text + " " + d.item(kNext)->text + " " +
                   std::to_string(d.item(kPrevious)->state()) + " " + std::to_string(d.item(kList)->selected));
  };
  vfhost::dialogs().script(26999, {vfhost::act(look), vfhost::pick(kList, 2), vfhost::click(kNext), vfhost::act(look),
                                   vfhost::click(kPrevious), vfhost::act(look), vfhost::click(kPrevious),
                                   vfhost::click(kNext), vfhost::pick(kList, 1), vfhost::click(kNext)});
  const size_t beeps = cl::test::Beeps();
  EXPECT_EQ(Run(1), 2);
  EXPECT_EQ(seen, (std::vector<std::string>{"1 Trio Next 2 0", "2 Duo Activate 4 0", "1 Trio Next 2 2"}));
  EXPECT_EQ(cl::test::Beeps(), beeps + 1);  // Previous on the first font
  EXPECT_EQ(Font(1)->choice, 3);
  EXPECT_EQ(Font(2)->choice, 2);
}

TEST_F(Dialogs, ADoubleClickEndsTheDialogOnlyOnACandidate) {
  AddDuplicate("Trio", {0, 0, 0});
  AddDuplicate("Duo", {0, 0});
  bool openAfterEmptyClick = false;
  std::string pathAfterEmpty;
  int32_t nextAfterEmpty = 0;
  vfhost::dialogs().script(26999, {vfhost::pick(kList, -1), vfhost::event(kList, 22),
                                   vfhost::act([&](Dialog& d) {
                                     openAfterEmptyClick = !d.ended;
                                     pathAfterEmpty = d.item(kPath)->text;
                                     nextAfterEmpty = d.item(kNext)->state();
                                   }),
                                   vfhost::pick(kList, 1), vfhost::event(kList, 22), vfhost::cancel()});
  EXPECT_EQ(Run(1), 2);
  EXPECT_TRUE(openAfterEmptyClick);
  EXPECT_EQ(pathAfterEmpty, "No font file to show.");
  EXPECT_EQ(nextAfterEmpty, 2);
  EXPECT_EQ(Font(1)->choice, 2);
}

TEST_F(Dialogs, ActivateAllEndsAcceptedAndAFontWithoutCandidatesSaysSo) {
  AddDuplicate("Trio", {0, 0, 0}, 3);
  AddDuplicate("Duo", {});
  std::vector<std::string> rows;
  vfhost::dialogs().script(26999, {vfhost::click(kAll), vfhost::cancel()});
  EXPECT_EQ(Run(1), 2);
  EXPECT_EQ(Font(1)->choice, 3);
  EXPECT_EQ(Font(2)->choice, 1);
  Dialog* d = vfhost::dialogs().byResource(26999);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->item(kList)->lineTexts, std::vector<std::string>{"no fonts to choose!  (this is an error)"});
}

// A dialog with nothing to show ends at once as accepted, without a script.
TEST_F(Dialogs, NothingToShowEndsAccepted) {
  for (int32_t offset : {1, 2}) {
    SCOPED_TRACE(offset);
    vfhost::dialogs().script(offset == 1 ? 26999 : 26997, {});
    EXPECT_EQ(Run(offset), 2);
  }
}

enum : int32_t { kEnabled = 4, kDuplicates = 5, kEps = 6, kFontSync = 7, kOnQuit = 8, kOnDoc = 9 };

std::vector<int32_t> States(Dialog& d) {
  std::vector<int32_t> out;
  for (int32_t item = kEnabled; item <= kOnDoc; ++item) out.push_back(d.item(item)->state());
  return out;
}

TEST_F(Dialogs, PreferencesEnableTheSwitchesByTheirRules) {
  struct Row {
    int32_t enabled, duplicates;
    uint8_t disabledPlugIn;
    std::vector<int32_t> states;  // items 4 to 9
  } rows[] = {{1, 1, 0, {4, 4, 4, 4, 4, 4}},
              {1, 0, 0, {4, 4, 4, 2, 4, 4}},
              {0, 1, 0, {4, 2, 2, 2, 2, 2}},
              {1, 1, 1, {2, 4, 4, 4, 4, 4}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.enabled << r.duplicates << int(r.disabledPlugIn));
    SetPreference_enabled(r.enabled);
    SetPreference_checkForDuplicates(r.duplicates);
    fontlink::gDisablePlugIn = r.disabledPlugIn;
    std::vector<int32_t> states;
    vfhost::dialogs().script(26998, {vfhost::act([&](Dialog& d) { states = States(d); }), vfhost::cancel()});
    EXPECT_EQ(Run(0), 1);
    EXPECT_EQ(states, r.states);
  }
  // Switching the enable switch off greys its dependants.
  SetPreference_enabled(1);
  fontlink::gDisablePlugIn = 0;
  std::vector<int32_t> off;
  vfhost::dialogs().script(26998, {vfhost::check(kEnabled, 0), vfhost::act([&](Dialog& d) { off = States(d); }),
                                   vfhost::cancel()});
  Run(0);
  EXPECT_EQ(off, (std::vector<int32_t>{4, 2, 2, 2, 2, 2}));
}

TEST_F(Dialogs, SwitchingDuplicateCheckingOffAndOnRestoresTheFontSyncBox) {
  SetPreference_enabled(1);
  SetPreference_checkForDuplicates(1);
  SetPreference_fontSync(1);
  std::vector<int32_t> values;
  auto fontSync = [&](Dialog& d) { values.push_back(d.item(kFontSync)->value); };
  vfhost::dialogs().script(26998, {vfhost::check(kDuplicates, 0), vfhost::act(fontSync),
                                   vfhost::check(kDuplicates, 1), vfhost::act(fontSync), vfhost::cancel()});
  Run(0);
  EXPECT_EQ(values, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(GetPreference_fontSync(), 1);  // cancelled: nothing saved
}

TEST_F(Dialogs, ConfirmingThePreferencesSavesEachAndTellsTheFontManager) {
  SetPreference_enabled(1);
  SetPreference_checkForDuplicates(1);
  SetPreference_fontSync(1);
  const size_t statuses = manager_->statusBlocks().size();
  vfhost::dialogs().script(26998, {vfhost::check(kEps, 0), vfhost::check(kOnQuit, 1), vfhost::check(kOnDoc, 1),
                                   vfhost::check(kFontSync, 0), vfhost::check(kDuplicates, 0),
                                   vfhost::check(kEnabled, 0), vfhost::ok()});
  EXPECT_EQ(Run(0), 2);
  EXPECT_EQ(GetPreference_enabled(), 0);
  EXPECT_EQ(GetPreference_checkForDuplicates(), 0);
  EXPECT_EQ(GetPreference_epsSupport(), 0);
  EXPECT_EQ(GetPreference_fontSync(), 0);
  EXPECT_EQ(GetPreference_closeFontsOnQuit(), 1);
  EXPECT_EQ(GetPreference_closeFontsOnDoc(), 1);
  ASSERT_EQ(manager_->statusBlocks().size(), statuses + 1);
}

// Each dialog reopens where it was closed; a place off the screens becomes
// 50, 50.
TEST_F(Dialogs, EveryDialogReopensAtItsSavedPlace) {
  struct Row {
    int32_t offset, resource;
  } rows[] = {{0, 26998}, {1, 26999}, {2, 26997}, {3, 26996}};
  AddDuplicate("Trio", {0, 0, 0});
  fontlink::VArray missing = nullptr;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.resource);
    fontlink::gMissingFontsArray = nullptr;
    if (r.offset == 2) {
      ASSERT_EQ(VA_Create(156 + 256, 0, &missing), 0);
      FontRecord f{};
      f.firstName[0] = 1;
      f.firstName[1] = 'X';
      ASSERT_EQ(VA_AddRecord(missing, &f, int32_t(sizeof f), nullptr), 0);
      fontlink::gMissingFontsArray = missing;
    }
    for (const auto& [left, top, wantLeft, wantTop] :
         std::vector<std::array<int16_t, 4>>{{120, 90, 120, 90}, {-4000, 90, 50, 50}}) {
      const Rect moved{top, left, int16_t(top + 100), int16_t(left + 100)};
      Rect at{};
      int16_t width = 0;
      if (r.offset == 3) {
        int32_t id = 0;
        ASSERT_EQ(ad::adfdcore_2083(fontlink::adbasecbcode + 3, 0, &id), 0);
        Dialog* d = vfhost::dialogs().find(id);
        width = int16_t(d->rect.right - d->rect.left);
        vfhost::dialogs().place(*d, moved);
        ASSERT_EQ(ad::adfdcore_2092(id, fontlink::kProgressMessage, -1, 0, 0, nullptr), 0);
        EXPECT_FALSE(d->open);
        ASSERT_EQ(ad::adfdcore_2083(fontlink::adbasecbcode + 3, 0, &id), 0);
        at = vfhost::dialogs().find(id)->rect;
        vfhost::dialogs().close(id);
      } else {
        vfhost::dialogs().script(r.resource, {vfhost::act([&](Dialog& d) {
                                                width = int16_t(d.rect.right - d.rect.left);
                                                vfhost::dialogs().place(d, moved);
                                              }),
                                              vfhost::cancel()});
        Run(r.offset);
        vfhost::dialogs().script(r.resource, {vfhost::act([&](Dialog& d) { at = d.rect; }), vfhost::cancel()});
        Run(r.offset);
      }
      EXPECT_EQ(at.left, wantLeft);
      EXPECT_EQ(at.top, wantTop);
      EXPECT_EQ(at.right - at.left, width);  // its own size
    }
    if (missing) VA_Dispose(missing);
    missing = nullptr;
    fontlink::gMissingFontsArray = nullptr;
  }
}

TEST_F(Dialogs, TheProgressDialogShowsTheStepAndTheFontAndClosesWithNeither) {
  fontlink::gWhichStatusDialogToDisplay = fontlink::kStatusClosingFonts;
  fontlink::gProgressMax = 7;
  int32_t id = 0;
  ASSERT_EQ(ad::adfdcore_2083(fontlink::adbasecbcode + 3, 0, &id), 0);
  Dialog* d = vfhost::dialogs().find(id);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->resourceId, 26995);
  EXPECT_EQ(d->item(6)->pbMaximum, 7);
  unsigned char name[] = "\4Trio";
  ASSERT_EQ(ad::adfdcore_2092(id, fontlink::kProgressMessage, -1, 3, 0, name), 0);
  EXPECT_EQ(d->item(6)->pbValue, 3);
  EXPECT_EQ(d->item(5)->text, "Trio");
  EXPECT_EQ(d->flushes, 1);
  ASSERT_EQ(ad::adfdcore_2092(id, fontlink::kProgressMessage, -1, 0, 0, nullptr), 0);
  EXPECT_FALSE(d->open);
}

// Quick work shows no progress; work past 30 ticks opens the step's dialog,
// which follows the steps and closes at the end. Closing fonts says so in
// item 15.
TEST_F(Dialogs, TheProgressDialogOpensOnlyOnceAStepTakesLongerThanHalfASecond) {
  cl::test::UseManualClock(0, 0);
  SetPreference_enabled(1);
  SetPreference_checkForDuplicates(1);
  const char* names[] = {"One", "Two", "Three"};
  uint32_t refs[3] = {};
  for (int k = 0; k < 3; ++k)
    refs[k] = manager_->addFont(names[k], {Spec("DejaVuSans.ttf"), int16_t(3520 + k), FourCC("true"), names[k]});
  auto list = [&] {
    const uint8_t bytes[] = {3, 0, 1, 0, 0, 0, 3, 'O', 'n', 'e', 0, 2, 0, 0, 0, 3, 'T', 'w', 'o', 0,
                             3, 0, 0, 0, 5, 'T', 'h', 'r', 'e', 'e', 0};
    Handle h = NewHandle(sizeof bytes);
    std::memcpy(*h, bytes, sizeof bytes);
    fontlink::VArray a = nullptr;
    EXPECT_EQ(ExtractFontDataToArray(h, &a), 0);
    DisposeHandle(h);
    return a;
  };
  Boolean activated = 0;
  fontlink::VArray a = list();
  EXPECT_EQ(ProcessFontsArray(a, 0, &activated), 0);
  VA_Dispose(a);
  EXPECT_EQ(vfhost::dialogs().byResource(26996), nullptr);  // the clock stood still
  for (uint32_t r : refs) ASSERT_EQ(ADDeactivateFont(r), 0);
  if (fontlink::gActivatedFontsArray) VA_Dispose(fontlink::gActivatedFontsArray);
  fontlink::gActivatedFontsArray = nullptr;

  manager_->options().requestMicros = 400000;  // 24 ticks each
  a = list();
  EXPECT_EQ(ProcessFontsArray(a, 0, &activated), 0);
  VA_Dispose(a);
  Dialog* d = vfhost::dialogs().byResource(26996);
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->open);
  EXPECT_EQ(d->item(6)->pbMaximum, 3);
  EXPECT_EQ(d->item(6)->pbValue, 3);
  EXPECT_EQ(d->item(5)->text, "Three");

  DoCloseUnusedFonts();
  for (uint32_t r : refs) EXPECT_FALSE(manager_->active(r));
  Dialog* closing = vfhost::dialogs().byResource(26995);
  ASSERT_NE(closing, nullptr);
  EXPECT_EQ(closing->item(15)->text, "Closing unused fonts...");
  EXPECT_FALSE(closing->open);
  cl::test::UseRealClock();
}

// Processing a document's shared name: the candidate the user picks is the
// one activated, the others stay inactive.
TEST_F(Dialogs, TheCandidatePickedInTheDialogIsActivated) {
  SetPreference_enabled(1);
  SetPreference_checkForDuplicates(1);
  SetPreference_fontSync(0);
  const uint8_t bytes[] = {1, 0, 1, 0, 0, 0, 4, 'T', 'r', 'i', 'o', 0};
  Handle h = NewHandle(sizeof bytes);
  std::memcpy(*h, bytes, sizeof bytes);
  fontlink::VArray list = nullptr;
  ASSERT_EQ(ExtractFontDataToArray(h, &list), 0);
  DisposeHandle(h);
  std::vector<std::string> rows;
  vfhost::dialogs().script(26999, {vfhost::act([&](Dialog& d) { rows = d.item(kList)->lineTexts; }),
                                   vfhost::pick(kList, 2), vfhost::click(kNext)});
  Boolean activated = 0;
  EXPECT_EQ(ProcessFontsArray(list, 0, &activated), 0);
  VA_Dispose(list);
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_TRUE(activated);
  ASSERT_NE(fontlink::gActivatedFontsArray, nullptr);
  ASSERT_EQ(VA_GetCount(fontlink::gActivatedFontsArray), 1);
  const uint32_t chosen = static_cast<FontRecord*>(VA_GetNthBytes(fontlink::gActivatedFontsArray, 1))->reference;
  for (int32_t k = 1; k <= 3; ++k) {
    Candidate c{};
    ASSERT_EQ(ADGetNamedFontInfo(reinterpret_cast<const unsigned char*>("\4Trio"), k, c.info), 0);
    const uint32_t ref = fontlink::DecodeFontInfo(c.info).reference;
    EXPECT_EQ(manager_->active(ref), k == 3) << k;
    if (k == 3) {
      EXPECT_EQ(chosen, ref);
    }
  }
  VA_Dispose(fontlink::gActivatedFontsArray);
  fontlink::gActivatedFontsArray = nullptr;
}

}  // namespace
