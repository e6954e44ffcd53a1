// The spelling engine's search of one exception file and the marker
// handling of its entries. The hyphenation engine defines DHEXSEEK itself;
// this one is weak so that its definition wins wherever it is linked.
#include <cstring>

#include "dictengine/DhBase.h"
#include "dictengine/DhCode.h"

namespace dict {

// The spelling engine rates candidates; elsewhere nothing is rated.
__attribute__((weak)) int DTMATCH(const char*, const char*) { return -1; }
// The spelling engine knows whether the word starts a sentence.
__attribute__((weak)) bool WordAtSentenceStart() { return false; }

namespace {

int Markers(const char* word, int wordLength, char* entry, int* entryLength);

// In proposal mode the entry, as the marker handling left it, and its
// alternative (ended by "/") are rated: the rating knows a refused form and
// an alternative by these marks.
void Rate(const char* word, const char* entry, int result) {
  if (!prbs || !entry[0]) return;
  DTMATCH(word, entry);
  if ((result == 2 || result == 3) && tiz[0]) {
    char candidate[sizeof tiz];
    std::memcpy(candidate, tiz, sizeof tiz);
    if (result == 3 && WordAtSentenceStart()) DTCAPIT(candidate);
    DTMATCH(word, candidate);
  }
}

}  // namespace

int REFPROP(const char* word, int wordLength, char* entry, int* entryLength) {
  const int r = Markers(word, wordLength, entry, entryLength);
  Rate(word, entry, r);
  return r;
}

namespace {

// Markers: "*" a refused prefix, "#" a refused word, "/" separates a main
// form from an alternative, a final "." after "/" a full-stop marker. With an
// alternative the marker takes the place of the "/", so the main form stays
// refused: "abc/abd*" is the refused prefix "abc*" offering "abd".
int Markers(const char* word, int wordLength, char* entry, int* entryLength) {
  tiz[0] = 0;
  refdrp = 0;
  int n = *entryLength;
  if (n <= 0) return 0;
  const char mark = entry[n - 1];
  if (!(mark == '#' || mark == '*' || (mark == '.' && n >= 2 && entry[n - 2] == '/'))) return 0;
  --n;
  int result = 1;
  const char* slash = static_cast<const char*>(std::memchr(entry, '/', size_t(n)));
  if (slash) {
    const int s = int(slash - entry);
    int e = s + 1;
    while (e < n && entry[e] != '/') ++e;
    const int altLength = e - (s + 1);
    int t = 0;
    for (int i = s + 1; i < e && t < int(sizeof tiz) - 2; ++i) tiz[t++] = entry[i];
    int wl = wordLength;
    if (wl > 0 && word[wl - 1] == '.') --wl;
    // A cut ending kept behind the word's NUL goes onto an alternative that
    // ends like the word.
    if (altLength >= 2 && mark != '.' && word == drz && wordLength >= 0 &&
        wordLength + 1 < int(sizeof drz) && wl > 0 && drz[wordLength] == 0 && tiz[t - 1] == word[wl - 1]) {
      const char* cut = drz + wordLength + 1;
      const size_t cl = strnlen(cut, sizeof drz - size_t(wordLength) - 1);
      for (size_t i = 0; i < cl && t < int(sizeof tiz) - 2; ++i) tiz[t++] = cut[i];
    }
    tiz[t++] = '/';
    tiz[t] = 0;
    entry[s] = mark;
    entry[s + 1] = 0;
    n = s;
    result = 2;
    if (wl != n) {
      tiz[0] = 0;
      refdrp = 1;
      *entryLength = n;
      return 0;
    }
    if (mark == '.') {
      entry[n] = '*';
      result = 3;
    }
  }
  *entryLength = n;
  return result;
}

}  // namespace

__attribute__((weak)) int DHEXSEEK() {
  if (eow > 50) eow = 50;
  for (;;) {
    if (DHEXF() != 0) return 0;
    int length = vovs;
    const int marks = REFPROP(drz, tpa, exword, &length);
    if (refdrp) continue;
    const bool prefix = exword[length] == '*';
    if (length > tpa && prbs == 0 && !prefix) continue;
    auto wordAt = [](int i) -> unsigned char {
      return i < tpa && i < int(sizeof drz) ? static_cast<unsigned char>(drz[i]) : 0;
    };
    ltr = 0;
    int i = 0;
    for (; i < length; ++i) {
      if (static_cast<unsigned char>(exword[i]) != wordAt(i)) break;
      ++ltr;
    }
    if (i == length) {
      if (prefix) return marks == 3 ? 7 : 9;
      if (length == tpa) return tpa > 0 && drz[tpa - 1] == '.' ? 3 : 2;
      continue;
    }
    if (prefix && ltr >= minkl) {
      const unsigned char ec = static_cast<unsigned char>(exword[i]), wc = wordAt(i);
      const unsigned char k = acod[wc];
      const bool keep = ec > wc && (wc == 0 || k == xhyph || k == xpnkt || k == 47 || k == xapos);
      if (!keep) --ltr;
    }
  }
}

}  // namespace dict
