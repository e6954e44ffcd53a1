// HyphdeCallbackBench <word list>
//
// The first 100,000 words (German letters only) of a UTF-8 word list
// through the plug-in's hyphenation callback in the stand-in host, host
// language 70, every break up to grade 7; words per second, the median of
// five runs. The host's record and its handle are made once, as the host
// would keep them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "glue/Records/Hyphenation.h"
#include "vfhost/BenchHost.h"
#include "vfhost/Host.h"
#include "vfhost/Model.h"

namespace {

// UTF-8 to Mac Roman; false for a character outside German's letters.
bool MacRoman(const std::string& u, std::string& mac) {
  static const struct { const char* u; char m; } map[] = {
      {"ä", char(0x8A)}, {"ö", char(0x9A)}, {"ü", char(0x9F)}, {"Ä", char(0x80)},
      {"Ö", char(0x85)}, {"Ü", char(0x86)}, {"ß", char(0xA7)}};
  mac.clear();
  for (size_t i = 0; i < u.size();) {
    const unsigned char c = static_cast<unsigned char>(u[i]);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      mac += char(c);
      ++i;
      continue;
    }
    bool found = false;
    for (const auto& m : map) {
      const size_t n = std::strlen(m.u);
      if (u.compare(i, n, m.u) == 0) {
        mac += m.m;
        i += n;
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return mac.size() >= 2 && mac.size() < 100;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <word list>\n", argv[0]);
    return 2;
  }
  vfhost::StartBenchHost();
  vfhost::Host& h = vfhost::host();
  vfhost::model().languageSupport[3] = 0x80;
  vfhost::LoadOptions o;
  o.flags = 0x0008;
  if (!h.load("hyphde", o).setUp()) {
    std::fprintf(stderr, "cannot set up the host and the plug-in\n");
    return 1;
  }
  std::ifstream in(argv[1]);
  std::vector<std::string> words;
  for (std::string line, m; std::getline(in, line) && words.size() < 100000;)
    if (MacRoman(line, m)) words.push_back(m);
  adhyphenationrec r{};
  r.header.code = ADCB_HYPHENATION;
  r.language = 70;
  r.worstGrade = 7;
  r.breaks = NewHandleClear(20 * Size(sizeof(adhyphenationbreak)));
  long breaks = 0;
  auto run = [&] {
    breaks = 0;
    for (std::string& w : words) {
      r.text = reinterpret_cast<uint8_t*>(w.data());
      r.offset = 0;
      r.length = int16_t(w.size());
      r.count = 0;
      h.fire(ADCB_HYPHENATION, &r);
      breaks += r.count;
    }
  };
  run();  // the language's files are read once, before timing
  std::vector<double> t;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  std::printf("callback %.0f words/s over %zu words (%ld breaks)\n", double(words.size()) / t[2], words.size(), breaks);
  DisposeHandle(r.breaks);
  return 0;
}
