// The 'UMAP' tables: which table serves an encoding, the external table
// list, the 20-slot cache, and read-only views over the big-endian layouts.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"

namespace vsupport::unicode {

enum : int16_t {
  kExternalTableList = 30300,
  kFontRemappingList = 30301,
  kJisTable = 30120,
  kJisSupplementTable = 30121,
};

// Forgets every kept handle once a resource file has closed since the last
// look; each use of a kept handle comes after it.
void DropHandlesOfClosedFiles();

void SetTableType(ResType type);
ResType TableType();

// The table of `id` through the cache; -8745 when it cannot be loaded.
OSErr LoadCachedTable(int16_t id, Handle* h);

// The table of a table-driven conversion: the external list's entry for the
// encoding, else the built-in one (-8738 when there is none), loaded
// through the cache (-8745). A load error of the list other than
// resNotFound is the answer.
OSErr getmappingtable(int16_t encoding, bool toUnicode, bool altKorean, Handle* h);

inline uint16_t BE16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline int32_t BE32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
}

// 256 units indexed by the byte. The view holds the handle's block
// address: nothing may allocate while it is in use.
class UnitTable {
 public:
  // False for a block too short to be one.
  bool Attach(Handle h);
  uint16_t operator[](uint8_t b) const { return BE16(p_ + 2 * b); }

 private:
  const uint8_t* p_ = nullptr;
};

// A pair table spread out over every 16-bit key, made once for a table's
// block: a lookup per character instead of a search. Entries hold the
// value with bit 16 set; 0 for no pair.
class PairTable;
const uint32_t* DenseOf(const PairTable& t, Handle h);

// A signed 32-bit count, then {key, value} pairs in ascending key order.
class PairTable {
 public:
  // False for a block whose count is negative or runs past its end.
  bool Attach(Handle h);
  int32_t size() const { return n_; }
  uint16_t KeyAt(int32_t i) const { return BE16(p_ + 4 * i); }
  uint16_t ValueAt(int32_t i) const { return BE16(p_ + 4 * i + 2); }
  // Binary search for the last key not above `key`, written so that the
  // halving compiles to conditional moves: text makes no branch pattern a
  // predictor could learn.
  bool Find(uint16_t key, uint16_t* value) const {
    if (n_ == 0) return false;
    int32_t base = 0, len = n_;
    while (len > 1) {
      int32_t half = len / 2;
      base = KeyAt(base + half) <= key ? base + half : base;
      len -= half;
    }
    if (KeyAt(base) != key) return false;
    *value = ValueAt(base);
    return true;
  }

 private:
  const uint8_t* p_ = nullptr;  // the first pair
  int32_t n_ = 0;
};

}  // namespace vsupport::unicode
