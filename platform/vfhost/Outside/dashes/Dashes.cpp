// DashesCarbonShared over libhyphen: an init entry loads its language's
// dictionary once per process and afterwards only makes it current;
// hyphenate converts the word from the language's engine charset to the
// dictionary's (its first line) and lists libhyphen's odd values as breaks,
// level (value - 1) / 2.
#include <hyphen.h>
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "DashesEntries.h"

extern "C" {
int16_t hyph_index = 0;
DashesHyphen hyphens[256];
int16_t dashes_currentLang = -1;
}

namespace {

constexpr const char* kDictionaries = "/usr/share/hyphen/";

struct Language {
  HyphenDict* dict = nullptr;
  iconv_t toDict = iconv_t(-1);
  // The engine bytes the conversion leaves as they are: a word of only
  // these goes to libhyphen as it came.
  bool same[256] = {};
  ~Language() {
    if (dict) hnj_hyphen_free(dict);
    if (toDict != iconv_t(-1)) iconv_close(toDict);
  }
};

// By dictionary and engine charset; a failed load stays failed.
std::map<std::string, Language>& Loaded() {
  static std::map<std::string, Language> loaded;
  return loaded;
}

Language* gCurrent = nullptr;

std::string DeclaredCharset(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return {};
  char line[64] = {0};
  bool ok = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  if (!ok) return {};
  std::string s = line;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

int16_t Init(const char* charset, const char* dic, int16_t language) {
  if (!dic) return -1;
  // The plug-in prepares the engine again for every word: the language
  // asked last is found without building its key.
  static const char *lastCharset = nullptr, *lastDic = nullptr;
  static Language* last = nullptr;
  if (charset == lastCharset && dic == lastDic && last && last->dict) {
    gCurrent = last;
    dashes_currentLang = language;
    return 0;
  }
  std::string key = std::string(dic) + "/" + charset;
  auto [it, fresh] = Loaded().try_emplace(key);
  Language& l = it->second;
  if (fresh) {
    std::string path = std::string(kDictionaries) + dic;
    std::string declared = DeclaredCharset(path);
    if (!declared.empty()) l.toDict = iconv_open(declared.c_str(), charset);
    if (l.toDict != iconv_t(-1)) l.dict = hnj_hyphen_load(path.c_str());
    for (int b = 1; l.dict && b < 256; ++b) {
      char in = char(b), out[8];
      char* src = &in;
      char* dst = out;
      size_t left = 1, room = sizeof out;
      iconv(l.toDict, nullptr, nullptr, nullptr, nullptr);
      l.same[b] = iconv(l.toDict, &src, &left, &dst, &room) != size_t(-1) && dst == out + 1 && out[0] == in;
    }
  }
  if (!l.dict) return -1;
  lastCharset = charset;
  lastDic = dic;
  last = &l;
  gCurrent = &l;
  dashes_currentLang = language;
  return 0;
}

}  // namespace

#define DASHES_DEFINE_INIT(name, charset, dic) \
  int16_t name(int16_t language) { return Init(charset, dic, language); }
extern "C" {
DASHES_ENTRIES(DASHES_DEFINE_INIT)
}

int16_t hyphenate(const uint8_t* first, const uint8_t* last) {
  if (!first || !last || last < first || !gCurrent || dashes_currentLang < 0) return 1;
  size_t n = size_t(last - first) + 1;
  if (n > 255) return 1;  // positions are bytes
  // Words are short: the buffers live on the stack. A word whose bytes the
  // conversion keeps skips it; either way libhyphen reads zeros behind it.
  char out[255 * 4 + 8];
  int size = int(n);
  bool same = true;
  for (size_t i = 0; i < n && same; ++i) same = gCurrent->same[first[i]];
  if (same) {
    std::memcpy(out, first, n);
  } else {
    char* src = const_cast<char*>(reinterpret_cast<const char*>(first));
    char* dst = out;
    size_t left = n, room = sizeof out - 8;
    iconv(gCurrent->toDict, nullptr, nullptr, nullptr, nullptr);
    if (iconv(gCurrent->toDict, &src, &left, &dst, &room) == size_t(-1)) return 1;
    size = int(dst - out);
  }
  std::memset(out + size, 0, 8);
  char marks[sizeof out + 5];
  std::memset(marks, 0, size_t(size) + 5);
  char** rep = nullptr;
  int* pos = nullptr;
  int* cut = nullptr;
  int failed = hnj_hyphen_hyphenate2(gCurrent->dict, out, size, marks, nullptr, &rep, &pos, &cut);
  if (rep) {
    for (int i = 0; i < size; ++i) std::free(rep[i]);
    std::free(rep);
  }
  std::free(pos);
  std::free(cut);
  if (failed) return 1;
  // The marks are per character (libhyphen folds UTF-8 sequences).
  int16_t k = 0;
  for (size_t i = 0; i < n && k < 256; ++i) {
    int v = marks[i] - '0';
    if (v > 0 && v % 2 == 1) hyphens[k++] = {uint8_t(i), uint8_t((v - 1) / 2)};
  }
  hyph_index = k;
  return 0;
}
