/*
 * Builds the list from Unicode value to glyph name out of string resources and frees it again.
 * glyphNames owns the name strings and map_GlyphList only points to them, so the two are built and
 * dropped together.
 */
#include <cstdlib>
#include <cstring>

#include "carbonlite/Resources.h"
#include "ttdownload/FontTables.h"

char** glyphNames = nullptr;
std::map<uint16_t, const char*> map_GlyphList;

namespace {

constexpr int16_t kGlyphList = 100;
constexpr int kItems = 834;

int HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Lowercase letters count as 0 too; only uppercase hexadecimal is read.
  return 0;
}

}  // namespace

void MapGlyphNames() {
  // Frees an earlier list, so the function can be called again.
  DeleteMap();
  glyphNames = static_cast<char**>(std::calloc(kItems, sizeof(char*)));
  if (!glyphNames) return;
  Str255 item;
  for (int i = 1; i <= kItems; ++i) {
    GetIndString(item, kGlyphList, int16_t(i));
    const unsigned char* text = item + 1;
    const size_t n = item[0];
    const void* first = std::memchr(text, ';', n);
    if (!first) continue;
    const size_t semi = size_t(static_cast<const unsigned char*>(first) - text);
    if (n < 5 || semi + 1 > n) continue;
    // The name starts after the four digits and their ';'.
    const void* second = std::memchr(text + 5, ';', n - 5);
    if (!second) continue;
    uint16_t value = 0;
    for (size_t k = 0; k < semi; ++k) value = uint16_t(value * 16 + HexDigit(text[k]));
    // In "0041;A;" the first ';' is at 4 and the second at 6, giving the value 0x41 and a name of
    // length 1.
    const size_t length = size_t(static_cast<const unsigned char*>(second) - (text + 5));
    char* name = static_cast<char*>(std::malloc(length + 1));
    if (!name) continue;
    std::memcpy(name, text + 5, length);
    name[length] = 0;
    glyphNames[i - 1] = name;
    map_GlyphList.emplace(value, name);  // an earlier entry stays
  }
}

void DeleteMap() {
  // The map goes first because its values point into the strings freed below.
  map_GlyphList.clear();
  if (!glyphNames) return;
  for (int i = 0; i < kItems; ++i) std::free(glyphNames[i]);
  std::free(glyphNames);
  glyphNames = nullptr;
}
