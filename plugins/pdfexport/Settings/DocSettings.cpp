/*
 * Reads, upgrades and stores the export settings, which are kept as big-endian bytes and handed
 * out as a native PDFSettingsRec. getdocslug takes the open layout's record, then the preferences,
 * then the plug-in's built-in resource, and stored bytes pass through Usable, which brings old
 * versions up to date. setdocslug goes the other way and stores through StoreBytes.
 * PrepareDocSlugOnOpen converts a layout's record that is in the other byte order, so that the
 * later reads find big-endian data.
 */
#include "pdfexport/DocSettings.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "carbonlite/Resources.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "pdfexport/Globals.h"
#include "pdfexport/HostRoutines.h"
#include "pdfexport/Prefs.h"

namespace {

// One field list serves both directions.
template <bool Encode>
struct Walk {
  // Position in the big-endian bytes. Each call moves it on by the size of its field without a
  // bounds check, so the buffer must hold the full stored record.
  uint8_t* at;
  void u8(uint8_t& v) {
    if constexpr (Encode) *at = v;
    else v = *at;
    ++at;
  }
  void i16(int16_t& v) {
    uint16_t u = uint16_t(v);
    if constexpr (Encode) {
      at[0] = uint8_t(u >> 8);
      at[1] = uint8_t(u);
    } else {
      // Built from single bytes, so it works on either processor byte order: FF FE gives -2.
      v = int16_t(uint16_t(at[0] << 8 | at[1]));
    }
    at += 2;
  }
  void i32(int32_t& v) {
    uint32_t u = uint32_t(v);
    if constexpr (Encode) {
      for (int i = 0; i < 4; ++i) at[i] = uint8_t(u >> (24 - 8 * i));
    } else {
      v = int32_t(uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3]);
    }
    at += 4;
  }
  void bytes(void* v, size_t n) {
    if constexpr (Encode) std::memcpy(at, v, n);
    else std::memcpy(v, at, n);
    at += n;
  }
};

// One image record takes 12 stored bytes, so the three of them fill the 36 bytes from offset 276
// that Upgrade moves as a block.
template <class W>
void Fields(W& w, compimagerec& c) {
  w.i32(c.resolution);
  w.i16(c.downsampling);
  w.i16(c.quality);
  w.i16(c.compression);
  w.u8(c.flags);
  w.u8(c.reserved);
}

// Packed members are copied through locals: their addresses may be
// misaligned for their types.
#define PDF_FIELD(w, kind, T, member) \
  do {                                 \
    T v_ = (member);                   \
    w.kind(v_);                        \
    (member) = v_;                     \
  } while (0)

// The order of these calls is the stored format. Adding, dropping or moving one shifts all later
// offsets in both directions, and Upgrade and PrepareDocSlugOnOpen use those offsets as plain
// numbers.
template <class W>
void Fields(W& w, PDFSettingsRec& r) {
  PDF_FIELD(w, i16, int16_t, r.marker);
  PDF_FIELD(w, i16, int16_t, r.version);
  w.bytes(r.reserved4, sizeof r.reserved4);
  w.u8(r.flags16);
  w.u8(r.flags17);
  PDF_FIELD(w, i16, int16_t, r.linkColor);
  w.bytes(r.info, sizeof r.info);
  for (compimagerec* c : {&r.color, &r.gray, &r.mono}) {
    compimagerec local;
    std::memcpy(&local, c, sizeof local);
    Fields(w, local);
    std::memcpy(c, &local, sizeof local);
  }
  w.bytes(r.reserved312, sizeof r.reserved312);
  w.u8(r.flags314);
  w.u8(r.reserved315);
  PDF_FIELD(w, i32, int32_t, r.jobValue);
  w.bytes(r.reserved320, sizeof r.reserved320);
  OutputInfoRec& o = r.output;
  w.bytes(o.reserved, sizeof o.reserved);
  w.u8(o.flags1);
  w.u8(o.flags2);
  w.u8(o.composite);
  w.u8(o.composite2);
  PDF_FIELD(w, i32, int32_t, o.markOffset);
  PDF_FIELD(w, i32, int32_t, o.bleed);
  for (int i = 0; i < 4; ++i) PDF_FIELD(w, i32, int32_t, o.bleedEdges[i]);
  PDF_FIELD(w, i16, int16_t, o.separation);
  PDF_FIELD(w, i16, int16_t, o.ppdLanguage);
  w.bytes(o.reserved288, sizeof o.reserved288);
  PDF_FIELD(w, i32, int32_t, r.lists.count);
  w.bytes(r.lists.names, sizeof r.lists.names);
}
#undef PDF_FIELD

using Bytes = std::vector<uint8_t>;

int Get16(const Bytes& b, size_t at) { return int16_t(uint16_t(b[at] << 8 | b[at + 1])); }
void Put16(Bytes& b, size_t at, int v) {
  b[at] = uint8_t(uint16_t(v) >> 8);
  b[at + 1] = uint8_t(v);
}

// Copies the contents; the handle stays with the caller. A null or emptied handle gives no bytes.
Bytes BytesOf(Handle h) {
  Bytes b;
  if (h && *h) b.assign(reinterpret_cast<const uint8_t*>(*h), reinterpret_cast<const uint8_t*>(*h) + GetHandleSize(h));
  return b;
}

// What each version's upgrade reads of it: a shorter record is not used.
size_t LeastSize(int version) {
  switch (version) {
    case 1:
    case 2: return 316;  // version 2's list block is grown when short
    case 3: return 376;
    default: return kSettingsSize;
  }
}

// The built-in default (the plug-in's 'UTIL' 20002), when whole.
bool BuiltIn(Bytes& out) {
  // Get1Resource looks in the current resource file only, so the guard must come before it.
  UsePluginResources plugin;
  Handle h = Get1Resource(FourCC("UTIL"), 20002);
  if (!h) return false;
  out = BytesOf(h);
  ReleaseResource(h);
  return out.size() >= kSettingsSize;
}

void Upgrade(Bytes& b) {
  Bytes builtIn;
  const bool haveBuiltIn = BuiltIn(builtIn);
  // One version is climbed per pass and written back at offset 2, so a version 1 record goes
  // through all the later steps too. Usable has already checked the size the first step relies on.
  for (int version = Get16(b, 2); version < kSettingsVersion; version = Get16(b, 2)) {
    switch (version) {
      case 1:
        // Appends an empty 36-byte list block, a count of 0 and a blank name, which puts a
        // 316-byte record at the 352 bytes of version 2.
        b.resize(b.size() + 36, 0);
        break;
      case 2: {
        if (b.size() < 352) b.resize(352, 0);
        b.resize(std::max<size_t>(b.size(), 376), 0);
        // The image block grows from 36 to 64 bytes, 276 to 340, so the list block moves up from
        // 316 first; writing the images earlier would overwrite it. Old and new places overlap,
        // hence memmove.
        std::memmove(&b[340], &b[316], 36);
        uint8_t images[64] = {};
        std::memcpy(images, &b[276], 36);
        // Index 38 in this block is record offset 314, and index 40 is jobValue at 316. The old
        // low bit of byte 314 becomes its top bit, and the built-in default supplies bits 0x70 and
        // jobValue.
        if (b[314] & 0x01) images[38] |= 0x80;
        if (haveBuiltIn) {
          images[38] |= builtIn[314] & 0x70;
          std::memcpy(images + 40, &builtIn[316], 4);
        }
        std::memcpy(&b[276], images, sizeof images);
        break;
      }
      case 3:
        b.resize(std::max(b.size(), kSettingsSize), 0);
        // The list block moves from 340 to 650 to make room for 310 bytes of output settings, and
        // must be moved before they are filled in.
        std::memmove(&b[650], &b[340], 36);
        // Without the built-in default the output settings start empty,
        // not with what the list block left there.
        if (haveBuiltIn) std::memcpy(&b[340], &builtIn[340], 310);
        else std::memset(&b[340], 0, 310);
        break;
      case 4: {
        b[597] &= uint8_t(~0x40);
        // Bit 0x08 of byte 16 is remembered before that byte is rewritten, then spread over two
        // bytes: 0x18 becomes 0x11, and byte 17 gains 0x80. When it was clear, both target bits
        // are cleared.
        const bool moved = b[16] & 0x08;
        b[16] = uint8_t((b[16] & ~0x09) | (moved ? 0x01 : 0));
        b[17] = uint8_t((b[17] & ~0x80) | (moved ? 0x80 : 0));
        break;
      }
      default:
        // A version with no step would not advance, so the loop has to be left here.
        return;
    }
    Put16(b, 2, version + 1);
  }
}

// A stored record, upgraded: empty when absent or too short for its version.
Bytes Usable(Handle stored) {
  // Takes over the stored handle and disposes of it, also when the record turns out unusable.
  Bytes b = BytesOf(stored);
  if (stored) DisposeHandle(stored);
  if (b.size() < 4) return {};
  const int version = Get16(b, 2);
  // The size is checked against the version the record claims, because the upgrade steps index
  // into it without checks of their own. A version newer than the current one needs the full size
  // and passes through Upgrade unchanged.
  if (version < 1 || b.size() < LeastSize(version)) return {};
  Upgrade(b);
  return b.size() >= kSettingsSize ? b : Bytes{};
}

// Stores big-endian bytes for the current layout, or as the default.
OSErr StoreBytes(Handle bytes) {
  // With no layout open the same bytes become the preferences default. The handle stays with the
  // caller; both callers dispose of it after this returns.
  if (!IsLayoutOpen()) return setdocprefs(bytes);
  OSErr e = OSErr(setslug(0, 4, kDocSlugId, bytes));
  alittledirty();
  return e;
}

}  // namespace

bool IsLayoutOpen() { return ad::addoc_504() > 1; }

void DecodeSettings(const uint8_t* bytes, PDFSettingsRec* rec) {
  Walk<false> w{const_cast<uint8_t*>(bytes)};
  Fields(w, *rec);
}

void EncodeSettings(const PDFSettingsRec& rec, uint8_t* bytes) {
  // Fields needs a record it can write to, since it serves decoding as well, so encoding runs on a
  // copy.
  PDFSettingsRec copy = rec;
  Walk<true> w{bytes};
  Fields(w, copy);
}

// On success the caller owns the new handle, which holds the native struct and not the stored
// bytes. On failure *settings is null.
OSErr getdocslug(Handle* settings) {
  if (!settings) return paramErr;
  *settings = nullptr;
  UsePluginResources plugin;
  Bytes b;
  if (IsLayoutOpen()) b = Usable(getslug(0, 4, kDocSlugId));
  // Reached for a slug that is present but unusable as well as for an absent one.
  if (b.empty()) b = Usable(getdocprefs());
  if (b.empty()) {
    Handle h = Get1Resource(FourCC("UTIL"), 20002);
    if (!h) {
      OSErr e = ResError();
      return e ? e : OSErr(resNotFound);
    }
    // Detached so that the handle is no longer the resource's own and may be disposed of like any
    // other.
    DetachResource(h);
    b = BytesOf(h);
    DisposeHandle(h);
    if (b.size() < kSettingsSize) return resNotFound;
  }
  Handle out = NewHandle(Size(sizeof(PDFSettingsRec)));
  if (!out) return memFullErr;
  PDFSettingsRec rec;
  DecodeSettings(b.data(), &rec);
  std::memcpy(*out, &rec, sizeof rec);
  *settings = out;
  return noErr;
}

OSErr setdocslug(Handle settings) {
  if (!settings || !*settings || GetHandleSize(settings) < Size(sizeof(PDFSettingsRec))) return paramErr;
  PDFSettingsRec rec;
  std::memcpy(&rec, *settings, sizeof rec);
  // Zero means not filled in. The defaults are also written back into the caller's handle, which
  // stays the caller's.
  if (rec.marker == 0) rec.marker = kSettingsMarker;
  if (rec.version == 0) rec.version = kSettingsVersion;
  std::memcpy(*settings, &rec, sizeof rec);
  Handle bytes = NewHandle(Size(kSettingsSize));
  if (!bytes) return memFullErr;
  EncodeSettings(rec, reinterpret_cast<uint8_t*>(*bytes));
  OSErr e = StoreBytes(bytes);
  DisposeHandle(bytes);
  return e;
}

int16_t ValidateSlug(Handle copy) {
  Bytes b = BytesOf(copy);
  bool valid = false;
  if (b.size() >= 4) {
    // When the marker does not match, the version is taken as low byte first: bytes 04 00 mean 4.
    int version = Get16(b, 0) == kSettingsMarker ? Get16(b, 2) : int16_t(uint16_t(b[3] << 8 | b[2]));
    // Versions from 4 up share the 686-byte size. The match must be exact, unlike in Usable; on a
    // mismatch the layout's slug is set to null and 0 is returned.
    version = std::min(version, 4);
    static constexpr size_t kSizes[5] = {0, 316, 352, 376, 686};
    valid = version >= 1 && b.size() == kSizes[version];
  }
  if (valid) return 1;
  setslug(0, 4, kDocSlugId, nullptr);
  alittledirty();
  return 0;
}

void PrepareDocSlugOnOpen() {
  Handle copy = getslug(0, 4, kDocSlugId);
  if (!copy) return;
  // Validation comes first, as it proves there are at least four bytes for Get16. A matching
  // marker means the record is big-endian already and needs no conversion.
  if (!ValidateSlug(copy) || Get16(BytesOf(copy), 0) == kSettingsMarker) {
    DisposeHandle(copy);
    return;
  }
  auto* p = reinterpret_cast<uint8_t*>(*copy);
  // The version is put right by hand because it selects the template below.
  std::swap(p[2], p[3]);
  const int version = int16_t(uint16_t(p[2] << 8 | p[3]));
  // p points into the handle's block, which must not move during the calls that follow.
  HLock(copy);
  struct Step {
    int16_t templateId;
    int32_t length, lists;  // lists: where the list-name block is, 0 for none
  };
  // Each template covers the record up to its list block, which is converted separately. Version
  // 3, for example, uses 340 bytes of template 20000 and then the list at 340; version 1 has no
  // list.
  const Step step = version <= 1 ? Step{20001, 316, 0}
                    : version == 2 ? Step{20001, 316, 316}
                    : version == 3 ? Step{20000, 340, 340}
                                   : Step{20002, 650, 650};
  {
    UsePluginResources plugin;  // the templates are ours
    ad::adbox_233(p, step.templateId, step.length, 0);
  }
  if (step.lists) swaplistnamerec(reinterpret_cast<listnamerec*>(p + step.lists), 0);
  p[0] = p[1] = 0x02;  // 514
  HUnlock(copy);
  // Stored at its old version, only with the byte order changed. The upgrade itself waits until
  // getdocslug reads it.
  StoreBytes(copy);
  DisposeHandle(copy);
}

void swaplistnamerec(listnamerec* rec, int16_t direction) {
  if (!rec) return;
  // Reverses the four count bytes in place: 01 00 00 00 becomes 00 00 00 01, which is then read as
  // 1.
  auto* count = reinterpret_cast<uint8_t*>(&rec->count);
  std::swap(count[0], count[3]);
  std::swap(count[1], count[2]);
  // Stored records are big-endian.
  const int32_t n = int32_t(uint32_t(count[0]) << 24 | uint32_t(count[1]) << 16 | uint32_t(count[2]) << 8 | count[3]);
  const int32_t room = int32_t(sizeof rec->names / sizeof rec->names[0]);
  // A negative count converts no names, and one beyond the array stops at its end.
  for (int32_t i = 0; i < std::clamp(n, 0, room); ++i) {
    unsigned char* name = rec->names[i];
    uint8_t scratch[256] = {};
    // Direction 1 turns length-prefixed names into null-terminated ones, any other value the
    // reverse. Both go through scratch because the result replaces its own source.
    if (direction == 1) {
      uint8_t bounded[256] = {};  // a length byte past the field is not believed
      std::memcpy(bounded, name, sizeof rec->names[0]);
      bounded[0] = std::min<uint8_t>(bounded[0], sizeof rec->names[0] - 1);
      ad::adnumstr_1097(reinterpret_cast<char*>(scratch), bounded);
      const size_t length = std::min<size_t>(std::strlen(reinterpret_cast<char*>(scratch)), sizeof rec->names[0] - 1);
      // Cleared first so that a shorter name leaves no old bytes behind it; the length limit keeps
      // room for the terminator.
      std::memset(name, 0, sizeof rec->names[0]);
      std::memcpy(name, scratch, length);
    } else {
      char terminated[sizeof rec->names[0] + 1] = {};  // the name need not end inside its field
      std::memcpy(terminated, name, sizeof rec->names[0]);
      ad::adnumstr_1099(scratch, terminated);
      scratch[0] = std::min<uint8_t>(scratch[0], sizeof rec->names[0] - 1);
      ad::adnumstr_1093(name, scratch);
    }
  }
}
