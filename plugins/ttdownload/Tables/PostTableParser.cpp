/*
 * Reads glyph names from a version 2.0 'post' table. GetAllGlyphsPSName must succeed first, once
 * per object: it stores one name index per glyph and copies the font's own names. GetGlyphPSName
 * then resolves an index to a standard Macintosh name or to one of those copies.
 */
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ttdownload/FontTables.h"

namespace {

constexpr uint32_t kPost = FourCC("post");

uint16_t Big16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

PostTableParser::PostTableParser(FMFont font) : font_(font) {}

PostTableParser::~PostTableParser() {
  std::free(nameIndices_);
  for (uint16_t k = 0; ownNames_ && k < ownNameCount_; ++k) std::free(ownNames_[k]);
  std::free(ownNames_);
}

int16_t PostTableParser::GetAllGlyphsPSName() {
  uint32_t size = 0;
  // The glyph count at 32 is the last field before the indices, so 34 bytes are the least that can
  // be read.
  if (GetFontTableData(font_, kPost, 0, nullptr, 0, &size) != 0 || size < 34) return -1;
  std::vector<uint8_t> t(size);
  uint32_t got = 0;
  if (GetFontTableData(font_, kPost, 0, t.data(), size, &got) != 0 || got != size) return -1;
  if (Big32(t.data()) != 0x00020000u) return -1;
  const uint16_t glyphs = Big16(&t[32]);
  if (34 + 2 * size_t(glyphs) > size) return -1;  // indices past the table's end
  nameIndices_ = static_cast<uint16_t*>(std::calloc(glyphs ? glyphs : 1, sizeof(uint16_t)));
  if (!nameIndices_) return -1;
  numGlyphs_ = glyphs;
  uint16_t highest = 0;
  for (uint16_t g = 0; g < glyphs; ++g) {
    nameIndices_[g] = Big16(&t[34 + 2 * g]);
    if (nameIndices_[g] > highest) highest = nameIndices_[g];
  }
  // The table gives no count of its own names, so the highest index decides: 300 means 43 names,
  // numbered 0 to 42.
  const uint16_t count = highest > 257 ? uint16_t(highest - 257) : 0;
  ownNames_ = static_cast<char**>(std::calloc(count ? count : 1, sizeof(char*)));
  // Still a success: ownNameCount_ stays 0, so standard names resolve and the font's own give -1.
  if (!ownNames_) return 0;
  ownNameCount_ = count;
  size_t at = 34 + 2 * size_t(glyphs);
  // Names past the table's end stay missing.
  for (uint16_t k = 0; k < count && at < size; ++k) {
    // Each name is a length byte followed by its text, so the names can only be found by walking
    // them in order.
    const size_t n = t[at];
    if (at + 1 + n > size) break;
    char* name = static_cast<char*>(std::malloc(n + 1));
    if (!name) break;
    std::memcpy(name, &t[at + 1], n);
    name[n] = 0;
    ownNames_[k] = name;
    at += 1 + n;
  }
  return 0;
}

int16_t PostTableParser::GetGlyphPSName(uint16_t glyph, char* buffer) {
  if (!nameIndices_ || glyph >= numGlyphs_) return -1;
  const uint16_t n = nameIndices_[glyph];
  const char* name = nullptr;
  if (n < 258) {
    name = macGlyphNames[n];
  } else {
    // Indices 0 to 257 are standard names, so index 260 is the font's own name 2.
    const uint16_t k = uint16_t(n - 258);
    if (k >= ownNameCount_ || !ownNames_[k]) return -1;
    name = ownNames_[k];
  }
  const size_t length = std::strlen(name);
  if (!buffer) return int16_t(length);
  // The zero is copied too; an own name has at most 255 bytes, so it fits in 256.
  std::memcpy(buffer, name, length + 1);
  return 0;
}
