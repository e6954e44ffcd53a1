// The text scan and the word check: words are cut from the window by the
// code table's classes, looked up with their variants, and every character
// taken into a word gets a 4-byte record with its error kind.
#include <cstdio>
#include <cstring>
#include <vector>

#include "dictengine/DhBase.h"
#include "dictengine/DhCode.h"
#include "dictengine/DhData.h"
#include "orthocheck/DtEngine.h"

namespace dict {

int32_t afc = 0;
int32_t errm = 0;
int32_t errt = 0;
unsigned char* charr = nullptr;
int32_t cap = 2;
const unsigned char errtp[8] = {1, 0, 0, 0, 0, 0, 0, 0};
char drza[90] = " ";

namespace {

std::vector<unsigned char> records;
int lna = -1;
int32_t cap0 = 2;
int32_t charre = 0;
int32_t inst = 0;
int wordEnd = 0;     // text position behind the word's last character
int prevEnd = -1;    // the same for the previous word
bool stsw = false;
bool stop = false;   // a word too long or a full table ended the scan

inline constexpr int kMaxWord = 82;

bool Letter(int c) { return c >= 1 && c <= 30; }
int Class(const unsigned char* text, int32_t at) { return at < alc ? acod[text[at]] : -1; }

void Record(int32_t pos, int kind) {
  int32_t p = pos;
  DTSTIC(0, &p, charr + cap);
  charr[cap + 2] = static_cast<unsigned char>(kind);
  charr[cap + 3] = 0;
}

// Reads the next word into drz; false when the window ended first.
bool GLET(const unsigned char* text) {
  cap0 = cap;
  tpa = 0;
  int letters = 0;
  stsw = false;
  while (wrdx < alc) {
    const int32_t at = wrdx;
    const unsigned char b = text[at];
    const int c = acod[b];
    const int next = Class(text, at + 1);
    int take = 0;  // 0 take, 1 skip, 2 end, 3 take and step over the next byte
    if (tpa == 0 && !Letter(c)) {
      take = 1;
    } else if (c == xblnk || c == kLineBreakClass) {
      take = 2;
    } else if (c == xapos) {
      take = Letter(next) ? 0 : 2;
    } else if ((c == xhyph || c == ywcm) && next == kLineBreakClass) {
      const int after = Class(text, at + 2);
      char first[2] = {at + 2 < alc ? char(text[at + 2]) : char(0), 0};
      if (c == xhyph && Letter(after) && DTCAPS(first, 0) == 1) {
        wrdx = at + 2;  // a divided word goes on without its hyphen
        continue;
      }
      take = Letter(after) ? 3 : 2;
    } else if (c == xhyph || c == ywcm) {
      take = Letter(next) ? 0 : 2;
    } else if (c == xpnkt || Letter(c)) {
      take = 0;
    } else {
      take = 2;
    }
    if (take == 1) {
      ++wrdx;
      continue;
    }
    if (take == 2) break;
    if (tpa == 0) inst = at;
    if (tpa + 1 >= kMaxWord || cap + 8 > charre) {
      stop = true;
      return false;
    }
    drz[tpa++] = char(b);
    Record(at, tpa == 1 ? 1 : 0);
    cap += 4;
    if (Letter(c)) ++letters;
    wrdx = at + 1;
    if (take == 3) ++wrdx;
    // A full stop ends the word behind it.
    if (c == xpnkt && tpa > 1) break;
  }
  drz[tpa] = 0;
  wordEnd = wrdx;
  if (tpa == 0) return false;
  // A word of one letter counts only as an abbreviation (with its full stop).
  if (tpa == 1 && !(wrdx < alc && acod[text[wrdx]] == xpnkt)) {
    cap = cap0;
    return true;
  }
  if (tpa == 1) {
    drz[tpa++] = '.';
    Record(wrdx, 0);
    cap += 4;
    ++wrdx;
    drz[tpa] = 0;
    wordEnd = wrdx;
  }
  if (cap + 4 <= charre) {
    Record(wordEnd, 2);
  }
  eow = tpa;
  return letters >= minwl && tpa >= minwl;
}

}  // namespace

int DTSTIC(int direction, int32_t* value, unsigned char* bytes) {
  if (direction == 1) {
    *value = int32_t(bytes[0]) << 8 | bytes[1];
  } else {
    bytes[0] = static_cast<unsigned char>(*value >> 8);
    bytes[1] = static_cast<unsigned char>(*value);
  }
  return 0;
}

int DTSTIC4(int direction, int32_t* value, unsigned char* bytes) {
  if (direction == 1) {
    *value = int32_t(uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3]);
  } else {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(uint32_t(*value) >> (24 - 8 * i));
  }
  return 0;
}

void DTDEFLT(int n) { minwl = n; }

void DTNEWLANG() { lna = -1; }

int DTRESET() {
  char section[5] = "DT00";
  if (DTDFLT(section, 0) != 0) return -1;
  DHHYNX(section + 2, hynr % 100);
  DTDFLT(section, 0);
  std::memcpy(dhco, "dtco??", sizeof dhco);
  if (DHRCOF() != 0) return -1;
  unsigned char area[1];
  if (DTBINH(area) != 0) return -1;
  DTCREP(nullptr);
  char probe[1] = {0};
  DTCREP(probe);  // loads the replacement table
  records.assign(size_t(charm < 16 ? 16 : charm), 0);
  charr = records.data();
  charre = int32_t(records.size());
  return 0;
}

int DTECT(int language, const unsigned char* text) {
  hynr = language;
  if (language != lna) {
    lna = language;
    const bool one = language == 2 || language == 3 || language == 5 || language == 9 ||
                     language == 22 || language == 26 || language == 37;
    DTDEFLT(one ? 1 : 2);
    const int r = DTRESET();
    if (r < 0) {
      lna = -1;
      return r;
    }
  }
  return DTINT(text);
}

int WCHECK(int) {
  const int r = DTBINW();
  if (r == 8) return 8;
  if (r == 1 || r == 3) {
    erri = -1;
    return r;
  }
  return r;
}

namespace {

bool Known(int r) { return r >= 1 && r <= 3; }

// Capitals only (letters of the code table whose lower case differs).
bool Capitals(const char* w, int n) {
  char part[90];
  std::memcpy(part, w, size_t(n));
  part[n] = 0;
  return (DTCAPS(part, 0) & 3) == 2;
}

// The part before `at` is accepted; the scan goes on behind it.
void Split(int at) {
  wrdx = inst + at + 1;
  cap = cap0 + 4 * (at + 1);
}

// A closed compound: known parts of at least minkl characters, the rest
// looked up with its first letter made upper case; a linking "s" (or "n"
// after "e") is split off.
int compoundBudget = 0;  // lookups left: long words stay cheap

bool Compound(const char* whole) {
  char word[90];
  std::snprintf(word, sizeof word, "%s", whole);
  const int n = int(std::strlen(word));
  const int least = minkl < 2 ? 2 : minkl;
  for (int e = n - least; e >= least; --e) {
    if (--compoundBudget < 0) return false;
    std::memcpy(drz, word, size_t(e));
    drz[e] = 0;
    if (!Known(WCHECK(drz[0]))) continue;
    for (int link = 0; link < 2; ++link) {
      const int from = e + link;
      if (n - from < least) break;
      if (link && !(word[e] == 's' || word[e] == 'S' || ((word[e] == 'n' || word[e] == 'N') && word[e - 1] == 'e')))
        break;
      std::memcpy(drz, word + from, size_t(n - from) + 1);
      char first[2] = {drz[0], 0};
      DTCAPS(first, 2);
      drz[0] = first[0];
      if (Known(WCHECK(drz[0])) || Compound(drz)) return true;
      std::memcpy(drz, word + from, size_t(n - from) + 1);
      if (Known(WCHECK(drz[0]))) return true;
    }
  }
  return false;
}

}  // namespace

int DTCHECK(const unsigned char* text) {
  // The first pass runs without proposals; the mode of entry comes back at
  // the end.
  const int sprbs = prbs;
  prbs = 0;
  struct Restore {
    int mode;
    ~Restore() { prbs = mode; }
  } restore{sprbs};
  char scanned[90];
  std::memcpy(scanned, drz, sizeof scanned);
  int kind = 0;
  int errg = -1;
  // All capitals (csch 4 to 7): short words at once, a capital part before
  // a full stop, an apostrophe or a hyphen.
  if ((csch & 4) && Capitals(scanned, tpa <= 4 ? tpa : 1)) {
    if (tpa <= 4 && Capitals(scanned, tpa)) {
      std::memcpy(drza, scanned, sizeof drza);
      prevEnd = wordEnd;
      return 0;
    }
    for (int i = 2; i <= 4 && i < tpa; ++i) {
      const int c = acod[static_cast<unsigned char>(scanned[i])];
      if (c == xapos && i + 2 == tpa) return 0;
      if (c == xpnkt || c == xhyph || c == ywcm) {
        if (!Capitals(scanned, i)) break;
        if (c != xpnkt) Split(i);
        return 0;
      }
    }
  }
  int r = WCHECK(drz[0]);
  bool swapped = false;
  if (r < 1 || r > 3) {
    errg = erri;
    if (r != 8) {
      // a: the letters behind the first made lower case.
      if (tpa > 1 && DTCAPS(drz + 1, 0) == 2) {
        DTCAPS(drz + 1, 1);
        r = WCHECK(drz[0]);
        if (r < 1 || r > 3) std::memcpy(drz, scanned, sizeof scanned);
      }
      // b: without a trailing full stop.
      if ((r < 1 || r > 3) && tpa > 1 && drz[tpa - 1] == '.') {
        drz[tpa - 1] = 0;
        r = WCHECK(drz[0]);
        std::memcpy(drz, scanned, sizeof scanned);
      }
      // d: without a trailing "'s".
      if ((r < 1 || r > 3) && tpa > 2 && drz[tpa - 2] == '\'' && drz[tpa - 1] == 's') {
        drz[tpa - 2] = 0;
        r = WCHECK(drz[0]);
        std::memcpy(drz, scanned, sizeof scanned);
      }
      // e: a word ending in "s" before "- " or "-," loses the "s".
      if ((r < 1 || r > 3) && (hynr == 1 || hynr == 40 || hynr == 14 || hynr == 15 || hynr == 16) &&
          tpa > 1 && drz[tpa - 1] == 's' && wordEnd + 1 < alc && text[wordEnd] == '-' &&
          (text[wordEnd + 1] == ' ' || text[wordEnd + 1] == ',')) {
        drz[tpa - 1] = 0;
        r = WCHECK(drz[0]);
        std::memcpy(drz, scanned, sizeof scanned);
      }
      // f: the first letter's case swapped.
      if (r < 1 || r > 3) {
        char first[2] = {drz[0], 0};
        DTCAPS(first, 3);
        drz[0] = first[0];
        r = WCHECK(drz[0]);
        std::memcpy(drz, scanned, sizeof scanned);
        swapped = r >= 1 && r <= 3;
      }
    }
    // Closed compounds of a word that does not start lower case.
    if ((r < 1 || r > 3) && r != 8 && (mexsw & 3) >= 2 && prbs == 0) {
      char first[2] = {scanned[0], 0};
      compoundBudget = 500;
      if (DTCAPS(first, 0) == 2 && Compound(scanned)) r = 1;
      std::memcpy(drz, scanned, sizeof scanned);
    }
    if (r < 1 || r > 3) {
      kind = 1;
      int at = erri > errg ? erri : errg;
      if (at < 0) at = 0;
      if (at >= tpa) at = tpa - 1;
      charr[cap0 + 4 * at + 3] = 1;
    }
  }
  if (kind == 0 && swapped && (csch & 3) != 0) {
    char first[2] = {scanned[0], 0};
    charr[cap0 + 3] = DTCAPS(first, 0) == 2 ? 3 : 2;
  }
  // The same word twice, one blank or line break between.
  if ((unsigned char)mexsw > 3 && drza[0] != ' ' && prevEnd >= 0 && inst - prevEnd == 1 &&
      std::strcmp(drza, scanned) == 0 &&
      (acod[text[prevEnd]] == xblnk || acod[text[prevEnd]] == kLineBreakClass)) {
    charr[cap0 + 3] = 4;
  }
  // A word glued to the punctuation or digit before it.
  if (inst > 0 && inst > afc) {
    const unsigned char before = text[inst - 1];
    if (std::strchr(",!?:;", before) || (before >= '0' && before <= '9')) {
      if (charr[cap0 + 3] == 0) charr[cap0 + 3] = 5;
    }
  }
  // Proposals for a word with an error other than a doubled or glued word.
  const int first = charr[cap0 + 3];
  bool error = false;
  for (int32_t at = cap0; at < cap; at += 4) error = error || charr[at + 3] > 0;
  if (sprbs > 0 && error) {
    const bool none = first == 4 || first == 5;
    if (!none) {
      std::memcpy(drz, scanned, sizeof scanned);
      prbs = 1;
      if (DTCREP(drz) == 1) DTCREP(drz);
      DTPROPOSE();
      prbs = 0;
    }
    PROPOS(1, none ? 1 : 0);
  }
  std::memcpy(drz, scanned, sizeof scanned);
  std::memcpy(drza, scanned, sizeof drza);
  prevEnd = wordEnd;
  for (int32_t at = cap0; at < cap; at += 4) errm += charr[at + 3] > 0;
  return 0;
}

int DTINT(const unsigned char* text) {
  if (!charr) return -1;
  inst = 0;
  errm = 0;
  charr[0] = charr[1] = 0;
  cap = 2;
  wrdx = afc;
  stop = false;
  std::memcpy(drza, " ", 2);
  prevEnd = -1;
  while (wrdx < alc && !stop) {
    if (GLET(text)) {
      DTCLEARPROPS();
      DTCHECK(text);
    }
  }
  for (int32_t at = 2; at + 4 <= cap; at += 4) {
    unsigned char& k = charr[at + 3];
    const int plus = k >= 50 ? 50 : 0;
    const int base = k - plus;
    // Kind k takes entry k - 1: only kind 1 stays; no error stays none.
    if (k) k = static_cast<unsigned char>((base >= 1 && base <= 8 ? errtp[base - 1] : 0) + plus);
  }
  errt += errm;
  int32_t n = errm;
  DTSTIC(0, &n, charr);
  afc = wrdx;
  return 0;
}

void DTFORGETSCAN() {
  records.clear();
  charr = nullptr;
  lna = -1;
  afc = errm = errt = 0;
}

}  // namespace dict
