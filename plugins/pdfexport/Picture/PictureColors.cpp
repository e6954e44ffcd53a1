/*
 * Collects the colours and fonts of a placed PDF page, adds missing colours to the host's palette
 * and stores names and flag words with the picture box as content slugs. An import asks the host
 * for the page's colours first and falls back on the bridge's inventory; both routes fill the
 * slugs and a shared cache. After a picture update the colour slugs are written back from that
 * cache, so it must still hold the values of the same picture's import. A slug handle read from a
 * box is either disposed after use or given to the cache.
 */
#include "pdfexport/PictureColors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Picture.h"
#include "pdfexport/Bridge.h"
#include "pdfexport/Globals.h"
#include "pdfexport/HostRoutines.h"

namespace {

constexpr int16_t kNoColor = -4;
// AddColorToPalette answers this when the host accepted a colour but does not find it under its
// name; BridgeColors then records a mapping.
constexpr int16_t kNotFoundByName = -5;
constexpr int16_t kNoValues = 69;
constexpr size_t kFontEntry = 255;

uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void Put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
uint8_t* Bytes(Handle h) { return reinterpret_cast<uint8_t*>(*h); }

// The content of a picture box is named by the box itself.
void* ContentOf(int32_t box) { return reinterpret_cast<void*>(intptr_t(box)); }

// A zero-terminated name of at most `limit` bytes as a length-prefixed one.
void PascalOf(const char* text, size_t limit, unsigned char* out) {
  // The limit stops the scan in a field without a terminator: a full 128-byte field gives a
  // 128-character name.
  size_t n = 0;
  while (n < limit && n < 255 && text[n]) ++n;
  out[0] = uint8_t(n);
  std::memcpy(out + 1, text, n);
}

// Stores value as two big-endian bytes, 0x0102 as 01 02. An existing handle is reused, and it is
// disposed on every path, so the caller must not use it afterwards.
int32_t StoreFlags(int32_t box, uint32_t id, uint16_t value, Handle existing) {
  Handle h = existing ? existing : NewHandle(2);
  if (!h) return -108;
  SetHandleSize(h, 2);
  if (MemError()) {
    DisposeHandle(h);
    return -108;
  }
  Bytes(h)[0] = uint8_t(value >> 8);
  Bytes(h)[1] = uint8_t(value);
  const int32_t r = SetPictureSlug(box, id, h);
  DisposeHandle(h);
  return r;
}

// A 'VPDM' entry's name, length-prefixed within its 128 bytes.
void MappedName(Handle h, int32_t i, unsigned char* name) {
  const uint8_t* e = Bytes(h) + 4 + kMappedColorEntry * i;
  // The cap keeps a length byte above 127 from reading into the colour number at byte 128.
  const uint8_t n = std::min<uint8_t>(e[0], 127);
  name[0] = n;
  std::memcpy(name + 1, e + 1, n);
}

}  // namespace

PDFColorInfoSlugCache& PDFColorInfoSlugCache::GetInstance() {
  static PDFColorInfoSlugCache* instance = nullptr;
  // The instance is created on first use and deleted at process exit, where its destructor
  // disposes the handles still held.
  if (!instance) {
    instance = new PDFColorInfoSlugCache;
    std::atexit([] {
      delete instance;
      instance = nullptr;
    });
  }
  return *instance;
}

// h must not be the handle already held, since the old one is disposed before h is kept.
void PDFColorInfoSlugCache::Replace(Handle& held, Handle h) {
  if (held && *held) DisposeHandle(held);
  held = h;
}

void PDFColorInfoSlugCache::DisposePDFColorInfoCache() {
  processColor_ = spotToProcessColor_ = 0;
  if (colorSlug_) DisposeHandle(colorSlug_);
  if (mappedColorSlug_) DisposeHandle(mappedColorSlug_);
  // Clearing the pointers keeps a second call, such as the destructor's, from disposing the
  // handles twice.
  colorSlug_ = mappedColorSlug_ = nullptr;
}

PDFColorInfoSlugCache::~PDFColorInfoSlugCache() { DisposePDFColorInfoCache(); }

Handle GetPictureSlug(int32_t box, uint32_t id) {
  Handle h = nullptr;
  if (ADGetContentSlug(box, ContentOf(box), id, &h) != 0) {
    if (h) DisposeHandle(h);
    return nullptr;
  }
  return h;
}

int32_t SetPictureSlug(int32_t box, uint32_t id, Handle data) { return ADSetContentSlug(box, ContentOf(box), data, id); }

bool HasPictureSlug(int32_t box, uint32_t id) {
  uint8_t has = 0;
  return ad::adbox_4839(ad::adbox_4960(box), id, &has) == 0 && has;
}

int32_t SlugEntryCount(Handle h, int32_t entrySize) {
  if (!h || !*h || GetHandleSize(h) < 4) return 0;
  // The stored count is checked against the size: a 260-byte handle claiming 5 names of 128 bytes
  // answers 2. Comparing in 64 bits keeps a huge count from turning negative.
  const int64_t held = (int64_t(GetHandleSize(h)) - 4) / entrySize;
  return int32_t(std::min<int64_t>(Get32(Bytes(h)), held));
}

void ColorSlugName(Handle h, int32_t i, unsigned char* name) {
  PascalOf(reinterpret_cast<const char*>(Bytes(h) + 4 + kColorNameEntry * i), kColorNameEntry, name);
}

bool GetPictureFlags(int32_t box, uint32_t id, uint16_t* value) {
  Handle h = GetPictureSlug(box, id);
  const bool ok = h && *h && GetHandleSize(h) >= 2;
  if (ok) *value = uint16_t(Bytes(h)[0] << 8 | Bytes(h)[1]);
  if (h) DisposeHandle(h);
  return ok;
}

// Answers 1 only when a new name was stored; a name already listed, a null name, a box number of 0
// or less or a failure answers 0.
uint8_t AddColorToPDFColorSlug(int32_t box, const unsigned char* name) {
  if (!name || box <= 0) return 0;
  Handle h = GetPictureSlug(box, PDFColorNameSlug);
  // Cleared memory makes the count read as 0, so the first name goes into entry 0.
  if (!h) h = NewHandleClear(4 + kColorNameEntry);
  if (!h) return 0;
  const int32_t n = SlugEntryCount(h, kColorNameEntry);
  for (int32_t i = 0; i < n; ++i) {
    Str255 stored;
    ColorSlugName(h, i, stored);
    if (ad::adnumstr_1112(stored, name)) {
      DisposeHandle(h);
      return 0;
    }
  }
  SetHandleSize(h, Size(4 + kColorNameEntry * (n + 1)));
  if (MemError()) {
    DisposeHandle(h);
    return 0;
  }
  // The address is taken after the resize, which may move the block. With 2 names present, the new
  // one starts at byte 260 of a 388-byte handle.
  uint8_t* entry = Bytes(h) + 4 + kColorNameEntry * n;
  std::memset(entry, 0, kColorNameEntry);
  std::memcpy(entry, name + 1, std::min<size_t>(name[0], kColorNameEntry - 1));
  Put32(Bytes(h), uint32_t(n + 1));
  const bool stored = SetPictureSlug(box, PDFColorNameSlug, h) == 0;
  DisposeHandle(h);
  return stored;
}

int32_t AddMappedColorInfo(Handle, int32_t box, const unsigned char* name) {
  if (!name || box <= 0) return 0;
  uint8_t work[256] = {0};
  // The colour the host answers for the name is what gets stored. Without one there is nothing to
  // map, and the result is still 0.
  const int16_t colour = ad::adcolor_4699(nullptr, name, work);
  if (colour == kNoColor) return 0;
  Handle h = GetPictureSlug(box, PDFMappedColorSlug);
  if (!h) h = NewHandleClear(4 + kMappedColorEntry);
  if (!h) return -108;
  const int32_t n = SlugEntryCount(h, kMappedColorEntry);
  for (int32_t i = 0; i < n; ++i) {
    Str255 stored;
    MappedName(h, i, stored);
    if (ad::adnumstr_1091(stored, name)) {
      DisposeHandle(h);
      return 0;
    }
  }
  SetHandleSize(h, Size(4 + kMappedColorEntry * (n + 1)));
  if (MemError()) {
    DisposeHandle(h);
    return -108;
  }
  uint8_t* entry = Bytes(h) + 4 + kMappedColorEntry * n;
  std::memset(entry, 0, kMappedColorEntry);
  const uint8_t len = std::min<uint8_t>(name[0], 127);
  entry[0] = len;
  std::memcpy(entry + 1, name + 1, len);
  // The 16-bit colour follows the 128-byte name, high byte first; bytes 130 to 135 stay zero.
  entry[128] = uint8_t(uint16_t(colour) >> 8);
  entry[129] = uint8_t(colour);
  Put32(Bytes(h), uint32_t(n + 1));
  const int32_t r = SetPictureSlug(box, PDFMappedColorSlug, h);
  DisposeHandle(h);
  return r;
}

int16_t FindMappedColorFromSlug(int32_t box, const unsigned char* name) {
  if (!name || box <= 0) return kNoColor;
  Handle h = GetPictureSlug(box, PDFMappedColorSlug);
  int16_t found = kNoColor;
  const int32_t n = SlugEntryCount(h, kMappedColorEntry);
  for (int32_t i = 0; i < n && found == kNoColor; ++i) {
    Str255 stored;
    MappedName(h, i, stored);
    if (ad::adnumstr_1091(stored, name)) {
      const uint8_t* e = Bytes(h) + 4 + kMappedColorEntry * i;
      found = int16_t(e[128] << 8 | e[129]);
    }
  }
  if (h) DisposeHandle(h);
  return found;
}

int16_t AddColorToPalette(Handle db, const jawsColorInfo* info) {
  if (!info || info->kind < 0 || info->kind > 2) return kNoColor;
  Str255 name;
  PascalOf(info->name, sizeof info->name, name);
  const bool cmyk = info->kind == 0;
  // Kind 0 passes its components in the first colour argument, kinds 1 and 2 in the second; the
  // other argument is null.
  if (!ad::adcolor_4886(db, name, cmyk ? info->components : nullptr, cmyk ? nullptr : info->components))
    return kNoColor;
  const int16_t colour = ad::adcolor_363(db, name, 0);
  if (colour == kNoColor) return kNotFoundByName;
  ad::adcolor_385(db, colour, 1, 1);
  return 0;
}

int32_t AddFontInformation(int32_t box) {
  if (!gInitedLibrary || pdfb::VPDFFontInfoCount() == 0) return 0;
  const int count = pdfb::VPDFFontInfoCount();
  Handle h = GetPictureSlug(box, PDFFontNameSlug);
  if (!h) h = NewHandle(0);
  if (!h) return -108;
  // The handle starts with room for the worst case, 255 bytes a font, and is cut after the loop to
  // the bytes used: "Arial" and "Times" begin with 510 and end with 12.
  SetHandleSize(h, Size(kFontEntry * size_t(count)));
  if (MemError()) {
    DisposeHandle(h);
    return -108;
  }
  size_t at = 0;
  int written = 0;
  // The test of written keeps the walk inside the buffer, should the bridge yield more names than
  // it counted.
  for (const char* f = pdfb::VPDFFontInfoBegin(); f != pdfb::VPDFFontInfoEnd() && f && written < count;
       f = pdfb::VPDFFontInfoNext(), ++written) {
    const size_t n = std::min(std::strlen(f), kFontEntry - 1);
    std::memcpy(Bytes(h) + at, f, n);
    Bytes(h)[at + n] = 0;
    at += n + 1;
  }
  SetHandleSize(h, Size(at));
  const int32_t r = SetPictureSlug(box, PDFFontNameSlug, h);
  DisposeHandle(h);
  return r;
}

namespace {

// Step 3: the host's custom colours; 0, 69 or a memory error.
int32_t HostListColors(Handle db, int32_t box, Handle names) {
  PDFColorInfoSlugCache& cache = PDFColorInfoSlugCache::GetInstance();
  int32_t err = 0;
  bool added = false;
  const Size size = GetHandleSize(names);
  // The names lie end to end as length-prefixed strings; one that would run past the end of the
  // handle stops the walk.
  for (Size at = 0; at < size;) {
    Str255 name;
    const uint8_t n = Bytes(names)[at];
    if (at + 1 + n > size) break;
    name[0] = n;
    std::memcpy(name + 1, Bytes(names) + at + 1, n);
    at += 1 + n;
    uint16_t components[4] = {0, 0, 0, 0};
    Str255 hostName = {0};
    const bool cmyk = ad::adprint_5012(name, components, hostName, 1) != 0;
    const bool rgb = !cmyk && ad::adprint_5013(name, components, hostName, 1) != 0;
    if (!cmyk && !rgb) {
      // This error makes ImportPictColorsCB turn to the bridge's inventory.
      err = kNoValues;
      break;
    }
    if (ad::adcolor_5014(hostName) < 0) {
      if (!ad::adcolor_4886(db, name, cmyk ? components : nullptr, rgb ? components : nullptr)) break;
      // A colour that was added but is not found by its name gets a mapping, and the cache takes
      // over a fresh read of that slug.
      if (ad::adcolor_363(db, name, 0) == kNoColor) {
        AddMappedColorInfo(db, box, name);
        cache.SetMappedColorSlug(GetPictureSlug(box, PDFMappedColorSlug));
      }
      added = true;
    }
    AddColorToPDFColorSlug(box, name);
  }
  cache.SetColorSlug(GetPictureSlug(box, PDFColorNameSlug));
  if (added) ad::admenu_1031(-1);
  return err;
}

// Step 6: the bridge's inventory of the page just rendered.
void BridgeColors(int32_t box) {
  PDFColorInfoSlugCache& cache = PDFColorInfoSlugCache::GetInstance();
  Handle db = ad::adcolor_343();
  const int count = pdfb::VPDFColorInfoCount();
  // Without a colour list or memory the names are skipped, and only the process flags further down
  // are stored.
  Handle names = db && count >= 0 ? NewHandleClear(Size(4 + kColorNameEntry * int64_t(count))) : nullptr;
  bool spots = false;
  uint16_t toProcess = 0;
  if (names) {
    Put32(Bytes(names), uint32_t(count));
    int i = 0;
    for (const jawsColorInfo* c = pdfb::VPDFColorInfoBegin(); c && c != pdfb::VPDFColorInfoEnd() && i < count;
         c = pdfb::VPDFColorInfoNext(), ++i) {
      std::memcpy(Bytes(names) + 4 + kColorNameEntry * i, c->name, kColorNameEntry);
      Bytes(names)[4 + kColorNameEntry * i + kColorNameEntry - 1] = 0;
      Str255 name;
      PascalOf(c->name, sizeof c->name, name);
      if (ad::adcolor_363(db, name, 0) == kNoColor && AddColorToPalette(db, c) == kNotFoundByName) {
        AddMappedColorInfo(db, box, name);
        cache.SetMappedColorSlug(GetPictureSlug(box, PDFMappedColorSlug));
      }
      // Bit k is set once some colour uses component k: the components 0, 500, 0, 20 contribute 2
      // and 8, together 10.
      for (int k = 0; k < 4; ++k)
        if (c->components[k]) toProcess |= uint16_t(1u << k);
      spots = true;
    }
    SetPictureSlug(box, PDFColorNameSlug, names);
    // The cache keeps the names too, or a picture update would clear them.
    cache.SetColorSlug(names);
    StoreFlags(box, PDFSpotToProcessSlug, toProcess, nullptr);
    cache.SetSpotToProcessColor(toProcess);
  }
  uint16_t process = uint16_t(pdfb::VPDFGetProcessColorFlags());
  // With no listed colours and no process flag except perhaps 16, flag 8 is added, so 0 becomes 8
  // and 16 becomes 24.
  if (!spots && toProcess == 0 && (process & ~16u) == 0) process |= 8;
  StoreFlags(box, PDFProcessColorSlug, process, nullptr);
  cache.SetProcessColor(process);
}

}  // namespace

int32_t ImportPictColorsCB(adImportPictColorsRec* r) {
  PDFColorInfoSlugCache& cache = PDFColorInfoSlugCache::GetInstance();
  // Values left from the picture imported before must not reach this one's update.
  cache.DisposePDFColorInfoCache();
  adepscolorinfo info{};
  bool fromBridge = ad::adeps_5011(r->box, 2, 1, &info) != 0;
  if (!fromBridge) {
    int32_t err = 0;
    if (info.colors && info.customNames) err = HostListColors(ad::adcolor_343(), r->box, info.customNames);
    const uint8_t bits = info.process;
    // The host's bits run the other way round: 0x20, 0x10, 0x08 and 0x04 become 1, 2, 4 and 8, so
    // 0x24 becomes 9.
    const uint16_t process = uint16_t((bits & 0x20 ? 1 : 0) | (bits & 0x10 ? 2 : 0) | (bits & 0x08 ? 4 : 0) |
                                      (bits & 0x04 ? 8 : 0));
    cache.SetProcessColor(process);
    if (!err) err = StoreFlags(r->box, PDFProcessColorSlug, process, GetPictureSlug(r->box, PDFProcessColorSlug));
    const bool nothing = !info.colors && !info.customNames && !(bits & 0x3C);
    if (info.colors) DisposeHandle(info.colors);
    if (info.customNames) DisposeHandle(info.customNames);
    // The bridge is also used when a colour had no values, storing the flags failed or the host
    // reported nothing; its flags then replace those stored above.
    fromBridge = err != 0 || nothing;
  }
  if (fromBridge && r->skip == 0 && gInitedLibrary) BridgeColors(r->box);
  AddFontInformation(r->box);
  return 0;
}

int32_t UpdatePictColorsCB(adUpdatePictColorsRec* r) {
  Handle h = GetPictureSlug(r->box, PDFColorNameSlug);
  if (h && r->names) {
    const int32_t n = SlugEntryCount(h, kColorNameEntry);
    // The host's handle gets the entries without the 4-byte count in front, and r->count is
    // written only once the resize has succeeded.
    SetHandleSize(r->names, Size(kColorNameEntry * n));
    if (!MemError()) {
      std::memcpy(*r->names, Bytes(h) + 4, size_t(kColorNameEntry) * size_t(n));
      r->count = n;
    }
  }
  if (h) DisposeHandle(h);
  return 0;
}

int32_t DeleteColorWarningCB(adDeleteColorWarningRec* r) {
  UsePluginResources res;
  GetIndString(r->text, int16_t(20100 + mylang), 44);
  return 0;
}

int32_t PostPicUpdateCB(ADUpdateDocPicRec* r) {
  OSType type = 0;
  ad::adbox_4643(r->box, &type);
  if (type != 0x50444620) return 0;
  PDFColorInfoSlugCache& cache = PDFColorInfoSlugCache::GetInstance();
  int32_t last = 0;
  const struct {
    uint32_t id;
    unsigned short* flags;
    Handle held;
  } slugs[4] = {{PDFProcessColorSlug, &cache.GetProcessColor(), nullptr},
                {PDFSpotToProcessSlug, &cache.GetSpotToProcessColor(), nullptr},
                {PDFColorNameSlug, nullptr, cache.GetColorSlug()},
                {PDFMappedColorSlug, nullptr, cache.GetMappedColorSlug()}};
  for (const auto& s : slugs) {
    // A flag word of 0 counts as not cached. A slug the box has without a cached value is set to
    // null, and one with neither is passed over.
    const bool cached = s.flags ? *s.flags != 0 : s.held != nullptr;
    if (!HasPictureSlug(r->box, s.id) && !cached) continue;
    if (s.flags && cached)
      last = StoreFlags(r->box, s.id, *s.flags, nullptr);
    else
      last = SetPictureSlug(r->box, s.id, cached ? s.held : nullptr);
  }
  AddFontInformation(r->box);
  return last;
}
