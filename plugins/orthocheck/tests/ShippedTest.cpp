// The shipped dictionaries against the Debian word lists they were made
// from: every listed word is found, and words one substitution away that
// neither the list nor hunspell accepts are not.
#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dictengine/DhBase.h"
#include "dictengine/DhCode.h"
#include "dictengine/DhTest.h"
#include "orthocheck/DtEngine.h"

namespace {

struct Slot {
  int language;
  const char* list;
  const char* hunspell;  // the dictionaries whose acceptance rules a word out
};

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) out.push_back(l);
  return out;
}

// Mac Roman through iconv; false when Mac Roman lacks a character.
bool ToRoman(const std::string& utf8, std::string& roman) {
  static iconv_t cd = iconv_open("MACINTOSH", "UTF-8");
  char out[512];
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size(), outLeft = sizeof out;
  char* o = out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &in, &inLeft, &o, &outLeft) == size_t(-1)) return false;
  roman.assign(out, size_t(o - out));
  return true;
}

void PrintTo(const Slot& s, std::ostream* os) { *os << s.list; }

class Shipped : public ::testing::TestWithParam<Slot> {
 protected:
  void SetUp() override {
    dict::test::Reset();
    dict::DTFORGET();
    std::snprintf(dict::dhpath, sizeof dict::dhpath, "%s/", ORTHO_DICTS);
    dict::hynr = GetParam().language;
    dict::prbs = 0;
    unsigned char area[1];
    ASSERT_EQ(dict::DTBINH(area), 0);
  }
  void TearDown() override {
    dict::DTFORGET();
    dict::test::Reset();
  }
  // 1 or 3 when found.
  int Lookup(const std::string& roman) {
    if (roman.size() + 1 > sizeof dict::drz) return 0;
    std::memcpy(dict::drz, roman.c_str(), roman.size() + 1);
    return dict::DTBINW();
  }
};

// The words a run looks up: in CI the first and last 100 of the list and
// 10,000 spread over each of its ASCII words and its words with other
// letters (every first letter, both cases, hyphens, apostrophes and the
// letters beyond ASCII each come up); every word in the nightly sweep
// (VF_SWEEP=full, scripts/nightly).
std::vector<std::string> Sample(const std::vector<std::string>& words) {
  const char* sweep = std::getenv("VF_SWEEP");
  if (sweep && std::strcmp(sweep, "full") == 0) return words;
  std::vector<std::string> ascii, other, out;
  for (const std::string& w : words)
    (std::all_of(w.begin(), w.end(), [](char c) { return uint8_t(c) < 0x80; }) ? ascii : other).push_back(w);
  for (const auto* part : {&ascii, &other}) {
    const size_t n = std::min<size_t>(part->size(), 10000);
    for (size_t i = 0; i < n; ++i) out.push_back((*part)[i * part->size() / n]);
  }
  for (size_t i = 0; i < std::min<size_t>(words.size(), 100); ++i) {
    out.push_back(words[i]);
    out.push_back(words[words.size() - 1 - i]);
  }
  return out;
}

TEST_P(Shipped, EveryListedWordIsFound) {
  const auto listed = Lines(std::string("/usr/share/dict/") + GetParam().list);
  ASSERT_GT(listed.size(), 50000u);
  const std::vector<std::string> words = Sample(listed);
  int missing = 0, checked = 0;
  for (const std::string& w : words) {
    std::string roman;
    if (!ToRoman(w, roman)) continue;
    ++checked;
    const int r = Lookup(roman);
    if (r != 1 && r != 3) {
      if (++missing <= 5) ADD_FAILURE() << "not found: " << w << " (" << r << ")";
    }
  }
  EXPECT_EQ(missing, 0);
  EXPECT_GT(checked, int(words.size()) * 9 / 10);
}

TEST_P(Shipped, OneSubstitutionAwayIsNotFound) {
  const auto words = Lines(std::string("/usr/share/dict/") + GetParam().list);
  const std::set<std::string> listed(words.begin(), words.end());
  std::mt19937 rng(uint32_t(GetParam().language));
  std::set<std::string> made;
  std::vector<std::string> candidates;
  while (candidates.size() < 8000) {
    std::string w = words[rng() % words.size()];
    if (w.size() < 3) continue;
    const size_t at = rng() % w.size();
    const char c = w[at];
    const bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z';
    if (!lower && !upper) continue;
    char n = char((lower ? 'a' : 'A') + int(rng() % 26));
    if ((n | 0x20) == (c | 0x20)) continue;
    w[at] = n;
    if (listed.count(w) || !made.insert(w).second) continue;
    candidates.push_back(w);
  }
  // hunspell's acceptance rules out real words the list lacks.
  // Named per slot and process: ctest runs the slots at once, and other
  // checkouts' suites may share the directory.
  const std::string tag = std::to_string(GetParam().language) + "-" + std::to_string(getpid());
  const std::string in = ::testing::TempDir() + "/ortho-candidates-" + tag + ".txt";
  const std::string out = ::testing::TempDir() + "/ortho-accepted-" + tag + ".txt";
  {
    std::ofstream f(in);
    for (const auto& c : candidates) f << c << "\n";
  }
  const std::string cmd = std::string("hunspell -i UTF-8 -d ") + GetParam().hunspell + " -G < " + in + " > " + out;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const auto accepted = Lines(out);
  const std::set<std::string> good(accepted.begin(), accepted.end());
  int tried = 0, found = 0;
  for (const auto& c : candidates) {
    if (tried == 5000) break;
    std::string roman;
    if (good.count(c) || !ToRoman(c, roman)) continue;
    ++tried;
    const int r = Lookup(roman);
    if (r == 1 || r == 3) {
      if (++found <= 5) ADD_FAILURE() << "found: " << c;
    }
  }
  EXPECT_EQ(tried, 5000);
  EXPECT_EQ(found, 0);
  std::remove(in.c_str());
  std::remove(out.c_str());
}

INSTANTIATE_TEST_SUITE_P(Slots, Shipped,
                         ::testing::Values(Slot{1, "ogerman", "de_DE,de_DE-1901"}, Slot{40, "ngerman", "de_DE"},
                                           Slot{22, "american-english", "en_US"},
                                           Slot{2, "british-english", "en_GB"}),
                         [](const auto& info) { return "Slot" + std::to_string(info.param.language); });

}  // namespace
