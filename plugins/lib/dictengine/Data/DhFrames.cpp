// Language frames: each loaded (program, language) pair keeps its code,
// table and exception data in one memory area, so that making it current
// again only re-points the engine's tables.
//
// A hyphenation entry's pieces in arrad: the code frame (class table, case
// table, 101 bytes of strings), the table frame (16-bit big-endian length,
// the table file, a spare byte), then one exception frame per exception file
// (its text file's entry, the mode at load, the catalogue).
#include <cstring>

#include "dictengine/DhBase.h"
#include "dictengine/DhCode.h"
#include "dictengine/DhData.h"
#include "EngineState.h"

namespace dict {

int32_t prgno[kEntries * 5];
char* arrad[kEntries * 5];
int32_t arlen[kEntries * 5];
int32_t dmfix[kEntries * 5];
int ftsw = 0;
int fer2sw = 0;

namespace {

constexpr int kSlots = kEntries * 5;
constexpr int kStrings = 101;  // of the code file's strings kept in the frame

int32_t* Entry(int e) { return prgno + 5 * e; }

void Section(char* out, int language) {
  std::memcpy(out, "DH00", 5);
  DHHYNX(out + 2, language);
}

// The first arrad slot that a later loaded entry holds, or the end.
int SlotLimit(int e) {
  int limit = kSlots;
  for (int k = e + 1; k < kEntries; ++k) {
    if (Entry(k)[0] != 0 && Entry(k)[3] < limit) limit = Entry(k)[3];
  }
  return limit;
}

void Detach() {
  detail::DefaultCodeTables();
  for (auto*& t : tad) t = reinterpret_cast<unsigned char*>(NULP);
  tballa = nullptr;
  tbalen = 0;
  filstt[0] = -9;
}

// Closes the entry's exception text files and frees its area.
void GiveUp(int e) {
  int32_t* en = Entry(e);
  const int base = en[3];
  for (int k = 0; k < en[2]; ++k) {
    const unsigned char* frame = reinterpret_cast<unsigned char*>(arrad[base + 2 + k]);
    if (frame[0] != 255) DHCLOSE(frame[0]);
  }
  if (arrad[base] != NULP) {
    ptr = arrad[base];
    DHMALL("DMFRAM", 0, 1);
  }
  const int limit = SlotLimit(e);
  for (int k = base; k < base + 2 + NFIL && k < limit; ++k) {
    arrad[k] = NULP;
    arlen[k] = 0;
  }
  en[2] = 0;
  Detach();
}

void Clear(int e) {
  GiveUp(e);
  Entry(e)[0] = 0;
  Entry(e)[1] = 0;
}

// The exception file names: the standard one, then the listed ones when the
// mode is "+" or "=". The second character may hold the "+" that making a
// language current puts there.
int ExceptionNames(int language, char names[][kExwordSize]) {
  int n = 0;
  std::memcpy(names[n], standexf, sizeof standexf);
  names[n][sizeof standexf - 1] = 0;
  if (char* q = std::strstr(names[n], "??")) DHHYNX(q, language);
  ++n;
  if (exfile[0] != '+' && exfile[0] != '=') return n;
  const char* p = exfile + 1;
  if (*p == '+') ++p;
  const char* end = exfile + strnlen(exfile, sizeof exfile);
  while (p < end && n < NFIL) {
    while (p < end && *p == ' ') ++p;
    const char* q = p;
    while (q < end && *q != ' ') ++q;
    if (q > p) {
      std::memcpy(names[n], p, size_t(q - p));
      names[n][q - p] = 0;
      ++n;
    }
    p = q;
  }
  return n;
}

enum Load { kLoaded = 0, kMissing = -1, kFull = -2 };

// The code and table files are named by hynr: loading names them by the
// language asked for.
struct LanguageNamed {
  int saved = hynr;
  explicit LanguageNamed(int language) { hynr = language; }
  ~LanguageNamed() { hynr = saved; }
};

Load LoadInto(int e, int language) {
  const LanguageNamed named(language);
  int32_t* en = Entry(e);
  const int base = en[3];
  const int limit = SlotLimit(e);
  if (base + 2 > limit) return kFull;
  const int64_t size = int64_t(codspac) + tabspac + excspac + 500;
  if (size > INT32_MAX || DHMALL("DMFRAM", int32_t(size), 0) != 0) return kFull;
  char* area = ptr;
  arrad[base] = area;
  arlen[base] = codspac;
  int64_t used = 0;

  acod = reinterpret_cast<unsigned char*>(area);
  if (DHRCOF() != 0) return kMissing;
  used = codspac;
  const size_t caseLength = std::strlen(reinterpret_cast<char*>(ctab)) + 1;
  std::memcpy(area + used, ctab, caseLength);
  used += int64_t(caseLength);
  std::memcpy(area + used, ftab, kStrings);
  used += kStrings;

  char* table = area + used;
  tballa = reinterpret_cast<unsigned char*>(table + 2);
  if (DHRTAF() != 0) return kMissing;
  table[0] = char(tbalen >> 8);
  table[1] = char(tbalen);
  arrad[base + 1] = table;
  arlen[base + 1] = tbalen;
  used += 2 + tbalen + 1;

  char names[NFIL][kExwordSize];
  const int count = ExceptionNames(language, names);
  char file[kExwordSize + 8];
  auto record = [&](unsigned char* frame, int32_t catalogue) {
    arrad[base + 2 + en[2]] = reinterpret_cast<char*>(frame);
    arlen[base + 2 + en[2]] = catalogue;
    ++en[2];
    used += 2 + catalogue;
  };
  for (int k = 0; k < count; ++k) {
    if (base + 2 + en[2] >= limit) break;  // no place left to record a frame
    // The frame's bytes are written only once they are known to fit.
    unsigned char* frame = reinterpret_cast<unsigned char*>(area + used);
    auto header = [&]() {
      frame[0] = 255;
      frame[1] = static_cast<unsigned char>(exfile[0]);
    };
    // Mode "=" never searches file 0: without a standard file, a skipped
    // place keeps the listed files off it.
    const bool placeholder = k == 0 && exfile[0] == '=';
    std::snprintf(file, sizeof file, "%.179s.%.3s", names[k], cattxt);
    const int cat = DHOPEN("DMFRAM", file, 3, 2);
    if (cat < 0) {
      if (placeholder) {
        if (size - used < 2) return kFull;
        header();
        record(frame, 0);
      }
      continue;
    }
    if (size - used < int64_t(excspac) + 2) {
      DHCLOSE(cat);
      return kFull;
    }
    header();
    int32_t got = 0;
    while (got < excspac) {
      const int32_t n = DHREAD(cat, frame + 2 + got, excspac - got);
      if (n <= 0) break;
      got += n;
    }
    DHCLOSE(cat);
    std::snprintf(file, sizeof file, "%.179s.%.3s", names[k], cattxt + 3);
    const int text = DHOPEN("DMFRAM", file, 3, 2);
    if (text < 0) {
      if (placeholder) record(frame, 0);
      continue;
    }
    frame[0] = static_cast<unsigned char>(text);
    record(frame, got);
  }
  return kLoaded;
}

int MakeCurrent(int e, int language) {
  char section[8];
  Section(section, language);
  DHDFLT("DH00");
  DHDFLT(section);
  const int32_t* en = Entry(e);
  const int base = en[3];
  char* code = arrad[base];
  acod = reinterpret_cast<unsigned char*>(code);
  ctab = acod + arlen[base];
  ftab = ctab + std::strlen(reinterpret_cast<char*>(ctab)) + 1;
  tballa = reinterpret_cast<unsigned char*>(arrad[base + 1] + 2);
  tbalen = arlen[base + 1];
  for (auto*& t : tad) t = reinterpret_cast<unsigned char*>(NULP);
  detail::ScanMarkers(tballa, tbalen);
  exfile[0] = '#';
  for (int j = 0; j < en[2]; ++j) {
    unsigned char* frame = reinterpret_cast<unsigned char*>(arrad[base + 2 + j]);
    const int32_t m = arlen[base + 2 + j];
    filstt[j] = frame[0] == 255 ? -1 : frame[0];
    unsigned char* cat = frame + 2;
    int32_t header = m >= 6 ? cat[5] : m;
    if (header > m) header = m;
    catadr[j] = cat + header;
    catend[j] = cat + m;
    if (j == 0) {
      exfile[0] = char(frame[1]);
      if (exfile[0] == '+' || exfile[0] == '=') exfile[1] = '+';
    }
  }
  filstt[en[2]] = -9;
  return 0;
}

int FirstCall() {
  if (!ftsw) {
    for (int32_t& p : prgno) p = 0;
    for (int32_t& d : dmfix) d = -1;
    for (char*& a : arrad) a = NULP;
    for (int32_t& l : arlen) l = 0;
    ftsw = 1;
  }
  if (!dhdfsw && DHDFLT("DH00") != 0) return -1;
  if (!filadr) {
    if (DHMALL("DMFRAM", exdspac, 0) != 0) return -1;
    filadr = reinterpret_cast<unsigned char*>(ptr);
    filadl = exdspac;
  }
  return 0;
}

}  // namespace

__attribute__((weak)) int DMFRAMSPELL(int) { return -1; }

int DMFRAM(int program, int language) {
  if (program == 2) return DMFRAMSPELL(language);
  if (program != 1 || language < 0 || language > 99) return -1;
  if (FirstCall() != 0) return -1;
  int e = -1;
  for (int k = 0; k < kEntries; ++k) {
    if (Entry(k)[0] == program && Entry(k)[1] == language) return MakeCurrent(k, language);
    if (e < 0 && Entry(k)[0] == 0) e = k;
  }
  if (e < 0) {
    DHERROR("DMFRAM", "Fatal progr.-error.  'lano'-definition too small", -1, 1);
    return -1;
  }
  char section[8];
  Section(section, language);
  for (;;) {
    int32_t* en = Entry(e);
    en[0] = program;
    en[1] = language;
    en[2] = 0;
    en[4] = e;
    dmfix[e] = 0;  // a hyphenation entry records no open files
    DHDFLT("DH00");
    DHDFLT(section);
    const Load r = LoadInto(e, language);
    if (r == kLoaded) break;
    if (r == kMissing) {
      Clear(e);
      return -1;
    }
    if (!fer2sw) {
      DHERROR("DMFRAM", "Not enough RAM to hold tables permanently. Overlay", -1, 1);
      fer2sw = 1;
    }
    Clear(e);
    int earlier = -1;
    for (int k = e - 1; k >= 0; --k) {
      if (Entry(k)[0] == program) {
        earlier = k;
        break;
      }
    }
    if (earlier < 0) return -1;
    GiveUp(earlier);
    e = earlier;
  }
  const int32_t* en = Entry(e);
  if (e + 1 < kEntries && Entry(e + 1)[0] == 0) Entry(e + 1)[3] = en[3] + 2 + en[2];
  return MakeCurrent(e, language);
}

int RCOFRTAF() {
  const int r = DMFRAM(1, hynr);
  return r < 0 ? r : 0;
}

namespace detail {

void ResetFrames() {
  for (int32_t& p : prgno) p = 0;
  for (int32_t& d : dmfix) d = 0;
  for (char*& a : arrad) a = NULP;
  for (int32_t& l : arlen) l = 0;
  ftsw = 0;
  fer2sw = 0;
}

}  // namespace detail

}  // namespace dict
