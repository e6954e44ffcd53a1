/*
 * Keeps a tagged record for each font name in the current document, with a flattened FontSync
 * reference where there is one, and rates how well two references match. A record goes from
 * CreateFontSyncRecord through FlattenFontSyncRecord into a slug, and returns through
 * FindFontSyncSlug and UnflattenFontSyncRecord. Record ids follow kFontSyncCountSlug, whose own
 * slug holds the number of records. Searches rely on that count, so it must be rewritten when
 * records are added or removed. A record's reference belongs to the caller until
 * DisposeFontSyncRecord.
 */
#include "fontlink/FontSync.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "carbonlite/DateTime.h"
#include "carbonlite/Fonts.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Script.h"
#include "carbonlite/TextUtils.h"
#include "fontlink/FontList.h"
#include "fontlink/Preferences.h"
#include "glue/HostFunctions.h"

using fontlink::FontSyncRecord;

namespace fontlink {
namespace {
// Most significant byte first whatever the machine's own order, so stored records read the same
// everywhere: 0x01020304 is written as 01 02 03 04.
void Put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
}  // namespace

// Fixed layout: tag at 0, family at 4, font number at 8, name at 12, times at 140 and 144,
// reference size at 152. The zero fill settles the gaps and the unused end of the name. The
// reference itself isn't written here.
void EncodeFontSyncRecord(const FontSyncRecord& r, uint8_t out[kFontSyncRecordSize]) {
  std::memset(out, 0, kFontSyncRecordSize);
  Put32(out, r.tag);
  out[4] = uint8_t(uint16_t(r.family) >> 8);
  out[5] = uint8_t(r.family);
  Put32(out + 8, uint32_t(r.fontNumber));
  // The length byte at 12 and up to 127 characters end at 139, just before the creation time at
  // 140.
  const size_t n = std::min<size_t>(r.name[0], 127);
  out[12] = uint8_t(n);
  std::memcpy(out + 13, r.name + 1, n);
  Put32(out + 140, r.created);
  Put32(out + 144, r.stored);
  Put32(out + 152, uint32_t(r.referenceSize));
}

void DecodeFontSyncRecord(const uint8_t in[kFontSyncRecordSize], FontSyncRecord* r) {
  *r = {};
  r->tag = Get32(in);
  r->family = int16_t(uint16_t(in[4] << 8 | in[5]));
  r->fontNumber = int32_t(Get32(in + 8));
  // The stored length is capped again, so a damaged one can't make the copy run into the fields
  // after the name.
  r->name[0] = std::min<uint8_t>(in[12], 127);
  std::memcpy(r->name + 1, in + 13, r->name[0]);
  r->created = Get32(in + 140);
  r->stored = Get32(in + 144);
  r->referenceSize = int32_t(Get32(in + 152));
}

}  // namespace fontlink

namespace {

constexpr OSType kTag = FourCC("fSnk");
constexpr int16_t kDocChangedHow = 3;

uint32_t Now() {
  uint32_t t = 0;
  GetDateTime(&t);
  return t;
}

// The current document's reference and the object holding its slugs; 0
// without a document.
int32_t Slugs(int32_t* docRef = nullptr) {
  // On these early returns docRef is left untouched, so a caller must give it a starting value.
  int16_t number = -1;
  if (ad::addoc_507(&number) != 0 || number < 0) return 0;
  const int32_t doc = ad::addoc_4677(number);
  if (docRef) *docRef = doc;
  return doc ? ad::adbox_4958(doc) : 0;
}

// The first `n` bytes of a slug, when it has that many.
bool ReadHead(int32_t slugs, uint32_t id, uint8_t* buffer, int32_t n) {
  int32_t length = n;
  return ad::adbox_4838(slugs, id, buffer, &length) == 0 && length >= n;
}

// The stored count; false when it cannot be read in full.
bool ReadCount(int32_t slugs, int32_t* count) {
  uint8_t b[4];
  if (!ReadHead(slugs, fontlink::kFontSyncCountSlug, b, 4)) return false;
  *count = int32_t(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
  return true;
}

int32_t WriteCount(int32_t slugs, int32_t count) {
  const uint8_t b[4] = {uint8_t(uint32_t(count) >> 24), uint8_t(uint32_t(count) >> 16), uint8_t(uint32_t(count) >> 8),
                        uint8_t(count)};
  Handle h = nullptr;
  // The host call takes a handle, so the four bytes are copied into one, which is disposed whether
  // or not the write succeeds.
  if (PtrToHand(b, &h, 4)) return MemError();
  const int32_t e = ad::adbox_4836(slugs, fontlink::kFontSyncCountSlug, h);
  DisposeHandle(h);
  return e;
}

// A slug's record head, when it holds one.
bool ReadRecord(int32_t slugs, uint32_t id, FontSyncRecord* r) {
  uint8_t b[fontlink::kFontSyncRecordSize];
  if (!ReadHead(slugs, id, b, int32_t(sizeof b))) return false;
  fontlink::DecodeFontSyncRecord(b, r);
  // The tag tells a record from other data under the same id. r is filled in even when the answer
  // is false.
  return r->tag == kTag;
}

bool SameName(const unsigned char* a, const unsigned char* b) { return EqualString(a, b, 0, 0); }

// Walks the records the count promises, at most 4999 ids, until f answers
// true; false when the count is missing or 0 or less.
template <class F>
bool Walk(int32_t slugs, F f) {
  int32_t remaining = 0;
  if (!ReadCount(slugs, &remaining) || remaining <= 0) return false;
  // Only real records lower remaining, so gaps in the ids don't end the walk: with a count of 2
  // and records at offsets 1 and 3, offset 2 is skipped and the walk ends after 3.
  for (int32_t k = 1; k <= fontlink::kFontSyncSearchIds && remaining > 0; ++k) {
    const uint32_t id = fontlink::kFontSyncCountSlug + uint32_t(k);
    FontSyncRecord r;
    if (!ReadRecord(slugs, id, &r)) continue;
    --remaining;
    // f also gets the number of records still to come. Stopping early still makes Walk return
    // true, so callers must note a find themselves.
    if (f(id, r, remaining)) break;
  }
  return true;
}

}  // namespace

void InitFontSyncRecord(FontSyncRecord* r) {
  *r = {};
  r->tag = kTag;
  r->created = r->stored = Now();
}

// Builds a record for a font by name. The reference may exist even when an error is returned, so
// the caller should call DisposeFontSyncRecord in either case.
OSStatus CreateFontSyncRecord(const unsigned char* name, int32_t fontNumber, FontSyncRecord* r) {
  InitFontSyncRecord(r);
  FMFontFamily family = FMGetFontFamilyFromName(name);
  // Family 0 is accepted only when the name is that of font 0; for another name it means there is
  // no such family.
  if (family == 0) {
    Str255 system;
    GetFontName(0, system);
    if (!EqualString(name, system, 0, 0)) family = fontlink::kNoFontSync;
  }
  r->family = family;
  r->fontNumber = fontNumber;
  r->name[0] = std::min<uint8_t>(name[0], 127);
  std::memcpy(r->name + 1, name + 1, r->name[0]);
  // No family still gives a usable record, with no reference and a size of 0, and counts as
  // success.
  if (family < 0) return 0;
  OSStatus e = FNSReferenceCreateFromFamily(family, 0, &r->reference, nullptr, nullptr);
  if (e) return e;
  ByteCount size = 0;
  // A null buffer asks only for the size.
  e = FNSReferenceFlatten(r->reference, nullptr, &size);
  r->referenceSize = e ? 0 : int32_t(size);
  return e;
}

// Clearing the fields lets a second call pass without disposing the reference twice.
void DisposeFontSyncRecord(FontSyncRecord* r) {
  if (r->reference) FNSReferenceDispose(r->reference);
  r->reference = nullptr;
  r->referenceSize = 0;
}

// On success the caller owns the handle: the record head, the flattened reference, then the end
// mark. Without a reference only the head is filled and the rest stays zero.
OSStatus FlattenFontSyncRecord(FontSyncRecord* r, Handle* stored) {
  *stored = nullptr;
  ByteCount size = 0;
  if (r->reference)
    if (OSStatus e = FNSReferenceFlatten(r->reference, nullptr, &size)) return e;
  // Must be set before the head is encoded, since UnflattenFontSyncRecord finds the length of the
  // reference there.
  r->referenceSize = int32_t(size);
  Handle h = NewHandleClear(Size(fontlink::kFontSyncRecordSize + fontlink::kFontSyncStoredExtra + size));
  if (!h) return MemError() ? MemError() : -108;
  auto* b = reinterpret_cast<uint8_t*>(*h);
  fontlink::EncodeFontSyncRecord(*r, b);
  if (r->reference) {
    ByteCount room = size;
    if (OSStatus e = FNSReferenceFlatten(r->reference, b + fontlink::kFontSyncRecordSize, &room)) {
      DisposeHandle(h);
      return e;
    }
    // The mark takes its four bytes from kFontSyncStoredExtra, which must stay at least that
    // large.
    std::memcpy(b + fontlink::kFontSyncRecordSize + size, "zEND", 4);
  }
  *stored = h;
  return 0;
}

// The caller keeps the handle and, on success, owns the reference in r.
OSStatus UnflattenFontSyncRecord(Handle stored, FontSyncRecord* r) {
  *r = {};
  if (!stored || !*stored) return -50;
  const size_t n = size_t(GetHandleSize(stored));
  const auto* b = reinterpret_cast<const uint8_t*>(*stored);
  if (n < fontlink::kFontSyncRecordSize) return kFNSBadFlattenedSizeErr;
  fontlink::DecodeFontSyncRecord(b, r);
  if (r->tag != kTag) return kFNSInvalidReferenceErr;
  const int64_t size = r->referenceSize;
  // A record stored without a reference is valid.
  if (size == 0) return 0;
  // The size comes from the document, so it is checked against the handle before use: a claim of
  // 500 bytes with 300 after the head is refused. The 64-bit sum can't wrap.
  if (size < 0 || fontlink::kFontSyncRecordSize + uint64_t(size) > n) {
    r->referenceSize = 0;
    return kFNSBadFlattenedSizeErr;
  }
  const OSStatus e = FNSReferenceUnflatten(b + fontlink::kFontSyncRecordSize, ByteCount(size), &r->reference);
  if (e) r->referenceSize = 0;
  return e;
}

// Finds the id of the first record with this name. A null name gives the last record's id instead,
// because the walk then runs to its end.
OSStatus FindFontSyncSlugID(const unsigned char* name, uint32_t* id) {
  *id = 0;
  const int32_t slugs = Slugs();
  if (!slugs) return fontlink::kNoFontSync;
  uint32_t found = 0;
  Walk(slugs, [&](uint32_t at, const FontSyncRecord& r, int32_t) {
    if (!name) {
      found = at;  // the last record counted
      return false;
    }
    if (!SameName(r.name, name)) return false;
    found = at;
    return true;
  });
  *id = found;
  return found ? 0 : fontlink::kNoFontSync;
}

// On success the record may hold a reference, which the caller has to dispose. The slug's handle
// is disposed here.
OSStatus FindFontSyncSlug(const unsigned char* name, FontSyncRecord* record) {
  *record = {};
  uint32_t id = 0;
  if (OSStatus e = FindFontSyncSlugID(name, &id)) return e;
  Handle h = nullptr;
  if (ad::adbox_4837(Slugs(), id, &h) != 0 || !h) return fontlink::kNoFontSync;
  const OSStatus e = UnflattenFontSyncRecord(h, record);
  DisposeHandle(h);
  return e;
}

OSStatus StoreFontSyncSlug(FontSyncRecord* record) {
  int32_t doc = 0;
  const int32_t slugs = Slugs(&doc);
  if (!slugs) return fontlink::kNoFontSync;
  // Only the stored time is renewed; the creation time stays as the caller set it.
  record->stored = Now();
  Handle h = nullptr;
  OSStatus e = FlattenFontSyncRecord(record, &h);
  if (e || !h) return e ? e : -108;
  uint32_t id = 0;
  // A record of the same name is replaced under its own id, so the count doesn't change.
  if (FindFontSyncSlugID(record->name, &id) == 0) {
    e = ad::adbox_4836(slugs, id, h);
  } else {
    int32_t n = 0;
    if (!ReadCount(slugs, &n)) n = 0;
    // A full table returns the count that would have been needed, a positive number the caller
    // sees as an error.
    if (n + 1 > fontlink::kFontSyncLimit) {
      DisposeHandle(h);
      return n + 1;
    }
    // Ids can have gaps after stale records went: never overwrite a record
    // of another name.
    for (int32_t k = n + 1; k <= fontlink::kFontSyncLimit; ++k) {
      FontSyncRecord other;
      const uint32_t at = fontlink::kFontSyncCountSlug + uint32_t(k);
      if (ReadRecord(slugs, at, &other) && !SameName(other.name, record->name)) continue;
      id = at;
      break;
    }
    if (!id) {
      DisposeHandle(h);
      return n + 1;
    }
    e = ad::adbox_4836(slugs, id, h);
    // The count goes up only after the record is written, so a failed write doesn't leave it
    // promising one too many.
    if (!e) e = WriteCount(slugs, n + 1);
  }
  ad::addoc_493(doc, kDocChangedHow);
  DisposeHandle(h);
  return e;
}

// Brings the document's records in line with its fonts: stores one for each font with a valid
// number, then removes those whose name is no longer in use. One font's error doesn't stop the
// others, and the last error is returned.
OSStatus UpdateFontSyncSlugsForDocument() {
  const int32_t slugs = Slugs();
  if (!slugs) return fontlink::kNoFontSync;
  OSStatus result = 0;
  Handle list = nullptr;  // the host's own handle
  fontlink::VArray fonts = nullptr;
  if (ad::adfont_771(&list) == 0 && list) {
    if (OSStatus e = ExtractFontDataToArray(list, &fonts)) {
      VA_Dispose(fonts);
      return e;
    }
  }
  // Holds pointers into the records of fonts, so that array must live until the walk below is
  // done.
  std::vector<const unsigned char*> names;
  const int32_t count = fonts ? VA_GetCount(fonts) : 0;
  for (int32_t i = 1; i <= count; ++i) {
    auto* f = static_cast<const fontlink::FontRecord*>(VA_GetNthBytes(fonts, i));
    if (!f) continue;
    // Added before the number is tested, so a font with a negative number gets no new record but
    // keeps the one it has.
    names.push_back(f->firstName);
    if (f->number < 0) continue;
    FontSyncRecord r;
    OSStatus e = CreateFontSyncRecord(f->firstName, f->number, &r);
    if (!e) e = StoreFontSyncSlug(&r);
    if (e) result = e;
    DisposeFontSyncRecord(&r);
  }
  int32_t kept = 0;
  std::vector<uint32_t> stale;
  // Stale ids are only collected here and removed afterwards, so the slugs don't change while the
  // walk reads them.
  const bool counted = Walk(slugs, [&](uint32_t id, const FontSyncRecord& r, int32_t) {
    if (std::any_of(names.begin(), names.end(), [&](const unsigned char* n) { return SameName(n, r.name); }))
      ++kept;
    else
      stale.push_back(id);
    return false;
  });
  for (uint32_t id : stale)
    if (int32_t e = ad::adbox_4836(slugs, id, nullptr)) result = e;
  // Without a readable count above 0 nothing was walked, so there is no new count to write.
  if (counted)
    if (int32_t e = WriteCount(slugs, kept)) result = e;
  VA_Dispose(fonts);
  return result;
}

int32_t RateFontSyncRecordMatch(const FontSyncRecord* stored, const FontSyncRecord* candidate) {
  // Without both references nothing can be told: no score, rather than a
  // full one.
  FNSMatchOptions m = 0;
  const OSStatus e = FNSReferenceMatch(stored->reference, candidate->reference, kFNSMatchAll, &m);
  // A mismatch is an ordinary outcome here, with the differing attributes in m; other errors give
  // no score.
  if (e != 0 && e != kFNSMismatchErr) return 0;
  struct Weight {
    FNSMatchOptions bit;
    int32_t points;
  };
  // The points add up to 20, so a difference in everything scores 0. Differences in 0x2 and 0x40
  // alone leave 20 - 7 - 5 = 8.
  static constexpr Weight kWeights[] = {{0x1, 1},  {0x2, 7},  {0x4, 1},   {0x8, 1},   {0x10, 1},
                                        {0x20, 1}, {0x40, 5}, {0x80, 1}, {0x100, 1}, {0x200, 1}};
  int32_t score = 20;
  for (const Weight& w : kWeights)
    if (m & w.bit) score -= w.points;
  return score;
}

// Needs both the user's preference and FontSync itself to be on.
Boolean FontSyncEnabled() { return GetPreference_fontSync() == 1 && FNSEnabled(); }
