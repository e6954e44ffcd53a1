// Rules and style sets: the big-endian codecs, the set operations over a
// sets handle (current slug form) and the project's style-set slug.
#include <cstring>

#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "typeextras/Typeextras.h"

namespace {

int32_t Get32(const uint8_t* p) { return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]); }
// The narrowing keeps the sign: FF FF reads as -1.
int16_t Get16(const uint8_t* p) { return int16_t(p[0] << 8 | p[1]); }
void Put32(uint8_t* p, int32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(uint32_t(v) >> (24 - 8 * i));
}
void Put16(uint8_t* p, int16_t v) {
  p[0] = uint8_t(uint16_t(v) >> 8);
  p[1] = uint8_t(v);
}

// The pointer holds until the handle is resized; take it again after SetHandleSize.
uint8_t* Bytes(Handle h) { return reinterpret_cast<uint8_t*>(*h); }

// A handle shorter than the header counts as empty, and a partial set at the end is not counted.
int32_t Count(Handle sets) {
  const Size n = GetHandleSize(sets);
  return n < kSetsHeader ? 0 : int32_t((n - kSetsHeader) / kSetSize);
}

uint8_t* SetAt(Handle sets, int32_t i) { return Bytes(sets) + kSetsHeader + Size(i) * kSetSize; }

// Gives 3 for a missing handle and 4 for an index outside 0 to Count - 1, the codes that the
// index-based operations pass on.
int16_t Check(Handle sets, int32_t index) {
  if (!sets || !*sets) return 3;
  if (index < 0 || index >= Count(sets)) return 4;
  return 0;
}

int32_t CurrentProject() {
  int32_t project = 0;
  ad::adproject_4722(&project);
  return project;
}

// Turns one little-endian set into the big-endian form in place. The four 4-byte values are
// mirrored, so 00 00 01 00 becomes 00 01 00 00, then the unit and colour words.
void SwapSet(uint8_t* p) {
  for (int f = 0; f < 4; ++f) std::swap(p[4 * f], p[4 * f + 3]), std::swap(p[4 * f + 1], p[4 * f + 2]);
  std::swap(p[16], p[17]);
  std::swap(p[18], p[19]);
  // Zero-terminated to length-prefixed; without a terminator in the field
  // the name keeps its first 31 characters.
  uint8_t* name = p + 20;
  size_t len = 0;
  while (len < 31 && name[len]) ++len;
  // Source and target overlap by all but one byte, hence memmove. The length byte can be written
  // after the characters have moved out of its place.
  std::memmove(name + 1, name, len);
  name[0] = uint8_t(len);
  // Clears what is left of the 32 bytes: a name of 5 leaves 26.
  std::memset(name + 1 + len, 0, 31 - len);
}

void Swap32(uint8_t* p) {
  std::swap(p[0], p[3]);
  std::swap(p[1], p[2]);
}

}  // namespace

// Reads field by field at fixed offsets, so the stored 20 bytes depend neither on the struct's
// padding nor on the machine's byte order.
void ReadRule(const uint8_t* p, rulerec* r) {
  r->id = Get32(p);
  r->width = Get32(p + 4);
  r->shade = Get32(p + 8);
  r->offset = Get32(p + 12);
  r->unit = Get16(p + 16);
  r->colour = Get16(p + 18);
}

void WriteRule(const rulerec& r, uint8_t* p) {
  Put32(p, r.id);
  Put32(p + 4, r.width);
  Put32(p + 8, r.shade);
  Put32(p + 12, r.offset);
  Put16(p + 16, r.unit);
  Put16(p + 18, r.colour);
}

void ReadSet(const uint8_t* p, ulstylerec* s) {
  ReadRule(p, &s->rule);
  std::memcpy(s->name, p + 20, 32);
}

void WriteSet(const ulstylerec& s, uint8_t* p) {
  WriteRule(s.rule, p);
  std::memcpy(p + 20, s.name, 32);
}

// Null stands both for no current project and for a failed read; a handle that came with an error
// is disposed of here.
Handle GetTesselSlug() {
  const int32_t project = CurrentProject();
  if (!project) return nullptr;
  Handle h = nullptr;
  if (ADGetProjectSlug(project, kSetsSlugId, &h) != 0) {
    if (h) DisposeHandle(h);
    return nullptr;
  }
  return h;
}

// Returns 1 without a document. Otherwise *sets receives the project's sets, or a new handle with
// the default style alone. Changes made here stay in the handle until ulstyle_savesets.
int16_t ulstyle_loadsets(Handle* sets) {
  int16_t doc = -1;
  ad::addoc_507(&doc);
  if (doc < 0) return 1;
  Str255 defaultName;
  GetTypeString(20000, 17, defaultName);
  Handle h = GetTesselSlug();
  if (!h) {
    h = NewHandleClear(kSetsHeader + kSetSize);
    if (!h) {
      const int16_t e = MemError() ? MemError() : int16_t(memFullErr);
      ad::aderror_637(e);
      return e;
    }
    uint8_t* b = Bytes(h);
    // The same mark SwapTesselSlug leaves after converting: the sets are big-endian.
    b[0] = 1;
    // The next free id is 1 because the default style takes 0.
    Put32(b + 4, 1);
    ulstylerec s{};
    s.rule = defaultrule;
    s.rule.id = 0;
    std::memcpy(s.name, defaultName, size_t(std::min<int>(defaultName[0], 31)) + 1);
    // The copied length byte may exceed what was copied: for a 40-character name 31 characters
    // arrive, and the length must say 31.
    s.name[0] = uint8_t(std::min<int>(defaultName[0], 31));
    WriteSet(s, b + kSetsHeader);
    *sets = h;
    return 0;
  }
  // The default style follows the language unless a style already has the
  // default name.
  const int32_t n = Count(h);
  int32_t zero = -1;
  bool named = false;
  // Stops at the first style bearing the default name. Until then it remembers the first set with
  // id 0, the one to rename.
  for (int32_t i = 0; i < n && !named; ++i) {
    ulstylerec s;
    ReadSet(SetAt(h, i), &s);
    if (s.rule.id == 0 && zero < 0) zero = i;
    named = ad::adnumstr_1091(s.name, defaultName) != 0;
  }
  if (!named && zero >= 0) {
    uint8_t* name = SetAt(h, zero) + 20;
    // Cleared first so that no tail of a longer old name stays in the field.
    std::memset(name, 0, 32);
    const uint8_t len = uint8_t(std::min<int>(defaultName[0], 31));
    name[0] = len;
    std::memcpy(name + 1, defaultName + 1, len);
  }
  *sets = h;
  return 0;
}

int16_t ulstyle_savesets(Handle sets) {
  if (const int32_t project = CurrentProject()) ADSetProjectSlug(project, sets, kSetsSlugId);
  return 0;
}

// Appends a set under the id kept in the header and ignores the id in `set`. With a counter of 4
// the new set gets 4 and the header 5. Removing a set leaves the counter alone, so ids are not
// handed out again. On failure *newId is untouched, which Merge relies on.
int16_t ulstyle_addset(Handle sets, const ulstylerec* set, int32_t* newId) {
  if (!sets || !*sets || GetHandleSize(sets) < kSetsHeader) return 3;
  const Size n = GetHandleSize(sets);
  // Resizing may move the block, so pointers are taken from the handle after this.
  SetHandleSize(sets, n + kSetSize);
  if (const OSErr e = MemError()) {
    ad::aderror_637(e);
    return e;
  }
  const int32_t id = Get32(Bytes(sets) + 4);
  ulstylerec s = *set;
  s.rule.id = id;
  WriteSet(s, Bytes(sets) + n);
  Put32(Bytes(sets) + 4, id + 1);
  if (newId) *newId = id;
  return 0;
}

int16_t ulstyle_editsetbyindex(Handle sets, int32_t index, const ulstylerec* set) {
  if (const int16_t e = Check(sets, index)) return e;
  WriteSet(*set, SetAt(sets, index));
  return 0;
}

// The stored id is overwritten along with the rest, so set->rule.id should equal `id` to keep the
// set reachable by it. Returns 2 when no set has the id.
int16_t ulstyle_editsetbyid(Handle sets, int32_t id, const ulstylerec* set) {
  if (!sets || !*sets) return 3;
  for (int32_t i = 0; i < Count(sets); ++i)
    if (Get32(SetAt(sets, i)) == id) {
      WriteSet(*set, SetAt(sets, i));
      return 0;
    }
  return 2;
}

// Later sets move down one place: with four sets, removing index 1 turns 2 and 3 into 1 and 2.
// Their ids do not change.
int16_t ulstyle_removeset(Handle sets, int32_t index) {
  if (const int16_t e = Check(sets, index)) return e;
  const Size n = GetHandleSize(sets);
  uint8_t* at = SetAt(sets, index);
  // Covers everything behind the removed set, which is zero bytes for the last one.
  std::memmove(at, at + kSetSize, size_t(Bytes(sets) + n - (at + kSetSize)));
  SetHandleSize(sets, n - kSetSize);
  return 0;
}

// Trims the caller's buffer itself, so the name must be writable. The first match wins; without
// one the result is 2 and *set is left as it was.
int16_t ulstyle_getsetbyname(Handle sets, unsigned char* name, ulstylerec* set) {
  if (!sets || !*sets) return 3;
  TrimSpaces(name);
  for (int32_t i = 0; i < Count(sets); ++i)
    if (ad::adnumstr_1091(SetAt(sets, i) + 20, name)) {
      ReadSet(SetAt(sets, i), set);
      return 0;
    }
  return 2;
}

int16_t ulstyle_getsetbyid(Handle sets, int32_t id, ulstylerec* set) {
  if (!sets || !*sets) return 3;
  for (int32_t i = 0; i < Count(sets); ++i)
    if (Get32(SetAt(sets, i)) == id) {
      ReadSet(SetAt(sets, i), set);
      return 0;
    }
  return 2;
}

int16_t ulstyle_getnumberofsets(Handle sets, int32_t* count) {
  if (!sets || !*sets) return 3;
  *count = Count(sets);
  return 0;
}

int16_t ulstyle_getsetbyindex(Handle sets, int32_t index, ulstylerec* set) {
  if (const int16_t e = Check(sets, index)) return e;
  ReadSet(SetAt(sets, index), set);
  return 0;
}

int16_t ulstyle_getsetnamebyindex(Handle sets, int32_t index, unsigned char* name) {
  if (const int16_t e = Check(sets, index)) return e;
  ad::adnumstr_1093(name, SetAt(sets, index) + 20);
  return 0;
}

// Tells the two forms apart by what the size leaves over after whole sets: 4 for a slug with a
// 4-byte header, 8 for the current one.
void SwapTesselSlug(uint8_t* data, Size size) {
  if (!data || size < 4) return;
  const Size rest = size % kSetSize;
  if (rest == 4) {
    // The first set starts at 4 and its unit lies 16 bytes further, at 20, so 22 bytes are needed
    // to read it. A unit that already makes sense big-endian means there is nothing to swap.
    if (size >= 22) {
      const int16_t unit = Get16(data + 20);
      if (unit == 101 || unit == 106) return;
    }
    Swap32(data);
    for (Size at = 4; at + kSetSize <= size; at += kSetSize) SwapSet(data + at);
    return;
  }
  if (size < kSetsHeader) return;  // shorter than the header: nothing to trust
  Swap32(data + 4);
  // Byte 0 set to 1 says the sets are big-endian already; marking them after the swap keeps them
  // from being swapped back.
  if (rest == 8 && data[0] != 1) {
    for (Size at = kSetsHeader; at + kSetSize <= size; at += kSetSize) SwapSet(data + at);
    data[0] = 1;
  }
}

void TrimSpaces(unsigned char* s) {
  int len = s[0];
  int first = 1;
  while (first <= len && s[first] == ' ') ++first;
  while (len >= first && s[len] == ' ') --len;
  // "  ab " has length 5; first stops at 3 and len at 4, which leaves 2 characters. A name of
  // spaces alone ends with 0.
  const int n = len >= first ? len - first + 1 : 0;
  std::memmove(s + 1, s + first, size_t(n));
  s[0] = uint8_t(n);
}

// The id is left out: two styles count as equal when they draw the same rule.
bool stylesdiffer(const rulerec* a, const rulerec* b) {
  return a->width != b->width || a->shade != b->shade || a->offset != b->offset || a->unit != b->unit ||
         a->colour != b->colour;
}

void copyruleinfo(const rulerec* from, rulerec* to) { std::memcpy(to, from, sizeof(rulerec)); }

// Sorts the sets in the handle by name and refills the list from them. Indexes held from before
// the call may then name other sets, while ids stay valid.
void SortULineStylelist(Handle sets, ADWord list) {
  if (!sets || !*sets) return;
  int32_t count = 0;
  ad::adfdctllst_2211(int32_t(list), &count);
  count = std::min(count, Count(sets));
  // Starts at 1, so the set at index 0 keeps its place at the top. With fewer than three sets
  // there is nothing to exchange.
  for (int32_t i = 1; i <= count - 2; ++i)
    for (int32_t j = i + 1; j <= count - 1; ++j)
      if (ad::adnumstr_1111(SetAt(sets, i) + 20, SetAt(sets, j) + 20) > 0) {
        uint8_t t[kSetSize];
        std::memcpy(t, SetAt(sets, i), kSetSize);
        std::memcpy(SetAt(sets, i), SetAt(sets, j), kSetSize);
        std::memcpy(SetAt(sets, j), t, kSetSize);
      }
  for (int32_t i = 0; i < count; ++i) ad::adfdctllst_2215(int32_t(list), 0);
  for (int32_t i = 0; i < Count(sets); ++i) {
    int32_t row = 0;
    ad::adfdctllst_2212(int32_t(list), -3, &row);
    ad::adfdctllst_2216(int32_t(list), row, SetAt(sets, i) + 20);
  }
}
