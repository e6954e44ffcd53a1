// The spelling engine's load frame: each loaded language keeps its code
// tables, dictionary index, cut table, replacement table, exception
// catalogues and open files in an entry of the registry, so that switching
// back to it only re-points the engine. Also the short-term word file.
#include <cstring>
#include <memory>
#include <vector>

#include "dictengine/DhBase.h"
#include "dictengine/DhCode.h"
#include "dictengine/DhData.h"
#include "orthocheck/DtEngine.h"
#include "DtFrame.h"

namespace dict {

int binhsw = 0;
int smerr = 0;
int etmp = 0;

void RereadDefinitions();

namespace {

constexpr int kKept = 15000;  // bytes of the short-term word file in memory
constexpr int kRecord = 80;

struct SpellEntry {
  unsigned char acod[258] = {};
  unsigned char ctab[dhucb] = {};
  unsigned char ftab[dhfcb] = {};
  frame::LookupState* lookup = frame::NewLookup();
  frame::DefsState* defs = frame::NewDefs();
  frame::CheckState* check = frame::NewCheck();
  int wordFile = -1, excFile = -1;
  char wordName[16] = {};
  std::vector<unsigned char> words;  // the kept records, then the byte 15
  int32_t first[256];
  SpellEntry() {
    for (int32_t& f : first) f = -1;
  }
  ~SpellEntry() {
    frame::FreeLookup(lookup);
    frame::FreeDefs(defs);
    frame::FreeCheck(check);
  }
  SpellEntry(const SpellEntry&) = delete;
  SpellEntry& operator=(const SpellEntry&) = delete;
};

std::unique_ptr<SpellEntry> entries[kEntries];
int current = -1;

// Code tables while no language is current.
unsigned char blankAcod[258] = {};
unsigned char blankCtab[dhucb] = {};
unsigned char blankFtab[dhfcb] = {};

int32_t* Slot(int e) { return prgno + 5 * e; }

void Blank() {
  blankAcod[256] = 255;
  acod = blankAcod;
  ctab = blankCtab;
  ftab = blankFtab;
}

void SwapIn(SpellEntry& en) {
  frame::Swap(en.lookup);
  frame::Swap(en.defs);
  frame::Swap(en.check);
}

// The current entry's variables go back into it; the sources are left blank.
void Park() {
  if (current >= 0 && entries[current]) SwapIn(*entries[current]);
  current = -1;
  Blank();
}

void Point(int e) {
  SpellEntry& en = *entries[e];
  acod = en.acod;
  ctab = en.ctab;
  ftab = en.ftab;
}

// Closes an entry's files (unless they were closed for it: `closed`), forgets
// it and frees its place.
void GiveUp(int e, bool closed, bool remove = false) {
  Park();
  if (entries[e]) {
    SpellEntry& en = *entries[e];
    if (!closed) {
      SwapIn(en);
      frame::CloseLookup();
      frame::CloseExceptions();
      SwapIn(en);
      if (en.wordFile >= 0) DHCLOSE(en.wordFile);
      if (en.excFile >= 0) DHCLOSE(en.excFile);
      if (remove && en.wordName[0]) DHDELET(en.wordName);
    }
    entries[e].reset();
  }
  for (int k = 0; k < 5; ++k) Slot(e)[k] = 0;
  dmfix[e] = -1;
}

void Section(char* out, int language) {
  std::memcpy(out, "DT00", 5);
  DHHYNX(out + 2, language % 100);
}

// The record at `at` (its 4-byte offset, text and line feed) within bytes
// [0, n): the text's length, or -1 when no line feed ends it in time.
int RecordText(const unsigned char* bytes, size_t n, size_t at) {
  if (at + 5 > n) return -1;
  const void* lf = std::memchr(bytes + at + 4, 10, std::min<size_t>(kRecord - 4, n - at - 4));
  return lf ? int(static_cast<const unsigned char*>(lf) - (bytes + at + 4)) : -1;
}

// Keeps the first 15,000 bytes; the first record of each first byte comes
// from a scan of the whole file, since records behind the kept bytes are
// still read from the file.
void KeepWords(SpellEntry& en) {
  en.words.clear();
  DHSETFP(en.wordFile, 0, 0);
  std::vector<unsigned char> chunk;
  int64_t base = 0;  // file offset of chunk[0]
  unsigned char buffer[8192];
  for (bool more = true; more;) {
    const int32_t got = DHREAD(en.wordFile, buffer, sizeof buffer);
    more = got > 0;
    if (more) {
      chunk.insert(chunk.end(), buffer, buffer + got);
      const size_t keep = std::min<size_t>(size_t(got), size_t(kKept) - std::min<size_t>(en.words.size(), kKept));
      en.words.insert(en.words.end(), buffer, buffer + keep);
    }
    size_t at = 0;
    // A record may straddle two reads: only records whose end has arrived are
    // taken, unless the file has ended.
    while (at + 5 <= chunk.size() && (!more || chunk.size() - at >= size_t(kRecord))) {
      const int tl = RecordText(chunk.data(), chunk.size(), at);
      if (tl < 0 || base + int64_t(at) > INT32_MAX) {
        more = false;
        chunk.clear();
        at = 0;
        break;
      }
      const unsigned char c = chunk[at + 4];
      if (en.first[c] < 0) en.first[c] = int32_t(base + int64_t(at));
      at += size_t(tl) + 5;
    }
    chunk.erase(chunk.begin(), chunk.begin() + ptrdiff_t(std::min(at, chunk.size())));
    base += int64_t(at);
  }
  en.words.push_back(15);
}

// The short-term files of the language: number usef, or the first number
// whose word file does not exist yet.
void OpenShortTerm(SpellEntry& en, int language) {
  char wname[16], ename[16];
  bool found = false;
  for (int n = usef > 0 ? usef : 1; n <= 999 && !found; ++n) {
    std::memcpy(wname, "dt??tmp.", 8);
    std::memcpy(ename, "dt??exc.", 8);
    DHHYNX(wname + 2, language % 100);
    DHHYNX(ename + 2, language % 100);
    const int digits = n < 100 ? 2 : 3;
    DHHYNX(wname + 8, n);
    DHHYNX(ename + 8, n);
    wname[8 + digits] = ename[8 + digits] = 0;
    if (usef > 0) {
      found = true;
      break;
    }
    char path[kDhpathSize + 16];
    std::snprintf(path, sizeof path, "%s%s", dhpath, wname);
    if (DHSTAT(path) < 0) found = true;
  }
  if (!found) {
    if (!smerr) DHERROR("DITECT", "Maximum of 999 short-/medium-term files in use !", -1, 1);
    smerr = 1;
    return;
  }
  const int savedMode = pmod;
  pmod = 2;  // the user's own word lists
  en.wordFile = DHOPEN("DMFRAM", wname, 0x29, 1);
  en.excFile = DHOPEN("DMFRAM", ename, 0xA4, 1);
  pmod = savedMode;
  if (en.wordFile >= 0) {
    std::memcpy(en.wordName, wname, sizeof wname);
    KeepWords(en);
  }
}

enum Load { kLoaded, kFailed };

Load LoadInto(int e, int language) {
  Park();
  int32_t* s = Slot(e);
  s[0] = 2;
  s[1] = language;
  s[2] = 0;
  s[3] = e;
  s[4] = e;
  char section[5];
  Section(section, language);
  DTDFLT(section, 0);
  entries[e] = std::make_unique<SpellEntry>();
  SpellEntry& en = *entries[e];
  current = e;
  hynr = language;
  acod = en.acod;
  std::memcpy(dhco, "dtco??", sizeof dhco);
  std::memcpy(standexf, "dtex??", 7);
  if (DHRCOF() != 0) return kFailed;
  const size_t caseLength = strnlen(reinterpret_cast<char*>(ctab), dhucb - 1) + 1;
  std::memcpy(en.ctab, ctab, caseLength);
  std::memcpy(en.ftab, ftab, dhfcb);
  Point(e);
  // What the entry's area would hold must fit its size.
  const int64_t room = int64_t(codspac) + 2000 + excspac + 400;
  int64_t used = codspac + int64_t(caseLength) + 101;
  auto fits = [&] {
    if (used <= room) return true;
    if (!fer2sw) DHERROR("DMFRAM", "Not enough RAM:  Increase 'excspac' in  DTDFLT.CFG !", -1, 1);
    fer2sw = 1;
    return false;
  };
  unsigned char area[1];
  if (DTBINH(area) != 0) return kFailed;
  used += rpa - headl + 3;
  if (!fits()) return kFailed;
  if (!frame::LoadCuts()) return kFailed;
  if (!fits()) return kFailed;
  char probe[1] = {0};
  DTCREP(probe);  // loads the replacement table
  OpenShortTerm(en, language);
  frame::LoadExceptions();
  used += 2 * frame::ExceptionCount();
  for (int j = 0; j < frame::ExceptionCount(); ++j) used += catend[j] - catadr[j];
  if (!fits()) return kFailed;
  s[2] = frame::ExceptionCount();
  dmfix[e] = 3 + frame::ExceptionCount();
  return kLoaded;
}

int Activate(int e, int language) {
  char section[5];
  Section(section, language);
  DTDFLT("DT00", 0);
  DTDFLT(section, 0);
  if (current != e) {
    Park();
    SpellEntry& en = *entries[e];
    SwapIn(en);
    current = e;
  }
  Point(e);
  hynr = language;
  std::memcpy(standexf, "dtex??", 7);
  if (exfile[0] == '+' || exfile[0] == '=') exfile[1] = '+';
  binhsw = 1;
  return 0;
}

}  // namespace

int DMFRAMSPELL(int language) {
  if (language < 0 || language > 99) return -1;
  if (!ftsw) {
    // A clean-up closed every file: the entries are forgotten as they are.
    for (int e = 0; e < kEntries; ++e) GiveUp(e, true);
    for (int32_t& p : prgno) p = 0;
    for (int32_t& d : dmfix) d = -1;
    for (char*& a : arrad) a = NULP;
    RereadDefinitions();
    if (DTDFLT("DT00", 0) != 0) return -1;
    ftsw = 1;
  }
  int e = -1;
  for (int k = 0; k < kEntries; ++k) {
    if (Slot(k)[0] == 0) {
      e = k;
      break;
    }
    if (Slot(k)[0] == 2 && Slot(k)[1] == language) {
      if (binhsw != 9) return Activate(k, language);
      // The open step asked for the files afresh.
      GiveUp(k, false);
      if (usef == 0) usef = 1;
      e = k;
      break;
    }
  }
  if (e < 0) {
    DHERROR("DMFRAM", "Fatal progr.-error.  'lano'-definition too small !", -1, 1);
    return -1;
  }
  if (LoadInto(e, language) != kLoaded) {
    GiveUp(e, false);
    return -1;
  }
  return Activate(e, language);
}

int DTFILSS(const char* word, int, int) {
  if (current < 0 || !entries[current]) return 0;
  SpellEntry& en = *entries[current];
  if (en.wordFile < 0) return 0;
  const size_t n = strnlen(word, kRecord);
  if (n == 0 || int(n) + 1 < minwl) return 0;
  const size_t kept = en.words.empty() ? 0 : en.words.size() - 1;
  int32_t at = en.first[static_cast<unsigned char>(word[0])];
  unsigned char fromFile[kRecord];
  while (at >= 0) {
    const unsigned char* r;
    int tl = RecordText(en.words.data(), kept, size_t(at));
    if (tl >= 0) {
      r = &en.words[size_t(at)];
    } else {
      // Behind the kept bytes (or cut by their end): the file itself.
      if (DHSETFP(en.wordFile, at, 0) < 0) return 0;
      int32_t got = 0;
      while (got < kRecord) {
        const int32_t m = DHREAD(en.wordFile, fromFile + got, kRecord - got);
        if (m <= 0) break;
        got += m;
      }
      tl = RecordText(fromFile, size_t(got), 0);
      if (tl < 0) return 0;
      r = fromFile;
    }
    const size_t t = size_t(tl);
    if ((t == n && std::memcmp(r + 4, word, n) == 0) ||
        (t + 1 == n && word[t] == '.' && std::memcmp(r + 4, word, t) == 0))
      return 1;
    const int32_t next = int32_t(uint32_t(r[0]) << 24 | uint32_t(r[1]) << 16 | uint32_t(r[2]) << 8 | r[3]);
    if (next <= at) return 0;  // the end of the chain, or a chain that would loop
    at = next;
  }
  return 0;
}

void DTCLOSEFILES() {
  for (int e = 0; e < kEntries; ++e)
    if (entries[e]) GiveUp(e, false);
  current = -1;
  Blank();
  binhsw = 9;
}

void DTCLEANUP() {
  for (int e = 0; e < kEntries; ++e)
    if (entries[e]) GiveUp(e, false, etmp != 0);
  current = -1;
  Blank();
  etmp = 0;
  ftsw = 0;
}

}  // namespace dict
