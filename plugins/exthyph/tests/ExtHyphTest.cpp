/*
 * Loads the three builds of the hyphenation plug-in into the test host and checks what they do
 * there: activation, the methods they install, the information they list, and the bytes they
 * answer for a word. The host's log and model show what a build asked for and left behind. For the
 * words themselves a scripted engine takes the real one's place; a test fills its state with
 * entries and result codes, then reads back the calls and words that reached it. Engine, resources
 * and language flags have to be arranged before load, because set-up finds the engine and installs
 * the methods then.
 */
#include "ExtHyphTest.h"

#include <algorithm>
#include <cstring>

namespace exthyph_test {
namespace {

using vfhost::HyphenationMethod;
using vfhost::LoadResult;
using vfhost::Plugin;
using Names = std::vector<std::string>;

// Answers n.size() for a name that was not logged. In a chain of "less than" checks the last name
// must therefore also be compared with n.size(), which proves that all of them are present.
size_t At(const Names& n, const std::string& s) { return size_t(std::find(n.begin(), n.end(), s) - n.begin()); }

// Matches at position 0 only, so names that carry arguments after the prefix are counted too.
size_t Count(const Names& n, const std::string& prefix) {
  return size_t(std::count_if(n.begin(), n.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
}

// The id is what the build must hand the host when it accepts.
struct BuildRow {
  const char* name;
  uint32_t id;
};
// Each id is also that of the last method in the build's own table, as the information test
// expects it.
constexpr BuildRow kBuilds[] = {{"exthyph2", FourCC("VSS7")}, {"exthyph3", FourCC("VSSk")}, {"exthyph1", FourCC("VSS2")}};

TEST_F(ExtHyph, ActivationNeedsTheHostFlagThenAcceptsAndRegisters) {
  for (const BuildRow& b : kBuilds) {
    SCOPED_TRACE(b.name);
    // Names asked for from this mark on leave out whatever the builds before this one logged.
    size_t mark = log().mark();
    LoadResult off = load(b.name);
    EXPECT_EQ(off.activation, ADERR_FAIL);
    EXPECT_TRUE(host().plugins().back()->accepts.empty());
    // Without the flag the entry call is the whole log: the build refuses before it asks the host
    // for anything.
    EXPECT_EQ(log().names(mark), (Names{"entry activate"}));

    mark = log().mark();
    LoadResult on = load(b.name, Flagged());
    ASSERT_TRUE(on.setUp()) << on.activation << " " << on.setup;
    Plugin& p = *host().plugins().back();
    ASSERT_EQ(p.accepts.size(), 1u);
    EXPECT_EQ(p.accepts[0].pluginId, b.id);
    EXPECT_EQ(p.accepts[0].a1, 0);
    EXPECT_EQ(p.accepts[0].major, 5);
    EXPECT_EQ(p.accepts[0].version, 0x804E0014u);
    EXPECT_EQ(p.accepts[0].a4, 0);
    EXPECT_EQ(p.hostCall20, std::vector<int32_t>{200});
    Names n = log().names(mark);
    EXPECT_LT(At(n, "rec hostCall20"), At(n, "rec registerAddHooksCallback"));
    EXPECT_LT(At(n, "rec registerAddHooksCallback"), At(n, "rec registerSetupCallback"));
    // Closes the chain: hostCall20 before the hooks, the hooks before the set-up callback, and all
    // three really logged.
    EXPECT_LT(At(n, "rec registerSetupCallback"), n.size());
    ASSERT_EQ(p.codeRuns.size(), 1u);
    EXPECT_EQ(p.codeRuns[0].second, 1);
    std::vector<int32_t> codes;
    for (const vfhost::Registration& r : p.registrations) {
      codes.push_back(r.code);
      EXPECT_EQ(r.mode, 7);
      EXPECT_EQ(r.order, 200);
    }
    // Compared as a list, so the order of registration counts as well as the codes.
    EXPECT_EQ(codes, (std::vector<int32_t>{6, 765, 766, 4}));
    EXPECT_EQ(Count(n, "rec getFunctionGroup "), 103u);
  }
}

TEST_F(ExtHyph, SetupFailsWithoutTheLibraryBeforeAnyGroupAndOnAFailedFill) {
  allLanguages();
  // A main bundle beside which no engine lies.
  std::filesystem::create_directories(disk() + "/Elsewhere.app/Contents");
  cl::SetMainBundlePath(disk() + "/Elsewhere.app");
  LoadResult r = load("exthyph2", Flagged());
  // Acceptance comes before the search for the engine, so a build without its library is accepted
  // and fails only in set-up.
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(r.setup, ADERR_FAIL);
  EXPECT_EQ(Count(log().names(), "rec getFunctionGroup"), 0u);

  // Puts the good bundle path back, so that the second half can fail only through the refused
  // group.
  cl::SetMainBundlePath(host().root + "/VarloFolian.app");
  faults().failGroupRow[40] = -1;
  size_t mark = log().mark();
  r = load("exthyph3", Flagged());
  EXPECT_EQ(r.setup, ADERR_FAIL);
  Names n = log().names(mark);
  // Searched from the end: if the last group request is the refused one, no other followed it.
  auto last = std::find_if(n.rbegin(), n.rend(), [](const std::string& e) { return e.rfind("rec getFunctionGroup", 0) == 0; });
  ASSERT_NE(last, n.rend());
  EXPECT_NE(last->find(" refused"), std::string::npos) << *last;  // the fill stops at the failure
  EXPECT_TRUE(model().hyphenationMethods.empty());
  EXPECT_TRUE(host().plugin("exthyph3")->registrations.empty());
  // A failed fill must leave nothing half done: no method in the model, no registration, and no
  // attempt to install.
  EXPECT_EQ(Count(log().names(mark), "adhandj 922"), 0u);
}

// The first character goes to the top byte: "VSS5" gives 0x56535335. The casts through uint8_t
// keep a character above 0x7F from spreading its sign over the other bytes. It serves ids that
// come from table rows at run time.
uint32_t Code(const char* s) { return uint32_t(uint8_t(s[0])) << 24 | uint8_t(s[1]) << 16 | uint8_t(s[2]) << 8 | uint8_t(s[3]); }

// The value is expected in both value fields of the method; the language is a bit number in its
// language mask.
struct Installed {
  const char* id;
  int16_t language, value;
};

// The methods in want stand in the order of installation, since the test compares them by
// position.
struct InstallRow {
  const char* build;
  uint8_t flags[4];
  std::vector<Installed> want;
  const char* name;
};

// Found by googletest through the argument's type; a failing row then reads "exthyph2 42200000"
// and not as a dump of the struct.
void PrintTo(const InstallRow& r, std::ostream* os) {
  *os << r.build << " " << ExtHyph::Hex(Bytes(r.flags, r.flags + 4));
}

// Each row loads its build afresh: a plug-in is set up once per process.
class Install : public ExtHyph, public testing::WithParamInterface<InstallRow> {};

TEST_P(Install, MethodsFollowTheLanguageFlags) {
  const InstallRow& row = GetParam();
  // Has to be in place before load, as set-up reads the flags when it chooses the methods.
  std::memcpy(model().languageSupport, row.flags, 4);
  ASSERT_TRUE(load(row.build, Flagged()).setUp());
  Names n = log().names();
  EXPECT_EQ(Count(n, "adsystem 4939"), 1u);
  // One installing call per expected method, so a language whose flag is clear must not even be
  // tried.
  EXPECT_EQ(Count(n, "adhandj 922"), row.want.size());
  if (!row.want.empty()) {
    EXPECT_LT(At(n, "adsystem 4939"), At(n, "adhandj 922"));
  }
  const auto& got = model().hyphenationMethods;
  // Fatal on purpose: the loop indexes want by the position in got, and a longer got would read
  // past its end.
  ASSERT_EQ(got.size(), row.want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    const HyphenationMethod& m = got[i];
    SCOPED_TRACE(row.want[i].id);
    EXPECT_EQ(m.id, Code(row.want[i].id));
    EXPECT_EQ(m.value, row.want[i].value);
    EXPECT_EQ(m.value2, row.want[i].value);
    EXPECT_EQ(m.name, row.name);
    EXPECT_NE(m.procedure, nullptr);
    uint32_t words[4] = {0, 0, 0, 0};
    // Language 70 is bit 6 of word 2, so that word is 0x40. Comparing all four words also proves
    // that no second language is set.
    words[row.want[i].language / 32] = 1u << (row.want[i].language % 32);
    EXPECT_TRUE(std::equal(words, words + 4, m.languages));
  }
}

// The flag bits are not the language numbers: bit 7 of the last byte alone brings language 70, and
// bit 5 of the second brings 12. The fourth row sets the bits that exthyph2 ignores; the ones it
// leaves clear, 0x5F, 0xA1, 0 and 0x80, are ten, one for each method of the first row.
INSTANTIATE_TEST_SUITE_P(
    Builds, Install,
    testing::Values(InstallRow{"exthyph2",
                               {0xFF, 0xFF, 0xFF, 0xFF},
                               {{"VSS5", 7, 20},
                                {"VSS6", 12, 20},
                                {"VSS7", 1, 10},
                                {"VSS8", 3, 10},
                                {"VSS9", 4, 10},
                                {"VSSa", 5, 10},
                                {"VSSb", 8, 10},
                                {"VSSc", 9, 10},
                                {"VSSd", 19, 10},
                                {"VSSj", 70, 10}},
                               "Dashes"},
                    InstallRow{"exthyph2", {0, 0, 0, 0x80}, {{"VSSj", 70, 10}}, "Dashes"},
                    InstallRow{"exthyph2", {0x42, 0x20, 0, 0}, {{"VSS5", 7, 20}, {"VSS6", 12, 20}, {"VSS7", 1, 10}}, "Dashes"},
                    InstallRow{"exthyph2", {0xA0, 0x5E, 0xFF, 0x7F}, {}, "Dashes"},
                    InstallRow{"exthyph3", {0xFF, 0xFF, 0xFF, 0xFF}, {{"VSSk", 4, 10}}, "Dashes Italian"},
                    InstallRow{"exthyph3", {0xF7, 0xFF, 0xFF, 0xFF}, {}, "Dashes Italian"},
                    InstallRow{"exthyph1", {0xFF, 0xFF, 0xFF, 0xFF}, {{"VSS4", 7, 0}, {"VSS2", 12, 0}}, "Dashes 5.3"},
                    InstallRow{"exthyph1", {0, 0x20, 0, 0}, {{"VSS2", 12, 0}}, "Dashes 5.3"}));


// The host's own entry leads the handle and stays as it was.
void ExpectHostEntry(const std::vector<vfhost::HyphenationInfoEntry>& e) {
  // Guards e[0] below. A failure here leaves this function only, and the calling test goes on.
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e[0].id, FourCC("VFH0"));
  EXPECT_EQ(Bytes(e[0].bytes4to7, e[0].bytes4to7 + 4), Bytes(4, 0xA5));
  EXPECT_EQ(e[0].name, "Host");
}

TEST_F(ExtHyph, InformationListsEveryMethodOfTheTableWithOneName) {
  struct Row {
    const char* build;
    std::vector<const char*> ids;
    const char* name;
  } rows[] = {{"exthyph2",
               {"VSS3", "VSS5", "VSS6", "VSS8", "VSS9", "VSSa", "VSSb", "VSSc", "VSSd", "VSSe", "VSSf", "VSSg", "VSSj",
                "VSSh", "VSS7"},
               "Dashes"},
              {"exthyph3", {"VSSk"}, "Dashes Italian"},
              {"exthyph1", {"VSS4", "VSS2"}, "Dashes 5.3"}};
  // Nothing installed: the answer does not depend on it.
  for (const Row& r : rows) ASSERT_TRUE(load(r.build, Flagged()).setUp()) << r.build;
  EXPECT_TRUE(model().hyphenationMethods.empty());
  int64_t grown = 0;
  auto e = hyphenationInfo(&grown);
  // 48 bytes for each method of the three tables, 864 in all; the host's own entry is not part of
  // the growth.
  EXPECT_EQ(grown, 48 * (15 + 1 + 2));
  ExpectHostEntry(e);
  std::vector<std::pair<uint32_t, std::string>> want, got;
  // The builds append in the order they were loaded, each in the order of its table, so want is
  // built the same way.
  for (const Row& r : rows)
    for (const char* id : r.ids) want.push_back({Code(id), r.name});
  for (size_t i = 1; i < e.size(); ++i) got.push_back({e[i].id, e[i].name});
  EXPECT_EQ(got, want);
  // The names of the user-interface language, or of language 0 for one
  // without its list.
  for (int16_t language : {3, 5}) {
    adsetlanguagerec rec{};
    rec.header.code = ADCB_SETLANGUAGE;
    rec.language = language;
    EXPECT_EQ(fire(ADCB_SETLANGUAGE, &rec), 0);
    e = hyphenationInfo();
    // The host's entry and 18 methods. Asking again must not add to an earlier answer.
    ASSERT_EQ(e.size(), 19u);
    // Entry 0 is the host's and 1 to 15 belong to exthyph2, so 16 is the one method of exthyph3.
    // Language 3 has its own list of names; 5 falls back to that of language 0.
    EXPECT_EQ(e[16].name, language == 3 ? "Dashes Italienisch" : "Dashes Italian") << language;
  }
}

TEST_F(ExtHyph, LongNamesAreCutToTheirBuffers) {
  const std::string sixty(60, 'n');
  // A string list: the count 2 in two bytes, then "a" and the sixty letters, each behind its
  // length byte. The explicit length keeps the leading zero byte, and the split literal keeps "a"
  // from being read as part of the hex escape.
  std::string list = std::string("\x00\x02", 2) + "\x01" "a" + char(60) + sixty;
  editedTree("exthyph2", [&] { SetResource("STR#", 20000, &list); }, false);
  // This one bit selects VSSj alone, hence the single method below.
  model().languageSupport[3] = 0x80;
  ASSERT_TRUE(load("exthyph2", Flagged()).setUp());
  ASSERT_EQ(model().hyphenationMethods.size(), 1u);
  // The same sixty letters are cut to 31 for an installed method and to 37 in the information
  // entries further down.
  EXPECT_EQ(model().hyphenationMethods[0].name, std::string(31, 'n'));
  auto e = hyphenationInfo();
  ASSERT_EQ(e.size(), 16u);
  ExpectHostEntry(e);
  for (size_t i = 1; i < e.size(); ++i) EXPECT_EQ(e[i].name, std::string(37, 'n'));
}

// The scripted engine answers four entries, one of each level 0 to 3 at
// positions 0 to 3.
void FourLevels(DashesScript& s) {
  s.index = 4;
  // Position and level are the same number, so the bytes of the answer show directly which levels
  // passed.
  for (uint8_t k = 0; k < 4; ++k) s.entries[k] = {k, k};
}

TEST_F(ExtHyph, OneLevelForAllTheMethodsOfThePlugIn) {
  // Called before load, since it moves the main bundle path beside which the plug-in looks for its
  // engine. Both then open the same library file and so share one script state.
  DashesScript* s = scripted("exthyph2");
  ASSERT_NE(s, nullptr);
  allLanguages();
  ASSERT_TRUE(load("exthyph2", Flagged()).setUp());
  FourLevels(*s);
  // Position p sets byte p + 1. An entry passes when its level is below the one set: level 3 lets
  // 0, 1 and 2 through, giving bytes 1 to 3. Level 0 passes all four, as 4 does.
  struct Row {
    const char* method;
    int16_t level;
    Bytes want;  // "abcdef" in German
  } rows[] = {{nullptr, 0, {0, 1, 1, 1, 0, 0, 0, 0}},   // the initial level 3
              {"VSSx", 0, {0, 1, 1, 1, 0, 0, 0, 0}},    // not the plug-in's
              {"VSS3", 0, {0, 1, 1, 1, 1, 0, 0, 0}},    // never installed, still the plug-in's
              {"VSS7", 1, {0, 1, 0, 0, 0, 0, 0, 0}},
              {"VSSj", 4, {0, 1, 1, 1, 1, 0, 0, 0}},
              {"VSS3", 2, {0, 1, 1, 0, 0, 0, 0, 0}}};
  // The rows build on each other. The level stays from row to row, and the second still gives the
  // answer of level 3 because VSSx changes nothing.
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << (r.method ? r.method : "-") << " " << r.level);
    if (r.method) {
      EXPECT_EQ(setHyphenationLevel(Code(r.method), r.level), 0);
    }
    EXPECT_EQ(Hex(hyphenate("abcdef", 3)), Hex(r.want));
  }
}

TEST_F(ExtHyph, TheMethodValueMustMatchTheLanguage) {
  // In exthyph2 languages 7 and 12 go with the value 20, the others here with 10; exthyph1 has 0
  // for its two languages. Only the value is matched, not the method's own language: language 10
  // is accepted with VSS7, which was installed for language 1.
  struct Row {
    const char* build;
    int16_t language;
    const char* method;  // whose value the host passes
    const char* init;  // the init entry the engine saw; null: refused
  } rows[] = {{"exthyph2", 7, "VSS5", "SweInit 9"},  {"exthyph2", 12, "VSS6", "BokInit 7"},
              {"exthyph2", 1, "VSS7", "Fr1Init 4"},  {"exthyph2", 10, "VSS7", "SpaInit 3"},
              {"exthyph2", 7, "VSS7", nullptr},      {"exthyph2", 1, "VSS5", nullptr},
              {"exthyph2", 12, "VSS9", nullptr},     {"exthyph1", 7, "VSS4", "SweInit 9"},
              {"exthyph1", 12, "VSS2", "BokInit 7"}, {"exthyph1", 1, "VSS4", nullptr}};
  DashesScript* s2 = scripted("exthyph2");
  DashesScript* s1 = nullptr;
  {
    // Both builds' scripted engines: the second dlopen keeps the first.
    void* h = ::dlopen(Library(VF_SCRIPTED_ROOT, "exthyph1").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr);
    // The fixture keeps a single script library, so the second one is opened and its state fetched
    // by hand.
    s1 = reinterpret_cast<DashesScript* (*)()>(::dlsym(h, "DashesScriptState"))();
    allLanguages();
    ASSERT_TRUE(load("exthyph2", Flagged()).setUp());
    ASSERT_TRUE(load("exthyph1", Flagged()).setUp());
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << r.build << " " << r.language << " " << r.method);
      // Character 7 of the build's name is its digit.
      DashesScript& s = *(r.build[7] == '2' ? s2 : s1);
      s.calls.clear();
      s.index = 1;
      s.entries[0] = {1, 0};
      Bytes got = hyphenate("abcd", r.language, Code(r.method));
      // Four letters answer six bytes; the entry at position 1 shows up in byte 2.
      EXPECT_EQ(Hex(got), r.init ? "000001000000" : "000000000000");
      if (r.init) {
        EXPECT_EQ(s.calls, (Names{std::string(r.init) + " from -1", "hyphenate"}));
      } else {
        // A refused word must not reach the engine at all, not even its init entry.
        EXPECT_TRUE(s.calls.empty());
      }
    }
    // The host quits while h still holds the library, which is closed only afterwards.
    host().quit();
    ::dlclose(h);
  }
}

TEST_F(ExtHyph, InitRunsForEveryWordAndFailuresClearTheWord) {
  DashesScript* s = scripted("exthyph2");
  ASSERT_NE(s, nullptr);
  allLanguages();
  ASSERT_TRUE(load("exthyph2", Flagged()).setUp());
  s->index = 1;
  s->entries[0] = {2, 0};
  EXPECT_EQ(Hex(hyphenate("abcdef", 3)), "0000000100000000");
  EXPECT_EQ(Hex(hyphenate("abcdef", 3)), "0000000100000000");
  // The second word is in the same language and still runs init again.
  EXPECT_EQ(s->calls, (Names{"GerInit 5 from -1", "hyphenate", "GerInit 5 from -1", "hyphenate"}));
  // Host language 17 is engine language 16, which has no init entry.
  s->calls.clear();
  EXPECT_EQ(Hex(hyphenate("abcdef", 17, FourCC("VSS7"))), "0000000000000000");
  EXPECT_TRUE(s->calls.empty());
  // A failed init, and a word hyphenate refuses.
  s->initResult[5] = 2;
  EXPECT_EQ(Hex(hyphenate("abcdef", 3)), "0000000000000000");
  // A nonzero init result ends the word there, with no hyphenate call after it.
  EXPECT_EQ(s->calls, (Names{"GerInit 5 from -1"}));
  // Init succeeds again, so the zeros that follow come from hyphenate's own result. The script
  // still offers its entry, which must be ignored.
  s->initResult[5] = 0;
  s->hyphenateResult = 1;
  EXPECT_EQ(Hex(hyphenate("abcdef", 3)), "0000000000000000");
  // Another language, another entry.
  s->calls.clear();
  s->hyphenateResult = 0;
  EXPECT_EQ(Hex(hyphenate("abcdef", 9)), "0000000100000000");  // Danish: DanInit
  EXPECT_EQ(s->calls.front(), "DanInit 10 from -1");
}

TEST_F(ExtHyph, EntriesBecomeFlagsBetweenTheWordsCharacters) {
  DashesScript* s = scripted("exthyph2");
  ASSERT_NE(s, nullptr);
  allLanguages();
  ASSERT_TRUE(load("exthyph2", Flagged()).setUp());
  // A marker that no row uses as a real index, so 0 and -3 can be passed through as they are.
  constexpr int16_t kCount = INT16_MIN;
  // Six letters have five gaps, positions 0 to 4, and position p sets byte p + 1. Byte 0 and the
  // last two stay zero.
  struct Row {
    const char* what;
    std::vector<DashesHyphen> entries;
    int16_t index;  // kCount: the entries' count
    const char* want;  // the 8 bytes of "abcdef"
  } rows[] = {{"p 3 level 0", {{3, 0}}, kCount, "0000000001000000"},
              {"levels 0 to 3, level 3", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, kCount, "0001010100000000"},
              {"255 skipped whatever its level", {{255, 0}, {1, 0}}, kCount, "0000010000000000"},
              {"p 4 is the last gap", {{4, 0}}, kCount, "0000000000010000"},
              {"p 5 and p 6 are past the word", {{5, 0}, {6, 0}, {200, 0}}, kCount, "0000000000000000"},
              {"no entries", {}, 0, "0000000000000000"},
              {"negative count", {{1, 0}}, -3, "0000000000000000"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Wipes the entries of the row before. The filler gives no flag itself: position 7 is past the
    // word and level 9 above the level in force.
    std::fill(std::begin(s->entries), std::end(s->entries), DashesHyphen{7, 9});
    std::copy(r.entries.begin(), r.entries.end(), s->entries);
    s->index = r.index == kCount ? int16_t(r.entries.size()) : r.index;
    EXPECT_EQ(Hex(hyphenate("abcdef", 3)), r.want);
  }
  // 300 entries read as 255: entry 254 counts, entry 255 does not.
  std::fill(std::begin(s->entries), std::end(s->entries), DashesHyphen{255, 0});
  // Entry 254 would set byte 2 and entry 255 byte 3; only byte 2 appears, so reading stops after
  // 255 entries. The rest hold position 255, which is skipped.
  s->entries[254] = {1, 0};
  s->entries[255] = {2, 0};
  s->index = 300;
  EXPECT_EQ(Hex(hyphenate("abcdef", 3)), "0000010000000000");
}


// What the engine received for each word.
std::vector<std::string> Words(const DashesScript& s) {
  std::vector<std::string> out;
  for (const Bytes& w : s.words) out.push_back(ExtHyph::Hex(w));
  return out;
}

TEST_F(ExtHyph, TheEngineGetsTheLanguagesCharset) {
  DashesScript* s = scripted("exthyph2");
  ASSERT_NE(s, nullptr);
  allLanguages();
  ASSERT_TRUE(load("exthyph2", Flagged()).setUp());
  // Host bytes against the hex of what the engine receives. A code without a counterpart becomes 0
  // but keeps its place, so the engine's positions still fit the host's word.
  struct Row {
    int16_t language;
    std::string host, engine;
  } rows[] = {
      {3, "G\x8Artner", "47E472746E6572"},            // Mac Roman to ISO-8859-1: ä
      {1, "\x8E" "t\x8E", "E974E9"},                  // é
      {70, "Stra\xA7" "e", "53747261DF65"},  // ß
      {3, "\xCF" "a", "0061"},                        // œ: not in ISO-8859-1
      {3, std::string("\x05\x1F", 2), "0000"},        // below the map
      {49, "\x80\xE0\xDF", "B0D0EF"},                 // Mac Cyrillic to ISO-8859-5: А а я
      {43, "\x87\x8A", "E1E4"},                       // Mac Central European to ISO-8859-2: á ä
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.language);
    // The script gathers words until cleared; without this each row would also see those before
    // it.
    s->words.clear();
    hyphenate(r.host, r.language, FourCC("VSS7"));
    EXPECT_EQ(Words(*s), std::vector<std::string>{r.engine});
  }
}

TEST_F(ExtHyph, MapsWrapBelowTheirFirstCodeAndMissingMapsGiveZero) {
  // German's map starts at 0xF0 with 32 codes; Italian's is missing; and
  // so is the index in the second tree.
  std::string wrap = "\xF0\x20";
  // After the first code and the number of codes come the 32 results, 0x40 to 0x5F.
  for (int i = 0; i < 32; ++i) wrap += char(0x40 + i);
  DashesScript* s = editedTree("exthyph2", [&] {
    SetResource("CMAP", 305, &wrap);
    SetResource("CMAP", 302, nullptr);
  }, true);
  ASSERT_NE(s, nullptr);
  allLanguages();
  ASSERT_TRUE(load("exthyph2", Flagged()).setUp());
  // Code 0x05 is at (0x05 - 0xF0) mod 256 = 0x15 in the map and gives 0x55. Code 0x30 falls at
  // 0x40, past the 32 codes, and gives 0. The order of the rows matters: languages with and
  // without a map alternate, so a map kept from the row before would show.
  struct Row {
    int16_t language;
    std::string host, engine;
  } rows[] = {{3, std::string("\x05\x30\xF0\x0F", 4), "5500405F"},  // (c - 0xF0) mod 256 below 0x20
              {0, "ab", "6162"},
              {4, "ab", "0000"},  // no map
              {4, "ab", "0000"},  // still none: the English map is not kept for it
              {0, "ab", "6162"},
              {3, "\xF1", "41"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.language << " " << Hex(Bytes(r.host.begin(), r.host.end())));
    s->words.clear();
    hyphenate(r.host, r.language, FourCC("VSS7"));
    EXPECT_EQ(Words(*s), std::vector<std::string>{r.engine});
  }
}

TEST_F(ExtHyph, WithoutTheIndexEveryCodeIsZero) {
  DashesScript* s = editedTree("exthyph2", [&] { SetResource("IMAP", 256, nullptr); }, true);
  ASSERT_NE(s, nullptr);
  allLanguages();
  ASSERT_TRUE(load("exthyph2", Flagged()).setUp());
  hyphenate("ab", 0, FourCC("VSS7"));
  hyphenate("\x8A", 3);
  // The words still arrive at full length, with zero for every character.
  EXPECT_EQ(Words(*s), (std::vector<std::string>{"0000", "00"}));
}

TEST_F(ExtHyph, APurgedMapIsReadAgain) {
  DashesScript* s = scripted("exthyph2");
  ASSERT_NE(s, nullptr);
  allLanguages();
  ASSERT_TRUE(load("exthyph2", Flagged()).setUp());
  hyphenate("\x8A", 3);
  // The cached map is the resource's handle: empty it as purging would.
  int16_t cur = CurResFile();
  // Get1Resource searches the current file only, so the plug-in's file is made current for the
  // call and the former one put back.
  UseResFile(host().plugin("exthyph2")->resFile);
  Handle map = Get1Resource(FourCC("CMAP"), 305);
  UseResFile(cur);
  ASSERT_NE(map, nullptr);
  // The handle stays valid and only its block goes, so a pointer test on the handle alone would
  // not notice.
  EmptyHandle(map);
  ASSERT_EQ(*map, nullptr);
  hyphenate("\x8A", 3);
  EXPECT_EQ(Words(*s), (std::vector<std::string>{"E4", "E4"}));
  // The same handle is filled again rather than replaced.
  EXPECT_NE(*map, nullptr);
}

bool Loaded(const std::string& path) {
  // RTLD_NOLOAD answers a handle only for a library already in the process. It still adds a
  // reference, which must be dropped or the check itself would keep the library loaded.
  void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) ::dlclose(h);
  return h != nullptr;
}

TEST_F(ExtHyph, DeactivationUnloadsTheEngineOnce) {
  // The real engine, which this test does not open itself; a handle of its own would keep the
  // library loaded past deactivation.
  const std::string lib = Library(VF_ROOT_DIR, "exthyph1");
  EXPECT_FALSE(Loaded(lib));
  ASSERT_TRUE(load("exthyph1", Flagged()).setUp());
  EXPECT_TRUE(Loaded(lib));
  advoidrec rec{};
  rec.header.code = ADCB_DEACTIVATE;
  EXPECT_EQ(fire(ADCB_DEACTIVATE, &rec), 0);
  EXPECT_FALSE(Loaded(lib));
  // With the engine already gone, a second deactivation must still succeed and change nothing.
  EXPECT_EQ(fire(ADCB_DEACTIVATE, &rec), 0);
  EXPECT_FALSE(Loaded(lib));
}

}  // namespace
}  // namespace exthyph_test
