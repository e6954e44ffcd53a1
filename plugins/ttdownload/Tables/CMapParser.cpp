/*
 * Reads font tables through the Font Manager and turns character codes into glyph indices by way
 * of 'cmap'. CMapParser reads the whole table once, lets FindCMap choose a subtable by platform
 * and encoding, and keeps a copy of that subtable for the lookups. FindCMap may replace the
 * requested IDs, and a lookup answers only for the IDs stored with the loaded subtable, so callers
 * must go on with the IDs actually chosen. Glyph 0 stands for a character that was not found.
 */
#include <cstdlib>
#include <cstring>

#include "carbonlite/CoreFoundation.h"
#include "ttdownload/FontTables.h"

namespace {

constexpr uint32_t kCmap = FourCC("cmap");

uint16_t Big16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

uint16_t GetFontTableData(FMFont font, uint32_t tag, uint32_t offset, void* buffer, uint32_t length,
                          uint32_t* count) {
  ByteCount actual = 0;
  if (tag != 0) {
    OSStatus e = FMGetFontTable(font, tag, offset, length, buffer, &actual);
    if (count) *count = actual;
    return uint16_t(e);
  }
  ByteCount size = 0;
  if (FMGetFontTableDirectory(font, 0, nullptr, &size) != noErr) return 0xFFFF;
  if (!buffer) {
    if (count) *count = size;
    return 0;
  }
  // Clips the request to the directory: with 100 bytes in it, offset 90 and length 20 give 10, and
  // an offset at or past the end gives 0.
  const uint32_t n = offset >= size ? 0 : std::min<uint32_t>(length, size - offset);
  if (n) {
    // The directory call takes no offset, so the whole directory is read into a temporary block
    // and the wanted part copied out.
    auto* directory = static_cast<uint8_t*>(std::malloc(size));
    if (!directory || FMGetFontTableDirectory(font, size, directory, &actual) != noErr || actual != size) {
      std::free(directory);
      return 0xFFFF;
    }
    std::memcpy(buffer, directory + offset, n);
    std::free(directory);
  }
  if (count) *count = n;
  return 0;
}

CMapParser::CMapParser(int16_t family, int16_t face, TextEncoding encoding)
    : family_(family), face_(face), textEncoding_(encoding) {
  FMGetFontFromFontFamilyInstance(family_, face_, &font_, nullptr);
}

CMapParser::~CMapParser() { std::free(subtable_); }

bool CMapParser::readTable() {
  if (tableRead_) return !table_.empty();
  // Set before reading, so a failed read is not tried again; an empty table_ then marks the
  // failure.
  tableRead_ = true;
  uint32_t size = 0;
  // The smallest usable table is 12 bytes: a 4-byte header and one 8-byte record.
  if (GetFontTableData(font_, kCmap, 0, nullptr, 0, &size) != 0 || size < 12) return false;
  table_.resize(size);
  uint32_t got = 0;
  if (GetFontTableData(font_, kCmap, 0, table_.data(), size, &got) != 0 || got != size) table_.clear();
  return !table_.empty();
}

int16_t CMapParser::FindCMap(int16_t& platform, int16_t& encoding, FMFont, uint32_t& offset) {
  if (!readTable()) return -3;
  const uint32_t records = Big16(&table_[2]);
  if (records == 0 || 4 + 8 * size_t(records) > table_.size()) return -3;
  bool matched = false;
  for (uint32_t i = 0; i < records && !matched; ++i) {
    const uint8_t* r = &table_[4 + 8 * i];
    // Set on every pass, so without a match it ends up as the last record's offset, in step with
    // the IDs taken from that record below.
    offset = Big32(r + 4);
    matched = int16_t(Big16(r)) == platform && int16_t(Big16(r + 2)) == encoding;
  }
  if (!matched) {
    const uint8_t* last = &table_[4 + 8 * (records - 1)];
    platform = int16_t(Big16(last));
    encoding = int16_t(Big16(last + 2));
  }
  // A subtable must at least hold its format, length and language.
  if (offset > table_.size() || table_.size() - offset < 6) return -3;
  return 0;
}

int16_t CMapParser::GetCMAPSubtableFormat(int16_t& platform, int16_t& encoding, int16_t& format, FMFont font) {
  const int16_t wantPlatform = platform, wantEncoding = encoding;
  uint32_t offset = 0;
  int16_t result = FindCMap(platform, encoding, font, offset);
  // The retry needs both IDs to differ. If (1, 0) was wanted, a last record of (3, 1) leads to the
  // retry, while (3, 0) is accepted as it is. The retry can itself fall back to the last record.
  if (result == 0 && platform != wantPlatform && encoding != wantEncoding) {
    platform = 3;
    encoding = 1;
    result = FindCMap(platform, encoding, font, offset);
  }
  if (offset == 0 || result != 0) return result;
  format = int16_t(Big16(&table_[offset]));
  return result;
}

int16_t CMapParser::GetCMAPSubtable(int16_t platform, int16_t encoding, FMFont font) {
  // Once a subtable is loaded, later requests succeed without looking at their IDs;
  // GetGlyphIndexFromSubTable does the comparison.
  if (subtable_) return 0;
  uint32_t offset = 0;
  int16_t result = FindCMap(platform, encoding, font, offset);
  if (offset == 0 || result != 0) return result;
  const uint32_t length = Big16(&table_[offset + 2]);
  if (length < 6 || length > table_.size() - offset) return -3;
  subtable_ = static_cast<uint8_t*>(std::malloc(length));
  if (!subtable_) return -3;
  std::memcpy(subtable_, &table_[offset], length);
  subtableLength_ = length;
  // These may be the last record's IDs rather than the requested ones. If (1, 0) was asked for and
  // (3, 1) taken, a lookup with (1, 0) returns 0.
  platformID_ = platform;
  encodingID_ = encoding;
  format_ = int16_t(Big16(subtable_));
  return 0;
}

uint16_t CMapParser::GetGlyphIndexFromSubTable(uint16_t code, int16_t platform, int16_t encoding) {
  if (!subtable_ || platform != platformID_ || encoding != encodingID_) return 0;
  const uint8_t* s = subtable_;
  const uint32_t n = subtableLength_;
  switch (format_) {
    case 0: return code < 256 && 6u + code < n ? s[6 + code] : 0;
    case 4: {
      uint16_t u = 0;
      // Format 4 is searched by Unicode value, while formats 0 and 6 use the code as it came.
      ConvCharCodeToUnicode(u, code, textEncoding_);
      if (n < 16) return 0;
      const uint32_t segX2 = Big16(s + 6) & ~1u;
      if (16 + 4 * segX2 > n) return 0;
      // Four parallel arrays of segX2 bytes each, with two unused bytes after the first. For two
      // segments segX2 is 4, so they start at 14, 20, 24 and 28, and the subtable needs at least
      // 32 bytes.
      const uint32_t ends = 14, starts = 16 + segX2, deltas = 16 + 2 * segX2, ranges = 16 + 3 * segX2;
      for (uint32_t i = 0; i < segX2; i += 2) {
        const uint16_t start = Big16(s + starts + i), end = Big16(s + ends + i);
        if (u < start || u > end) continue;
        const uint16_t delta = Big16(s + deltas + i), range = Big16(s + ranges + i);
        // The sum wraps at 16 bits, which is how a delta can be negative: 0xFFE3 + 0x41 gives
        // 0x24, glyph 36.
        if (range == 0) return uint16_t(delta + u);
        // idRangeOffset counts from its own place in the subtable.
        const uint64_t at = uint64_t(ranges + i) + range + 2u * (u - start);
        if (at + 2 > n) return 0;
        const uint16_t g = Big16(s + at);
        // A stored 0 means no glyph and must not have the delta added.
        return g ? uint16_t(g + delta) : 0;
      }
      return 0;
    }
    case 6: {
      if (n < 10) return 0;
      const uint16_t first = Big16(s + 6), count = Big16(s + 8);
      if (code < first || code >= uint32_t(first) + count) return 0;
      // With first 32, code 65 is entry 33 and is read at 10 + 66 = 76.
      const uint32_t at = 10 + 2u * (code - first);
      return at + 2 <= n ? Big16(s + at) : 0;
    }
    default: return 0;
  }
}

int16_t CMapParser::GetGlyphIndex(uint16_t code, FMFont font, int16_t platform, int16_t encoding, uint16_t& glyph) {
  glyph = 0;
  if (int16_t r = GetCMAPSubtable(platform, encoding, font)) return r;
  glyph = GetGlyphIndexFromSubTable(code, platform, encoding);
  return 0;
}

int16_t CMapParser::ConvCharCodeToUnicode(uint16_t& unicode, uint16_t code, TextEncoding encoding) {
  unicode = 0;
  UInt8 bytes[2] = {uint8_t(code >> 8), uint8_t(code)};
  // Codes below 256 are converted as one byte, without a leading zero byte: 0x41 passes only 41,
  // while 0x82A0 passes 82 A0.
  const bool two = code >= 256;
  if (CFStringRef s = CFStringCreateWithBytes(nullptr, two ? bytes : bytes + 1, two ? 2 : 1, encoding, false)) {
    // A result of several units, such as a surrogate pair, does not fit and leaves 0.
    if (CFStringGetLength(s) == 1) {
      UniChar c = 0;
      CFStringGetCharacters(s, CFRangeMake(0, 1), &c);
      unicode = c;
    }
    CFRelease(s);
  }
  return 2;
}
