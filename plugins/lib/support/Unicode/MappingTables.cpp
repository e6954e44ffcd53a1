#include "MappingTables.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "support/Unicode.h"
#include "support/VStr.h"

namespace vsupport::unicode {
namespace {

ResType gType = 0;

struct CacheSlot {
  Handle table = nullptr;
  int16_t id = 0;
};
CacheSlot mappingtablecache[20];
int gNextSlot = 0;

Handle gExternal = nullptr;  // 30300, kept once loaded
Handle gFontList = nullptr;  // 30301, kept once loaded
// What unicode_init loads: 30200 letters, 30202 upper case, 30203 lower
// case, 30201 digits.
constexpr int16_t kClassTables[4] = {30200, 30202, 30203, 30201};
Handle gClasses[4] = {};

struct Builtin {
  int16_t encoding;
  int16_t to, from;  // 0: none
};
constexpr Builtin kBuiltin[] = {
    {0, 30101, 30100},  {52, 30101, 30100}, {6, 30115, 30114},  {7, 30117, 0},
    {29, 30123, 30124}, {35, 30125, 30126}, {51, 30105, 30104}, {53, 30113, 0},
    {1, 30103, 30102},  {2, 30111, 30110},  {3, 30109, 30108},  {25, 30107, 30106},
};
constexpr int16_t kAltKoreanTo = 30119, kAltKoreanFrom = 30118;

// The external list's table for the encoding: noErr with *id, resNotFound
// when the list is missing or has no entry, else the list's load error.
OSErr GetExternalMappingTable(int16_t encoding, bool toUnicode, int16_t* id) {
  DropHandlesOfClosedFiles();
  if (!gExternal || !*gExternal) {
    Handle h = nullptr;
    OSErr e = VGetResource(gType, kExternalTableList, &h);
    if (e) return e;
    gExternal = h;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(*gExternal);
  int32_t size = GetHandleSize(gExternal);
  if (size < 2) return resNotFound;
  int32_t n = BE16(p);
  if (n > (size - 2) / 6) n = (size - 2) / 6;  // a count beyond the block reads no further
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* e = p + 2 + 6 * i;
    if (int16_t(BE16(e)) == encoding) {
      *id = int16_t(BE16(e + (toUnicode ? 2 : 4)));
      return noErr;
    }
  }
  return resNotFound;
}

uint32_t gClosedSeen = 0;
bool gClassesDropped = false;  // unicode_deinit finds them again

}  // namespace

// A closed resource file has disposed of its handles, and any kept here may
// be among them: every one is dropped unread (not released, not purged).
// Those of files still open stay bound to their resources, so the next load
// finds them again without a copy.
void DropHandlesOfClosedFiles() {
  const uint32_t closed = cl::ResourceFilesClosed();
  if (closed == gClosedSeen) return;
  gClosedSeen = closed;
  for (CacheSlot& s : mappingtablecache) s = {};
  gExternal = nullptr;
  gFontList = nullptr;
  for (Handle& h : gClasses) h = nullptr;
  gClassesDropped = true;
}

namespace {

// Handles that other holders keep, which the cache must never release (a
// list pointing a conversion at one of them would otherwise free it).
bool HeldElsewhere(Handle h) {
  for (Handle c : gClasses)
    if (h == c) return true;
  return h == gExternal || h == gFontList;
}

}  // namespace

void SetTableType(ResType type) { gType = type; }
ResType TableType() { return gType; }

OSErr LoadCachedTable(int16_t id, Handle* h) {
  DropHandlesOfClosedFiles();
  for (CacheSlot& s : mappingtablecache) {
    if (!s.table || s.id != id) continue;
    if (*s.table) {
      *h = s.table;
      return noErr;
    }
    // Its block is gone: the load below gives the same resource handle
    // back, which must not sit in two slots.
    s.table = nullptr;
  }
  CacheSlot& s = mappingtablecache[gNextSlot];
  if (s.table) {
    if (!HeldElsewhere(s.table)) ReleaseResource(s.table);
    s.table = nullptr;
  }
  Handle t = nullptr;
  if (VGetResource(gType, id, &t) != noErr || !t) return kTECMissingTableErr;
  s.table = t;
  s.id = id;
  gNextSlot = (gNextSlot + 1) % 20;
  *h = t;
  return noErr;
}

OSErr getmappingtable(int16_t encoding, bool toUnicode, bool altKorean, Handle* h) {
  int16_t id = 0;
  OSErr e = GetExternalMappingTable(encoding, toUnicode, &id);
  if (e != noErr && e != resNotFound) return e;
  if (e == resNotFound) {
    id = 0;
    for (const Builtin& b : kBuiltin)
      if (b.encoding == encoding) id = toUnicode ? b.to : b.from;
    if (encoding == 3 && altKorean) id = toUnicode ? kAltKoreanTo : kAltKoreanFrom;
    if (!id) return kTextUnsupportedEncodingErr;
  }
  return LoadCachedTable(id, h);
}

bool UnitTable::Attach(Handle h) {
  if (!h || !*h || GetHandleSize(h) < 512) return false;
  p_ = reinterpret_cast<const uint8_t*>(*h);
  return true;
}

const uint32_t* DenseOf(const PairTable& t, Handle h) {
  // A few tables at once (a conversion uses one or two), each known by its
  // block, its address and its length: a table loaded again is made again.
  struct Slot {
    Handle h = nullptr;
    const void* block = nullptr;
    int32_t size = -1;
    std::vector<uint32_t> dense;
  };
  static Slot slots[4];
  static int next = 0;
  const int32_t size = GetHandleSize(h);
  for (Slot& s : slots)
    if (s.h == h && s.block == *h && s.size == size) return s.dense.data();
  Slot& s = slots[next];
  next = (next + 1) % 4;
  s.h = h;
  s.block = *h;
  s.size = size;
  s.dense.assign(65536, 0);
  // In key order: of equal keys the last, as the search finds it.
  for (int32_t i = 0; i < t.size(); ++i) s.dense[t.KeyAt(i)] = 0x10000u | t.ValueAt(i);
  return s.dense.data();
}

bool PairTable::Attach(Handle h) {
  if (!h || !*h) return false;
  int32_t size = GetHandleSize(h);
  if (size < 4) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(*h);
  int32_t n = BE32(p);
  if (n < 0 || n > (size - 4) / 4) return false;
  p_ = p + 4;
  n_ = n;
  return true;
}

}  // namespace vsupport::unicode

OSErr unicode_init(const UnicodeInitRec* params) {
  using namespace vsupport::unicode;
  if (!params) return paramErr;
  gType = params->tableType;
  DropHandlesOfClosedFiles();
  gClassesDropped = false;
  for (int i = 0; i < 4; ++i)
    if (OSErr e = VGetResource(gType, kClassTables[i], &gClasses[i])) return e;
  return noErr;
}

void unicode_deinit() {
  using namespace vsupport::unicode;
  DropHandlesOfClosedFiles();
  if (gClassesDropped) {
    for (int i = 0; i < 4; ++i) gClasses[i] = GetResource(gType, kClassTables[i]);
    gClassesDropped = false;
  }
  for (Handle h : gClasses)
    if (h) HPurge(h);
}

OSErr GetFontRemappingID(ConstStr255Param name, int16_t* id) {
  using namespace vsupport::unicode;
  if (!name || !id) return paramErr;
  DropHandlesOfClosedFiles();
  if (!gFontList || !*gFontList) {
    Handle h = nullptr;
    if (OSErr e = VGetResource(gType, kFontRemappingList, &h)) return e;
    gFontList = h;
  }
  constexpr int32_t kEntry = 34, kName = 30;
  const auto* p = reinterpret_cast<const uint8_t*>(*gFontList);
  int32_t size = GetHandleSize(gFontList);
  int32_t n = size >= 2 ? int16_t(BE16(p)) : 0;
  if (n > size / kEntry) n = size / kEntry;
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* e = p + kEntry * i;
    // A length byte past its 30-byte field reads no further than the field.
    Str255 entry;
    entry[0] = std::min<uint8_t>(e[4], kName - 1);
    std::memcpy(entry + 1, e + 5, entry[0]);
    if (pstrcmpi(name, entry) == 0) {
      *id = int16_t(BE16(e + 2));
      return noErr;
    }
  }
  *id = 0;
  return noErr;
}

OSErr VGetResource(ResType type, int16_t id, Handle* h) {
  *h = GetResource(type, id);
  OSErr e = ResError();
  if (e == noErr && !*h) e = resNotFound;
  return e;
}
