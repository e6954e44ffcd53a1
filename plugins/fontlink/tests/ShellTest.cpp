// The plug-in's shell driven through vfhost: activation and setup, the idle
// countdowns, the open documents it tracks and take-down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "carbonlite/Gestalt.h"
#include "carbonlite/Resources.h"
#include "fontlink/Activation.h"
#include "fontlink/FontSync.h"
#include "carbonlite/Fonts.h"
#include "carbonlite/Files.h"
#include "fontlink/Preferences.h"
#include "fontlink/Shell.h"
#include "glue/ADConstants.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Project.h"
#include "carbonlite/MacMemory.h"
#include "fontlink/Protocol.h"
#include "vfhost/Dialogs.h"
#include "vfhost/FontManager.h"
#include "vfhost/HostTest.h"
#include "vfhost/MissingFonts.h"
#include "vfhost/PrintJob.h"

extern "C" int32_t ADActivateCallback(void* record);

namespace {

using vfhost::fakes::FontManager;

class Shell : public vfhost::HostTest {
 protected:
  vfhost::LoadResult Start() {
    vfhost::LoadOptions o;
    o.resourceFile = FONTLINK_TEST_RESOURCES;
    o.addHooksFirst = true;
    return link("fontlink", ADActivateCallback, o);
  }
  void Idle(int times = 1) {
    for (int i = 0; i < times; ++i) {
      uint8_t r[16] = {};
      fire(ADCB_IDLE, r);
    }
  }
  std::vector<int32_t> Registrations(size_t mark) {
    std::vector<int32_t> out;
    const std::string prefix = "rec registerCallback ";
    const auto& e = log().entries();
    for (size_t i = mark; i < e.size(); ++i)
      if (e[i].name.rfind(prefix, 0) == 0) out.push_back(std::stoi(e[i].name.substr(prefix.size())));
    return out;
  }
  static void Transport() {
    cl::SetGestaltValue(FourCC("sysv"), 0x1000);
    cl::SetGestaltValue(FourCC("bbox"), 1);
  }
};

TEST_F(Shell, ActivatesUnderItsIdentifierAndRegistersInOrder) {
  FontManager m;
  const size_t mark = log().mark();
  ASSERT_TRUE(Start().setUp());
  const vfhost::Plugin& p = *vfhost::host().plugins().back();
  ASSERT_EQ(p.accepts.size(), 1u);
  EXPECT_EQ(p.accepts[0].pluginId, 0x42414C95u);
  EXPECT_EQ(p.accepts[0].version, 0x404D0014u);
  EXPECT_EQ(p.hostCall20, std::vector<int32_t>{200});
  ASSERT_EQ(p.codeRuns.size(), 1u);
  EXPECT_EQ(p.codeRuns[0], std::make_pair(fontlink::adbasecbcode, 4));
  EXPECT_EQ(Registrations(mark), (std::vector<int32_t>{7, 8, 618, 6, 3, 10, 46, 47, 113, 66, 55, fontlink::adbasecbcode,
                                                    fontlink::adbasecbcode + 1, fontlink::adbasecbcode + 2,
                                                    fontlink::adbasecbcode + 3}));
  EXPECT_EQ(fontlink::gCheckTrunkeloVersion, 5);
}

TEST_F(Shell, FailuresGiveTheHostsFailure) {
  struct Row {
    const char* name;
    void (*fault)(vfhost::Faults&);
    int32_t vfhost::LoadResult::*step;
  } rows[] = {
      {"refused", [](vfhost::Faults& f) { f.refuse.insert(0x42414C95u); }, &vfhost::LoadResult::activation},
      {"no codes", [](vfhost::Faults& f) { f.failReserveCodes = -1; }, &vfhost::LoadResult::addHooks},
      {"a group", [](vfhost::Faults& f) { f.failGroupRow[2] = -1; }, &vfhost::LoadResult::setup},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    faults() = {};
    r.fault(faults());
    EXPECT_EQ(Start().*r.step, ADERR_FAIL);
    vfhost::host().quit();
  }
}

struct CheckRow {
  bool running;
  uint32_t version;
  int16_t item;  // 0: no alert
};
class FontManagerCheck : public Shell, public testing::WithParamInterface<CheckRow> {};

TEST_P(FontManagerCheck, AMissingOrOldFontManagerSwitchesTheLinkOffAtTheFifthIdleCall) {
  const CheckRow r = GetParam();
  FontManager::Options o;
  o.running = r.running;
  o.version = r.version;
  FontManager m(o);
  Transport();
  ASSERT_TRUE(Start().setUp());
  SetPreference_enabled(1);
  if (r.item) vfhost::host().alertAnswers().push_back(1);
  Idle(4);
  EXPECT_TRUE(vfhost::host().alerts().empty());
  Idle();
  ASSERT_EQ(vfhost::host().alerts().size(), r.item ? 1u : 0u);
  if (r.item) {
    Str255 text;
    UseResFile(myadresfnum);
    GetIndString(text, 26900, r.item);
    EXPECT_EQ(vfhost::host().alerts()[0].texts[1], std::string(reinterpret_cast<char*>(text + 1), text[0]));
  }
  EXPECT_EQ(GetPreference_enabled(), r.item ? 0 : 1);
  EXPECT_EQ(fontlink::gDisablePlugIn, r.item ? 1 : 0);
}
INSTANTIATE_TEST_SUITE_P(Versions, FontManagerCheck,
                         testing::Values(CheckRow{false, 0x11008000u, 10}, CheckRow{true, 0x11007FFFu, 11},
                                         CheckRow{true, 0x11008000u, 0}, CheckRow{true, 0x90000000u, 0}));

TEST_F(Shell, TheDocumentsFontListWaitsThreeIdleCallsAndTheWindowIsResynchronisedAtTheNext) {
  FontManager m;
  const uint32_t body = m.addFont("Body", {FSSpec{}, 3301, FourCC("true"), "Body"});
  Transport();
  ASSERT_TRUE(Start().setUp());
  SetPreference_enabled(1);
  fontlink::gCheckTrunkeloVersion = 0;
  uint8_t record[32] = {};
  fire(ADCB_MISSINGFONTUPDATE, record);
  int32_t (*f)(void*, WindowRef) = nullptr;
  std::memcpy(&f, record + 8, sizeof f);
  ASSERT_EQ(f, &DoMissingFonts_callback);
  // The packed list: one font, Body.
  const uint8_t bytes[] = {1, 0, 1, 0, 0, 0, 4, 'B', 'o', 'd', 'y', 0};
  Handle h = NewHandle(sizeof bytes);
  std::memcpy(*h, bytes, sizeof bytes);
  uint8_t fonts[28] = {};
  std::memcpy(fonts + 20, &h, sizeof h);
  EXPECT_EQ(f(fonts, nullptr), 0);
  Idle(2);
  EXPECT_FALSE(m.active(body));
  Idle();
  EXPECT_TRUE(m.active(body));
  // Asked for in the same call, after the list's work.
  EXPECT_EQ(model().missingFontReports.size(), 1u);
  DisposeHandle(h);
}

TEST_F(Shell, ClosingOnDocumentCloseWaitsForTheNextIdleCall) {
  FontManager m;
  const uint32_t body = m.addFont("Body", {FSSpec{}, 3301, FourCC("true"), "Body"});
  Transport();
  ASSERT_TRUE(Start().setUp());
  fontlink::gCheckTrunkeloVersion = 0;
  SetPreference_closeFontsOnDoc(1);
  uint8_t idle[16] = {};
  // Only new documents: nothing was seen open, closing does nothing.
  fire(ADCB_CLOSE, idle);
  EXPECT_EQ(fontlink::gCloseUnneededFonts, 0);
  vfhost::Layout& l = model().newLayout(model().newProject("P"), "L");
  model().makeCurrent(&l);
  adopenrec open{{ADCB_OPEN, 0}, l.ref, 70, 0};
  fire(ADCB_OPEN, &open);
  uint32_t ref = 0;
  Str255 name = {4, 'B', 'o', 'd', 'y'};
  ASSERT_EQ(ADActivateFontByName(name, &ref), 0);
  fontlink::FontRecord r{};
  std::memcpy(r.firstName, name, 5);
  r.reference = ref;
  ASSERT_EQ(VA_Create(15856, 0, &fontlink::gActivatedFontsArray), 0);
  VA_AddRecord(fontlink::gActivatedFontsArray, &r, int32_t(sizeof r), nullptr);
  fire(ADCB_CLOSE, idle);
  EXPECT_TRUE(m.active(body));  // not at once
  EXPECT_EQ(fontlink::gCloseUnneededFonts, 1);
}

TEST_F(Shell, TakeDownGivesAutoActivationBackAndRemovesTheItem) {
  FontManager m;
  Transport();
  ASSERT_TRUE(Start().setUp());
  ASSERT_FALSE(m.statusBlocks().empty());
  const size_t before = m.statusBlocks().size();
  uint8_t r[16] = {};
  fire(ADCB_TAKEDOWN, r);
  ASSERT_EQ(m.statusBlocks().size(), before + 1);
  EXPECT_EQ(fontlink::gOpenDocsArray, nullptr);
}

TEST_F(Shell, TheMissingFontsDialogListsTheSortedNamesAndARefusalOpensTheUsageDialogLater) {
  FontManager m;
  Transport();
  ASSERT_TRUE(Start().setUp());
  fontlink::gCheckTrunkeloVersion = 0;
  const uint8_t bytes[] = {3, 0, 1, 0, 0, 0, 4, 'z', 'e', 't', 'a', 0, 2, 0, 0, 0, 5, 'A', 'l', 'p', 'h', 'a', 0,
                           3, 0, 0, 0, 3, 'm', 'i', 'd', 0};
  Handle h = NewHandle(sizeof bytes);
  std::memcpy(*h, bytes, sizeof bytes);
  fontlink::VArray list = nullptr;
  ASSERT_EQ(ExtractFontDataToArray(h, &list), 0);
  DisposeHandle(h);
  std::vector<std::string> lines;
  std::string heading;
  vfhost::dialogs().script(26997, {vfhost::act([&](vfhost::Dialog& d) {
                                     lines = d.items[4].lineTexts;
                                     heading = d.items[3].text;
                                   }),
                                   vfhost::cancel()});
  Boolean activated = 0;
  UseResFile(myadresfnum);  // as from the plug-in's own callbacks
  EXPECT_EQ(ProcessFontsArray(list, 0, &activated), 0);
  VA_Dispose(list);
  EXPECT_EQ(lines, (std::vector<std::string>{"Alpha", "mid", "zeta"}));
  EXPECT_EQ(heading, "3 fonts are missing.");
  Idle(4);
  EXPECT_TRUE(model().fontUsageDialogs.empty());
  Idle();
  EXPECT_EQ(model().fontUsageDialogs, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}}));
}

TEST_F(Shell, TheMissingFontsDialogWithNothingToShowEndsAccepted) {
  ASSERT_TRUE(Start().setUp());
  int32_t answer = 0;
  UseResFile(myadresfnum);  // as from the plug-in's own callbacks
  vfhost::dialogs().script(26997, {});  // no step: it ends by itself
  ad::adfdcore_2082(fontlink::adbasecbcode + 2, 0, &answer);
  EXPECT_EQ(answer, 2);
}

TEST_F(Shell, TheLanguageStaysZero) {
  ASSERT_TRUE(Start().setUp());
  adsetlanguagerec r{{ADCB_SETLANGUAGE, 0}, 3};
  fire(ADCB_SETLANGUAGE, &r);
  EXPECT_EQ(fontlink::gCurrentLangage, 0);
}

}  // namespace

namespace {

// A document with one font the manager holds once, one it holds three times
// (the document's FontSync record made from the second), and one unknown.
TEST_F(Shell, EndToEnd) {
  std::filesystem::create_directories(disk() + "/Library/Fonts");
  for (const char* f : {"DejaVuSans.ttf", "DejaVuSerif.ttf", "DejaVuSansMono.ttf"})
    std::filesystem::copy_file(std::string("/usr/share/fonts/truetype/dejavu/") + f, disk() + "/Library/Fonts/" + f);
  auto spec = [&](const std::string& f) {
    FSSpec s{};
    EXPECT_EQ(cl::SpecFromPosix(disk() + "/Library/Fonts/" + f, &s), 0);
    return s;
  };
  FontManager m;
  const uint32_t body = m.addFont("Body", {spec("DejaVuSans.ttf"), 3401, FourCC("true"), "DejaVuSans"});
  const uint32_t trio1 = m.addFont("Trio", {spec("DejaVuSerif.ttf"), 3402, FourCC("true"), "DejaVuSerif"});
  const uint32_t trio2 = m.addFont("Trio", {spec("DejaVuSansMono.ttf"), 3403, FourCC("true"), "DejaVuSansMono"});
  const uint32_t trio3 = m.addFont("Trio", {spec("DejaVuSans.ttf"), 3404, FourCC("true"), "DejaVuSans"});
  Transport();
  ASSERT_TRUE(Start().setUp());
  fontlink::gCheckTrunkeloVersion = 0;
  SetPreference_enabled(1);
  SetPreference_checkForDuplicates(1);
  SetPreference_fontSync(1);
  SetPreference_closeFontsOnDoc(1);
  vfhost::Layout& l = model().newLayout(model().newProject("P"), "L");
  model().makeCurrent(&l);
  adopenrec open{{ADCB_OPEN, 0}, l.ref, 70, 0};
  fire(ADCB_OPEN, &open);
  {
    ASSERT_EQ(ADActivateFontByID(trio2), 0);
    fontlink::FontSyncRecord r{};
    const unsigned char* name = reinterpret_cast<const unsigned char*>("\4Trio");
    ASSERT_EQ(CreateFontSyncRecord(name, FMGetFontFamilyFromName(name), &r), 0);
    ASSERT_EQ(StoreFontSyncSlug(&r), 0);
    DisposeFontSyncRecord(&r);
    ASSERT_EQ(ADDeactivateFont(trio2), 0);
  }
  // The document names fonts the system lacks (negative numbers).
  const uint8_t bytes[] = {3, 0, 0xFF, 0xFF, 0, 0, 4, 'B', 'o', 'd', 'y', 0, 0xFE, 0xFF, 0, 0, 4, 'T', 'r', 'i', 'o', 0,
                           0xFD, 0xFF, 0, 0, 7, 'U', 'n', 'k', 'n', 'o', 'w', 'n', 0};
  l.fontList = NewHandle(sizeof bytes);
  std::memcpy(*l.fontList, bytes, sizeof bytes);
  // As the host opens it: the plug-in's stored function with the list.
  UseResFile(myadresfnum);
  ASSERT_EQ(vfhost::CallMissingFontsFunction(l), 0);
  EXPECT_EQ(fontlink::gDoDuplicates, 3);
  std::vector<std::string> missing;
  vfhost::dialogs().script(26997, {vfhost::act([&](vfhost::Dialog& d) { missing = d.items[4].lineTexts; }),
                                   vfhost::ok()});
  Idle(3);
  EXPECT_TRUE(m.active(body));
  EXPECT_FALSE(m.active(trio1));
  EXPECT_TRUE(m.active(trio2));
  EXPECT_FALSE(m.active(trio3));
  EXPECT_EQ(missing, std::vector<std::string>{"Unknown"});
  EXPECT_EQ(model().missingFontReports.size(), 1u);
  EXPECT_EQ(fontlink::gShowFontUsageDialog, 0);  // accepted
  // The document closes; the host is not quitting.
  uint8_t close[16] = {};
  fire(ADCB_CLOSE, close);
  model().closeLayout(l.ref);
  EXPECT_TRUE(m.active(body));
  Idle();
  EXPECT_FALSE(m.active(body));
  EXPECT_FALSE(m.active(trio2));
}

}  // namespace

namespace {

// The host's side: a project opening calls the stored function for each of
// its layouts; an EPS being written names its fonts, and the link
// activates those the manager holds.
TEST_F(Shell, TheHostCallsTheStoredFunctionAtOpenAndNamesAnEpsFonts) {
  FontManager m;
  const uint32_t body = m.addFont("Body", {FSSpec{}, 3601, FourCC("true"), "Body"});
  Transport();
  ASSERT_TRUE(Start().setUp());
  fontlink::gCheckTrunkeloVersion = 0;
  SetPreference_enabled(1);
  SetPreference_epsSupport(1);
  int32_t project = 0;
  ASSERT_EQ(vfhost::host().createProject("P", &project), 0);
  const std::string file = disk() + "/P.vf";
  ASSERT_EQ(vfhost::host().saveProject(project, 0, 0, file), 0);
  const size_t mark = log().mark();
  ASSERT_EQ(vfhost::host().openProject(file), 0);
  const auto names = log().names();
  EXPECT_NE(std::find(names.begin() + long(mark), names.end(), "missing fonts function"), names.end());

  vfhost::Layout& l = model().newLayout(model().newProject("E"), "E");
  model().makeCurrent(&l);
  model().addPages(l, {1});
  vfhost::Box& box = model().addTextBox(l, "ab", 0, 1);
  (void)box;
  l.charSets[0].font = -7;  // a font the system lacks, named by the document
  const uint8_t bytes[] = {1, 0, 0xF9, 0xFF, 0, 0, 4, 'B', 'o', 'd', 'y', 4, 'B', 'o', 'd', 'y'};
  l.fontList = NewHandle(sizeof bytes);
  std::memcpy(*l.fontList, bytes, sizeof bytes);
  UseResFile(myadresfnum);
  EXPECT_FALSE(m.active(body));
  ASSERT_EQ(vfhost::SaveEPS(1, disk() + "/page.eps"), 0);
  EXPECT_TRUE(m.active(body));
  // Not without EPS support.
  ASSERT_EQ(ADDeactivateFont(body), 0);
  SetPreference_epsSupport(0);
  ASSERT_EQ(vfhost::SaveEPS(1, disk() + "/page.eps"), 0);
  EXPECT_FALSE(m.active(body));
}

}  // namespace
