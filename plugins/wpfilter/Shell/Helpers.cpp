// Services the WordPerfect interpreters share: colours by value, invented
// colour names, fonts the system lacks, the size attributes, the leading
// from WordPerfect's line settings, and small string routines.
#include <cstring>
#include <set>

#include "carbonlite/FixMath.h"
#include "carbonlite/MacMemory.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Color.h"
#include "glue/Records/Font.h"
#include "wpfilter/Shell.h"

// Keeps the running size and line-spacing state in globals, so that setunsetsize and lead_calc can
// work out the effect of one code from those before it. The colour and font routines search the
// host's lists for a match, a free name or a free number. The string routines move between C
// strings and strings with a leading length byte.
uint8_t sizeattribs = 0;
Fixed savedsize = 0;
const Fixed scale_lookup[7] = {0x20000, 0x18000, 0x13333, 0xCCCC, 0x9999, 0x9999, 0x9999};
Fixed leading = 0, linesize = 0, spacing = 0x10000;
uint8_t missingfont = 0;

// Black and white return the fixed indexes 1 and 0 without a search. Other components are scaled
// by 256 before comparison, so 128 is matched as 32768. When nothing matches, *colour is left
// alone.
bool colorisdefd(int16_t red, int16_t green, int16_t blue, int16_t* colour) {
  if (red == 0 && green == 0 && blue == 0) return *colour = 1, true;
  if (red == 255 && green == 255 && blue == 255) return *colour = 0, true;
  Handle list = ad::adcolor_343();
  if (!list) return false;
  // An index with the top bit set ends the walk.
  for (int16_t c = ad::adcolor_358(list, 0); !(uint16_t(c) & 0x8000); c = ad::adcolor_361(list, 0, c)) {
    rgbrec v{};
    ad::adcolor_378(list, c, Fixed(0x10000), &v);
    if (v.red == red * 256 && v.green == green * 256 && v.blue == blue * 256) return *colour = c, true;
  }
  return false;
}

int16_t nextavailcolor() {
  Handle list = ad::adcolor_343();
  Str255 prefix;
  WpString(prefix, 3);
  for (int16_t i = 1; i <= 128; ++i) {
    unsigned char name[256];
    std::memcpy(name, prefix, size_t(prefix[0]) + 1);
    char digits[8];
    myitoa(digits, i);
    for (const char* d = digits; *d && name[0] < 255; ++d) name[++name[0]] = uint8_t(*d);
    // A lookup result of -4 marks the name as free. If all 128 numbered names are taken, the
    // result is 129.
    if (ad::adcolor_363(list, name, 8) == -4) return i;
  }
  return 129;
}

void addmissingfont(int16_t* out, const unsigned char* name, Handle list) {
  std::set<int16_t> used;
  if (list && *list && GetHandleSize(list) >= 2) {
    int16_t count = 0;
    std::memcpy(&count, *list, 2);
    int32_t cursor = 2;
    fontlistentry e{};
    for (int16_t i = 0; i < count && ad::adfont_767(list, &e, &cursor, 1) == 0; ++i) used.insert(e.number);
  }
  // Invented numbers run downwards from -2: with -2 and -3 in use, the font gets -4. The caller
  // receives the number even when there is no list to add to.
  int16_t number = -2;
  while (used.count(number)) --number;
  *out = number;
  if (!list || !*list) return;
  Handle details = nullptr;
  ad::adfont_772(&details);
  fontlistentry e{};
  e.number = number;
  std::memcpy(e.name, name, size_t(name[0]) + 1);
  std::memcpy(e.altname, name, size_t(name[0]) + 1);
  fontlistdetail d{};
  d.number = number;
  std::memset(d.flags, 1, 4);
  int32_t size = int32_t(GetHandleSize(list));
  if (ad::adfont_768(list, details, &e, &d, &size, 2)) return;
  // The count is read again through *list, as the insertion may have moved the block. It is raised
  // only after the insertion succeeds.
  int16_t count = 0;
  std::memcpy(&count, *list, 2);
  ++count;
  std::memcpy(*list, &count, 2);
  missingfont = 1;
}

namespace {
// The lowest set bit wins: with bits 2 and 4 on, the result is 2.
int LowestOn() {
  for (int j = 0; j < 5; ++j)
    if (sizeattribs & (1 << j)) return j;
  return -1;
}
}  // namespace

// Scales from the size saved when the first attribute came on, so factors never multiply each
// other. From 12 points, turning on 1 gives 18, adding 0 gives 24, removing 0 returns to 18 and
// removing 1 restores 12.
void setunsetsize(uint8_t on, int8_t k, Fixed* size) {
  if (k < 0 || k > 4) return;
  if (on) {
    if (!sizeattribs) savedsize = *size;
    sizeattribs = uint8_t(sizeattribs | (1 << k));
  } else {
    sizeattribs = uint8_t(sizeattribs & ~(1 << k));
    if (!sizeattribs) {
      *size = savedsize;
      savedsize = 0x10000;
      return;
    }
  }
  *size = FixMul(savedsize, scale_lookup[LowestOn()]);
}

// Yields either extra space on top of the type size (flag set) or a full line height (flag clear).
// At 12 points with spacing 1.5 and neither leading nor linesize, 14.4 * 1.5 - 12 = 9.6, rounded
// to 10 and flagged as extra.
void lead_calc(paraattrib* p, const txtattrib* t) {
  constexpr uint8_t kIncremental = 0x20;
  Fixed size = t->size;
  Fixed result;
  bool incremental = true;
  if (spacing == 0x10000) {
    result = leading ? leading : linesize;
    incremental = leading != 0;
  } else if (leading) {
    result = FixMul(spacing, size + leading) - size;
  } else if (linesize) {
    result = FixMul(spacing, linesize);
    incremental = false;
  } else {
    // The 64-bit product keeps sizes above about 2730 points from overflowing when multiplied by
    // 12.
    result = FixMul(spacing, Fixed(int64_t(size) * 12 / 10)) - size;
  }
  p->leading = Fixed(int32_t((int64_t(result) + 0x8000) & ~int64_t(0xFFFF)));
  p->paraflags = uint8_t(incremental ? p->paraflags | kIncremental : p->paraflags & ~kIncremental);
}

// Converts in place, with the length byte taking the room of the terminator. Text beyond 255
// characters is cut.
unsigned char* ctopstr(char* s) {
  size_t n = std::strlen(s);
  if (n > 255) n = 255;
  std::memmove(s + 1, s, n);
  s[0] = char(n);
  return reinterpret_cast<unsigned char*>(s);
}

// Tells only equal from different; 1 gives no ordering.
int16_t mystrncmp(const char* a, const char* b, int16_t n) {
  for (int16_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return 1;
    if (!a[i]) return 0;
  }
  return 0;
}

// The terminator may land at d[n], so d needs n + 1 bytes.
char* mystrncpy(char* d, const char* s, int16_t n) {
  for (int16_t i = 0; i < n; ++i)
    if (!(d[i] = s[i])) return d;
  if (n >= 0) d[n] = 0;
  return d;
}

// Expects only digits after an optional minus. Each step wraps to 16 bits, so "40000" gives
// -25536.
int16_t myatoi(const char* s) {
  bool negative = *s == '-';
  if (negative) ++s;
  int32_t v = 0;
  for (; *s; ++s) v = int16_t(v * 10 + (*s - '0'));
  return int16_t(negative ? -v : v);
}

// Negative numbers print as 0. The longest result is five digits, so d needs six bytes.
void myitoa(char* d, int16_t n) {
  char digits[8];
  int k = 0;
  uint16_t v = uint16_t(n < 0 ? 0 : n);
  do digits[k++] = char('0' + v % 10); while (v /= 10);
  while (k) *d++ = digits[--k];
  *d = 0;
}
