// 100,000 words of Debian's wngerman list (UTF-8, converted to Mac Roman)
// hyphenated through the host's hyphenate with host language 70 (exthyph2,
// DashesCarbonShared over libhyphen: the per-word init must stay a switch)
// beside hnj_hyphen_hyphenate2 with hyph_de_DE.dic on the same words in
// the dictionary's charset. The rate is of words:
//   ExtHyphBench --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <hyphen.h>
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Resources.h"
#include "vfhost/Host.h"
#include "vfhost/Hyphenation.h"
#include "vfhost/Model.h"

namespace {

constexpr size_t kWords = 100000;

bool Convert(iconv_t cd, const std::string& in, std::string& out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string buf(in.size() * 4 + 4, '\0');
  char* src = const_cast<char*>(in.data());
  char* dst = buf.data();
  size_t left = in.size(), room = buf.size();
  if (iconv(cd, &src, &left, &dst, &room) == size_t(-1) || left) return false;
  out.assign(buf.data(), buf.size() - room);
  return true;
}

struct Words {
  std::vector<std::string> roman, latin1;  // the same words
  Words() {
    iconv_t toRoman = iconv_open("MACINTOSH", "UTF-8"), toLatin1 = iconv_open("ISO-8859-1", "UTF-8");
    std::ifstream in("/usr/share/dict/ngerman");
    for (std::string w; roman.size() < kWords && std::getline(in, w);) {
      std::string r, l;
      if (w.empty() || !Convert(toRoman, w, r) || !Convert(toLatin1, w, l)) continue;
      roman.push_back(r);
      latin1.push_back(l);
    }
    iconv_close(toRoman);
    iconv_close(toLatin1);
    if (roman.size() < kWords) {
      std::fprintf(stderr, "fewer than %zu words in /usr/share/dict/ngerman\n", kWords);
      std::exit(1);
    }
  }
};

const Words& TheWords() {
  static const Words w;
  return w;
}

void LoadPlugIn() {
  static bool done = false;
  if (done) return;
  done = true;
  vfhost::Host& h = vfhost::host();
  h.root = VF_ROOT_DIR;
  cl::SetMainBundlePath(h.root + "/VarloFolian.app");
  if (h.openResources() <= 0) std::exit(1);
  for (int i = 0; i < 4; ++i) vfhost::model().languageSupport[i] = 0xFF;
  vfhost::LoadOptions o;
  o.flags = 0x0008;
  if (!h.load("exthyph2", o).setUp()) {
    std::fprintf(stderr, "exthyph2 did not set up\n");
    std::exit(1);
  }
  // As in a user's run of vfhost, no call log is kept.
  h.log().keep(false);
  // The first word loads the dictionary; what is timed is the switch.
  if (vfhost::Hyphenate("Wort", 70).empty()) std::exit(1);
}

void PlugIn(benchmark::State& state) {
  const Words& w = TheWords();
  LoadPlugIn();
  size_t breaks = 0;
  for (auto _ : state) {
    for (const std::string& word : w.roman) {
      std::vector<uint8_t> t = vfhost::Hyphenate(word, 70);
      for (uint8_t f : t) breaks += f;
    }
  }
  benchmark::DoNotOptimize(breaks);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(w.roman.size()));
}

void Libhyphen(benchmark::State& state) {
  const Words& w = TheWords();
  HyphenDict* dict = hnj_hyphen_load("/usr/share/hyphen/hyph_de_DE.dic");  // ISO8859-1
  if (!dict) {
    state.SkipWithError("no hyph_de_DE.dic");
    return;
  }
  size_t breaks = 0;
  std::vector<char> marks;
  for (auto _ : state) {
    for (const std::string& word : w.latin1) {
      marks.assign(word.size() + 5, 0);
      char** rep = nullptr;
      int* pos = nullptr;
      int* cut = nullptr;
      hnj_hyphen_hyphenate2(dict, word.data(), int(word.size()), marks.data(), nullptr, &rep, &pos, &cut);
      if (rep) {
        for (size_t i = 0; i < word.size(); ++i) std::free(rep[i]);
        std::free(rep);
      }
      std::free(pos);
      std::free(cut);
      for (size_t i = 0; i < word.size(); ++i) breaks += (marks[i] - '0') & 1;
    }
  }
  benchmark::DoNotOptimize(breaks);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(w.latin1.size()));
  hnj_hyphen_free(dict);
}

BENCHMARK(PlugIn)->Unit(benchmark::kMillisecond);
BENCHMARK(Libhyphen)->Unit(benchmark::kMillisecond);

}  // namespace
