// The definitions file, the replacement table and the prefix list.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "dictengine/DhBase.h"
#include "dictengine/DhCode.h"
#include "dictengine/DhData.h"
#include "orthocheck/DtEngine.h"
#include "DtFrame.h"

namespace dict {

// Turns the definitions file into engine settings, converts words between text and dictionary
// bytes, and tells the lookup how far a proposal search may range. DTDFLT keeps the file's text in
// memory and replays the lines of a section on request, so a section applied later overrides an
// earlier one. The replacement table and prefix list load at first use for the language in hynr,
// which must be set before then. Those two are swapped per language; the definitions are shared.
int usuk = 0;
int usef = 0;
int csch = 1;
int ftmp = 2;
int32_t charm = 10000;
int32_t multspac = 0;
int swisw = 0;

namespace {

// Kept lines lie back to back, each ended by a 0; defLength is the offset just behind the last
// one.
char defArea[kDefArea];
int32_t defLength = 0;
bool defKept = false;

// Keys in table order: a written key selects the first that begins with it.
const char* const kKeys[15] = {"prbs",    "usuk",    "usef",     "minwl",  "mexsw",
                               "csch",    "ftmp",    "charm",    "excspac", "exdspac",
                               "multspac", "dhpath", "exfile",   "minkl",  "swisw"};

bool ReadDefinitions() {
  const int h = DHFOPEN("DTDFLT", "dtdflt.cfg", 2, 2);
  if (h < 0) {
    DHERROR("DTDFLT", "File  DTDFLT.CFG  not found", -1, 1);
    return false;
  }
  defLength = 0;
  char line[122];
  while (DHREAD(h, line, sizeof line) >= 0) {
    size_t n = std::strlen(line);
    // The length test also drops empty lines, for which line[n - 1] below would lie before the
    // buffer.
    if (n <= 8 || line[0] != 'D' || line[1] != 'T' || line[2] < '0' || line[2] > '9') continue;
    const bool semi = line[n - 1] == ';';
    if (defLength + int32_t(n) + 3 + 50 > kDefArea) break;
    std::memcpy(defArea + defLength, line, n);
    defLength += int32_t(n);
    // ApplyLine relies on this ending: "DT00 usuk=4" is kept as "DT00 usuk=4; " plus a 0, and
    // defLength grows by 14.
    if (!semi) defArea[defLength++] = ';';
    defArea[defLength++] = ' ';
    defArea[defLength++] = 0;
  }
  DHCLOSE(h);
  defKept = true;
  return true;
}

int32_t Number(const char* v) {
  int64_t n = 0;
  for (; *v >= '0' && *v <= '9' && n < (int64_t(1) << 30); ++v) n = n * 10 + (*v - '0');
  return int32_t(n);
}

// The key numbers are positions in kKeys, so the table and this switch must change together.
void Store(int key, const char* v) {
  if (key == 11 || key == 12) {
    char* field = key == 11 ? dhpath : exfile;
    const size_t size = key == 11 ? sizeof dhpath : sizeof exfile;
    size_t n = std::strcspn(v, ";");
    if (n >= size) {
      if (key == 11) return;  // a cut prefix would name another folder
      n = size - 1;
    }
    std::memcpy(field, v, n);
    field[n] = 0;
    return;
  }
  const int32_t n = Number(v);
  switch (key) {
    case 0: prbs = n; break;
    case 1: usuk = n; break;
    case 2: usef = n; break;
    case 3: minwl = n; break;
    case 4: mexsw = char(n); break;
    case 5: csch = n; break;
    case 6: ftmp = n; break;
    case 7: charm = n; break;
    case 8: excspac = n; break;
    case 9: exdspac = n; break;
    case 10: multspac = n; break;
    case 13: minkl = n; break;
    case 14: swisw = n; break;
    default: break;
  }
}

// Applies one kept line; false when it names an unknown key.
void ApplyLine(const char* line, bool firstOnly) {
  const char* p = line + 4;
  for (;;) {
    while (*p && static_cast<unsigned char>(*p) < 'a') ++p;
    if (!*p) return;
    const char* key = p;
    size_t len = 0;
    while (key[len] >= 'a' && key[len] <= 'z') ++len;
    int found = -1;
    // Only the written letters are compared, so "ex" selects excspac (8) ahead of exdspac and
    // exfile. Without the len test, a byte above 'z' would give an empty key that matches entry 0.
    for (int k = 0; k < 15 && len > 0; ++k) {
      if (std::strncmp(kKeys[k], key, len) == 0) {
        found = k;
        break;
      }
    }
    if (found < 0) {
      std::fprintf(stderr, "%s:  %s =unknown definition-name !\n", "DTDFLT", key);
      return;
    }
    const char* eq = std::strchr(key, '=');
    if (!eq) return;
    const char* v = eq + 1;
    while (*v && static_cast<unsigned char>(*v) <= ' ') ++v;
    Store(found, v);
    if (firstOnly) return;
    const char* semi = std::strchr(v, ';');
    // Another definition follows only after a semicolon and one blank: "usuk=4; usef=1" sets both,
    // "usuk=4;usef=1" only the first.
    if (!semi || semi[1] != ' ' || !semi[2]) return;
    p = semi + 2;
  }
}

// Replacement table: sorted (text, dictionary) pairs.
unsigned char crSource[127], crTarget[127];
int crCount = 0;
bool crLoaded = false;

void LoadReplacement() {
  // Set before the file is opened, so a missing file is not tried again; the empty table then
  // leaves bytes unchanged.
  crLoaded = true;
  crCount = 0;
  char name[8] = "dtcrnn";
  if (hynr == 7 || hynr == 23) {
    std::memcpy(name, "DTCR", 4);
    DHHYNX(name + 4, hynr);
  }
  int h = DHFOPEN("DTCREP", name, 2, 2);
  if (h < 0) {
    std::memcpy(name, "dtcr", 4);
    DHHYNX(name + 4, hynr % 100);
    name[6] = 0;
    h = DHFOPEN("DTCREP", name, 2, 2);
  }
  if (h < 0) return;
  char line[kRbufSize];
  while (crCount < 127 && DHREAD(h, line, sizeof line) >= 0) {
    if (!line[0] || line[0] == ' ') continue;
    size_t n = std::strspn(line, "0123456789abcdefABCDEF");
    // Four digits are accepted, but only the last two count: "00e4" passes "e4" on.
    if (n != 2 && n != 4) continue;
    const int s = DHSSCAN(line + n - 2, 2);
    const char* t = line + n;
    while (*t == ' ' || *t == '\t') ++t;
    const int d = DHSSCAN(t, 2);
    if (s < 0 || d < 0) continue;
    crSource[crCount] = static_cast<unsigned char>(s);
    crTarget[crCount] = static_cast<unsigned char>(d);
    ++crCount;
  }
  DHCLOSE(h);
}

// Prefix list.
char prefixes[2001];
int prefixState = 0;  // 0 not read, 1 read, 2 missing

void LoadPrefixes() {
  char name[9] = "dtnn.prl";
  DHHYNX(name + 2, hynr % 100);
  prefixes[0] = 0;
  const int h = DHFOPEN("DTVPRBS", name, 2, 2);
  if (h < 0) {
    prefixState = 2;
    return;
  }
  prefixState = 1;
  size_t used = 0;
  char line[kRbufSize];
  while (DHREAD(h, line, sizeof line) >= 0) {
    if (line[0] == '*') continue;
    const size_t n = std::strlen(line);
    // The limit of 2000 leaves the last byte of the array for the closing 0. A line that does not
    // fit is dropped whole.
    if (used + n + 1 > 2000) {
      std::printf("DTVPRBS:  File %s is too long / cut !\n", name);
      break;
    }
    std::memcpy(prefixes + used, line, n);
    prefixes[used + n] = ' ';
    used += n + 1;
  }
  prefixes[used] = 0;
  DHCLOSE(h);
}

}  // namespace

// Returns -1 only when the file cannot be opened, and the next call then tries again. A section
// without lines still gives 0.
int DTDFLT(const char* section, int) {
  if (!defKept && !ReadDefinitions()) return -1;
  for (int32_t at = 0; at < defLength;) {
    const char* line = defArea + at;
    if (std::strncmp(line, section, 4) == 0) ApplyLine(line, std::strcmp(section, "DT00") == 0);
    at += int32_t(std::strlen(line)) + 1;
  }
  return 0;
}

// The first call for a language only loads the table and returns 1 with the word unconverted, so
// DTBINW calls again in that case.
int DTCREP(char* word) {
  if (!word) return 0;
  if (!crLoaded) {
    LoadReplacement();
    return 1;
  }
  auto* w = reinterpret_cast<unsigned char*>(word);
  // The address picks the direction, not the content. With the pair 41/90, a 41 in drz becomes 90
  // in drl while drz stays as it is; in another buffer a 90 is turned back into 41 in place.
  if (word == drz) {
    size_t i = 0;
    for (; w[i] && i + 1 < sizeof drl; ++i) {
      unsigned char c = w[i];
      for (int k = 0; k < crCount; ++k) {
        if (crSource[k] == c) {
          c = crTarget[k];
          break;
        }
      }
      drl[i] = c;
    }
    drl[i] = 0;
    return 0;
  }
  for (; *w; ++w) {
    for (int k = 0; k < crCount; ++k) {
      if (crTarget[k] == *w) {
        *w = crSource[k];
        break;
      }
    }
  }
  return 0;
}

// DTPROPOSE gives up on 99, walks the blocks from the start of the catalogue on 0, and on 1 or
// more keeps to the word's first byte.
int DTVPRBS(const unsigned char* word) {
  if (!prbs || (usuk & 8)) return 99;
  if (usuk & 4) return 0;
  if (usuk & 2) return 1;
  if (prefixState == 0) LoadPrefixes();
  if (prefixState == 2) {
    if (usuk == 0 || usuk == 1) usuk |= 2;
    // The missing file is dealt with once. State 3 keeps the answer at 1 even if DTDFLT later sets
    // usuk back to 0.
    prefixState = 3;
    return 1;
  }
  if (prefixState != 1) return 1;
  for (const char* e = prefixes; *e;) {
    while (*e == ' ') ++e;
    if (!*e) break;
    size_t len = std::strcspn(e, " ");
    bool fail = false, stop = false;
    for (size_t i = 0; i < len; ++i) {
      const unsigned char a = word[i], b = static_cast<unsigned char>(e[i]);
      if (a > b || a == 0) {
        fail = true;
        break;
      }
      // Ends the whole search, so the list must ascend in its first two bytes: a word starting
      // "ab" stops at an entry "ac".
      if (a < b && i < 2) {
        stop = true;
        break;
      }
    }
    if (stop) break;
    if (!fail) return int(len);
    e += len;
  }
  return 1;
}

namespace frame {

// The defaults mean "not loaded", so a fresh copy swapped in makes the next use read the new
// language's files.
struct DefsState {
  unsigned char crSource[127] = {}, crTarget[127] = {};
  int crCount = 0;
  bool crLoaded = false;
  char prefixes[2001] = {};
  int prefixState = 0;
};

DefsState* NewDefs() { return new DefsState; }
void FreeDefs(DefsState* s) { delete s; }

// A second call with the same copy undoes the first; GiveUp uses this to reach a parked entry's
// files.
void Swap(DefsState* s) {
  std::swap(crSource, s->crSource);
  std::swap(crTarget, s->crTarget);
  std::swap(crCount, s->crCount);
  std::swap(crLoaded, s->crLoaded);
  std::swap(prefixes, s->prefixes);
  std::swap(prefixState, s->prefixState);
}

}  // namespace frame

// Drops only the kept text. Settings already applied stay until a line sets them again.
void RereadDefinitions() {
  defKept = false;
  defLength = 0;
}

void ForgetDefinitions() {
  defKept = false;
  defLength = 0;
  crLoaded = false;
  crCount = 0;
  // State 0 is enough here, since LoadPrefixes rewrites the list from its start.
  prefixState = 0;
  usuk = 0;
  usef = 0;
  csch = 1;
  ftmp = 2;
  charm = 10000;
  multspac = 0;
  swisw = 0;
}

}  // namespace dict
