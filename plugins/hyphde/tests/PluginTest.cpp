// The plug-in through the stand-in host: activation, setup, the method it
// installs and words hyphenated through the host's callback.
#include <cstring>
#include <filesystem>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/MacMemory.h"
#include "glue/Records/Hyphenation.h"
#include "vfhost/HostTest.h"

namespace {

using vfhost::host;
using E = std::tuple<int, int, int>;

// The tests share this fixture, which loads the plug-in with the flag it needs and flattens the
// host's break records into position, kind and character, so that a whole word can be compared in
// one expression. loadFlagged() has to run before entries(), because the plug-in puts its method
// into the model during the load.
class Hyphde : public vfhost::HostTest {
 protected:
  // Activation answers ADERR_FAIL without this bit, so a test that wants a working method has to
  // pass it.
  static vfhost::LoadOptions Flagged() {
    vfhost::LoadOptions o;
    o.flags = 0x0008;
    return o;
  }
  // The language bits go into the model before the load, so they are in place when setup runs. A
  // failed ASSERT leaves only this helper, not the test that called it.
  void loadFlagged() {
    model().languageSupport[0] = 0x40 | 0x10 | 0x08 | 0x04 | 0x02;
    model().languageSupport[1] = 0x01 | 0x80;
    model().languageSupport[3] = 0x80;
    ASSERT_TRUE(load("hyphde", Flagged()).setUp());
  }
  // The position counts the letters before the break: "Kiste" with 3 is Kis-te. The callback's own
  // code goes to result when the caller passes one.
  std::vector<E> entries(const std::string& word, int16_t language, int16_t worst = 7, int32_t* result = nullptr) {
    std::vector<E> out;
    for (const adhyphenationbreak& b : hyphenateEntries(word, language, worst, result))
      out.emplace_back(b.position, b.kind, b.character);
    return out;
  }
};

TEST_F(Hyphde, WithoutTheHostFlagNothingIsRegistered) {
  const vfhost::LoadResult r = load("hyphde");
  EXPECT_EQ(r.activation, ADERR_FAIL);
  // The host lists the plug-in even when activation fails, which lets the test look at its
  // registrations.
  EXPECT_TRUE(host().plugins().back()->registrations.empty());
}

TEST_F(Hyphde, RefusedByTheHostNothingIsRegistered) {
  // The refusal must be in place before the load, since activation runs inside it.
  host().faults().refuse.insert(FourCC("VPDH"));
  const vfhost::LoadResult r = load("hyphde", Flagged());
  EXPECT_EQ(r.activation, ADERR_FAIL);
  EXPECT_TRUE(host().plugins().back()->registrations.empty());
}

TEST_F(Hyphde, ActivationSetupAndTheMethod) {
  loadFlagged();
  vfhost::Plugin& p = *host().plugins().back();
  ASSERT_EQ(p.accepts.size(), 1u);
  EXPECT_EQ(p.accepts[0].pluginId, FourCC("VPDH"));
  EXPECT_EQ(p.accepts[0].major, 5);
  EXPECT_EQ(p.accepts[0].version, 0x804E0014u);
  std::vector<int32_t> codes;
  for (const vfhost::Registration& r : p.registrations) codes.push_back(r.code);
  // Comparing vectors checks the order of registration as well as the codes.
  EXPECT_EQ(codes, (std::vector<int32_t>{712, 6, 766, 868, 4, 951}));
  ASSERT_EQ(model().hyphenationMethods.size(), 1u);
  const vfhost::HyphenationMethod& m = model().hyphenationMethods[0];
  EXPECT_EQ(m.id, FourCC("VPDH"));
  EXPECT_EQ(m.name, "Extended 2");
  EXPECT_EQ(m.value, 10);
  EXPECT_EQ(m.procedure, nullptr);
  for (int l : {1, 3, 4, 5, 7, 9, 19, 70}) EXPECT_TRUE(m.serves(int16_t(l))) << l;
  // Language 2 stays outside the method, and the callback test below uses it as its unregistered
  // language.
  EXPECT_FALSE(m.serves(2));
  // The file type of the exception files, and the plug-in's resource file.
  int fileTypes = 0, resourceFiles = 0;
  for (const vfhost::LogEntry& e : host().log().entries()) {
    if (e.name == "adfile 4639") {
      ++fileTypes;
      EXPECT_EQ(e.args, (std::vector<int64_t>{FourCC("VPDH"), 4, FourCC("VHYF"), 1, 0}));
    }
    // The comparison adds 0 or 1, so the total is the number of matching calls.
    resourceFiles += e.name == "adaddendix 2530";
  }
  EXPECT_EQ(fileTypes, 1);
  EXPECT_EQ(resourceFiles, 1);
}

TEST_F(Hyphde, GermanWordsThroughTheCallback) {
  loadFlagged();
  // Language 3 follows the older German spelling, where ck splits as k-k: the break after "Zuc"
  // carries a 'k' that replaces the c, giving Zuk-ker. Language 70 keeps ck together, so its plain
  // break after two letters gives Zu-cker.
  EXPECT_EQ(entries("Zucker", 3), (std::vector<E>{{3, 3, 'k'}}));
  EXPECT_EQ(entries("Zucker", 70), (std::vector<E>{{2, 0, 0}}));
  // Kind 1 adds a letter: "Schif" gains an 'f' before the hyphen, giving Schiff-fahrt. The newer
  // spelling already has three f's, so the next case needs only a plain break after six letters.
  EXPECT_EQ(entries("Schiffahrt", 3), (std::vector<E>{{5, 1, 'f'}}));
  EXPECT_EQ(entries("Schifffahrt", 70), (std::vector<E>{{6, 0, 0}}));
  EXPECT_EQ(entries("Kiste", 3), (std::vector<E>{{2, 0, 0}}));
  EXPECT_EQ(entries("Kiste", 70), (std::vector<E>{{3, 0, 0}}));
  // The only syllable break would leave a single letter on the first line, so none is offered.
  EXPECT_EQ(entries("Ufer", 70), (std::vector<E>{}));
  EXPECT_EQ(entries("Silbentrennung", 70, 0), (std::vector<E>{}));  // worst grade 0
  // An unregistered host language reaches the engine as language 22, which
  // keeps three letters after the last break.
  int32_t result = -1;
  const std::vector<E> english = entries("understanding", 2, 7, &result);
  EXPECT_EQ(result, 0);
  // "understanding" has 13 letters: a break at 10 leaves three and passes, one at 11 leaves two
  // and fails.
  for (const E& b : english) EXPECT_GE(13 - std::get<0>(b), 3);
}

// A data folder without the Danish table file: the engine's load fails,
// the callback answers its code with no entries, and the next word tries
// the load again.
TEST_F(Hyphde, EngineFailureAnswersItsCode) {
  namespace fs = std::filesystem;
  // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/hyphde-tree-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path tree = tmpl;
  // The data is looked up beside the application bundle, so the bundle folder and Addendix need
  // the same parent.
  fs::create_directories(tree / "VarloFolian.app");
  fs::create_directories(tree / "Addendix");
  fs::copy(HYPHDE_DATA, tree / "Addendix" / "resource", fs::copy_options::recursive);
  fs::remove(tree / "Addendix" / "resource" / "dhta14");
  cl::SetMainBundlePath((tree / "VarloFolian.app").string());
  // Setup succeeds although a table is missing; the gap shows only when a Danish word arrives.
  loadFlagged();
  int32_t result = 0;
  EXPECT_EQ(entries("Kagerne", 9, 7, &result), (std::vector<E>{}));
  EXPECT_EQ(result, -1);
  // One language's failure must not disturb another: language 70 still loads and answers 0.
  EXPECT_EQ(entries("lachen", 70, 7, &result), (std::vector<E>{{2, 0, 0}}));
  EXPECT_EQ(result, 0);
  // The file returns without a new load of the plug-in, so a 0 below proves that the failure was
  // not remembered.
  fs::copy_file(fs::path(HYPHDE_DATA) / "dhta14", tree / "Addendix" / "resource" / "dhta14");
  entries("Kagerne", 9, 7, &result);
  EXPECT_EQ(result, 0);
  // With an error code remove_all reports trouble instead of throwing, so cleanup cannot fail the
  // test.
  std::error_code ec;
  fs::remove_all(tree, ec);
}

// Two words in one language and document: the second reads no file, so it
// is hyphenated even after the data folder is gone; a language not loaded
// yet fails there.
TEST_F(Hyphde, SecondWordReadsNoFile) {
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/hyphde-tree-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path tree = tmpl;
  fs::create_directories(tree / "VarloFolian.app");
  fs::create_directories(tree / "Addendix");
  fs::copy(HYPHDE_DATA, tree / "Addendix" / "resource", fs::copy_options::recursive);
  cl::SetMainBundlePath((tree / "VarloFolian.app").string());
  loadFlagged();
  vfhost::Project& project = model().newProject("P");
  // Both words must belong to the same current document, which is the case under test.
  model().makeCurrent(&model().newLayout(project, "L"));
  // This first word makes the engine read the tables of language 70, and they must be in memory
  // before the folder goes.
  EXPECT_EQ(entries("Kiste", 70), (std::vector<E>{{3, 0, 0}}));
  fs::remove_all(tree / "Addendix" / "resource");
  int32_t result = -1;
  EXPECT_EQ(entries("Katze", 70, 7, &result), (std::vector<E>{{3, 0, 0}}));
  EXPECT_EQ(result, 0);
  // Language 4 has not been used yet, so its tables would have to come from the removed folder.
  entries("Kagerne", 4, 7, &result);
  EXPECT_EQ(result, -1);
  std::error_code ec;
  fs::remove_all(tree, ec);
}

// The data folder's path, with "/Addendix/resource/", may be up to 169
// characters: every data file's full name then fits the engine's path
// buffer. One more and setup refuses, since hyphenation could only fail.
class HyphdeDataPath : public Hyphde, public ::testing::WithParamInterface<int> {};

TEST_P(HyphdeDataPath, LongestFolder) {
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/hyphde-path-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const int length = GetParam();
  const std::string suffix = "/Addendix/resource/";
  const std::string base = tmpl;
  // The padding makes the full data path exactly the wanted length. For 169 the suffix takes 19
  // characters, the base 23 and the joining slash 1, which leaves 126 letters.
  const fs::path folder = base + "/" + std::string(size_t(length) - suffix.size() - base.size() - 1, 'a');
  fs::create_directories(folder / "VarloFolian.app");
  fs::create_directories(folder / "Addendix");
  fs::copy(HYPHDE_DATA, folder / "Addendix" / "resource", fs::copy_options::recursive);
  ASSERT_EQ((folder.string() + suffix).size(), size_t(length));
  cl::SetMainBundlePath((folder / "VarloFolian.app").string());
  model().languageSupport[3] = 0x80;
  // loadFlagged() would not do here, because it asserts a successful setup and the longer paths
  // are expected to be refused.
  const vfhost::LoadResult r = load("hyphde", Flagged());
  int installed = 0;
  for (const vfhost::HyphenationMethod& m : model().hyphenationMethods) installed += m.id == FourCC("VPDH");
  if (length <= 169) {
    EXPECT_EQ(r.setup, 0);
    EXPECT_EQ(installed, 1);
    EXPECT_EQ(entries("Kiste", 70), (std::vector<E>{{3, 0, 0}}));
  } else {
    EXPECT_EQ(r.setup, ADERR_FAIL);
    EXPECT_EQ(installed, 0);
  }
  std::error_code ec;
  fs::remove_all(base, ec);
}

// 169 is the last length accepted and 170 the first refused, so the pair pins the limit from both
// sides.
INSTANTIATE_TEST_SUITE_P(Lengths, HyphdeDataPath, ::testing::Values(169, 170, 179, 180));

TEST_F(Hyphde, ManyBreaksGrowTheHostsHandle) {
  loadFlagged();
  std::string word;
  // One "lachen" breaks once, so 25 of them in a row, 150 letters, should give well over 20
  // breaks.
  for (int i = 0; i < 25; ++i) word += "lachen";
  const std::vector<E> e = entries(word, 70);
  EXPECT_GT(e.size(), 20u);
}

TEST_F(Hyphde, ExceptionSettingOfTheDocument) {
  loadFlagged();
  EXPECT_EQ(entries("lachen", 70), (std::vector<E>{{2, 0, 0}}));  // no document
  vfhost::Project& project = model().newProject("P");
  vfhost::Layout& layout = model().newLayout(project, "L");
  model().makeCurrent(&layout);
  layout.hyphExceptionSetting = 12;
  EXPECT_EQ(entries("lachen", 70), (std::vector<E>{{2, 0, 0}}));
  layout.hyphExceptionSetting = 10;
  EXPECT_EQ(entries("lachen", 70), (std::vector<E>{{2, 0, 0}}));
  // The break must stay the same with this result set too, as it did for settings 12 and 10.
  layout.hyphExceptionResult = -50;
  int32_t result = 0;
  EXPECT_EQ(entries("lachen", 70, 7, &result), (std::vector<E>{{2, 0, 0}}));
}

TEST_F(Hyphde, MethodInformation) {
  loadFlagged();
  const auto info = hyphenationInfo();
  int found = 0;
  for (const auto& e : info)
    if (e.id == FourCC("VPDH")) {
      ++found;
      EXPECT_EQ(e.name, "Extended 2");
    }
  EXPECT_EQ(found, 1);
}

TEST_F(Hyphde, DownSaveRenamesAndStripsMethodEntries) {
  loadFlagged();
  Handle h = NewHandleClear(4 * kHyphenationInfoEntrySize);
  auto* e = reinterpret_cast<adhyphenationmethodentry*>(*h);
  // Four entries go in and two come out: the one for 70 gets the other method's id and name, the
  // one for 3 stays, and those for 9 and 7 are removed.
  const int16_t languages[] = {70, 9, 3, 7};
  for (int i = 0; i < 4; ++i) {
    e[i].method = FourCC("VPDH");
    e[i].language = languages[i];
    e[i].used = uint8_t(i == 1);
  }
  adDownsaveSlugNotice n{};
  n.header.code = ADCB_DOWNSAVESLUGS;
  n.version = 66;
  n.methods = h;
  host().fire(ADCB_DOWNSAVESLUGS, &n);
  ASSERT_EQ(GetHandleSize(h), 2 * kHyphenationInfoEntrySize);
  // Resizing a handle may move its block, so the pointer taken before the callback can be stale
  // and is fetched again.
  e = reinterpret_cast<adhyphenationmethodentry*>(*h);
  EXPECT_EQ(e[0].method, FourCC("VSsD"));
  // The name is a Pascal string: its first byte holds the length and the text starts one byte
  // later.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(e[0].name + 1), e[0].name[0]), "Expandierte dt. Silbentr. (neu)");
  EXPECT_EQ(e[1].language, 3);
  DisposeHandle(h);
  // Without a method handle the helpers stop (their -109 stays inside);
  // the callback still answers what the host's 4866 gives.
  n.methods = nullptr;
  EXPECT_EQ(host().fire(ADCB_DOWNSAVESLUGS, &n), 0);
}

TEST_F(Hyphde, WarningAfterADownSaveWithDanishText) {
  loadFlagged();
  vfhost::Project& project = model().newProject("P");
  vfhost::Layout& layout = model().newLayout(project, "L");
  layout.charSetLanguages.assign(layout.charSets.size(), 3);
  // Only the last character set is Danish, so a search that stops at the first one would miss it.
  if (!layout.charSetLanguages.empty()) layout.charSetLanguages.back() = 9;
  ASSERT_FALSE(layout.charSetLanguages.empty());
  Handle h = NewHandleClear(kHyphenationInfoEntrySize);
  auto* e = reinterpret_cast<adhyphenationmethodentry*>(*h);
  e->method = FourCC("VPDH");
  e->language = 9;
  e->used = 1;
  adDownsaveSlugNotice n{};
  n.version = 66;
  n.methods = h;
  // This notice has to come first: it leaves the flags that the save-complete notice reads and
  // then clears.
  host().fire(ADCB_DOWNSAVESLUGS, &n);
  adProjectSaveCompleteRec r{};
  r.project = project.ref;
  r.version = 66;
  // The answer is queued before the notice is fired, because the alert is raised while the
  // callback runs.
  host().alertAnswers().push_back(1);
  host().fire(ADCB_PROJECTSAVECOMPLETE, &r);
  ASSERT_EQ(host().alerts().size(), 1u);
  EXPECT_EQ(host().alerts()[0].id, 512);
  EXPECT_FALSE(host().alerts()[0].texts[1].empty());
  host().fire(ADCB_PROJECTSAVECOMPLETE, &r);  // the flags were cleared
  EXPECT_EQ(host().alerts().size(), 1u);
  DisposeHandle(h);
}

}  // namespace
