// The colour plug-in as the host loads it: activation, add-hooks with the
// published group, the setup's engine checks, the registration table and
// the small callbacks of the frame.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "carbonlite/Gestalt.h"
#include "carbonlite/MacMemory.h"
#include "glue/ADConstants.h"
#include "glue/Records/Collect.h"
#include "glue/Records/Dialog.h"
#include "vfhost/HostTest.h"
#include "vfhost/Menus.h"

namespace {

using vfhost::host;

// The Gestalt selector under which the tests set, change or remove the ColorSync version.
constexpr uint32_t kCmtc = FourCC("cmtc");

const char* const kItem47 = "ColorSync is not installed: colour management is not available.";
const char* const kItem48 = "This ColorSync version is too old: colour management needs ColorSync 2.0 or later.";
const char* const kItem49 = "ColorSync 2.0 was found: a later version is recommended.";

class Shell : public vfhost::HostTest {
 protected:
  // 0x201 is the version that passes without any message, so tests that say nothing about
  // ColorSync see no reports from it. Setting CM_ECHO in the environment prints the host log to
  // stderr.
  void SetUp() override {
    vfhost::HostTest::SetUp();
    cl::SetGestaltValue(kCmtc, 0x201);
    if (std::getenv("CM_ECHO")) log().echoTo(stderr);
  }
  vfhost::LoadResult Start() {
    vfhost::LoadOptions o;
    o.addHooksFirst = true;  // the private rows need the codes
    return load("colormatch", o);
  }
  // The first code of the plug-in's private run, known only after loading. Tests write private
  // codes as an offset from it; -1 means that the plug-in is absent or has no run.
  int32_t Base() {
    vfhost::Plugin* p = host().plugin("colormatch");
    return p && !p->codeRuns.empty() ? p->codeRuns.front().first : -1;
  }
  // (code, mode, order) of every registration since the mark.
  std::vector<std::vector<int64_t>> Registrations(size_t mark) {
    // The code is parsed from the entry's name, while mode and order are its first two arguments.
    // Entries keep the order of the log, which the table test relies on.
    std::vector<std::vector<int64_t>> out;
    const std::string prefix = "rec registerCallback ";
    const auto& e = log().entries();
    for (size_t i = mark; i < e.size(); ++i)
      if (e[i].name.rfind(prefix, 0) == 0)
        out.push_back({std::stoll(e[i].name.substr(prefix.size())), e[i].args.at(0), e[i].args.at(1)});
    return out;
  }
  std::vector<std::string> Reported() {
    std::vector<std::string> out;
    for (const vfhost::ErrorReport& r : host().errorReports()) out.push_back(r.text);
    return out;
  }
};

struct VersionCase {
  bool present;
  int32_t version;
  int32_t setup;
  const char* reported;  // null: nothing shown
};

class ColorSyncVersion : public Shell, public testing::WithParamInterface<VersionCase> {};

TEST_P(ColorSyncVersion, DecidesSetupAndWhatIsShown) {
  // The value is changed after SetUp has set 0x201 and before Start, because setup reads it. The
  // absent case must therefore remove the value and not merely leave it unset.
  const VersionCase c = GetParam();
  if (c.present)
    cl::SetGestaltValue(kCmtc, c.version);
  else
    cl::RemoveGestaltValue(kCmtc);
  vfhost::LoadResult r = Start();
  ASSERT_TRUE(r.loaded && r.accepted);
  EXPECT_EQ(r.setup, c.setup);
  std::vector<std::string> expected;
  if (c.reported) expected.push_back(c.reported);
  // The whole list is compared, so a second message or an unexpected one fails as well.
  EXPECT_EQ(Reported(), expected);
  // A failed setup leaves the plug-in without callbacks beyond its two.
  if (c.setup) {
    EXPECT_TRUE(Registrations(0).empty());
  }
}

// The cases lie on both sides of each limit: 0x1FF is refused, 0x200 works with a recommendation,
// and 0x201 passes silently. Absence has its own text, distinct from "too old".
INSTANTIATE_TEST_SUITE_P(Versions, ColorSyncVersion,
                         testing::Values(VersionCase{true, 0x1FF, ADERR_ERROR, kItem48},
                                         VersionCase{true, 0x200, 0, kItem49}, VersionCase{true, 0x201, 0, nullptr},
                                         VersionCase{false, 0, ADERR_ERROR, kItem47}),
                         [](const testing::TestParamInfo<VersionCase>& i) {
                           // Test names may hold only letters, digits and underscores. The version
                           // appears in decimal, so 0x200 becomes v512.
                           return i.param.present ? "v" + std::to_string(i.param.version) : std::string("absent");
                         });

TEST_F(Shell, RefusedIdFailsActivation) {
  // The fault is set before Start, since the id is asked for during activation. A refusal ends
  // things there, and no callback is registered.
  faults().refuse.insert(FourCC("FCLR"));
  vfhost::LoadResult r = Start();
  EXPECT_EQ(r.activation, ADERR_FAIL);
  EXPECT_TRUE(Registrations(0).empty());
}

TEST_F(Shell, FirstFillFailureIsAnErrorBeforeAnythingIsShown) {
  // This version would normally bring up the recommendation. That nothing is reported shows that
  // the group is filled before the version is judged.
  cl::SetGestaltValue(kCmtc, 0x200);  // would warn
  // The pair is the number of the request that fails and the error it gives: here the first
  // request for group 69, in CollectProgressFetch the second.
  faults().failGroupRowRequest[69] = {1, -192};
  EXPECT_EQ(Start().setup, ADERR_ERROR);
  EXPECT_TRUE(Reported().empty());
}

TEST_F(Shell, MissingKodakLibraryFailsSilently) {
  cl::SetMainBundlePath(std::string(CM_KODAK_LACKING_ROOT) + "/VarloFolian.app");
  // The failure is ADERR_FAIL, not the ADERR_ERROR of the ColorSync checks, and it comes with no
  // text.
  EXPECT_EQ(Start().setup, ADERR_FAIL);
  EXPECT_TRUE(Reported().empty());
  EXPECT_TRUE(Registrations(0).empty());
}

struct FetchCase {
  bool failSecondFill, failFetch;
  int32_t setup;
};

class CollectProgressFetch : public Shell, public testing::WithParamInterface<FetchCase> {};

// A failing second fill skips the fetch and setup goes on; a failing fetch
// fails setup.
TEST_P(CollectProgressFetch, FollowsTheSecondFill) {
  const FetchCase c = GetParam();
  if (c.failSecondFill) faults().failGroupRowRequest[69] = {2, -192};
  if (c.failFetch) faults().failHostFunction.insert(4356);
  EXPECT_EQ(Start().setup, c.setup);
  std::vector<int64_t> fetches;
  // Fetches are counted and not just looked for: a failing fetch must be tried once and not
  // repeated, and after a failed second fill there must be none.
  for (const vfhost::LogEntry& e : log().entries())
    if (e.name == "rec getHostFunctions 4356") fetches.push_back(e.result);
  EXPECT_EQ(fetches.size(), c.failSecondFill ? 0u : 1u);
  // Registration happens if and only if setup succeeds, so a failed fetch must not leave a partly
  // registered plug-in.
  EXPECT_EQ(Registrations(0).empty(), c.setup != 0);
}

INSTANTIATE_TEST_SUITE_P(Fills, CollectProgressFetch,
                         testing::Values(FetchCase{true, false, 0}, FetchCase{false, true, ADERR_FAIL},
                                         FetchCase{false, false, 0}),
                         [](const testing::TestParamInfo<FetchCase>& i) {
                           // The first case is named by the fill alone, because when that fails
                           // the fetch is not tried.
                           return std::string(i.param.failSecondFill ? "SecondFillFails"
                                              : i.param.failFetch    ? "FetchFails"
                                                                     : "BothSucceed");
                         });

TEST_F(Shell, RegistersItsTableInOrderThenThePreferencesCallbacksAndTheHooks) {
  // Taken before loading, so the comparison covers every registration that setup makes.
  const size_t mark = log().mark();
  ASSERT_TRUE(Start().setUp());
  const int64_t b = Base();
  ASSERT_GT(b, 0);
  // The sequence itself is checked, not just the set, so a row moved in the plug-in's table must
  // be moved here too. The private codes are not in ascending order, and b + 1 and b + 5 do not
  // occur. Codes 632, 115 and 286 have order 10, the rest 300.
  const std::vector<std::pair<int64_t, int64_t>> table = {
      {7, 300},      {618, 300},    {6, 300},      {8, 300},      {31, 300},     {53, 300},     {46, 300},
      {896, 300},    {911, 300},    {975, 300},    {960, 300},    {632, 10},     {115, 10},     {110, 300},
      {383, 300},    {4, 300},      {230, 300},    {360, 300},    {286, 10},     {27, 300},     {55, 300},
      {101, 300},    {234, 300},    {81, 300},     {235, 300},    {77, 300},     {236, 300},    {86, 300},
      {b + 0, 300},  {387, 300},    {b + 2, 300},  {b + 3, 300},  {b + 4, 300},  {b + 13, 300}, {b + 6, 300},
      {b + 9, 300},  {b + 7, 300},  {b + 10, 300}, {b + 12, 300}, {b + 11, 300}, {b + 8, 300},  {b + 14, 300},
      {b + 15, 300}, {47, 300},     {973, 300},    {288, 300},    {289, 300},    {290, 300},    {352, 300},
      {302, 300},    {367, 300},    {300, 300},    {390, 300},    {346, 300}};
  std::vector<std::vector<int64_t>> expected;
  // The mode is 7 in every row, so the table leaves it out.
  for (auto [code, order] : table) expected.push_back({code, 7, order});
  EXPECT_EQ(Registrations(mark), expected);
}

// A peer plug-in attaching the published group by the plug-in id.
ADWord** gPeerGroup = nullptr;
int32_t PeerSetup(adsetuprec* r) {
  int32_t group = 0;
  // The plug-in id gives the group's number, and that number gives the handle. The || keeps the
  // second call from running with a number that was never filled in; a nonzero result from either
  // fails the peer.
  if (r->getPluginBaseGroup(FourCC("FCLR"), &group) || r->getFunctionGroup(uint32_t(group), &gPeerGroup, nullptr, 0))
    return ADERR_FAIL;
  return 0;
}
int32_t PeerEntry(void* rec) {
  auto* a = static_cast<adactivaterec*>(rec);
  // Only the low byte of the answer is tested, so anything in the upper bytes cannot pass for
  // acceptance.
  if (!(a->accept(FourCC("PEER"), 0, 5, AD_ACTIVATE_VERSION, 0) & 0xFF)) return ADERR_FAIL;
  a->registerSetupCallback(ad::Callback<PeerSetup>(), 7, 200, 0);
  return 0;
}

TEST_F(Shell, APeerCallsCmOnThroughWordZeroOfTheGroup) {
  ASSERT_TRUE(Start().setUp());
  // The peer is linked second because its setup needs the group to be published already. Loaded
  // the other way round, it would have nothing to attach.
  ASSERT_TRUE(link("cmpeer", PeerEntry).setUp());
  ASSERT_NE(gPeerGroup, nullptr);
  // The group is three words, each called below as a function without arguments that returns a
  // byte. A longer or reordered group would break peers that count on these positions.
  ASSERT_EQ(GetHandleSize(reinterpret_cast<Handle>(gPeerGroup)), Size(3 * sizeof(ADWord)));
  using Fn = uint8_t (*)();
  // No document is open: colour management does not apply.
  EXPECT_EQ(reinterpret_cast<Fn>((*gPeerGroup)[0])(), 0);
  EXPECT_EQ(reinterpret_cast<Fn>((*gPeerGroup)[1])(), 0);
  EXPECT_EQ(reinterpret_cast<Fn>((*gPeerGroup)[2])(), 0);
}

TEST_F(Shell, CollectPreparationTakesPartAndPreviewSharingIsOn) {
  ASSERT_TRUE(Start().setUp());
  // The record holds only a pointer to these bytes, so they have to live until the callback has
  // returned.
  uint8_t settings[4] = {0, 4, 0, 0};
  adprepcollectrec prep{};
  prep.header.code = 115;
  prep.settings = settings;
  // The two callbacks answer differently: taking part in the collection is reported as handled,
  // while preview sharing returns 0 and answers through its field alone.
  EXPECT_EQ(fire(115, &prep), ADERR_HANDLED);
  EXPECT_EQ(prep.takespart, 1);
  adpreviewsharingrec share{};
  share.header.code = 360;
  EXPECT_EQ(fire(360, &share), 0);
  EXPECT_EQ(share.share, 1);
}

TEST_F(Shell, LanguageWithoutItsTextsFallsBackToTheFirst) {
  ASSERT_TRUE(Start().setUp());
  for (int16_t language : {0, 5}) {
    SCOPED_TRACE(language);
    // Setup has already registered texts. Without clearing them, the check below would pass even
    // if the language callback did nothing.
    host().errorTexts().clear();
    adsetlanguagerec r{};
    r.header.code = 6;
    r.language = language;
    EXPECT_EQ(fire(6, &r), 0);
    // The assertion text was registered from list 23200 of language 0.
    ASSERT_FALSE(host().errorTexts().empty());
    EXPECT_EQ(host().errorTexts().rbegin()->second, "An internal check of the colour plug-in failed.");
  }
}

}  // namespace

namespace {

// The host's dialog calls of the palette since the mark.
std::vector<std::string> DialogCalls(size_t mark) {
  std::vector<std::string> out;
  for (const std::string& n : vfhost::host().log().names(mark))
    if (n.rfind("adfdcore ", 0) == 0) out.push_back(n);
  return out;
}

// The palette item opens the palette on its private code and closes it the
// second time; the profile manager opens on its own code.
TEST_F(Shell, ThePaletteItemAsksForThePaletteOnItsPrivateCode) {
  ASSERT_TRUE(Start().setUp());
  // Read before addItems, which gives out commands from this number on: the palette item gets
  // first and the profile manager first + 1.
  const uint16_t first = host().menus().nextCommand;
  ASSERT_EQ(host().menus().addItems(), 0);
  EXPECT_EQ(host().menus().text(host().menus().menu(4), first), "Show Profile Information");
  EXPECT_EQ(host().menus().text(host().menus().menu(3), uint16_t(first + 1)), "Profile Manager...");
  for (int round = 0; round < 2; ++round) {
    const size_t mark = log().mark();
    host().menus().command(first);
    const std::vector<std::string> calls = DialogCalls(mark);
    if (round == 0) {
      // An assertion, because front() on an empty list is undefined.
      ASSERT_FALSE(calls.empty());
      EXPECT_EQ(calls.front(), "adfdcore 2080");
    } else {
      // Closing is compared as a complete sequence, so the second command may not open another
      // dialog as well. On opening, only the first call is fixed.
      EXPECT_EQ(calls, (std::vector<std::string>{"adfdcore 2084", "adfdcore 2099", "adfdcore 2085"}));
    }
    const auto& e = log().entries();
    for (size_t i = mark; i < e.size(); ++i)
      if (e[i].name == "adfdcore 2080") {
        // Every opening call in this stretch must carry Base() + 2, the palette's code. The
        // manager below uses Base() + 4, so the two dialogs cannot be confused.
        EXPECT_EQ(e[i].args.at(0), Base() + 2);
      }
  }
  // A language without texts of its own is language 0 again.
  adsetlanguagerec lang{};
  lang.header.code = 6;
  lang.language = 5;
  const size_t mark = log().mark();
  fire(6, &lang);
  // The second round closed the palette, so a change of language has no dialog to update and must
  // not touch one.
  EXPECT_TRUE(DialogCalls(mark).empty());
  // The profile manager opens on its own code.
  const size_t m2 = log().mark();
  host().menus().command(uint16_t(first + 1));
  ASSERT_FALSE(DialogCalls(m2).empty());
  EXPECT_EQ(DialogCalls(m2).front(), "adfdcore 2080");
  for (size_t i = m2; i < log().entries().size(); ++i)
    if (log().entries()[i].name == "adfdcore 2080") {
      EXPECT_EQ(log().entries()[i].args.at(0), Base() + 4);
    }
}

}  // namespace

namespace {

// Adds the result of each comparison, 0 or 1, and so counts exact matches only.
size_t Count(const std::vector<std::string>& names, const std::string& name) {
  size_t n = 0;
  for (const std::string& s : names) n += s == name;
  return n;
}

// A document of an older version opened as a project asks for the project's
// missing profiles once: the next open, or a project open, clears the note.
TEST_F(Shell, AnOldVersionProjectIsNotedUntilTheNextOpen) {
  ASSERT_TRUE(Start().setUp());
  vfhost::Project& p = model().newProject("Project");
  // A project with a current layout is needed, so that the callbacks have something to ask about.
  model().makeCurrent(&model().newLayout(p, "Layout"));
  struct Step {
    int32_t code;
    uint8_t kind;
    size_t projectAsks;
  };
  // The note is set by code 896 with kind 2 and used up by the next 46: the first 46 asks once,
  // the second not at all. Kind 1 leaves no note, and in the last three steps 911 removes a note
  // before 46 can use it. The steps share one plug-in, so their order is part of the test.
  for (Step s : {Step{896, 2, 0}, Step{46, 0, 1}, Step{46, 0, 0}, Step{896, 1, 0}, Step{46, 0, 0}, Step{896, 2, 0},
                 Step{911, 0, 0}, Step{46, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << s.code << " " << int(s.kind));
    const size_t mark = log().mark();
    ADProjectCreateRec r{};
    r.header.code = s.code;
    r.kind = s.kind;
    EXPECT_EQ(fire(s.code, &r), 0);
    const std::vector<std::string> n = log().names(mark);
    EXPECT_EQ(Count(n, "adproject 4722"), s.projectAsks);
    if (s.code == 46) {
      // The offer of missing profiles reads the open flags again.
      EXPECT_EQ(Count(n, "addoc 4054"), 1u + s.projectAsks);
    }
  }
}

}  // namespace

namespace {

// Without a colour-managed document the Usage dialog keeps its own tabs,
// whatever it asks for.
TEST_F(Shell, TheUsageDialogGetsNoProfilesTabWhileColourManagementIsOff) {
  ASSERT_TRUE(Start().setUp());
  // Bits 2 and 0x80 are tried in all four combinations, so neither of them, nor both together,
  // brings in the tab.
  for (int32_t flags : {0, 2, 0x80, 0x82}) {
    SCOPED_TRACE(flags);
    const size_t mark = log().mark();
    adtabdlgusagerec r{};
    r.header.code = 230;
    r.tabcontrol = 1;
    r.flags = flags;
    EXPECT_EQ(fire(230, &r), 0);
    // rfind with position 0 returns 0 only when the name begins with the prefix, so no tab call of
    // any number may appear.
    for (const std::string& n : log().names(mark)) EXPECT_NE(n.rfind("adfdctltab ", 0), 0u) << n;
  }
}

}  // namespace
