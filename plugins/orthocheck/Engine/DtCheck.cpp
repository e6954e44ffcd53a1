// The text scan and the word check: words are cut from the window by the
// code table's classes, looked up with their variants, and every character
// taken into a word gets a 4-byte record with its error kind.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "dictengine/DhBase.h"
#include "dictengine/DhCode.h"
#include "dictengine/DhData.h"
#include "orthocheck/DtEngine.h"
#include "DtFrame.h"

namespace dict {

int32_t afc = 0;
int32_t alx = -1;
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
int Class(const unsigned char* text, int32_t at) { return at >= 0 && at < alc ? acod[text[at]] : -1; }

// Skip list: tokens (NUL-terminated, in file order) and continuation bytes.
char skipArea[4000];
int32_t skipUsed = 0;
char skipCont[81] = {};
int skipState = 0;  // 0 not read, 1 read
int32_t skipStart = -1, skipEnd = -1, lastSkipEnd = -1;

void LoadSkip() {
  skipState = 1;
  skipUsed = 0;
  skipCont[0] = 0;
  const int h = DHFOPEN("DTWEB", "dtexpr.skp", 2, 2);
  if (h < 0) return;
  char line[kRbufSize];
  bool first = true;
  while (DHREAD(h, line, sizeof line) >= 0) {
    if (!line[0] || line[0] == ' ' || line[0] == '\t') continue;
    if (first && line[0] == '-') {
      const size_t n = strnlen(line, sizeof skipCont - 1);
      std::memcpy(skipCont, line, n);
      skipCont[n] = 0;
      first = false;
      continue;
    }
    first = false;
    const size_t n = std::strcspn(line, " \t");
    if (skipUsed + int32_t(n) + 1 > int32_t(sizeof skipArea) - 20) break;
    std::memcpy(skipArea + skipUsed, line, n);
    skipArea[skipUsed + int32_t(n)] = 0;
    skipUsed += int32_t(n) + 1;
  }
  DHCLOSE(h);
}

// Cut table: per line its first byte, then its strings, each ended by a NUL,
// and one more NUL; a line that starts no group has its second byte 255.
std::vector<unsigned char> cutTable;
int cutUses[200];

bool LoadCuts() {
  cutTable.clear();
  char name[9] = "dt??.cut";
  DHHYNX(name + 2, hynr % 100);
  const int h = DHFOPEN("DMFRAM", name, 2, 1);
  if (h < 0) return false;
  char line[60];
  while (DHREAD(h, line, sizeof line) >= 0) {
    if (!line[0]) continue;
    cutTable.push_back(static_cast<unsigned char>(line[0]));
    const char* p = line + 1;
    if (line[0] != '<' && line[0] != '>' && *p) {
      cutTable.push_back(255);
      ++p;
    }
    bool gap = false;
    for (; *p; ++p) {
      if (*p == ' ' || *p == '\t') {
        if (!gap) cutTable.push_back(0);
        gap = true;
        continue;
      }
      gap = false;
      cutTable.push_back(static_cast<unsigned char>(*p));
    }
    cutTable.push_back(0);
    cutTable.push_back(0);
  }
  DHCLOSE(h);
  cutTable.push_back('<');
  cutTable.push_back(0);
  for (int& u : cutUses) u = 0;
  return true;
}

// Exception files of the current language: catalogues in memory, text files
// open, and the block buffer of their search.
std::vector<std::vector<unsigned char>> catalogues;
std::vector<unsigned char> exBlock;
int exOpen[NFIL];
int exCount = 0;

void CloseExceptions() {
  for (int j = 0; j < exCount; ++j)
    if (exOpen[j] >= 0) DHCLOSE(exOpen[j]);
  exCount = 0;
  catalogues.clear();
  for (int& f : filstt) f = -9;
}

// The standard file first (its place kept even when it is missing, so that
// mode "=" passes over it), then the listed ones that open, in their order.
void LoadExceptions() {
  CloseExceptions();
  exBlock.assign(size_t(exdspac > 0 ? exdspac : 1) + 100, 0);
  filadr = exBlock.data();
  filadl = int32_t(exBlock.size()) - 100;
  char names[NFIL][kExwordSize];
  int n = 0;
  std::memcpy(names[n], "dtex", 4);
  DHHYNX(names[n] + 4, hynr % 100);
  names[n++][6] = 0;
  const char mode = exfile[0];
  if (mode == '+' || mode == '=') {
    const char* p = exfile + 1;
    const char* end = exfile + strnlen(exfile, sizeof exfile);
    while (p < end && n < NFIL) {
      while (p < end && *p == ' ') ++p;
      const char* q = p;
      while (q < end && *q != ' ' && *q != ';') ++q;
      if (q > p && size_t(q - p) < kExwordSize) {
        std::memcpy(names[n], p, size_t(q - p));
        names[n++][q - p] = 0;
      }
      p = q;
    }
  }
  catalogues.reserve(size_t(n));
  for (int k = 0; k < n; ++k) {
    char file[kExwordSize + 8];
    std::snprintf(file, sizeof file, "%.179s.cat", names[k]);
    std::vector<unsigned char> cat;
    const int c = DHOPEN("DMFRAM", file, 3, 2);
    if (c >= 0) {
      cat.assign(2000, 0);
      int32_t got = 0;
      while (got < 2000) {
        const int32_t r = DHREAD(c, cat.data() + got, 2000 - got);
        if (r <= 0) break;
        got += r;
      }
      cat.resize(size_t(got));
      DHCLOSE(c);
    }
    int t = -1;
    if (c >= 0) {
      std::snprintf(file, sizeof file, "%.179s.txt", names[k]);
      t = DHOPEN("DMFRAM", file, 3, 2);
    }
    if (t < 0 && k > 0) continue;  // a listed file without its text is left out
    if (t < 0) cat.clear();
    catalogues.push_back(std::move(cat));
    std::vector<unsigned char>& kept = catalogues.back();
    exOpen[exCount] = t;
    filstt[exCount] = t;
    const int32_t m = int32_t(kept.size());
    int32_t header = m >= 6 ? kept[5] : m;
    if (header > m) header = m;
    catadr[exCount] = kept.data() + header;
    catend[exCount] = kept.data() + m;
    ++exCount;
  }
  filstt[exCount] = -9;
  if (mode == '+' || mode == '=') exfile[1] = '+';
}

bool Continues(const unsigned char* text, int32_t at) {
  return at >= 0 && at < alc && (Letter(acod[text[at]]) || (text[at] && std::strchr(skipCont, text[at])));
}

void Record(int32_t pos, int kind) {
  int32_t p = pos;
  DTSTIC(0, &p, charr + cap);
  charr[cap + 2] = static_cast<unsigned char>(kind);
  charr[cap + 3] = 0;
}

bool In(int c, std::initializer_list<int> set) {
  for (int k : set)
    if (c == k) return true;
  return false;
}

// The kind of a word's first record: 1, or 2 at a sentence start.
int SOSENT(const unsigned char* text, int32_t pos) {
  if (cap >= 6 && (charr[cap - 4 + 2] & 4)) return 1;  // behind an abbreviation
  constexpr int lb = kLineBreakClass;
  if (cap == 2) {
    if ((csch & 3) != 2) return 1;
    if (pos == 0) return 2;
    return pos <= 3 && In(Class(text, pos - 1), {lb, ydad, xblnk, ytab}) ? 2 : 1;
  }
  if (cap < 14 || pos <= 2) return 1;
  const int c1 = Class(text, pos - 1);
  int shift = 0;
  if (c1 == lb && Class(text, pos - 2) == xblnk) shift = 1;
  const int c2 = Class(text, pos - 2 - shift), c3 = Class(text, pos - 3 - shift);
  int back = 0;
  if (c1 == lb && In(c2, {xpnkt, yexm, yqum, ydop, lb})) back = 2;
  else if (c1 == xblnk && In(c2, {xpnkt, ydop, yexm, yqum, ytab, lb})) back = 2;
  else if (c1 == xblnk && c2 == ydad && In(c3, {xpnkt, yexm, yqum})) back = 3;
  else if (c1 == xblnk && c2 == xblnk && c3 == lb) back = 4;
  else if (c1 == ytab && c2 != lb) back = 3;
  else if (c1 == ydad && In(c2, {xblnk, lb}) && In(c3, {ydop, xpnkt, lb})) back = 3;
  else if (c1 == lb && c2 == ydad && In(c3, {xpnkt, yexm, yqum})) back = 3;
  if (!back) return 1;
  // A full stop behind a number or the end of a skipped region starts no
  // sentence.
  const int32_t q = pos - back - shift;
  if (q + 1 == lastSkipEnd) return 1;
  if (Class(text, q) == xpnkt && q >= 1) {
    const int cb = Class(text, q - 1);
    if (cb >= 33 && !In(cb, {34, 36, 43, 46}) && text[q - 1] != '$' && text[q - 1] != '%') return 1;
  }
  return 2;
}

// Reads the next word into drz; false when the window ended first.
bool GLET(const unsigned char* text) {
  cap0 = cap;
  tpa = 0;
  int letters = 0;
  stsw = false;
  while (wrdx < alc) {
    // A region stepped over without entering it: look for the next one.
    if (skipStart >= 0 && wrdx >= skipEnd) DTWEB(text, &skipStart, &skipEnd);
    if (skipStart >= 0 && wrdx >= skipStart && wrdx < skipEnd) {
      // Into a skipped region: the word starts again behind it.
      wrdx = skipEnd;
      lastSkipEnd = skipEnd;
      DTWEB(text, &skipStart, &skipEnd);
      cap = cap0;
      tpa = 0;
      letters = 0;
      continue;
    }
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
    if (tpa + 1 >= kMaxWord) {
      stop = true;
      return false;
    }
    if (cap + 8 > charre) {
      // The table is full: the next call goes on with this word.
      wrdx = inst;
      cap = cap0;
      stop = true;
      return false;
    }
    drz[tpa++] = char(b);
    Record(at, tpa == 1 ? SOSENT(text, at) : 0);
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

void DTWEBRESET() {
  skipState = 0;
  skipUsed = 0;
  skipCont[0] = 0;
}

int DTWEB(const unsigned char* text, int32_t* start, int32_t* end) {
  *start = *end = -1;
  if (!skipState) LoadSkip();
  for (int32_t at = wrdx; at < alc; ++at) {
    if (text[at] == ' ') continue;
    for (int32_t off = 0; off < skipUsed; off += int32_t(std::strlen(skipArea + off)) + 1) {
      const char* t = skipArea + off;
      const int32_t n = int32_t(std::strlen(t));
      if (n == 0 || at + n > alc || std::memcmp(text + at, t, size_t(n)) != 0) continue;
      const int32_t e = at + n;
      // The token must end at a word boundary.
      if (Letter(Class(text, e - 1)) && Letter(Class(text, e))) continue;
      int32_t s = at, f = e;
      if (off != 0 && off != 7 && off != 13) {
        while (s > 0 && Continues(text, s - 1)) --s;
      }
      while (f < alc && Continues(text, f)) ++f;
      *start = s;
      *end = f;
      return 0;
    }
  }
  return -1;
}

void DTNEWLANG() {
  lna = -1;
  binhsw = 9;
}

int DTRESET() {
  const int r = DMFRAM(2, hynr);
  if (r < 0) return r;
  if (ftmp > 3) {
    ftmp -= 4;
    etmp = 1;
  }
  if (records.empty()) {
    records.assign(size_t(charm < 16 ? 16 : charm), 0);
    charr = records.data();
    charre = int32_t(records.size());
  }
  return 0;
}

namespace {

bool PatternAt(const std::string& pattern, const char* word, int at) {
  const int yc = acod[static_cast<unsigned char>('y')];
  for (size_t i = 0; i < pattern.size(); ++i) {
    const unsigned char w = static_cast<unsigned char>(word[at + int(i)]);
    const int k = acod[w];
    const char p = pattern[i];
    if (p == '.') {
      if (!Letter(k) || k > yc) return false;
    } else if (p == ',') {
      if (!Letter(k) || k <= yc) return false;
    } else if (p != char(w)) {
      return false;
    }
  }
  return true;
}

}  // namespace

int DTCUT() {
  const int n = int(strnlen(drz, 89));
  if (n <= 3) return 0;
  char first[2] = {drz[0], 0};
  const int caseBits = DTCAPS(first, 0);
  int group = 0;
  for (size_t at = 0; at < cutTable.size();) {
    // One line: its first byte, then NUL-separated strings up to a double NUL.
    const unsigned char mark = cutTable[at];
    std::vector<std::string> strings;
    size_t i = at + 1;
    while (i < cutTable.size()) {
      std::string str;
      while (i < cutTable.size() && cutTable[i]) str += char(cutTable[i++]);
      ++i;
      if (str.empty()) {
        if (!strings.empty() || i >= cutTable.size() || !cutTable[i]) break;
        continue;  // the blank behind the group's mark
      }
      strings.push_back(str);
    }
    at = i;
    if (mark != '<' && mark != '>') continue;
    if (strings.empty()) continue;
    const int g = group++;
    if ((mark == '<' && caseBits == 2) || (mark == '>' && caseBits == 1)) continue;
    const std::string& pattern = strings[0];
    size_t endings = 1;
    while (endings < strings.size() && static_cast<unsigned char>(strings[endings][0]) > 96) ++endings;
    const int pl = int(pattern.size());
    for (int pos = 3; pos <= n - 2 && pos + pl <= n; ++pos) {
      if (!PatternAt(pattern, drz, pos)) continue;
      const int end = pos + pl;
      if (endings == 1) {
        if (end == n) return 0;  // a protected ending
        continue;
      }
      bool abandon = false;
      for (size_t e = 1; e < endings; ++e) {
        const std::string& ending = strings[e];
        if (int(ending.size()) > n - end) {
          abandon = true;
          break;
        }
        if (ending == drz + end) {
          // The cut ending stays behind the word's NUL.
          std::memmove(drz + end + 1, drz + end, ending.size() + 1);
          drz[end] = 0;
          if (g < 200) ++cutUses[g];
          return 1;
        }
      }
      if (abandon) break;
    }
  }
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
  } else if (binhsw == 9) {
    const int r = DMFRAM(2, language);
    if (r < 0) return r;
  }
  return DTINT(text);
}

namespace {
char drzn[90];  // the word as scanned
}  // namespace

int WCHECK(int firstLetter) {
  const int d = DTBINW();
  if (d == 1 || d == 3) {
    erri = -1;
    return d;
  }
  // The exception files see the form as it stands now.
  const int savedTpa = tpa, savedEow = eow;
  tpa = eow = int(strnlen(drz, 89));
  ltr = 0;
  vovs = 0;
  const int e = DHEXS();
  const int length = tpa;
  tpa = savedTpa;
  eow = savedEow;
  if (e == 2 || e == 3 || e == 7 || e == 9) {
    erri = -1;
    return e;
  }
  if (ltr > erri) {
    const int k = acod[static_cast<unsigned char>(drz[ltr < length ? ltr : length])];
    if ((k == xhyph || k == ywcm) && vovs == ltr) {
      erri = ltr;
      return 4;
    }
    erri = ltr - 1;
  }
  if (d != 4 && d != 8 && static_cast<unsigned char>(firstLetter) == static_cast<unsigned char>(drzn[0]) && DTFILSS(drz, 2, 0)) {
    erri = -1;
    return 1;
  }
  return d;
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

// The same, the scan going on at `at` itself.
void SplitBefore(int at) {
  wrdx = inst + at;
  cap = cap0 + 4 * at;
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

namespace {

int prevCap0 = -1;    // first record of the previous word
int prevCapEnd = -1;  // its end record
int prevInst = -1;

bool Found(int r) { return r >= 1 && r <= 3; }

// Clears the error bytes of records [from, to) and takes them off errm.
void ClearErrors(int32_t from, int32_t to, bool counted) {
  for (int32_t at = from; at < to; at += 4) {
    if (charr[at + 3] && counted) --errm;
    charr[at + 3] = 0;
  }
}

}  // namespace

namespace {
int entryMode = 0;  // the proposal mode DTCHECK was entered with
}  // namespace

bool WordAtSentenceStart() { return charr && cap0 >= 2 && cap0 + 3 < cap && (charr[cap0 + 2] & 3) == 2; }

int TWOWRDS(const unsigned char* text) {
  if (prevCap0 < 0 || drza[0] == ' ' || prevEnd < 0) return 0;
  int sum = 0;
  for (int32_t at = prevCap0; at < prevCapEnd; at += 4) sum += charr[at + 3];
  int own = 0;
  for (int32_t at = cap0; at < cap; at += 4) own += charr[at + 3];
  if (sum + own == 0 && !(mexsw & 8)) return 0;
  const int32_t gap = inst - prevEnd;
  const char* join = nullptr;
  if (gap == 2 && text[prevEnd] == '-' && text[prevEnd + 1] == 10) join = "";
  else if (gap == 1 && (text[prevEnd] == ' ' || text[prevEnd] == 10)) join = " ";
  else if (gap == 2 && text[prevEnd] == 13 && text[prevEnd + 1] == 10) join = " ";
  if (!join) return 0;
  char saved[90];
  std::memcpy(saved, drz, sizeof saved);
  char joined[90];
  const int n = std::snprintf(joined, sizeof joined, "%s%s%s", drza, join, saved);
  if (n <= 0 || n >= int(sizeof joined)) return 0;
  int len = n;
  if (!Letter(acod[static_cast<unsigned char>(joined[len - 1])])) joined[--len] = 0;
  // Two words without errors are looked up only with bit 8, in proposal
  // mode: the forms near the pair are rated when proposals are wanted.
  const int savedMode = prbs;
  const bool rate = sum + own == 0 && entryMode > 0;
  if (sum + own == 0) prbs = 1;
  auto look = [&](const char* form) {
    std::memcpy(drz, form, size_t(len) + 1);
    const int savedTpa = tpa, savedEow = eow;
    tpa = eow = len;
    int r = DTBINW();
    if (rate) DTPROPOSE();
    if (!Found(r) && r != 8) {
      const int e = DHEXS();
      if (e == 2 || e == 3) r = 1;
      else if (e == 7 || e == 9) r = e;
    }
    tpa = savedTpa;
    eow = savedEow;
    return r;
  };
  int r = look(joined);
  char first[2] = {joined[0], 0};
  if (!Found(r) && (charr[prevCap0 + 2] & 3) == 2 && DTCAPS(first, 0) == 2) {
    DTCAPS(first, 1);
    joined[0] = first[0];
    r = look(joined);
  }
  std::memcpy(drz, saved, sizeof saved);
  prbs = savedMode;
  if (Found(r)) {
    ClearErrors(prevCap0, prevCapEnd, true);
    ClearErrors(cap0, cap, false);
    return 1;
  }
  if (sum + own == 0 && (r == 8 || r == 7 || r == 9)) {
    charr[prevCap0 + 3] = static_cast<unsigned char>(r == 8 ? 1 : (r == 7 ? 57 : 56));
    ++errm;
  }
  return 0;
}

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
  std::memcpy(drzn, drz, sizeof drzn);
  auto finish = [&] {
    std::memcpy(drz, scanned, sizeof scanned);
    std::memcpy(drza, scanned, sizeof drza);
    prevEnd = wordEnd;
    prevCap0 = cap0;
    prevCapEnd = cap;
    prevInst = inst;
  };
  const int cschc = csch & 3;
  int kind = 0;
  int errg = -1;
  bool split = false;
  // All capitals (csch 4 to 7): short words at once, a capital part before
  // a full stop, an apostrophe or a hyphen.
  if ((csch & 4) && Capitals(scanned, tpa <= 4 ? tpa : 1)) {
    if (tpa <= 4 && Capitals(scanned, tpa)) {
      finish();
      return 0;
    }
    for (int i = 2; i <= 4 && i < tpa; ++i) {
      const int c = acod[static_cast<unsigned char>(scanned[i])];
      if (c == xapos && i + 2 == tpa) {
        finish();
        return 0;
      }
      if (c == xpnkt || c == xhyph || c == ywcm) {
        if (!Capitals(scanned, i)) break;
        if (c != xpnkt) Split(i);
        finish();
        return 0;
      }
    }
  }
  int r = WCHECK(drz[0]);
  bool swapped = false;
  bool refused = false;
  if (r >= 7 && r <= 9) {
    refused = true;
    kind = r == 8 ? 1 : (tiz[0] ? 7 : 6);
    if (kind == 1) {
      int at = erri < 0 ? 0 : (erri >= tpa ? tpa - 1 : erri);
      charr[cap0 + 4 * at + 3] = 1;
    } else {
      charr[cap0 + 3] = static_cast<unsigned char>(kind);
    }
  } else if (!Found(r)) {
    errg = erri;
    if (errg < 2 && !(errg >= 0 && errg < tpa && acod[static_cast<unsigned char>(drz[errg])] == xapos)) errg = 0;
    auto retry = [&] {
      r = WCHECK(drz[0]);
      if (r == 8 || r == 7 || r == 9) r = 0;
    };
    // a: the letters behind the first made lower case.
    if (tpa > 1 && DTCAPS(drz + 1, 0) == 2) {
      DTCAPS(drz + 1, 1);
      retry();
      if (!Found(r)) std::memcpy(drz, scanned, sizeof scanned);
    }
    // b: without a trailing full stop.
    if (!Found(r) && tpa > 1 && drz[tpa - 1] == '.') {
      drz[tpa - 1] = 0;
      retry();
      std::memcpy(drz, scanned, sizeof scanned);
    }
    // c: a known ending cut off.
    if (!Found(r) && DTCUT()) {
      retry();
      std::memcpy(drz, scanned, sizeof scanned);
    }
    // d: without a trailing "'s".
    if (!Found(r) && tpa > 2 && drz[tpa - 2] == '\'' && drz[tpa - 1] == 's') {
      drz[tpa - 2] = 0;
      retry();
      std::memcpy(drz, scanned, sizeof scanned);
    }
    const bool linking = hynr == 1 || hynr == 40 || hynr == 14 || hynr == 15 || hynr == 16;
    // e: a word ending in "s" before "- " or "-," loses the "s"; a part
    // before a hyphen near the error that ends in "s" or can be cut is
    // accepted.
    if (!Found(r) && linking && tpa > 1 && drz[tpa - 1] == 's' && wordEnd + 1 < alc && text[wordEnd] == '-' &&
        (text[wordEnd + 1] == ' ' || text[wordEnd + 1] == ',')) {
      drz[tpa - 1] = 0;
      retry();
      std::memcpy(drz, scanned, sizeof scanned);
    }
    if (!Found(r) && linking) {
      const int e = erri > errg ? erri : errg;
      for (int h = e + 1; h <= e + 4 && h + 2 < tpa + 1 && e >= 0; ++h) {
        if (drz[h] != '-' || tpa - h - 1 < 2) continue;
        bool ok = drz[h - 1] == 's';
        if (!ok) {
          drz[h] = 0;
          ok = DTCUT() == 1;
          std::memcpy(drz, scanned, sizeof scanned);
        }
        if (ok) {
          Split(h);
          split = true;
          r = 1;
        }
        break;
      }
    }
    // f: the first letter's case swapped.
    if (!Found(r)) {
      char first[2] = {drz[0], 0};
      DTCAPS(first, 3);
      drz[0] = first[0];
      retry();
      std::memcpy(drz, scanned, sizeof scanned);
      swapped = Found(r);
    }
    int at = erri > errg ? erri : errg;
    if (at < 0) at = 0;
    if (at >= tpa) at = tpa - 1;
    // Compound analysis.
    if (!Found(r) && (mexsw & 3) != 0) {
      char rest[90];
      std::memcpy(rest, scanned + 1, sizeof rest - 1);
      const int mixed = DTCAPS(rest, 0) & 3;
      const int c = acod[static_cast<unsigned char>(scanned[at])];
      char first[2] = {scanned[0], 0};
      const int fc = DTCAPS(first, 0);
      if (c != xhyph && mixed == 3 && at >= 2) {
        SplitBefore(at);
        split = true;
        r = 1;
      } else {
        for (int h = at; h >= 2; --h) {
          const int k = acod[static_cast<unsigned char>(scanned[h])];
          if ((k == xhyph || k == ywcm) && h + 1 < tpa) {
            Split(h);
            split = true;
            r = 1;
            break;
          }
        }
        if (!split && fc != 1 && !(fc == 2 && mixed == 3) && (mexsw & 3) >= 2 && prbs == 0) {
          compoundBudget = 500;
          if (Compound(scanned)) r = 1;
          std::memcpy(drz, scanned, sizeof scanned);
        }
      }
    }
    if (!Found(r)) {
      kind = 1;
      charr[cap0 + 4 * at + 3] = 1;
    }
  }
  if (!refused && Found(r)) {
    if (r == 3 && tpa >= 1) charr[cap0 + 4 * (tpa - 1) + 2] |= 4;
    if (cschc != 0) {
      char first[2] = {scanned[0], 0};
      const int fc = DTCAPS(first, 0);
      if ((charr[cap0 + 2] & 3) == 2 && cschc != 1 && fc == 1) {
        charr[cap0 + 3] = 2;
      } else if (swapped) {
        charr[cap0 + 3] = fc == 2 ? 3 : 2;
      }
    }
  }
  // The same word twice, one blank or line break between.
  if ((unsigned char)mexsw > 3 && drza[0] != ' ' && prevEnd >= 0 && inst - prevEnd == 1 &&
      std::strcmp(drza, scanned) == 0 &&
      (acod[text[prevEnd]] == xblnk || acod[text[prevEnd]] == kLineBreakClass)) {
    charr[cap0 + 3] = 4;
  }
  // Punctuation rules for the word's first record.
  if (tpa == 2 && scanned[1] == '.') charr[cap0 + 4 + 2] |= 4;
  {
    unsigned char& k = charr[cap0 + 2];
    unsigned char& e = charr[cap0 + 3];
    const int b1c = Class(text, inst - 1), b2c = Class(text, inst - 2), b3c = Class(text, inst - 3);
    const unsigned char before = inst > 0 ? text[inst - 1] : 0;
    if (cap0 == 2 && (k & 3) == 2 && e == 3 && inst <= 2) {
      e = 0;
    } else if ((k & 3) == 1 && e == 3 && b1c == ydad && (csch & 8)) {
      e = 0;
    } else if ((k & 3) == 1 && e == 2 && b1c == xhyph && (b2c == xblnk || b2c == kLineBreakClass)) {
      e = 0;
    } else if ((k & 3) == 2 && e == 2 && b2c == xpnkt && (b3c > 47 || b3c == xpnkt || b3c == xblnk)) {
      k = static_cast<unsigned char>((k & ~3) | 1);
      e = 0;
    }
    if ((k & 3) == 1 && inst > 0 && inst > afc) {
      if (std::strchr(",!?:;", before) || (before >= '0' && before <= '9')) {
        e = 5;
      } else if (before == '.' && inst - 3 >= afc && Letter(b3c) && scanned[1] != '.') {
        e = 5;
      }
    }
  }
  entryMode = sprbs;
  if (TWOWRDS(text) > 0) {
    finish();
    return 0;
  }
  // Proposals for a word with an error other than a doubled or glued word.
  const int first = charr[cap0 + 3];
  bool error = false;
  for (int32_t at = cap0; at < cap; at += 4) error = error || charr[at + 3] > 0;
  if (sprbs > 0 && error) {
    const bool none = first == 4 || first == 5 || (first == 2 && (charr[cap0 + 2] & 3) == 2);
    if (!none) {
      prbs = 1;
      const int savedTpa = tpa, savedEow = eow;
      // The forms near the word and near each variant of the ladder, and the
      // exception entries met, are rated.
      auto rate = [&](int length) {
        tpa = eow = length;
        if (DTCREP(drz) == 1) DTCREP(drz);
        DTPROPOSE();
        DHEXS();
        std::memcpy(drz, scanned, sizeof scanned);
      };
      const int n = int(strnlen(scanned, 89));
      std::memcpy(drz, scanned, sizeof scanned);
      rate(n);
      if (kind != 6 && kind != 7) {
        if (n > 1 && DTCAPS(drz + 1, 0) == 2) {
          DTCAPS(drz + 1, 1);
          rate(n);
        }
        if (n > 1 && drz[n - 1] == '.') {
          drz[n - 1] = 0;
          rate(n - 1);
        }
        tpa = n;
        if (DTCUT()) rate(int(strnlen(drz, 89)));
        if (n > 2 && drz[n - 2] == '\'' && drz[n - 1] == 's') {
          drz[n - 2] = 0;
          rate(n - 2);
        }
        const bool linking = hynr == 1 || hynr == 40 || hynr == 14 || hynr == 15 || hynr == 16;
        if (linking && n > 1 && drz[n - 1] == 's' && wordEnd + 1 < alc && text[wordEnd] == '-' &&
            (text[wordEnd + 1] == ' ' || text[wordEnd + 1] == ',')) {
          drz[n - 1] = 0;
          rate(n - 1);
        }
        char first[2] = {drz[0], 0};
        if (DTCAPS(first, 3) & 3) {
          drz[0] = first[0];
          rate(n);
        }
      }
      tpa = savedTpa;
      eow = savedEow;
      std::memcpy(drz, scanned, sizeof scanned);
      prbs = 0;
    }
    PROPOS(kind == 7 ? 2 : 1, none ? 1 : 0);
  }
  for (int32_t at = cap0; at < cap; at += 4) errm += charr[at + 3] > 0;
  finish();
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
  prevCap0 = prevCapEnd = prevInst = -1;
  lastSkipEnd = -1;
  // A word or full stop cut by the window's end is read whole.
  if (alc >= 0 && alc < alx) {
    const unsigned char k = acod[text[alc]];
    if ((k >= 1 && k <= 30) || k == xpnkt) ++alc;
  }
  DTWEB(text, &skipStart, &skipEnd);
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

namespace frame {

struct CheckState {
  std::vector<unsigned char> cutTable;
  int cutUses[200] = {};
  std::vector<std::vector<unsigned char>> catalogues;
  int exOpen[NFIL] = {};
  int exCount = 0;
  int filstt[NFIL + 1];
  unsigned char* catadr[NFIL] = {};
  unsigned char* catend[NFIL] = {};
  CheckState() {
    for (int& f : filstt) f = -9;
  }
};

CheckState* NewCheck() { return new CheckState; }
void FreeCheck(CheckState* s) { delete s; }

void Swap(CheckState* s) {
  std::swap(cutTable, s->cutTable);
  std::swap(cutUses, s->cutUses);
  std::swap(catalogues, s->catalogues);
  std::swap(exOpen, s->exOpen);
  std::swap(exCount, s->exCount);
  std::swap(dict::filstt, s->filstt);
  std::swap(dict::catadr, s->catadr);
  std::swap(dict::catend, s->catend);
}

bool LoadCuts() { return dict::LoadCuts(); }
void LoadExceptions() { dict::LoadExceptions(); }
void CloseExceptions() { dict::CloseExceptions(); }
int ExceptionCount() { return exCount; }

}  // namespace frame

void DTFORGETSCAN() {
  alx = -1;
  records.clear();
  charr = nullptr;
  lna = -1;
  afc = errm = errt = 0;
  exBlock.clear();
  filadr = nullptr;
  filadl = 0;
  skipState = 0;
  skipUsed = 0;
  skipStart = skipEnd = lastSkipEnd = -1;
}

}  // namespace dict
