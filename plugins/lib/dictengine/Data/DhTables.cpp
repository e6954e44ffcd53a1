// The table file of a language and its directory.
//
// Tables follow markers 0x0E 0x0E t 0x0E; the file ends in a trailer of a
// 32-bit big-endian checksum (the signed sum of every byte before it), a
// byte that is 0 when the checksum applies and a reserved byte.
#include <cstring>

#include "dictengine/DhBase.h"
#include "dictengine/DhCode.h"
#include "dictengine/DhData.h"
#include "EngineState.h"

namespace dict {

unsigned char* tad[kTables];
unsigned char tix[tixz][tixs];
unsigned char* tballa = nullptr;
int32_t tbalen = 0;

namespace {
struct TadDefault {
  TadDefault() {
    for (auto*& t : tad) t = reinterpret_cast<unsigned char*>(NULP);
  }
} tadDefault;
}  // namespace

namespace detail {

void ScanMarkers(unsigned char* bytes, int32_t n) {
  for (int32_t i = 0; i + 3 < n;) {
    if (bytes[i] == 0x0E && bytes[i + 1] == 0x0E && bytes[i + 3] == 0x0E) {
      const unsigned t = bytes[i + 2];
      // A marker must be followed by data inside the file.
      if (t < unsigned(kTables) && i + 4 < n) tad[t] = bytes + i + 4;
      i += 4;
    } else {
      ++i;
    }
  }
}

}  // namespace detail

int DHRTAF() {
  char name[12];
  std::memcpy(name, dhta, sizeof dhta);
  if (!tballa || DHHYNX(name + 4, hynr) != 0) return -2;
  const int h = DHOPEN("DHRTAF", name, 3, 1);
  if (h < 0) return -2;
  int32_t n = 0;
  while (n < tabspac) {
    const int32_t got = DHREAD(h, tballa + n, tabspac - n);
    if (got <= 0) break;
    n += got;
  }
  DHCLOSE(h);
  tbalen = n;
  if (n >= 6 && tballa[n - 2] == 0) {
    uint32_t sum = 0;
    for (int32_t i = 0; i < n - 6; ++i) sum += uint32_t(int32_t(int8_t(tballa[i])));
    const uint32_t stored = uint32_t(tballa[n - 6]) << 24 | uint32_t(tballa[n - 5]) << 16 |
                            uint32_t(tballa[n - 4]) << 8 | tballa[n - 3];
    if (sum != stored) DHERROR("DHRTAF", name, 4, 1);
  }
  detail::ScanMarkers(tballa, n);
  return 0;
}

void RESETIT() {
  for (auto*& t : tad) t = reinterpret_cast<unsigned char*>(NULP);
  std::memset(tiz, 0, sizeof tiz);
  for (auto& row : tix) row[0] = 0;
}

namespace detail {

void ResetTables() {
  RESETIT();
  std::memset(tix, 0, sizeof tix);
  tballa = nullptr;
  tbalen = 0;
}

}  // namespace detail

}  // namespace dict
