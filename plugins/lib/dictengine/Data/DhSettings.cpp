// The hyphenation engine's settings and its configuration file.
//
// Kept lines start "D", the section's second letter and a digit; a section
// "DHnn" applies the keys of its lines, "DH00" only the first key of each.
#include <cstring>

#include "dictengine/DhBase.h"
#include "dictengine/DhCode.h"
#include "dictengine/DhData.h"
#include "EngineState.h"

namespace dict {

int vs = 2;
int ns = 2;
int minwl = 4;
int32_t codspac = 257;
int32_t tabspac = 15000;
int32_t excspac = 2000;
char dhdflt[11] = "dhdflt.cfg";
char dhta[7] = "dhta??";
const char cattxt[7] = "cattxt";
char* dhdfad = nullptr;
int32_t dhdfln = 0;
int dhdfsw = 0;

namespace {

constexpr int kCfgKept = 81;  // characters of a line that are kept

// Kept lines that the read cut: a path running to their end was cut too.
int32_t cutLines[kCfgArea / 11 + 1];
int cutCount = 0;
bool CutLine(int32_t at) {
  for (int i = 0; i < cutCount; ++i) {
    if (cutLines[i] == at) return true;
  }
  return false;
}

// Sizes from the file are bounded: the frame's table length is 16 bits, and
// every sum of sizes stays far inside 32 bits.
struct Number {
  const char* key;
  int32_t* value;
  int32_t least, most;
};
const Number kNumbers[] = {
    {"codspac", &codspac, 257, 1 << 16},
    {"tabspac", &tabspac, 6, 65535},
    {"excspac", &excspac, 6, 1 << 20},
    {"exdspac", &exdspac, 16, 1 << 20},
};

struct Text {
  const char* key;
  char* field;
  size_t size;
  bool whole;  // refused rather than cut
};
const Text kTexts[] = {
    {"dhpath", dhpath, sizeof dhpath, true},
    {"exfile", exfile, sizeof exfile, false},
    {"standexf", standexf, sizeof standexf, false},
};

int ReadFile(char second) {
  dhdfsw = 1;
  if (!dhdfad) {
    if (DHMALL("DHDFLT", kCfgArea, 0) != 0) return -1;
    dhdfad = ptr;
  }
  dhdfln = 0;
  cutCount = 0;
  const int h = DHFOPEN("DHDFLT", dhdflt, 2, 2);
  if (h < 0) return 0;
  char line[kRbufSize];
  while (dhdfln + 50 <= kCfgArea && DHREAD(h, line, kRbufSize) >= 0) {
    size_t n = std::strlen(line);
    if (n < 9 || line[0] != 'D' || line[1] != second || line[2] < '0' || line[2] > '9') continue;
    if (n > size_t(kCfgKept)) {
      n = kCfgKept;
      cutLines[cutCount++] = dhdfln;
    }
    if (dhdfln + int32_t(n) + 2 > kCfgArea) break;
    std::memcpy(dhdfad + dhdfln, line, n);
    dhdfad[dhdfln + n] = ' ';
    dhdfad[dhdfln + n + 1] = 0;
    dhdfln += int32_t(n) + 2;
  }
  DHCLOSE(h);
  return 0;
}

// Applies one key whose value runs from value to end; cut: the read cut the
// line.
void Apply(const char* key, const char* value, const char* end, bool cut) {
  auto is = [&](const char* k) { return std::strncmp(key, k, std::strlen(k)) == 0; };
  const bool empty = value >= end;
  if (is("vs") || is("ns") || is("minwl") || is("mexsw")) {
    if (empty) return;
    const int digit = *value & 0x0F;
    if (is("vs")) vs = digit;
    else if (is("ns")) ns = digit;
    else if (is("minwl")) minwl = digit;
    else mexsw = char(digit);
    return;
  }
  for (const Text& t : kTexts) {
    if (!is(t.key)) continue;
    const char* semi = static_cast<const char*>(std::memchr(value, ';', size_t(end - value)));
    size_t n = size_t((semi ? semi : end) - value);
    if (t.whole && cut && !semi) return;
    if (n >= t.size) {
      if (t.whole) return;
      n = t.size - 1;
    }
    std::memcpy(t.field, value, n);
    t.field[n] = 0;
    return;
  }
  for (const Number& k : kNumbers) {
    if (!is(k.key)) continue;
    int64_t v = 0;
    const char* p = value;
    for (; p < end && *p >= '0' && *p <= '9' && v <= k.most; ++p) v = v * 10 + (*p - '0');
    if (p == value || v < k.least || v > k.most) return;
    *k.value = int32_t(v);
    return;
  }
}

void ApplyLine(const char* line, size_t len, bool firstKeyOnly, bool cut) {
  size_t i = 4;
  for (;;) {
    while (i < len && static_cast<unsigned char>(line[i]) < 'a') ++i;
    if (i >= len) return;
    const char* key = line + i;
    const char* eq = static_cast<const char*>(std::memchr(key, '=', len - i));
    if (!eq) return;
    size_t v = size_t(eq - line) + 1;
    while (v < len && static_cast<unsigned char>(line[v]) < '!') ++v;
    Apply(key, line + v, line + len, cut);
    if (firstKeyOnly) return;
    const char* semi = static_cast<const char*>(std::memchr(line + v, ';', len - v));
    if (!semi) return;
    size_t s = size_t(semi - line) + 1;
    if (s >= len || line[s] != ' ') return;
    size_t more = s;
    while (more < len && static_cast<unsigned char>(line[more]) <= ' ') ++more;
    if (more >= len) return;
    i = s;
  }
}

}  // namespace

int DHDFLT(const char* section) {
  if (!dhdfsw && ReadFile(section[1]) != 0) return -1;
  if (!dhdfad) return 0;
  const bool common = section[2] == '0' && section[3] == '0';
  for (int32_t at = 0; at < dhdfln;) {
    const char* line = dhdfad + at;
    const size_t len = strnlen(line, size_t(dhdfln - at));
    if (len >= 4 && std::memcmp(line, section, 4) == 0) ApplyLine(line, len, common, CutLine(at));
    at += int32_t(len) + 1;
  }
  return 0;
}

namespace detail {

void ResetSettings() {
  vs = ns = 2;
  minwl = 4;
  codspac = 257;
  tabspac = 15000;
  excspac = 2000;
  std::memcpy(dhdflt, "dhdflt.cfg", sizeof dhdflt);
  std::memcpy(dhta, "dhta??", sizeof dhta);
  dhdfad = nullptr;
  dhdfln = 0;
  dhdfsw = 0;
  cutCount = 0;
}

}  // namespace detail

}  // namespace dict
