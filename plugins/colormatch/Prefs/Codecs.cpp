// Big-endian codecs of the preference items and the swap of items written
// in the other byte order.
#include <algorithm>
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "colormatch/Prefs.h"

namespace {

// Writes fields in sequence and moves its pointer on. It knows no end, so the field sizes in each
// pack function must add up to the array length it declares.
struct Out {
  uint8_t* p;
  void u32(uint32_t v) {
    for (int k = 0; k < 4; ++k) *p++ = uint8_t(v >> (24 - 8 * k));
  }
  void u16(uint16_t v) {
    *p++ = uint8_t(v >> 8);
    *p++ = uint8_t(v);
  }
  void bytes(const void* b, size_t n) {
    std::memcpy(p, b, n);
    p += n;
  }
};
// Reads in the same sequence as Out writes; a field added to one side must be added at the same
// place on the other.
struct In {
  const uint8_t* p;
  uint32_t u32() {
    uint32_t v = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    p += 4;
    return v;
  }
  uint16_t u16() {
    uint16_t v = uint16_t(p[0] << 8 | p[1]);
    p += 2;
    return v;
  }
  void bytes(void* b, size_t n) {
    std::memcpy(b, p, n);
    p += n;
  }
};

}  // namespace

// Three 4-byte numbers, eight 2-byte ones, a 4-byte number and 8 raw bytes make 12 + 16 + 4 + 8 =
// 40. The order also fixes the offsets that cmsprfi_swapprefs uses.
void cms_packheader(const cmsdocprefsrec& r, uint8_t out[40]) {
  Out o{out};
  o.u32(uint32_t(r.version));
  o.u32(uint32_t(r.displayCorrection));
  o.u32(uint32_t(r.flags));
  for (uint16_t v : {r.monitor, r.composite, r.separation, r.classDefaults, r.reserved20, r.useCount, r.appExtra, r.cmMark})
    o.u16(v);
  o.u32(uint32_t(r.reserved28));
  o.bytes(r.reserved32, 8);
}

void cms_unpackheader(const uint8_t in[40], cmsdocprefsrec* r) {
  In i{in};
  r->version = int32_t(i.u32());
  r->displayCorrection = int32_t(i.u32());
  r->flags = int32_t(i.u32());
  for (uint16_t* v : {&r->monitor, &r->composite, &r->separation, &r->classDefaults, &r->reserved20, &r->useCount,
                      &r->appExtra, &r->cmMark})
    *v = i.u16();
  r->reserved28 = int32_t(i.u32());
  i.bytes(r->reserved32, 8);
}

// One entry takes 24 bytes, the stride at which cmsprfi_swapprefs steps through the class defaults
// after their 4-byte count.
void cms_packcldef(const cmscldefrec& r, uint8_t out[24]) {
  Out o{out};
  o.u32(r.colorClass);
  o.u16(r.solid);
  o.u16(r.picture);
  o.u32(uint32_t(r.flags));
  o.u16(r.reserved12);
  o.u16(r.reserved14);
  o.u32(uint32_t(r.solidIntent));
  o.u32(uint32_t(r.pictureIntent));
}

void cms_unpackcldef(const uint8_t in[24], cmscldefrec* r) {
  In i{in};
  r->colorClass = i.u32();
  r->solid = i.u16();
  r->picture = i.u16();
  r->flags = int32_t(i.u32());
  r->reserved12 = i.u16();
  r->reserved14 = i.u16();
  r->solidIntent = int32_t(i.u32());
  r->pictureIntent = int32_t(i.u32());
}

// The sizes add up to 16 + 12 + 8 = 36, the length boxprf_makedefaultprefs asks for.
void cms_packboxheader(const cmsboxprefsrec& r, uint8_t out[36]) {
  Out o{out};
  o.u32(uint32_t(r.version));
  o.u32(uint32_t(r.flags));
  o.u32(r.colorClass);
  o.u32(r.signature);
  for (uint16_t v : {r.descriptor, r.useCount, r.reserved20, r.reserved22[0], r.reserved22[1], r.reserved22[2]}) o.u16(v);
  o.u32(r.fileType);
  o.u32(uint32_t(r.intent));
}

void cms_unpackboxheader(const uint8_t in[36], cmsboxprefsrec* r) {
  In i{in};
  r->version = int32_t(i.u32());
  r->flags = int32_t(i.u32());
  r->colorClass = i.u32();
  r->signature = i.u32();
  for (uint16_t* v : {&r->descriptor, &r->useCount, &r->reserved20, &r->reserved22[0], &r->reserved22[1], &r->reserved22[2]})
    *v = i.u16();
  r->fileType = i.u32();
  r->intent = int32_t(i.u32());
}

// The horizontal position is stored before the vertical one, the reverse of the order in a Point.
void cms_packappextra(const cmsappextrarec& r, uint8_t out[80]) {
  Out o{out};
  o.u32(uint32_t(r.flags));
  o.u16(uint16_t(r.h));
  o.u16(uint16_t(r.v));
  o.bytes(r.reserved, sizeof r.reserved);
}

void cms_unpackappextra(const uint8_t in[80], cmsappextrarec* r) {
  In i{in};
  r->flags = int32_t(i.u32());
  r->h = int16_t(i.u16());
  r->v = int16_t(i.u16());
  i.bytes(r->reserved, sizeof r->reserved);
}

// Reverses the bytes in place, so a second call restores the value. Sizes other than 2 and 4 are
// left alone.
void swapint(void* p, int32_t size) {
  if (size == 2 || size == 4) std::reverse(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + size);
}

void swapintarray(void* p, int32_t size, int32_t count) {
  for (int32_t k = 0; k < count; ++k) swapint(static_cast<uint8_t*>(p) + int64_t(k) * size, size);
}

// Puts one item into big-endian order where it lies. The kind selects the offsets to swap;
// four-character codes are plain bytes and stay as they are. An unusable tag or an unknown kind
// also returns 0, so the result does not show whether anything was done.
int32_t cmsprfi_swapprefs(SDBSwapTag* tag) {
  if (!tag || !tag->block || !*tag->block || tag->offset < 0) return 0;
  const int64_t room = int64_t(GetHandleSize(tag->block)) - tag->offset;
  uint8_t* item = reinterpret_cast<uint8_t*>(*tag->block) + tag->offset;
  // Every field touched lies within the block.
  auto s = [&](int64_t at, int32_t size) {
    if (tag->swapNumbers && at >= 0 && at + size <= room) swapint(item + at, size);
  };
  // Swaps the count first and then reads it as big-endian, which is right whether or not the item
  // needed swapping. With fewer than 4 bytes left it gives 0.
  auto count = [&](int64_t at) -> int64_t {
    if (at + 4 > room) return 0;
    s(at, 4);
    return int64_t(uint32_t(item[at]) << 24 | uint32_t(item[at + 1]) << 16 | uint32_t(item[at + 2]) << 8 | item[at + 3]);
  };
  switch (tag->kind) {
    case kItemDocHeader:
      for (int at : {0, 4, 8}) s(at, 4);
      // The extra's id and the colour-management mark are numbers too.
      for (int at : {12, 14, 16, 18, 20, 22, 24, 26, 28, 30}) s(at, 2);
      for (int at : {32, 36}) s(at, 4);
      break;
    case kItemClassDefaults: {
      // The count is limited to the entries that fit: with 100 bytes of room a claimed 9 becomes
      // (100 - 4) / 24 = 4.
      const int64_t n = std::min<int64_t>(count(0), (room - 4) / 24);
      for (int64_t k = 0; k < n; ++k) {
        const int64_t e = 4 + 24 * k;
        // Offset 0 of each entry is the colour class, a character code, and is not swapped.
        for (int at : {4, 6, 12, 14}) s(e + at, 2);
        for (int at : {8, 16, 20}) s(e + at, 4);
      }
      break;
    }
    case kItemDescriptor:
      s(0, 4);
      s(4, 4);
      // Turns a zero-terminated name into a length-prefixed one in place. "Abc" and its terminator
      // at bytes 8 to 11 become 3, A, b, c, so the item does not grow. Without a terminator the
      // last byte in range is given up to make space for the length.
      if (tag->cStrings && room > 8) {
        const int64_t max = std::min<int64_t>(room - 8, 256);
        const uint8_t* end = static_cast<const uint8_t*>(std::memchr(item + 8, 0, size_t(max)));
        const int64_t n = std::min<int64_t>(end ? end - (item + 8) : max - 1, 255);
        // The text moves up by one byte over itself, which needs memmove, and it must move before
        // the length overwrites its first character.
        std::memmove(item + 9, item + 8, size_t(n));
        item[8] = uint8_t(n);
      }
      break;
    case kItemKind4: {
      const int64_t n = std::min<int64_t>(count(0), (room - 4) / 8);
      for (int64_t k = 0; k < n; ++k)
        for (int at : {4, 6}) s(4 + 8 * k + at, 2);
      break;
    }
    // Offsets 8 and 28 are skipped because they hold the colour class and the file type, which are
    // character codes.
    case kItemBoxHeader:
      for (int at : {0, 4, 12}) s(at, 4);
      for (int at : {16, 20, 22, 24, 26}) s(at, 2);
      s(32, 4);
      break;
    default: break;
  }
  return 0;
}
