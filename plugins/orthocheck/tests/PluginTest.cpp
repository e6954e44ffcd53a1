// The spelling plug-in through the stand-in host and its spell-check
// service fake: setup over dictionary folders of its own, then the steps.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Files.h"
#include "vfhost/Fakes.h"
#include "vfhost/HostTest.h"

namespace {

namespace fs = std::filesystem;
using vfhost::host;

// Drives the spelling plug-in from load to clean-up inside a throwaway folder tree. The fixture
// puts an application folder, a copy of the plug-in and a dictionary folder under a temporary
// directory, then points the host's root, the main bundle path and a mounted volume there. A test
// writes its dictionary files first, installs the fake spell service next and loads last, because
// setup depends on both. The languages the fake was given, the registered codes and the answers of
// the service calls are then compared.
class Orthocheck : public vfhost::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // A fatal assertion leaves just the function it stands in, so a failure in the base class has
    // to be asked for here.
    if (HasFatalFailure()) return;
    std::string t = (fs::temp_directory_path() / "orthocheck-XXXXXX").string();
    // mkdtemp writes the final name over the six X in place, which is why it gets the string's own
    // buffer and tree_ is set afterwards.
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    tree_ = t;
    fs::create_directories(tree_ + "/VarloFolian.app/Contents");
    fs::create_directories(dicts());
    // fs::copy makes the last folder of its target but not the parents. Addendix exists by now
    // because dicts() lies inside it.
    fs::copy(std::string(VF_ROOT_DIR) + "/Addendix/orthocheck.adx", tree_ + "/Addendix/orthocheck.adx",
             fs::copy_options::recursive);
    host().root = tree_;
    cl::SetMainBundlePath(tree_ + "/VarloFolian.app");
    cl::MountVolume("VFApp", tree_, false);  // the files are found by their HFS paths
  }
  void TearDown() override {
    HostTest::TearDown();
    // With an error code remove_all reports trouble without throwing, so a leftover folder does
    // not fail the test.
    std::error_code ec;
    fs::remove_all(tree_, ec);
  }
  std::string dicts() const { return tree_ + "/Addendix/Dictionaries"; }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dicts() + "/" + name, std::ios::binary) << bytes;
  }
  // Empty files are enough for setup to succeed; their presence is what counts here.
  void Required() {
    for (const char* n : {"Dtdflt.cfg", "Dtcrnn", "Dtexpr.skp"}) Write(n, "");
  }
  // nn is pasted into the names as it stands, so it needs its leading zero: "01" gives dt01.bin,
  // dt01.cut, dt01.prl and dtco01. A slot is served when all four exist.
  void Slot(const std::string& nn) {
    for (const std::string& n : {"dt" + nn + ".bin", "dt" + nn + ".cut", "dt" + nn + ".prl", "dtco" + nn})
      Write(n, "");
  }
  // A real language 1 built by dictc: code, dictionary and definitions.
  void German() {
    // These codes run from 32 to 47, clear of the letters' 1 to 26.
    std::string code = "letter-rule off\nstring s\n0x0A 45\n0x20 32\n' 34\n0x2A 35\n, 33\n- 36\n. 40\n/ 47\n";
    // Both cases share one code: "H" and "h" are both 8. A lower-case line also names its capital,
    // so 'a' gives "a 1 A".
    for (char c = 'A'; c <= 'Z'; ++c) code += std::string(1, c) + " " + std::to_string(c - 'A' + 1) + "\n";
    for (char c = 'a'; c <= 'z'; ++c)
      code += std::string(1, c) + " " + std::to_string(c - 'a' + 1) + " " + char(c - 32) + "\n";
    Write("code.src", code);
    Write("words.txt", "Bauer\nHaus\nHof\nStein\nWald\nbaum\nhaus\nhausen\nhof\nstein\nweg\n");
    ASSERT_EQ(Dictc("code code.src dtco01"), 0);
    ASSERT_EQ(Dictc("dictionary words.txt dt01.bin"), 0);
    Write("Dtdflt.cfg", "DT00 prbs=0;\nDT01 usuk=0;\n");
    for (const char* n : {"Dtcrnn", "Dtexpr.skp", "dt01.cut", "dt01.prl"}) Write(n, "");
  }
  // Runs dictc inside the dictionary folder, so the arguments can be bare file names. The && makes
  // the status 0 only when both the cd and dictc succeed.
  int Dictc(const std::string& args) {
    std::string cmd = "cd '" + dicts() + "' && " + DICTC + " " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str());
  }
  vfhost::LoadResult Load() { return load("orthocheck"); }
  // Codes come in the order of registration; the list is empty when the plug-in registered
  // nothing.
  std::vector<int32_t> Codes() {
    std::vector<int32_t> codes;
    for (const auto& p : host().plugins())
      if (p->name == "orthocheck")
        for (const vfhost::Registration& r : p->registrations) codes.push_back(r.code);
    return codes;
  }
  std::string tree_;
};

TEST_F(Orthocheck, ActivationAndTheStepsAtTheServiceCodes) {
  Required();
  Slot("01");
  vfhost::fakes::SpellService();
  const int32_t base = vfhost::fakes::SpellBase();
  ASSERT_NE(base, 0);
  // Taken before the load, so that the names read from the log later include those the load itself
  // causes.
  size_t mark = log().mark();
  const vfhost::LoadResult r = Load();
  EXPECT_EQ(r.activation, 0);
  ASSERT_TRUE(r.setUp());
  const vfhost::Plugin& p = *host().plugins().back();
  ASSERT_EQ(p.accepts.size(), 1u);
  EXPECT_EQ(p.accepts[0].pluginId, FourCC("VSAp"));
  EXPECT_EQ(p.accepts[0].major, 5);
  EXPECT_EQ(p.accepts[0].version, 0x804E0014u);
  std::vector<int32_t> codes = Codes();
  ASSERT_GE(codes.size(), 5u);
  // Compares the tail, because other registrations may come before it. The size check above keeps
  // end() - 5 inside the vector.
  EXPECT_EQ(std::vector<int32_t>(codes.end() - 5, codes.end()),
            (std::vector<int32_t>{base + 9, base + 10, base + 11, base + 12, base + 13}));
  std::vector<std::string> names = log().names(mark);
  EXPECT_EQ(std::count(names.begin(), names.end(), "fake VFSp 0"), 1);
  // One slot can serve two host languages: 01 stands for both 3 and 19.
  EXPECT_EQ(vfhost::fakes::SpellLanguages(), (std::vector<int16_t>{3, 19}));
}

// Each test runs in a process of its own: one host, one load.
TEST_F(Orthocheck, Slot40AloneServesHost70) {
  Required();
  Slot("40");
  Write("dt03.bin", "");  // an incomplete slot serves nothing
  vfhost::fakes::SpellService();
  ASSERT_TRUE(Load().setUp());
  EXPECT_EQ(vfhost::fakes::SpellLanguages(), (std::vector<int16_t>{70}));
}

// Three complete slots give two languages: 22 is served as 0 and 02 as 2, while 08 adds nothing
// and does not make setup fail.
TEST_F(Orthocheck, SlotsWithoutHostLanguageAreNotServed) {
  Required();
  for (const char* s : {"22", "02", "08"}) Slot(s);
  vfhost::fakes::SpellService();
  ASSERT_TRUE(Load().setUp());
  EXPECT_EQ(vfhost::fakes::SpellLanguages(), (std::vector<int16_t>{0, 2}));
}

// A missing service is no error: setup succeeds, but no code is registered.
TEST_F(Orthocheck, WithoutTheServiceNothingIsRegistered) {
  Required();
  Slot("01");
  size_t mark = log().mark();
  EXPECT_TRUE(Load().setUp());
  EXPECT_TRUE(Codes().empty());
  std::vector<std::string> names = log().names(mark);
  EXPECT_EQ(std::count(names.begin(), names.end(), "fake VFSp 0"), 0);
}

TEST_F(Orthocheck, AMissingRequiredFileFailsSetup) {
  Required();
  Slot("01");
  fs::remove(dicts() + "/Dtexpr.skp");
  vfhost::fakes::SpellService();
  const vfhost::LoadResult r = Load();
  EXPECT_EQ(r.setup, ADERR_FAIL);
  // A failed setup must leave nothing half done, neither a language at the service nor a
  // registered code.
  EXPECT_TRUE(vfhost::fakes::SpellLanguages().empty());
  EXPECT_TRUE(Codes().empty());
}

TEST_F(Orthocheck, CheckAndProposalsThroughTheService) {
  German();
  vfhost::fakes::SpellService();
  ASSERT_TRUE(Load().setUp());
  EXPECT_EQ(openDictionary(3), 0);
  vfhost::SpellCheck known = spellcheck("Haus", 3);
  EXPECT_EQ(known.result, 0);
  EXPECT_EQ(known.suspect, 0);
  vfhost::SpellCheck unknown = spellcheck("Hxus", 3);
  EXPECT_EQ(unknown.result, 0);
  EXPECT_EQ(unknown.suspect, 1);
  // A known word is a success with an empty answer, not an error.
  vfhost::SpellProposals none = proposals("Haus", 3);
  EXPECT_EQ(none.result, 0);
  EXPECT_EQ(none.count, 0);
  EXPECT_EQ(none.handleSize, 0);
  vfhost::SpellProposals some = proposals("Hxus", 3);
  EXPECT_EQ(some.result, 0);
  EXPECT_EQ(some.count, int16_t(some.words.size()));
  EXPECT_NE(std::find(some.words.begin(), some.words.end(), "Haus"), some.words.end());
  // Only filled slots are copied: no empty text, each proposal once.
  EXPECT_EQ(std::find(some.words.begin(), some.words.end(), ""), some.words.end());
  // adjacent_find sees equal neighbours only, so a sorted copy is searched for duplicates.
  std::vector<std::string> sorted = some.words;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  closeDictionary();
  cleanUp();
}

// The shipped folder serves its four slots, five host languages.
TEST_F(Orthocheck, TheShippedDictionaries) {
  fs::copy(std::string(VF_ROOT_DIR) + "/Addendix/Dictionaries", dicts(), fs::copy_options::overwrite_existing | fs::copy_options::recursive);
  vfhost::fakes::SpellService();
  ASSERT_TRUE(Load().setUp());
  std::vector<int16_t> ids = vfhost::fakes::SpellLanguages();
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int16_t>{0, 2, 3, 19, 70}));
  // In Mac Roman 0x9F is the u umlaut and 0xA7 the sharp s. The literal for "Strasse" with sharp s
  // is split before its "e", since "e" is a hex digit and would be read as part of the escape.
  const struct {
    const char* word;  // Mac Roman
    int16_t language;
    uint8_t suspect;
  } rows[] = {
      {"Haus", 3, 0},        {"Hxus", 3, 1},   {"T\x9Fr", 70, 0},  {"Fluss", 70, 0}, {"Flu\xA7", 19, 0},
      {"usw.", 70, 0},       {"color", 0, 0},  {"colour", 2, 0},    {"colr", 0, 1},   {"Stra\xA7" "e", 3, 0},
  };
  for (const auto& r : rows) {
    // Nothing is closed between rows, so opening a language again must also return 0: language 3
    // comes up three times.
    EXPECT_EQ(openDictionary(r.language), 0) << r.word;
    vfhost::SpellCheck c = spellcheck(r.word, r.language);
    EXPECT_EQ(c.result, 0) << r.word;
    EXPECT_EQ(c.suspect, r.suspect) << r.word;
  }
  vfhost::SpellProposals p = proposals("Hxus", 3);
  EXPECT_NE(std::find(p.words.begin(), p.words.end(), "Haus"), p.words.end());
  // Closing closes every file: languages loaded before are read afresh,
  // never through numbers the files of a later load now hold.
  closeDictionary();
  EXPECT_EQ(openDictionary(70), 0);
  EXPECT_EQ(spellcheck("T\x9Fr", 70).suspect, 0);
  // Languages 3 and 2 were not opened again after the close, so the check has to load them by
  // itself.
  EXPECT_EQ(spellcheck("Haus", 3).suspect, 0);
  EXPECT_EQ(spellcheck("Hxus", 3).suspect, 1);
  EXPECT_EQ(spellcheck("colour", 2).suspect, 0);
  closeDictionary();
  cleanUp();
}

TEST_F(Orthocheck, AnUnreadableDictionaryFailsTheOpen) {
  German();
  vfhost::fakes::SpellService();
  ASSERT_TRUE(Load().setUp());
  // Swapped after the load, so that setup still finds a complete slot and the failure falls to the
  // open. A folder of the same name exists but cannot be read as a file.
  fs::remove(dicts() + "/dt01.bin");
  fs::create_directory(dicts() + "/dt01.bin");
  EXPECT_EQ(openDictionary(3), -43);
  vfhost::SpellCheck failed = spellcheck("Haus", 3);
  EXPECT_EQ(failed.result, -43);
  EXPECT_EQ(failed.suspect, 2);  // left alone on failure
  cleanUp();
}

}  // namespace

namespace {

// The engine's prefix holds 159 characters: a longer folder fails setup.
TEST_F(Orthocheck, ADictionaryFolderTooLongFailsSetup) {
  // The part below tree_ alone is 1 + 150 + 23 = 174 characters with "/Addendix/Dictionaries/", so
  // the limit is passed wherever the temporary directory lies.
  const std::string deep = tree_ + "/" + std::string(150, 'x');
  fs::create_directories(deep + "/VarloFolian.app/Contents");
  fs::create_directories(deep + "/Addendix/Dictionaries");
  fs::copy(tree_ + "/Addendix/orthocheck.adx", deep + "/Addendix/orthocheck.adx", fs::copy_options::recursive);
  host().root = deep;
  cl::SetMainBundlePath(deep + "/VarloFolian.app");
  const std::string d = deep + "/Addendix/Dictionaries/";
  // The required files and a full slot 01 are all there, which leaves the length as the reason for
  // the failure.
  for (const char* n : {"Dtdflt.cfg", "Dtcrnn", "Dtexpr.skp", "dt01.bin", "dt01.cut", "dt01.prl", "dtco01"})
    std::ofstream(d + n) << "";
  vfhost::fakes::SpellService();
  EXPECT_EQ(Load().setup, ADERR_FAIL);
  EXPECT_TRUE(vfhost::fakes::SpellLanguages().empty());
}

}  // namespace
