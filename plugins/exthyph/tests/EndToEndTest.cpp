// The plug-in with DashesCarbonShared over libhyphen: for words of Debian's
// word lists, written in Mac Roman, the flags must be the breaks libhyphen
// itself gives for the same word in the dictionary's charset. This checks
// the character maps, the positions and where the flags go, not the
// patterns.
#include <hyphen.h>
#include <iconv.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>

#include "ExtHyphTest.h"

// libhyphen loses the replacement texts of some dictionaries (German,
// French) when it frees them: its own leak, not the engine's.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libhyphen.so\n";
}

// libhyphen's loading of a pattern file is strcmp calls in its own hash
// table, for seconds of the German file under the sanitizer's checked
// strcmp: outside code, whose string arguments are not checked here (an
// ASAN_OPTIONS naming the flag still decides).
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "intercept_strcmp=0";
}

namespace exthyph_test {
namespace {

// One character set to another; false when `to` lacks a character.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != iconv_t(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool operator()(const std::string& in, std::string& out) const {
    if (cd_ == iconv_t(-1)) return false;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string buf(in.size() * 4 + 4, '\0');
    char* src = const_cast<char*>(in.data());
    char* dst = buf.data();
    size_t left = in.size(), room = buf.size();
    bool ok = iconv(cd_, &src, &left, &dst, &room) != size_t(-1) && left == 0;
    if (ok) out.assign(buf.data(), buf.size() - room);
    return ok;
  }

 private:
  iconv_t cd_;
};

bool FullSweep() {
  const char* s = std::getenv("VF_SWEEP");
  return s && std::strcmp(s, "full") == 0;
}

// 200 words of a list (UTF-8) in Mac Roman: lower-case letters that the
// engine's ISO-8859-1 holds, half of them with a letter beyond ASCII where
// the list has enough, spread over the list. The nightly sweep
// (VF_SWEEP=full, scripts/nightly) takes every such word. A list is read
// once per process; only words beyond ASCII go through iconv.
const std::vector<std::string>& Words(const std::string& list) {
  static std::map<std::string, std::vector<std::string>> made;
  if (auto it = made.find(list); it != made.end()) return it->second;
  std::ifstream in(list);
  std::vector<std::string> plain, accented;
  const Converter toRoman("MACINTOSH", "UTF-8"), toLatin1("ISO-8859-1", "UTF-8");
  for (std::string w; std::getline(in, w);) {
    if (w.size() < 2 || w.size() > 40) continue;
    if (std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
      plain.push_back(w);  // the same bytes in every one of the three
      continue;
    }
    std::string roman, latin1;
    if (!toRoman(w, roman) || !toLatin1(w, latin1)) continue;
    bool letters = true, beyond = false;
    for (unsigned char c : latin1) {
      letters &= (c >= 'a' && c <= 'z') || (c >= 0xDF && c != 0xF7);
      beyond |= c >= 0x80;
    }
    if (letters && beyond) accented.push_back(roman);
  }
  std::vector<std::string> out;
  if (FullSweep()) {
    out = accented;
    out.insert(out.end(), plain.begin(), plain.end());
    return made[list] = out;
  }
  size_t fromAccented = std::min<size_t>(accented.size(), 100);
  for (size_t i = 0; i < fromAccented; ++i) out.push_back(accented[i * accented.size() / fromAccented]);
  size_t rest = 200 - fromAccented;
  for (size_t i = 0; i < rest && !plain.empty(); ++i) out.push_back(plain[i * plain.size() / rest]);
  return made[list] = out;
}

// The flags libhyphen's own breaks give: t[k + 1] for an odd value after
// character k, between two characters of the word; n + 2 bytes.
struct Oracle {
  HyphenDict* dict = nullptr;
  std::string charset;
  explicit Oracle(const std::string& path) {
    std::ifstream in(path);
    std::getline(in, charset);
    while (!charset.empty() && (charset.back() == '\r' || charset.back() == ' ')) charset.pop_back();
    dict = hnj_hyphen_load(path.c_str());
  }
  ~Oracle() {
    if (dict) hnj_hyphen_free(dict);
  }
  // Of a word in a Mac encoding (iconv's name).
  Bytes flags(const std::string& roman, const char* mac = "MACINTOSH") const {
    Bytes t(roman.size() + 2, 0);
    std::string word;
    if (!Converter(charset.c_str(), mac)(roman, word)) return {};
    std::vector<char> marks(word.size() + 5, 0);
    char** rep = nullptr;
    int* pos = nullptr;
    int* cut = nullptr;
    if (hnj_hyphen_hyphenate2(dict, word.data(), int(word.size()), marks.data(), nullptr, &rep, &pos, &cut)) return {};
    if (rep) {
      for (size_t i = 0; i < word.size(); ++i) std::free(rep[i]);
      std::free(rep);
    }
    std::free(pos);
    std::free(cut);
    for (size_t k = 0; k + 2 <= roman.size(); ++k)
      if ((marks[k] - '0') % 2 == 1) t[k + 1] = 1;
    return t;
  }
};

TEST_F(ExtHyph, BreaksAreLibhyphensOwn) {
  allLanguages();
  ASSERT_TRUE(load("exthyph2", Flagged()).setUp());
  ASSERT_EQ(setHyphenationLevel(FourCC("VSS7"), 0), 0);  // every level
  struct Row {
    int16_t language;
    const char* list;
    const char* dictionary;
  } rows[] = {{0, "/usr/share/dict/american-english", "/usr/share/hyphen/hyph_en_US.dic"},
              {3, "/usr/share/dict/ngerman", "/usr/share/hyphen/hyph_de_DE.dic"},
              {1, "/usr/share/dict/french", "/usr/share/hyphen/hyph_fr_FR.dic"},
              {70, "/usr/share/dict/ngerman", "/usr/share/hyphen/hyph_de_DE.dic"}};
  // One oracle per dictionary: loading libhyphen's German patterns takes
  // seconds, and two rows share them.
  std::map<std::string, std::unique_ptr<Oracle>> oracles;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.language);
    std::unique_ptr<Oracle>& held = oracles[r.dictionary];
    if (!held) held = std::make_unique<Oracle>(r.dictionary);
    const Oracle& oracle = *held;
    ASSERT_NE(oracle.dict, nullptr) << r.dictionary;
    const std::vector<std::string>& words = Words(r.list);
    if (!FullSweep()) {
      ASSERT_EQ(words.size(), 200u) << r.list;
    }
    size_t breaks = 0, accented = 0;
    for (const std::string& w : words) {
      Bytes want = oracle.flags(w);
      ASSERT_FALSE(want.empty()) << w;
      EXPECT_EQ(Hex(hyphenate(w, r.language, FourCC("VSS7"))), Hex(want)) << w;
      breaks += size_t(std::count(want.begin(), want.end(), 1));
      accented += std::any_of(w.begin(), w.end(), [](char c) { return uint8_t(c) >= 0x80; });
    }
    EXPECT_GT(breaks, 100u);  // the words are hyphenated, not only refused
    if (r.language != 0 && !FullSweep()) {
      EXPECT_EQ(accented, 100u);
    }
  }
}


// Languages of other scripts and charsets, a few words each: the Mac
// encoding's maps to ISO-8859-2 and -5 and the engine's conversion to the
// dictionaries' KOI8-R, ISO-8859-2 and UTF-8.
TEST_F(ExtHyph, BreaksOfOtherScriptsAreLibhyphensOwn) {
  allLanguages();
  ASSERT_TRUE(load("exthyph2", Flagged()).setUp());
  ASSERT_EQ(setHyphenationLevel(FourCC("VSS7"), 0), 0);
  struct Row {
    int16_t language;
    const char* mac;
    const char* dictionary;
    std::vector<std::string> words;  // UTF-8
  } rows[] = {{49, "MAC-CYRILLIC", "hyph_ru_RU.dic", {"переносить", "государство", "электричество", "молоко"}},
              {62, "MAC-UK", "hyph_uk_UA.dic", {"україна", "перенесення", "їжачок", "гірський"}},
              {72, "MAC-CYRILLIC", "hyph_bg_BG.dic", {"държава", "електричество", "планина"}},
              {42, "MAC-CENTRALEUROPE", "hyph_pl_PL.dic", {"przenoszenie", "źdźbło", "gęślą", "łódka"}},
              {43, "MAC-CENTRALEUROPE", "hyph_hu_HU.dic", {"elválasztás", "gyümölcs", "összeköttetés"}},
              {56, "MAC-CENTRALEUROPE", "hyph_cs_CZ.dic", {"rozdělování", "příliš", "žluťoučký"}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.language);
    Oracle oracle(std::string("/usr/share/hyphen/") + r.dictionary);
    ASSERT_NE(oracle.dict, nullptr) << r.dictionary;
    const Converter toMac(r.mac, "UTF-8");
    size_t breaks = 0;
    for (const std::string& utf8 : r.words) {
      std::string mac;
      ASSERT_TRUE(toMac(utf8, mac)) << utf8;
      Bytes want = oracle.flags(mac, r.mac);
      ASSERT_FALSE(want.empty()) << utf8;
      EXPECT_EQ(Hex(hyphenate(mac, r.language, FourCC("VSS7"))), Hex(want)) << utf8;
      breaks += size_t(std::count(want.begin(), want.end(), 1));
    }
    EXPECT_GT(breaks, r.words.size());
  }
}


// The engine alone: its init entries, its levels and its refusals.
TEST(Dashes, EntriesLevelsAndRefusals) {
  void* lib = ::dlopen(Library(VF_ROOT_DIR, "exthyph3").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << ::dlerror();
  auto entry = [&](const char* name) { return reinterpret_cast<int16_t (*)(int16_t)>(::dlsym(lib, name)); };
  auto hyphenate = reinterpret_cast<int16_t (*)(const uint8_t*, const uint8_t*)>(::dlsym(lib, "hyphenate"));
  auto* index = static_cast<int16_t*>(::dlsym(lib, "hyph_index"));
  auto* entries = static_cast<const DashesHyphen*>(::dlsym(lib, "hyphens"));
  auto* current = static_cast<int16_t*>(::dlsym(lib, "dashes_currentLang"));
  ASSERT_TRUE(hyphenate && index && entries && current);
  const std::string word = "hyphenation";
  EXPECT_EQ(*current, -1);
  EXPECT_NE(hyphenate(reinterpret_cast<const uint8_t*>(word.data()), reinterpret_cast<const uint8_t*>(&word.back())), 0);
  // Turkish has no dictionary in Debian; Hebrew none at all.
  EXPECT_EQ(entry("TurInit")(13), -1);
  EXPECT_EQ(entry("HebInit")(17), -1);
  EXPECT_EQ(*current, -1);
  ASSERT_EQ(entry("EngInit")(0), 0);
  EXPECT_EQ(*current, 0);
  ASSERT_EQ(hyphenate(reinterpret_cast<const uint8_t*>(word.data()), reinterpret_cast<const uint8_t*>(&word.back())), 0);
  // libhyphen's own values: each odd one an entry, level (value - 1) / 2.
  Oracle oracle("/usr/share/hyphen/hyph_en_US.dic");
  ASSERT_NE(oracle.dict, nullptr);
  std::vector<char> marks(word.size() + 5, 0);
  char** rep = nullptr;
  int* pos = nullptr;
  int* cut = nullptr;
  ASSERT_EQ(hnj_hyphen_hyphenate2(oracle.dict, word.data(), int(word.size()), marks.data(), nullptr, &rep, &pos, &cut), 0);
  EXPECT_EQ(rep, nullptr);  // no replacements in English
  std::free(pos);
  std::free(cut);
  std::vector<std::pair<int, int>> want, got;
  for (size_t i = 0; i < word.size(); ++i)
    if ((marks[i] - '0') % 2 == 1) want.push_back({int(i), (marks[i] - '0' - 1) / 2});
  for (int i = 0; i < *index; ++i) got.push_back({entries[i].position, entries[i].level});
  EXPECT_EQ(got, want);
  EXPECT_TRUE(std::any_of(want.begin(), want.end(), [](auto& e) { return e.second > 0; })) << "a level above 0";
  // Another language switches; the first one comes back without a load.
  ASSERT_EQ(entry("GerInit")(5), 0);
  EXPECT_EQ(*current, 5);
  ASSERT_EQ(entry("EngInit")(0), 0);
  EXPECT_EQ(*current, 0);
  ::dlclose(lib);
}

}  // namespace
}  // namespace exthyph_test
