// OrthoCompare text LIST OUT BYTES PERMILLE SEED
//   writes a UTF-8 test text of words from LIST (those Mac Roman can write)
//   with PERMILLE of them misspelt by one substitution, and OUT.truth, the
//   misspellings one per line;
// OrthoCompare engine FOLDER LANGUAGE TEXT FLAGGED [RUNS]
//   checks the text through DTECT in engine language LANGUAGE over the
//   dictionary folder and writes the words it flags (kind 1) to FLAGGED;
// OrthoCompare service VFROOT HOSTLANGUAGE TEXT [RUNS]
//   checks every word of the text through the 'VFSp' check step of the
//   orthocheck plug-in under vfhost.
// Speeds are the median of RUNS runs (5), in MB of text per second.
#include <iconv.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Files.h"
#include "dictengine/DhBase.h"
#include "dictengine/DhCode.h"
#include "orthocheck/DtEngine.h"
#include "vfhost/Fakes.h"
#include "vfhost/Host.h"
#include "vfhost/Spelling.h"

namespace {

// Gives false and leaves out untouched when iconv can't convert the whole input, so a caller can
// use this as a test of whether a text fits the target encoding.
bool Convert(const char* to, const char* from, const std::string& in, std::string& out) {
  iconv_t cd = iconv_open(to, from);
  // Four output bytes for each input byte are enough in both directions used here: a Mac Roman
  // byte becomes at most three bytes of UTF-8.
  std::string buf(in.size() * 4 + 16, '\0');
  char* i = const_cast<char*>(in.data());
  char* o = buf.data();
  size_t il = in.size(), ol = buf.size();
  const bool ok = iconv(cd, &i, &il, &o, &ol) != size_t(-1);
  iconv_close(cd);
  if (ok) out.assign(buf.data(), size_t(o - buf.data()));
  return ok;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Takes a copy, so the caller's order stays. An even count gives the upper of the two middle
// values: of four, the third smallest. The vector must not be empty.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The same list and seed give the same text: mt19937's sequence is fixed by the standard, and the
// draws are reduced with % rather than by a library distribution.
int Text(const std::string& list, const std::string& out, size_t bytes, int permille, unsigned seed) {
  std::vector<std::string> words;
  std::set<std::string> listed;
  std::ifstream in(list);
  for (std::string w, r; std::getline(in, w);) {
    // The converted form is thrown away; only success counts. One word outside Mac Roman would
    // make the other two modes refuse the whole text.
    if (w.empty() || !Convert("MACINTOSH", "UTF-8", w, r)) continue;
    words.push_back(w);
    listed.insert(w);
  }
  std::mt19937 rng(seed);
  std::string text;
  std::ofstream truth(out + ".truth");
  int n = 0;
  while (text.size() < bytes) {
    std::string w = words[rng() % words.size()];
    if (int(rng() % 1000) < permille && w.size() >= 3) {
      // A try is lost on a non-ASCII byte, the same letter or a listed word. After 20 lost tries
      // the word stays correct and gets no truth line, so the real rate can lie below PERMILLE.
      for (int tries = 0; tries < 20; ++tries) {
        std::string m = w;
        const size_t at = rng() % m.size();
        const char c = m[at];
        const bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z';
        // Replacing only ASCII letters keeps multi-byte UTF-8 characters whole.
        if (!lower && !upper) continue;
        const char s = char((lower ? 'a' : 'A') + int(rng() % 26));
        if ((s | 0x20) == (c | 0x20)) continue;
        m[at] = s;
        // A substitution that yields another listed word, as "house" to "mouse" may, is no
        // misspelling the engine could flag.
        if (listed.count(m)) continue;
        w = m;
        truth << w << "\n";
        break;
      }
    }
    text += w;
    text += ++n % 12 == 0 ? '\n' : ' ';
  }
  std::ofstream(out, std::ios::binary) << text;
  return 0;
}

int Engine(const std::string& folder, int language, const std::string& textPath, const std::string& flagged, int runs) {
  std::string roman;
  if (!Convert("MACINTOSH", "UTF-8", ReadAll(textPath), roman)) return std::fprintf(stderr, "text not Mac Roman\n"), 1;
  std::snprintf(dict::dhpath, sizeof dict::dhpath, "%s/", folder.c_str());
  // Token starts, to name the word of a flagged record.
  std::vector<int32_t> starts;
  for (size_t i = 0; i < roman.size(); ++i)
    if (roman[i] != ' ' && roman[i] != '\n' && (i == 0 || roman[i - 1] == ' ' || roman[i - 1] == '\n'))
      starts.push_back(int32_t(i));
  std::vector<double> speeds;
  std::set<int32_t> marked;
  for (int run = 0; run < runs; ++run) {
    marked.clear();
    const auto t0 = std::chrono::steady_clock::now();
    // Windows of whole lines below 64 KB: records keep 16-bit positions.
    for (size_t base = 0; base < roman.size();) {
      size_t end = std::min(roman.size(), base + 60000);
      // Cuts behind the last line break, so no word is divided between windows: with a break at
      // 59,980 the window ends at 59,981 and the next one starts there.
      if (end < roman.size()) end = roman.rfind('\n', end) + 1;
      const auto* t = reinterpret_cast<const unsigned char*>(roman.c_str() + base);
      dict::afc = 0;
      dict::alc = int32_t(end - base);
      // One call may stop early on a full record table or an overlong word; afc then holds the
      // place where the next call goes on.
      while (dict::afc < dict::alc) {
        const int32_t from = dict::afc;
        // Keeps proposals out of the timing. Loading a language can set prbs from its definitions,
        // so it is cleared before every call.
        dict::prbs = 0;
        // The first call also loads the dictionary inside the timed stretch; the median over
        // several runs keeps that one slow run from setting the result.
        if (dict::DTECT(language, t) < 0) return std::fprintf(stderr, "language %d not loaded\n", language), 1;
        // The first two bytes hold the error count. Each record after them is a 16-bit position, a
        // character kind and an error kind.
        for (int32_t at = 2; at + 4 <= dict::cap; at += 4) {
          if (dict::charr[at + 3] != 1) continue;
          int32_t pos = 0;
          dict::DTSTIC(1, &pos, dict::charr + at);
          // Positions count from the window's start: record 12 in a window at 59,981 is text
          // position 59,993.
          marked.insert(int32_t(base) + pos);
        }
        // Without progress the loop would never end, so the rest of this window is given up.
        if (dict::afc <= from) break;
      }
      base = end;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    speeds.push_back(double(roman.size()) / 1e6 / s);
  }
  std::printf("engine: %zu bytes, median %.2f MB/s over %d runs\n", roman.size(), Median(speeds), runs);
  std::ofstream out(flagged);
  std::set<int32_t> words;
  for (int32_t pos : marked) {
    // The mark may sit on any character of a word, so it is traced back to the last start not
    // behind it: with starts 0, 5 and 9, position 7 gives 5. Several marks in one word collapse
    // into one entry of the set.
    auto it = std::upper_bound(starts.begin(), starts.end(), pos);
    if (it != starts.begin()) words.insert(*(it - 1));
  }
  for (int32_t s : words) {
    // For a word that ends the text e is npos; the huge length this gives is clipped by substr.
    size_t e = roman.find_first_of(" \n", size_t(s));
    std::string u;
    // Back to UTF-8, the encoding of the truth file, so that the two lists can be compared.
    Convert("UTF-8", "MACINTOSH", roman.substr(size_t(s), e - size_t(s)), u);
    out << u << "\n";
  }
  return 0;
}

int Service(const std::string& root, int16_t language, const std::string& textPath, int runs) {
  std::string roman;
  if (!Convert("MACINTOSH", "UTF-8", ReadAll(textPath), roman)) return 1;
  std::vector<std::string> words;
  for (size_t i = 0; i < roman.size();) {
    size_t e = roman.find_first_of(" \n", i);
    if (e == std::string::npos) e = roman.size();
    if (e > i) words.push_back(roman.substr(i, e - i));
    i = e + 1;
  }
  const std::string disk = (std::filesystem::temp_directory_path() / "orthobench-disk").string();
  std::filesystem::create_directories(disk + "/System Folder/Preferences");
  cl::MountVolume("VFDisk", disk, false);
  cl::MountVolume("VFApp", root, false);
  vfhost::host().root = root;
  cl::SetMainBundlePath(root + "/VarloFolian.app");
  vfhost::host().openResources();
  vfhost::fakes::SpellService();
  if (!vfhost::host().load("orthocheck").setUp()) return std::fprintf(stderr, "setup failed\n"), 1;
  if (vfhost::SpellOpen(language) != 0) return std::fprintf(stderr, "open failed\n"), 1;
  std::vector<double> speeds;
  size_t suspects = 0;
  for (int run = 0; run < runs; ++run) {
    // Starts afresh in each run, so the printed count is that of one pass and not the sum of all.
    suspects = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (const std::string& w : words) suspects += vfhost::SpellCheckWord(w, language).suspect == 1;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Divides the whole text's size, blanks included, as Engine does, so the two speeds share one
    // measure.
    speeds.push_back(double(roman.size()) / 1e6 / s);
  }
  std::printf("service: %zu words, %zu suspect, median %.2f MB/s over %d runs\n", words.size(), suspects,
              Median(speeds), runs);
  vfhost::SpellClose();
  vfhost::SpellCleanUp();
  vfhost::host().quit();
  // Removed last, because this folder backs the mounted VFDisk volume while the host is running.
  std::filesystem::remove_all(disk);
  return 0;
}

}  // namespace

// Returns 2 for a wrong mode or argument count, while a failure inside a mode returns 1.
int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "text" && argc == 7)
    return Text(argv[2], argv[3], size_t(std::atol(argv[4])), std::atoi(argv[5]), unsigned(std::atoi(argv[6])));
  if (mode == "engine" && (argc == 6 || argc == 7))
    return Engine(argv[2], std::atoi(argv[3]), argv[4], argv[5], argc == 7 ? std::atoi(argv[6]) : 5);
  if (mode == "service" && (argc == 5 || argc == 6))
    return Service(argv[2], int16_t(std::atoi(argv[3])), argv[4], argc == 6 ? std::atoi(argv[5]) : 5);
  std::fprintf(stderr, "usage: OrthoCompare text LIST OUT BYTES PERMILLE SEED | engine FOLDER LANGUAGE TEXT FLAGGED [RUNS]"
                       " | service VFROOT HOSTLANGUAGE TEXT [RUNS]\n");
  return 2;
}
