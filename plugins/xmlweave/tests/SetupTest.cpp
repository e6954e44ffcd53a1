// Activation, setup, add-hooks, the end of the plug-in's life and its
// hidden markers.
#include <algorithm>
#include <cctype>
#include <array>
#include <cstring>
#include <map>

#include "ShellKit.h"
#include "vfhost/Dialogs.h"
#include "vfhost/Model.h"
#include "support/VSL.h"
#include "xmlweave/ADInterface.h"
#include "xmlweave/CBList.h"
#include "xmlweave/Globals.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/MenuAPI.h"
#include "xmlweave/Preferences.h"
#include "xmlweave/VETextEdit.h"

namespace {

using vfhost::host;
using xmltest::Names;

class Setup : public xmltest::ShellTest {};

TEST_F(Setup, TheModuleIsAPlugInTheHostLoads) {
  vfhost::fakes::Placeholder();
  vfhost::LoadResult r = load("xmlweave");
  ASSERT_TRUE(r.setUp()) << r.activation << " " << r.setup << " " << r.addHooks;
  EXPECT_EQ(host().plugin("xmlweave")->id, PLUGINID_XML);
}

TEST_F(Setup, ActivationAskedForThenSetupRegistersInItsOrder) {
  ASSERT_TRUE(Start().setUp());
  vfhost::Plugin& p = Plugin();
  ASSERT_EQ(p.accepts.size(), 1u);
  const vfhost::AcceptCall& a = p.accepts[0];
  EXPECT_EQ(std::vector<int64_t>({a.pluginId, a.a1, a.major, a.version, a.a4}),
            std::vector<int64_t>({FourCC("VkT\0"), 0, 5, 0x804E0014, 0}));
  EXPECT_EQ(p.hostCall20, std::vector<int32_t>{200});
  for (const vfhost::LogEntry& e : log().entries()) {
    if (e.name == "rec registerSetupCallback") {
      EXPECT_EQ(e.args, (std::vector<int64_t>{7, 200}));
    }
    if (e.name == "rec registerAddHooksCallback") {
      EXPECT_EQ(e.args, (std::vector<int64_t>{7, 300}));
    }
  }
  // Four runs of private codes, in order: the interface's 2, then 11, 1, 1.
  ASSERT_EQ(p.codeRuns.size(), 4u);
  EXPECT_EQ(p.codeRuns[0].second, 2);
  EXPECT_EQ(korlanadbasecbcode, p.codeRuns[0].first);
  EXPECT_EQ(p.codeRuns[1], std::make_pair(p.codeRuns[0].first + 2, 11));
  EXPECT_EQ(p.codeRuns[2], std::make_pair(p.codeRuns[0].first + 13, 1));
  EXPECT_EQ(p.codeRuns[3], std::make_pair(p.codeRuns[0].first + 14, 1));
  EXPECT_EQ(adCustomCBCode, p.codeRuns[1].first);
  EXPECT_EQ(tvCtrlCBCode, adCustomCBCode + 11);
  EXPECT_EQ(WAPCBCode, adCustomCBCode + 12);

  const int32_t plh = host().plugin("VRPL")->codeRuns[0].first;
  const int32_t tbl = host().plugin("FLTA")->codeRuns[0].first;
  const int32_t art = host().plugin("VLOw")->codeRuns[0].first;
  const std::vector<int32_t> expected = {
      3, 4, 6, 7, 8, 618, 27, 10, 46, 911, 896, 912, 45, 64, 43, 950, 951, 181, 635, 634, 636, 186, 187,
      108, 352, 230, 236, plh + 2, 724, 117, 11, 63, 62, 908, 386, plh + 4, 137, 933, 177, 121, 617, 962, 963,
      tbl + 34, tbl + 35, tbl + 32, 609, 886, 826, 827, 828, art,
      // add-hooks ran after setup: the dialog procedure's and the tree
      // controls' list procedure's codes come last, then the save dialog's
      // XML tab and its procedure, then the content-mismatch dialog's
      WAPCBCode, tvCtrlCBCode, adCustomCBCode + 9, adCustomCBCode + 10, adCustomCBCode + 4};
  EXPECT_EQ(Codes(), expected);
  // The five undo kinds: pairs of list 25100 of the plug-in's own file.
  ASSERT_EQ(model().undoTypes.size(), 5u);
  for (int16_t k = 0; k < 5; ++k) {
    EXPECT_EQ(model().undoTypes[size_t(k)].listId, 25100);
    EXPECT_EQ(model().undoTypes[size_t(k)].undoItem, 2 * k + 1);
    EXPECT_EQ(model().undoTypes[size_t(k)].redoItem, 2 * k + 2);
    EXPECT_EQ(model().undoTypes[size_t(k)].resFile, p.resFile);
  }
  // The list procedure is registered with the host once the code exists.
  EXPECT_EQ(vfhost::dialogs().listProcs().at(int32_t(PLUGINID_XML & 0xFFFFFF00u)), tvCtrlCBCode);
  for (const vfhost::Registration& r : p.registrations) {
    EXPECT_EQ(r.mode, AD_MODE_ACTIVE);
    EXPECT_EQ(r.order, 200);
  }

  ASSERT_NE(adInit, nullptr);
  EXPECT_EQ(adInit, MainAD::thisOne);
  EXPECT_TRUE(adInit->IsSetUp());
  EXPECT_EQ(adInit->GetHostVersion(), 0x06000000u);
  EXPECT_EQ(std::vector<int>({adInit->IsWebToolsPresent(), adInit->IsTablesPresent(), adInit->IsItemSequencePresent()}),
            std::vector<int>({1, 1, 1}));
  EXPECT_NE(adInit->GetMenus(), nullptr);
  EXPECT_NE(adInit->GetApplPref(), nullptr);
  EXPECT_NE(gPrefs, nullptr);
  EXPECT_NE(gAlertFilterRD, 0u);

  // 4694 is called with the plug-in's marker owner only after its fetch.
  Names n = log().names();
  auto at = [&](const std::string& s) { return std::find(n.begin(), n.end(), s) - n.begin(); };
  ASSERT_LT(at("rec getHostFunctions 4694"), at("single 4694"));
  for (const vfhost::LogEntry& e : log().entries())
    if (e.name == "single 4694") {
      EXPECT_EQ(e.args, std::vector<int64_t>{int64_t(HIDDENID_XML)});
    }
  EXPECT_NE(RegisterDetectHiddenMarkers, 0u);
  EXPECT_NE(fd_setparentcontrol, 0u);

  // The three swap descriptions are registered by name.
  for (const char* name : {"SlugObjectSwap", "U16StringSwap", "U16StringSwap1"}) EXPECT_EQ(VSLAddSwap(name, "B"), vslErr_NameConflict) << name;
  // The tables' record, zeroed through the host before 'UMAP' goes in.
  bool zeroed8 = false;
  for (const vfhost::LogEntry& e : log().entries()) zeroed8 |= e.name == "admemory 1028" && e.args == std::vector<int64_t>{8};
  EXPECT_TRUE(zeroed8);
}

// Each order in a process of its own: the plug-in's globals live once.
class SetupOrder : public xmltest::ShellTest, public testing::WithParamInterface<bool> {};

TEST_P(SetupOrder, RegistersTheDialogProcedureOnce) {
  vfhost::LoadOptions o;
  o.addHooksFirst = GetParam();
  ASSERT_TRUE(Start(o).setUp());
  std::vector<int32_t> c = Codes();
  EXPECT_EQ(std::count(c.begin(), c.end(), WAPCBCode), 1);
  EXPECT_EQ(std::count(c.begin(), c.end(), 0), 0);
}

INSTANTIATE_TEST_SUITE_P(HooksFirst, SetupOrder, testing::Bool());

int32_t EntryWithoutReserve(void* record) {
  cl::test::FailAllocations(0, 1);
  int32_t r = ADActivateCallback(record);
  cl::test::FailAllocations(0, 0);
  return r;
}

TEST_F(Setup, WithoutItsReserveThePlugInRefusesActivation) {
  vfhost::LoadResult r = Start({}, {}, EntryWithoutReserve);
  EXPECT_EQ(r.activation, ADERR_FAIL);
  EXPECT_TRUE(Plugin().registrations.empty());
  EXPECT_EQ(Plugin().setupCallback, nullptr);
  EXPECT_EQ(adInit, nullptr);
}

struct NeighbourRow {
  const char* what;
  xmltest::Neighbours n;
  int32_t setup;
  int web, tables, articles;
};
void PrintTo(const NeighbourRow& r, std::ostream* os) { *os << r.what; }

class SetupNeighbours : public xmltest::ShellTest, public testing::WithParamInterface<NeighbourRow> {};

TEST_P(SetupNeighbours, DecideWhatSetupDoes) {
  const NeighbourRow& row = GetParam();
  vfhost::LoadResult r = Start({}, row.n);
  EXPECT_EQ(r.setup, row.setup);
  if (row.setup) {
    // Refused before any table was filled or callback registered.
    for (const std::string& s : log().names())
      EXPECT_FALSE(s.rfind("rec getFunctionGroup ", 0) == 0 && !std::isdigit(uint8_t(s[21])) &&
                   s.find(" refused") == std::string::npos) << s;
    for (const vfhost::Registration& reg : Plugin().registrations) {
      EXPECT_EQ(reg.code, WAPCBCode);
    }
    return;
  }
  EXPECT_EQ(std::vector<int>({adInit->IsWebToolsPresent(), adInit->IsTablesPresent(), adInit->IsItemSequencePresent()}),
            std::vector<int>({row.web, row.tables, row.articles}));
  std::vector<int32_t> c = Codes();
  if (!row.tables) {
    for (int32_t code : {gTableBaseCBCode + 32, gTableBaseCBCode + 34, gTableBaseCBCode + 35})
      EXPECT_EQ(std::count(c.begin(), c.end(), code), 0) << code;
  }
}

const NeighbourRow kNeighbourRows[] = {
    {"All", {}, 0, 1, 1, 1},
    {"PlaceholderLackingItsThirdGroup", {2, true, true, true}, ADERR_FAIL, 0, 0, 0},
    {"NoPlaceholder", {0, true, true, true}, ADERR_FAIL, 0, 0, 0},
    {"NoTables", {3, true, false, true}, 0, 1, 0, 1},
    {"NoWebToolsOrArticles", {3, false, true, false}, 0, 0, 1, 0},
};
INSTANTIATE_TEST_SUITE_P(Rows, SetupNeighbours, testing::ValuesIn(kNeighbourRows),
                         [](const testing::TestParamInfo<NeighbourRow>& i) { return std::string(i.param.what); });

TEST_F(Setup, QuitEndsThePlugInAndWritesThePreferencesBeforeClosingTheirFile) {
  ASSERT_TRUE(Start().setUp());
  VESTYLEREC style{};
  style.linkId = -1;
  long index = 0;
  ASSERT_EQ(veaddstyle(&style, &index), noErr);
  const size_t mark = log().mark();
  host().quit();
  Names n = log().names(mark);
  auto at = [&](const std::string& s) { return std::find(n.begin(), n.end(), s) - n.begin(); };
  EXPECT_LT(at("cb 3 VkT"), at("cb 4 VkT"));
  EXPECT_LT(at("cb 4 VkT"), at("adfile 4152"));
  EXPECT_LT(at("adfile 4152"), std::ptrdiff_t(n.size()));
  EXPECT_EQ(adInit, nullptr);
  EXPECT_EQ(MainAD::thisOne, nullptr);
  EXPECT_EQ(gPrefs, nullptr);
  // Every object left its lists.
  EXPECT_EQ(AddMenuItem::mCBCount, 0);
  EXPECT_EQ(Idle::mCBCount, 0);
  EXPECT_EQ(EnableWarnings::mCBCount, 0);
  EXPECT_EQ(TabbedAppPrefs::mCBCount, 0);
  EXPECT_EQ(Deactivate::mCBItems, nullptr);
  EXPECT_EQ(venumstyles(), 0);  // the edit engine's shared styles are gone
}

TEST_F(Setup, TheFirstLanguageCallOnlySetsTheLanguage) {
  ASSERT_TRUE(Start().setUp());
  EXPECT_EQ(firstCall, 1);
  EXPECT_EQ(SetLanguage(3), 0);
  EXPECT_EQ(langid, 3);
  EXPECT_EQ(MainAD::GetVFLMenuLangID(), 3);
  EXPECT_EQ(firstCall, 0);
  EXPECT_EQ(KorlanErrMgr::GetInstance()->GetLanguageID(), 3);
}

// A host may end the plug-in and activate it again in the same process,
// its code still mapped: the new activation registers its own dialog and
// list procedures with the host, and its first language call only sets the
// language.
TEST_F(Setup, AnActivationAfterAnUnloadRegistersItsProceduresAgain) {
  ASSERT_TRUE(Start().setUp());
  ASSERT_EQ(SetLanguage(3), 0);
  ASSERT_TRUE(host().unload("xmlweave"));
  ASSERT_TRUE(Start().setUp());
  const std::vector<int32_t> c = Codes();
  for (int32_t code : {WAPCBCode, tvCtrlCBCode, adCustomCBCode + 4})
    EXPECT_NE(std::find(c.begin(), c.end(), code), c.end()) << code;
  EXPECT_EQ(firstCall, 1);
}

TEST_F(Setup, AnActivationAfterAnUnloadReachesNoTableTheUnloadGaveBack) {
  ASSERT_TRUE(Start().setUp());
  ASSERT_NE(aderror_funchndl, nullptr);
  ASSERT_TRUE(host().unload("xmlweave"));
  // Refused for its reserve before setup, the activation has no error
  // table to report through: the last setup's went with the unload.
  vfhost::LoadResult r = Start({}, {}, EntryWithoutReserve);
  EXPECT_EQ(r.activation, ADERR_FAIL);
  EXPECT_EQ(aderror_funchndl, nullptr);
  EXPECT_EQ(adInit, nullptr);
}

// Hidden markers.

// The marker data by offset + 1, as the hidden group reads it: the example's
// markers lie closer together than real ones (each followed by its data).
std::map<int32_t, std::array<char, 10>> gMarkerData;

class Hidden : public xmltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    vfhost::Project& p = model().newProject("P");
    vfhost::Layout& l = model().newLayout(p, "L");
    text_ = model().addTextBox(l, std::string(40, 'x')).story->text;
    host().override<ad::G_adhidden, 924>([](Handle, int32_t position, int32_t count, void* buffer) {
      auto it = gMarkerData.find(position);
      if (it == gMarkerData.end() || count != 10) return int32_t(paramErr);
      std::memcpy(buffer, it->second.data(), 10);
      return int32_t(0);
    });
  }
  void Marker(int32_t offset, int32_t id, bool opening) {
    std::array<char, 10> d{};
    std::memcpy(d.data() + 4, &id, 4);
    d[8] = opening ? 1 : 0;
    gMarkerData[offset + 1] = d;
    input_.push_back({int32_t(HIDDENID_XML), offset, 0});
  }
  struct Entry {
    int32_t a, b, c;
    bool operator==(const Entry&) const = default;
  };
  std::vector<Entry> Detect(int32_t start, int32_t end, std::vector<Entry> before = {}) {
    adDetectHiddenRec r{};
    r.text = text_;
    r.start = start;
    r.end = end;
    PtrToHand(input_.data(), &r.input, Size(input_.size() * sizeof(Entry)));
    if (!before.empty()) PtrToHand(before.data(), &r.output, Size(before.size() * sizeof(Entry)));
    EXPECT_EQ(fire(ADCB_DETECTHIDDEN, &r), 0);
    std::vector<Entry> out;
    if (r.output) {
      out.resize(size_t(GetHandleSize(r.output)) / sizeof(Entry));
      if (!out.empty()) std::memcpy(out.data(), *r.output, out.size() * sizeof(Entry));
      DisposeHandle(r.output);
    }
    DisposeHandle(r.input);
    return out;
  }
  Handle text_ = nullptr;
  std::vector<Entry> input_;
};

TEST_F(Hidden, OpenRangesAndRangesClosedInOrAfterTheRangeAreWritten) {
  const int32_t me = int32_t(HIDDENID_XML);
  Marker(5, 7, true);
  Marker(9, 8, true);
  input_.push_back({int32_t(FourCC("OTHR")), 3, 0});  // another owner's marker: skipped
  Marker(12, 7, false);
  Marker(20, 99, false);  // closes an id never opened: changes nothing
  EXPECT_EQ(Detect(0, 10), (std::vector<Entry>{{me, 5, 12}, {me, 9, -1}}));
  EXPECT_EQ(Detect(20, 30), (std::vector<Entry>{{me, 9, -1}}));
  const int32_t other = int32_t(FourCC("OTHR"));
  EXPECT_EQ(Detect(20, 30, {{other, 1, 2}}), (std::vector<Entry>{{other, 1, 2}, {me, 9, -1}}));
}

TEST_F(Hidden, AnInputWithoutAWholeEntryIsNotRead) {
  adDetectHiddenRec r{};
  r.text = text_;
  r.end = 10;
  r.input = NewHandle(11);
  const size_t mark = log().mark();
  EXPECT_EQ(fire(ADCB_DETECTHIDDEN, &r), 0);
  EXPECT_EQ(Count("adhidden 924", mark), 0u);
  EXPECT_EQ(r.output, nullptr);
  DisposeHandle(r.input);
}

}  // namespace
