/*
 * Carries the PDF export settings between the stored record and the flat info record callers use,
 * and changes the page selection held in gPageList. An entry point opens with Begin, reports
 * problems through Fail as it goes, and returns what End gives. Both option calls run a lambda
 * through WithSettings, which reads the whole record first, so bits that the info record does not
 * cover survive a set. A rejected value leaves its old setting in place and does not stop the
 * fields after it.
 */
#include "pdfexport/OptionInfo.h"

#include <algorithm>
#include <cstring>

#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "pdfexport/DocSettings.h"
#include "pdfexport/PageList.h"

namespace {

constexpr int32_t kMissing = 4, kNoSettings = 2, kNotAccepted = 12, kOutOfRange = paramErr;

int32_t Begin() { return ad::adxerr_4393(0, 0); }
int32_t Fail(int32_t code) { return ad::adxerr_4393(code, 0); }
int32_t End() { return ad::adxerr_2442(); }
int32_t Missing() {
  Fail(kMissing);
  ad::adxerr_2443(kMissing);
  return End();
}

// A length-prefixed copy through the host that stays inside the field: a
// length byte past it is cut to what fits.
void CopyString(unsigned char* to, const unsigned char* from, size_t field) {
  // The whole field is read whatever its length byte says, so the source must have that many bytes
  // and the field may be at most 256. With a field of 32, a length byte of 40 is cut to 31.
  unsigned char bounded[256] = {};
  std::memcpy(bounded, from, field);
  bounded[0] = uint8_t(std::min<size_t>(bounded[0], field - 1));
  ad::adnumstr_1093(to, bounded);
}

// Fixed is 16.16, so Whole(9) is 9 * 65536 = 589824. Limits have to be built this way to compare
// with stored values.
constexpr Fixed Whole(int v) { return Fixed(v) << 16; }
bool Within(Fixed v, Fixed low, Fixed high) { return v >= low && v <= high; }

void ToInfo(const compimagerec& c, adPDFImageInfo& i) {
  i.resolution = c.resolution;
  i.method = c.downsampling;
  i.quality = c.quality;
  i.compression = c.compression;
  i.flags = c.flags;
}

void FromInfo(const adPDFImageInfo& i, compimagerec& c) {
  // Both ends are allowed. A resolution outside 9 to 2400 keeps the stored one, while the other
  // image fields are still taken.
  if (Within(i.resolution, Whole(9), Whole(2400))) c.resolution = i.resolution;
  else Fail(kOutOfRange);
  c.downsampling = i.method;
  c.quality = i.quality;
  c.compression = i.compression;
  c.flags = i.flags;
}

// Runs f on the current settings; 2 when they cannot be read.
template <class F>
bool WithSettings(F f, bool store) {
  // The handle from getdocslug belongs to this function and is disposed of on the way out. The
  // callback works on a local copy, so nothing reaches the handle unless store is set.
  Handle h = nullptr;
  if (getdocslug(&h) != noErr || !h) {
    Fail(kNoSettings);
    return false;
  }
  PDFSettingsRec s;
  std::memcpy(&s, *h, sizeof s);
  f(s);
  if (store) {
    std::memcpy(*h, &s, sizeof s);
    setdocslug(h);
  }
  DisposeHandle(h);
  return true;
}

}  // namespace

int32_t GetPDFOptionInfoRec(adPDFOptionInfoRec* info) {
  Begin();
  if (!info) return Missing();
  WithSettings(
      [&](const PDFSettingsRec& s) {
        for (int i = 0; i < 4; ++i) CopyString(info->info[i], s.info[i], sizeof s.info[i]);
        const uint8_t f16 = s.flags16, f17 = s.flags17, o257 = s.output.flags2;
        // Bits are regrouped, not copied. With flags16 at 0x14, 0x04 becomes 0x80 and 0x10 becomes
        // 0x20, giving 0xA0; an empty name list adds 0x08. SetPDFOptionInfoRec undoes this
        // mapping, so the two must change together.
        info->linkFlags = uint8_t(((f16 & 0x04) ? 0x80 : 0) | (f16 & 0x40) | ((f16 & 0x10) ? 0x20 : 0) |
                                  ((f16 & 0x20) ? 0x10 : 0) | (s.lists.count == 0 ? 0x08 : 0) |
                                  ((f17 & 0x40) ? 0x04 : 0) | ((o257 & 0x06) >> 1));
        info->linkFlags2 = uint8_t(((f17 & 0x30) >> 1) | (o257 & 0x08 ? 0x20 : 0) | ((o257 & 0x30) << 2));
        info->linkColor = s.linkColor;
        CopyString(info->listName, s.lists.names[0], sizeof s.lists.names[0]);
        ToInfo(s.color, info->color);
        ToInfo(s.gray, info->gray);
        ToInfo(s.mono, info->mono);
        info->jobValue = s.jobValue;
        info->jobFlags = s.flags314 & 0xF0;
        // All of flags1 and the top bit of flags2 go here: 0x12 and 0x86 make 0x1286, masked to
        // 0x1280. Bits 0x3E of flags2 travel in the two link bytes instead.
        info->outputFlags = uint16_t((s.output.flags1 << 8 | s.output.flags2) & 0xFF80);
        info->composite = s.output.composite;
        info->composite2 = s.output.composite2 & 0x80;
        info->markOffset = s.output.markOffset;
        info->bleed = s.output.bleed;
        for (int i = 0; i < 4; ++i) info->bleedEdges[i] = s.output.bleedEdges[i];
      },
      false);
  return End();
}

int32_t SetPDFOptionInfoRec(const adPDFOptionInfoRec* info) {
  Begin();
  if (!info) return Missing();
  WithSettings(
      [&](PDFSettingsRec& s) {
        for (int i = 0; i < 4; ++i) CopyString(s.info[i], info->info[i], sizeof s.info[i]);
        const uint8_t l1 = info->linkFlags, l2 = info->linkFlags2;
        // The mask 0x74 covers just the four bits set here; the rest of the byte is kept. An
        // incoming 0xA0 gives back 0x04 and 0x10.
        s.flags16 = uint8_t((s.flags16 & ~0x74) | (l1 & 0x80 ? 0x04 : 0) | (l1 & 0x40) | (l1 & 0x20 ? 0x10 : 0) |
                            (l1 & 0x10 ? 0x20 : 0));
        s.flags17 = uint8_t((s.flags17 & ~0x70) | (l1 & 0x04 ? 0x40 : 0) | ((l2 & 0x18) << 1));
        s.output.flags2 = uint8_t((s.output.flags2 & ~0x3E) | ((l1 & 0x03) << 1) | (l2 & 0x20 ? 0x08 : 0) |
                                  ((l2 & 0xC0) >> 2));
        // The flag is inverted: 0x08 set means no list name, clear means one, the single name this
        // record carries.
        s.lists.count = int32_t(l1 & 0x08 ? 0 : 1);
        s.linkColor = info->linkColor;
        CopyString(s.lists.names[0], info->listName, sizeof info->listName);
        FromInfo(info->color, s.color);
        FromInfo(info->gray, s.gray);
        FromInfo(info->mono, s.mono);
        if (Within(info->jobValue, 0, Whole(1))) s.jobValue = info->jobValue;
        else Fail(kOutOfRange);
        s.flags314 = uint8_t((s.flags314 & 0x0F) | (info->jobFlags & 0xF0));

        // Output flags: each two-bit choice is taken when it is 0 to 2.
        const uint16_t given = info->outputFlags;
        // Read after flags2 has received its link bits above, because the whole byte is written
        // back from word below; building word earlier would undo them.
        uint16_t word = uint16_t(s.output.flags1 << 8 | s.output.flags2);
        word = uint16_t((word & ~0xE000) | (given & 0xE000));
        for (uint16_t mask : {uint16_t(0x1800), uint16_t(0x0600), uint16_t(0x0180)}) {
          // The shifts come out as 11, 9 and 7. For mask 0x1800 a given 0x1000 is choice 2 and is
          // taken; 0x1800 is choice 3, so the old bits stay and an error is reported. The last
          // mask straddles flags1 and flags2, which is why both are handled as one word.
          const int shift = __builtin_ctz(mask);
          if (((given & mask) >> shift) <= 2) word = uint16_t((word & ~mask) | (given & mask));
          else Fail(kOutOfRange);
        }
        s.output.flags1 = uint8_t(word >> 8);
        s.output.flags2 = uint8_t(word);
        s.output.composite = info->composite;
        s.output.composite2 = uint8_t((s.output.composite2 & 0x7F) | (info->composite2 & 0x80));
        if (Within(info->markOffset, 0, Whole(30))) s.output.markOffset = info->markOffset;
        else Fail(kOutOfRange);
        if (Within(info->bleed, 0, Whole(432))) s.output.bleed = info->bleed;
        else Fail(kOutOfRange);
        for (int i = 0; i < 4; ++i) {
          if (Within(info->bleedEdges[i], 0, Whole(432))) s.output.bleedEdges[i] = info->bleedEdges[i];
          else Fail(kOutOfRange);
        }
      },
      true);
  return End();
}

int32_t SetPageListToAll() {
  Begin();
  // The present spreads setting is handed back in, so choosing pages does not change it.
  if (!gPageList.setPageRange(1, numpages(), gPageList.isSpreads())) Fail(kNotAccepted);
  return End();
}

int32_t SetPageListRange(int16_t first, int16_t last) {
  Begin();
  if (!gPageList.setPageRange(first, last, gPageList.isSpreads())) Fail(kNotAccepted);
  return End();
}

int32_t SetMultiplePageListRange(const unsigned char* text, uint8_t spreads) {
  Begin();
  if (!text) return Missing();
  // Unlike the two calls above, the spreads choice comes from the caller here.
  if (!gPageList.setPageRange(text, spreads)) Fail(kNotAccepted);
  return End();
}

int32_t GetSpreadsExportedAsPage(uint8_t* spreads) {
  Begin();
  if (!spreads) return Missing();
  *spreads = gPageList.isSpreads();
  return End();
}

int32_t SetSpreadsExportedAsPage(uint8_t spreads) {
  Begin();
  gPageList.SetSpreads(spreads);
  return End();
}
