// The shell: activation, the private codes and the published group, the
// groups setup fills, the single functions, the registrations and the
// language.
#include <gtest/gtest.h>

#include "BleedkitTestKit.h"
#include "glue/ADGroups.h"
#include "glue/ADHelpers.h"
#include "vfhost/PrintStyles.h"

namespace {

using bleedkit_test::BleedTest;
using vfhost::host;

// Starts the plug-in against the simulated host and checks what it left there: accepted versions,
// reserved codes, published words, registrations and stage results. Cases that need a failure set
// it in faults() before Start(), because the start itself has to meet it. Most assertions read the
// host's records or the plug-in's own globals directly; the bundle case can only look at the data
// stored with a print style. The later cases use the started plug-in by firing its language
// callback and calling its helpers.
class BleedShell : public BleedTest {
 protected:
  // Filters the log from mark onwards and keeps its order, so the result also shows the sequence
  // of registrations. An entry "rec registerCallback 587" yields 587; std::stoi would throw on an
  // entry with no number after the prefix.
  std::vector<int32_t> Registrations(size_t mark) {
    std::vector<int32_t> out;
    const std::string prefix = "rec registerCallback ";
    const auto& e = log().entries();
    for (size_t i = mark; i < e.size(); ++i)
      if (e[i].name.rfind(prefix, 0) == 0) out.push_back(std::stoi(e[i].name.substr(prefix.size())));
    return out;
  }
};

TEST_F(BleedShell, ActivatesPublishesTheGroupAndRegistersInOrder) {
  // Taken before Start(), so that entries already in the log are not counted as this plug-in's
  // registrations.
  const size_t mark = log().mark();
  ASSERT_TRUE(Start().setUp());
  const vfhost::Plugin& p = *host().plugins().back();
  ASSERT_EQ(p.accepts.size(), 1u);
  EXPECT_EQ(p.accepts[0].pluginId, FourCC("FABL"));
  EXPECT_EQ(p.accepts[0].major, 5);
  EXPECT_EQ(p.accepts[0].version, 0x804E0014u);
  ASSERT_EQ(p.codeRuns.size(), 1u);
  // The plug-in reserves two codes in a row, starting at gADBaseCBCode. Both come back at the end
  // of the registration list below, the higher one first.
  EXPECT_EQ(p.codeRuns[0], std::make_pair(gADBaseCBCode, 2));
  ASSERT_EQ(p.groupRuns.size(), 1u);
  const auto published = host().published.find(p.groupRuns[0].first);
  ASSERT_NE(published, host().published.end());
  EXPECT_EQ(published->second.second.second, 2);
  // The published value leads through a pointer to a table of two words. Callers find a function
  // by its index, so the getter has to stay at 0 and the setter at 1.
  ADWord* words = *published->second.second.first;
  EXPECT_EQ(words[0], reinterpret_cast<ADWord>(&ADGetBleedSetting));
  EXPECT_EQ(words[1], reinterpret_cast<ADWord>(&ADSetBleedSetting));
  EXPECT_NE(ADGetADDataFromPrintStyle, 0u);
  EXPECT_NE(ADSetADDataToPrintStyle, 0u);
  const int32_t b = gADBaseCBCode;
  EXPECT_EQ(Registrations(mark),
            (std::vector<int32_t>{6, 587, 1043, 235, 467, 468, 482, 601, 602, 55, 1044, 1045, b + 1, b}));
  EXPECT_EQ(gAEADFuncHdl, nullptr) << "no scripting plug-in";
}

// Setup asks for the glue's first 99 groups only, and any failure among
// them fails setup; the four groups after them are never asked for.
TEST_F(BleedShell, FillsTheFirst99GroupsAndFailsOnAnyFailure) {
  // Row 0 stands for no fault. 1, 50 and 99 lie inside the range setup asks for; 100 and 103 lie
  // just outside it, so a fault there must go unnoticed.
  const struct {
    int failingRow;
    bool setUp;
  } cases[] = {{0, true}, {1, false}, {50, false}, {99, false}, {100, true}, {103, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failingRow);
    // The fixture is rebuilt by hand because one test starts the plug-in several times; clearing
    // the faults keeps each pass to a single failing row.
    TearDown();
    SetUp();
    faults() = {};
    if (c.failingRow) faults().failGroupRow[c.failingRow] = 1;
    const vfhost::LoadResult r = Start();
    EXPECT_EQ(r.setUp(), c.setUp);
    if (!c.setUp) {
      EXPECT_EQ(r.setup, ADERR_FAIL);
    }
    for (int row = 100; row <= 103; ++row) EXPECT_EQ(faults().groupRowRequests[row], 0) << row;
    if (c.setUp) {
      // Checked only after a successful setup, since a failure in an earlier row leaves open
      // whether row 99 was reached.
      EXPECT_EQ(faults().groupRowRequests[99], 1);
    }
  }
}

TEST_F(BleedShell, FailuresOfTheHooksAndSingleFunctions) {
  // The two stages report separately: a refused single function fails setup while addHooks still
  // returns 0, and a refused code or group id does the reverse.
  const struct {
    const char* name;
    void (*fault)(vfhost::Faults&);
    bool setupFails, addHooksFails;
  } cases[] = {
      {"5149 refused", [](vfhost::Faults& f) { f.failHostFunction.insert(5149); }, true, false},
      {"5150 refused", [](vfhost::Faults& f) { f.failHostFunction.insert(5150); }, true, false},
      {"codes refused", [](vfhost::Faults& f) { f.failReserveCodes = 1; }, false, true},
      {"group id refused", [](vfhost::Faults& f) { f.failReserveGroups = 1; }, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    faults() = {};
    c.fault(faults());
    const vfhost::LoadResult r = Start();
    EXPECT_EQ(r.setup, c.setupFails ? ADERR_FAIL : 0);
    EXPECT_EQ(r.addHooks, c.addHooksFails ? ADERR_FAIL : 0);
  }
}

// The bundle as the host loads it (its own globals, its entry exported)
// stores its defaults with a new print style.
TEST_F(BleedShell, TheBundleLoadsAndServesNewPrintStyles) {
  ASSERT_TRUE(load("bleedkit").setUp());
  // Must come before the style is created, because the style's defaults are taken from the host's
  // bleed at that moment.
  SetHostBleed(bleedkit_test::Pt(5));
  const int32_t id = vfhost::CreatePrintStyle("Proof");
  ASSERT_EQ(vfhost::FindPrintStyle(id)->data.count(FourCC("FABL")), 1u);
  // Big-endian layout of 24 bytes: type, the one value, four sides, then two single bytes. 5 pt is
  // stored as 5 << 16, and all five lengths start out equal.
  EXPECT_EQ(vfhost::FindPrintStyle(id)->data.at(FourCC("FABL")),
            bleedkit_test::PyPack(">hi4iBB", "2, 5 << 16, 5 << 16, 5 << 16, 5 << 16, 5 << 16, 1, 0"));
}

TEST_F(BleedShell, RefusedActivationFails) {
  faults().refuse.insert(FourCC("FABL"));
  const vfhost::LoadResult r = Start();
  EXPECT_EQ(r.activation, ADERR_FAIL);
  EXPECT_TRUE(host().plugins().back()->registrations.empty());
}

TEST_F(BleedShell, LanguageFallsBackWithoutItsTestList) {
  ASSERT_TRUE(Start().setUp());
  // Language 2 ends up as 0. It follows language 3 on purpose: the text must return to "Bleed", so
  // names loaded for 3 may not linger.
  const struct {
    int16_t asked, kept;
    const char* first;
  } cases[] = {{3, 3, "Fond perdu"}, {2, 0, "Bleed"}, {0, 0, "Bleed"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    adsetlanguagerec r{};
    r.language = c.asked;
    fire(ADCB_SETLANGUAGE, &r);
    EXPECT_EQ(gLanguage, c.kept);
    Str255 s;
    GetBleedString(1, s);
    EXPECT_EQ(bleedkit_test::P(s), c.first);
  }
}

}  // namespace

namespace {

// The glue's helpers the plug-in relies on: the printer test and the last
// Save As record.
TEST_F(BleedShell, PostScriptPrinterTestAndLastSaveAs) {
  ASSERT_TRUE(Start().setUp());
  vfhost::Layout& l = Layout();
  // Only the byte 1 means yes. 2 and 0xFF are here because a plain nonzero test would accept them.
  const struct {
    uint8_t byte;
    bool postscript;
  } cases[] = {{1, true}, {0, false}, {2, false}, {0xFF, false}};
  for (const auto& c : cases) {
    vfhost::printJob().postScriptPrinter = c.byte;
    EXPECT_EQ(bool(IsPostScriptPrinter()), c.postscript) << int(c.byte);
  }
  // With nothing written by the host, the answer must still be no, so it may not depend on what
  // the byte held before the call.
  host().override<ad::G_adprint, 4733>(+[](uint8_t*) -> int32_t { return 0; });
  EXPECT_FALSE(IsPostScriptPrinter()) << "a host that writes nothing";
  // Index 0 comes back as the version, and index 15 as host1[14], one lower because the version
  // stands in front.
  l.lastSaveAs[0] = 64;
  l.lastSaveAs[15] = 9;
  adlastsaveasrec r{};
  ASSERT_EQ(adget_doclastsaveas(&r), 0);
  EXPECT_EQ(r.version, 64);
  EXPECT_EQ(r.host1[14], 9);
  // A layout last saved in version 64 or later gets the one-value print
  // type by default (EPS mode: no print style is read).
  gUsingPrintValues = 0;
  EXPECT_EQ(GetBleedSlug(1), 0);
  EXPECT_EQ(gAsymBleedRec.printtype, 2);
  // 63 is the last version below the limit; the call still returns 0, and only printtype shows the
  // difference.
  l.lastSaveAs[0] = 63;
  EXPECT_EQ(GetBleedSlug(1), 0);
  EXPECT_EQ(gAsymBleedRec.printtype, 0);
}

}  // namespace
