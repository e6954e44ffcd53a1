// HyphdeCompare <word list> <libhyphen dictionary> <data folder> <engine language> [<differences>]
//
// Hyphenates every word of a UTF-8 word list (German letters only) through
// the engine and through libhyphen, and prints how many words get the same
// breaks, the precision and recall of the engine's breaks up to each grade
// against libhyphen's, and the words per second of both. Both sides keep
// two letters before and after every break. With a fifth argument, the
// words that differ go to that file as "engine reference" (UTF-8, grades
// as digits at the engine's breaks). Speeds are the medians of five runs
// over the first 100,000 words; the allocations counted are those of the
// engine's runs.
#include <hyphen.h>

#include <algorithm>
#include <new>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "hyphde/DhHyph.h"

// Every allocation of the program's own code (the engine is linked in
// statically, its malloc calls wrapped) and every operator new.
long gAllocations = 0;

extern "C" void* __real_malloc(size_t n);
extern "C" void* __real_calloc(size_t n, size_t m);
extern "C" void* __real_realloc(void* p, size_t n);
extern "C" void* __wrap_malloc(size_t n) {
  ++gAllocations;
  return __real_malloc(n);
}
extern "C" void* __wrap_calloc(size_t n, size_t m) {
  ++gAllocations;
  return __real_calloc(n, m);
}
extern "C" void* __wrap_realloc(void* p, size_t n) {
  ++gAllocations;
  return __real_realloc(p, n);
}
void* operator new(size_t n) {
  ++gAllocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

template <class F>
double Median(F run) {
  double t[5];
  for (double& s : t) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  std::sort(t, t + 5);
  return t[2];
}

// UTF-8 to (Mac Roman, Latin-1); false for a character outside German's letters.
bool Convert(const std::string& u, std::string& mac, std::string& latin) {
  static const struct { const char* u; char m, l; } map[] = {
      {"ä", char(0x8A), char(0xE4)}, {"ö", char(0x9A), char(0xF6)}, {"ü", char(0x9F), char(0xFC)},
      {"Ä", char(0x80), char(0xC4)}, {"Ö", char(0x85), char(0xD6)}, {"Ü", char(0x86), char(0xDC)},
      {"ß", char(0xA7), char(0xDF)}};
  mac.clear();
  latin.clear();
  for (size_t i = 0; i < u.size();) {
    const unsigned char c = static_cast<unsigned char>(u[i]);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      mac += char(c);
      latin += char(c);
      ++i;
      continue;
    }
    bool found = false;
    for (const auto& m : map) {
      const size_t n = std::strlen(m.u);
      if (u.compare(i, n, m.u) == 0) {
        mac += m.m;
        latin += m.l;
        i += n;
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return mac.size() >= 2 && mac.size() < 100;
}

// Break positions (characters before the break) with their grades; the
// engine's answer.
int Engine(const std::string& w, int language, std::vector<int>& grade) {
  grade.assign(w.size() + 1, 0);
  dict::afc = 0;
  dict::alc = int(w.size()) - 1;
  dict::eol = int(w.size());
  if (const int r = dict::DHYPH(reinterpret_cast<const unsigned char*>(w.data()), language); r != 0) return r;
  for (int i = 1; i < dict::cap; i += 2) {
    const int x = dict::radr[i], g = (dict::radr[i + 1] >> 8) & 0xF;
    if (g && x + 1 >= 2 && int(w.size()) - (x + 1) >= 2) grade[size_t(x + 1)] = g;
  }
  return 0;
}

void Libhyphen(HyphenDict* d, const std::string& w, std::vector<char>& at) {
  std::vector<char> hyphens(w.size() + 5, 0), hyphword(w.size() * 2 + 5, 0);
  char** rep = nullptr;
  int* pos = nullptr;
  int* cut = nullptr;
  at.assign(w.size() + 1, 0);
  if (hnj_hyphen_hyphenate2(d, w.c_str(), int(w.size()), hyphens.data(), hyphword.data(), &rep, &pos, &cut) == 0) {
    for (size_t i = 0; i + 1 < w.size(); ++i)
      if ((hyphens[i] & 1) && i + 1 >= 2 && w.size() - (i + 1) >= 2) at[i + 1] = 1;
  }
  if (rep) {
    for (size_t i = 0; i < w.size(); ++i) std::free(rep[i]);
    std::free(rep);
  }
  std::free(pos);
  std::free(cut);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: %s <word list> <dictionary> <data folder> <engine language> [<differences>]\n",
                 argv[0]);
    return 2;
  }
  std::snprintf(dict::dhpath, sizeof dict::dhpath, "%s", argv[3]);
  const int language = std::atoi(argv[4]);
  HyphenDict* d = hnj_hyphen_load(argv[2]);
  if (!d) {
    std::fprintf(stderr, "cannot load %s\n", argv[2]);
    return 1;
  }
  std::ifstream in(argv[1]);
  std::vector<std::string> mac, latin, utf8;
  for (std::string line, m, l; std::getline(in, line);)
    if (Convert(line, m, l)) {
      mac.push_back(m);
      latin.push_back(l);
      utf8.push_back(line);
    }
  std::vector<int> grade0;
  if (mac.empty()) {
    std::fprintf(stderr, "no words in %s\n", argv[1]);
    return 1;
  }
  // A wrong data folder or language would give a report without breaks.
  if (const int r = Engine(mac[0], language, grade0); r < 0) {
    std::fprintf(stderr, "the engine answers %d for language %d with the data in %s\n", r, language, argv[3]);
    return 1;
  }
  std::FILE* differences = argc == 6 ? std::fopen(argv[5], "w") : nullptr;
  if (argc == 6 && !differences) {
    std::fprintf(stderr, "cannot write %s\n", argv[5]);
    return 1;
  }
  long identical = 0, hits[8] = {0}, made[8] = {0}, theirs = 0;
  std::vector<int> grade;
  std::vector<char> at;
  for (size_t k = 0; k < mac.size(); ++k) {
    Engine(mac[k], language, grade);
    Libhyphen(d, latin[k], at);
    bool same = true;
    for (size_t p = 0; p < at.size(); ++p) {
      theirs += at[p];
      if (grade[p]) {
        for (int g = grade[p]; g <= 7; ++g) {
          ++made[g];
          hits[g] += at[p];
        }
      }
      if ((grade[p] != 0) != (at[p] != 0)) same = false;
    }
    identical += same;
    if (differences && !same) {
      // Latin-1 letters to UTF-8, with the breaks of both sides.
      std::string a, b;
      for (size_t p = 0; p < latin[k].size(); ++p) {
        const unsigned char c = static_cast<unsigned char>(latin[k][p]);
        std::string u = c < 0x80 ? std::string(1, char(c)) : std::string{char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        if (p && grade[p]) a += char('0' + grade[p]);
        if (p && at[p]) b += '-';
        a += u;
        b += u;
      }
      std::fprintf(differences, "%s %s\n", a.c_str(), b.c_str());
    }
  }
  if (differences) std::fclose(differences);
  std::printf("words %zu, identical %ld (%.1f %%)\n", mac.size(), identical, 100.0 * double(identical) / double(mac.size()));
  for (int g = 1; g <= 7; ++g)
    std::printf("grades 1-%d: precision %.1f %%, recall %.1f %%\n", g, made[g] ? 100.0 * double(hits[g]) / double(made[g]) : 0.0,
                theirs ? 100.0 * double(hits[g]) / double(theirs) : 0.0);
  const size_t n = std::min<size_t>(mac.size(), 100000);
  Engine(mac[0], language, grade);  // the language's files are read once, before timing
  grade.reserve(200);
  at.reserve(200);
  const long before = gAllocations;
  const double e = Median([&] {
    for (size_t k = 0; k < n; ++k) Engine(mac[k], language, grade);
  });
  const long allocations = gAllocations - before;
  const double h = Median([&] {
    for (size_t k = 0; k < n; ++k) Libhyphen(d, latin[k], at);
  });
  std::printf("engine %.0f words/s, libhyphen %.0f words/s, ratio %.2f; allocations in the engine's runs: %ld\n",
              double(n) / e, double(n) / h, h / e, allocations);
  hnj_hyphen_free(d);
  return 0;
}
