/*
 * Gives each engine test its own temporary folder, makes it the current directory and resets the
 * engine's global state before and after. Tests either point the engine at the shipped data or
 * have the external compiler write small tables into the folder. A word then goes through Mac
 * Roman conversion and DHYPH, and its breaks are decoded from the engine's global result array.
 * That array and the word limits are shared globals, so results must be read before the next run.
 */
#include "HyphFixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "dictengine/DhTest.h"
#include "hyphde/DhHyph.h"

namespace hyphtest {

// Each listed letter shrinks from two bytes to one, so that positions count letters: "Kühlschrank"
// becomes 11 bytes and its break after "Kühl" is 4. Other bytes are copied unchanged.
std::string MacRoman(const std::string& utf8) {
  static const struct { const char* u; char m; } map[] = {
      {"ä", char(0x8A)}, {"ö", char(0x9A)}, {"ü", char(0x9F)}, {"Ä", char(0x80)},
      {"Ö", char(0x85)}, {"Ü", char(0x86)}, {"ß", char(0xA7)}};
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    bool done = false;
    for (const auto& m : map) {
      const size_t n = std::strlen(m.u);
      if (utf8.compare(i, n, m.u) == 0) {
        out += m.m;
        i += n;
        done = true;
        break;
      }
    }
    if (!done) out += utf8[i++];
  }
  return out;
}

void HyphTest::SetUp() {
  char tmpl[] = "/tmp/hyphde-XXXXXX";
  // mkdtemp replaces the X's in tmpl itself, which is why it is a writable array.
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  previous_ = cwd;
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  dict::test::Reset();
  dict::hytest::Reset();
  // Set after the resets; tests that reset the engine themselves set the path again in the same
  // order.
  std::snprintf(dict::dhpath, sizeof dict::dhpath, "%s/", dir_.c_str());
}

void HyphTest::TearDown() {
  dict::test::Reset();
  dict::hytest::Reset();
  // The test leaves the folder before deleting it. A failure here is recorded but does not stop
  // the removal, which reports errors through ec instead of throwing.
  if (chdir(previous_.c_str()) != 0) ADD_FAILURE() << "cannot go back";
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

// Changes only the path. Compile still writes to the scratch folder, so its output is not read
// while this path is set.
void HyphTest::UseShipped() { std::snprintf(dict::dhpath, sizeof dict::dhpath, "%s", HYPHDE_DATA); }

void HyphTest::Write(const std::string& name, const std::string& text) const {
  std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
  out << text;
}

namespace {
// A fatal assertion returns from this helper only; Compile carries on with its next step.
void Dictc(const std::string& args) {
  const std::string cmd = std::string(DICTC) + " " + args + " 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}
}  // namespace

// File names end in the two-digit language: 3 gives dhco03, dhta03 and dhex03. With empty
// exceptions or config nothing is written, and a file from an earlier call stays.
void HyphTest::Compile(int language, const std::string& tables, const std::string& exceptions,
                       const std::string& config, const std::string& codeSource) {
  char n[3];
  std::snprintf(n, sizeof n, "%02d", language);
  const std::string code = std::string(HYPHDE_SOURCES) + codeSource;
  Dictc("code " + code + " " + Path(std::string("dhco") + n));
  Write("tables.src", tables);
  Dictc("table " + code + " " + Path("tables.src") + " " + Path(std::string("dhta") + n));
  if (!exceptions.empty()) {
    Write("ex.src", exceptions);
    Dictc("exceptions " + code + " " + Path("ex.src") + " " + Path(std::string("dhex") + n));
  }
  if (!config.empty()) Write("dhdflt.cfg", config);
}

int HyphTest::Run(const std::string& word, int language) {
  // Kept in a member so that the bytes outlive the call.
  word_ = MacRoman(word);
  dict::afc = 0;
  // alc is the index of the last letter and eol is one past it: "lachen" gives 5 and 6.
  dict::alc = int(word_.size()) - 1;
  dict::eol = int(word_.size());
  return dict::DHYPH(reinterpret_cast<const unsigned char*>(word_.data()), language);
}

std::vector<Break> HyphTest::Breaks(const std::string& word, int language, int worst) {
  std::vector<Break> out;
  const int r = Run(word, language);
  EXPECT_EQ(r, 0) << word;
  if (r != 0) return out;
  for (int i = 1; i < dict::cap; i += 2) {
    const int x = dict::radr[i], w = dict::radr[i + 1];
    const int g = (w >> 8) & 0xF, k = (w >> 12) & 0xF;
    // Grade 0 marks a gap without a break.
    if (g == 0 || g > worst) continue;
    int kind = 0, c = 0;
    // Kinds not listed here, such as 12 and 14, become plain breaks with character 0.
    if (k == 2 || k == 10) kind = 1;
    else if (k == 4) kind = 2;
    else if (k == 6) kind = 3;
    if (kind) c = w & 0xFF;
    out.emplace_back(x - dict::afc + 1, kind, c);
  }
  return out;
}

// A failed run also gives an empty list, but Breaks has then already recorded a test failure.
std::vector<int> HyphTest::Positions(const std::string& word, int language) {
  std::vector<int> out;
  for (const Break& b : Breaks(word, language)) out.push_back(std::get<0>(b));
  return out;
}

}  // namespace hyphtest
