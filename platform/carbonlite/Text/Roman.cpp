/*
 * Converts text between Mac Roman bytes and UTF-8 or UTF-16. Going out of Mac Roman is one table
 * lookup per byte; coming back is a binary search in a copy of that table sorted once by code
 * point. The converters to Mac Roman stop at the first character they can't map and return false,
 * with the part converted so far left in the output.
 */
#include "Text/Roman.h"

#include <algorithm>
#include <array>
#include <utility>

#include "RomanTables.inc"
#include "carbonlite/TextUtils.h"

namespace cl {
namespace {

// (code point, byte) sorted by code point, for the way back.
struct Reverse {
  std::array<std::pair<char32_t, uint8_t>, 256> map;
  Reverse() {
    for (unsigned b = 0; b < 256; ++b) map[b] = {roman::kToUnicode[b], uint8_t(b)};
    // Pairs sort by code point, then byte, so a search for {c, 0} lands on the lowest byte that
    // maps to c.
    std::sort(map.begin(), map.end());
  }
};
const Reverse& TheReverse() {
  static const Reverse r;
  return r;
}


// The next code point of UTF-8 text, or -1 for a malformed sequence.
int32_t NextUtf8(std::string_view s, size_t& i) {
  uint8_t c = uint8_t(s[i++]);
  if (c < 0x80) return c;
  int n = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
  // i is already past the lead byte; checking the remaining length here keeps the loop from
  // reading beyond the view.
  if (n < 0 || i + size_t(n) > s.size()) return -1;
  // The mask keeps the lead's payload bits. For E2 82 AC, n is 2, so E2 & 0x0F = 2, then 0x82,
  // then 0x20AC.
  int32_t v = c & (0x3F >> n);
  for (int k = 0; k < n; ++k) {
    uint8_t d = uint8_t(s[i++]);
    if ((d & 0xC0) != 0x80) return -1;
    v = v << 6 | (d & 0x3F);
  }
  static constexpr int32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms (E0 80 AF would give 0x2F, below 0x800), values past U+10FFFF and
  // surrogates.
  if (v < kMin[n] || v > 0x10FFFF || (v >= 0xD800 && v < 0xE000)) return -1;
  return v;
}

}  // namespace

namespace roman {
uint8_t Upper(uint8_t b) { return kUpper[b]; }
uint8_t Base(uint8_t b) { return kBase[b]; }
}  // namespace roman

char32_t RomanToUnicode(uint8_t b) { return roman::kToUnicode[b]; }

int UnicodeToRoman(char32_t c) {
  if (c < 0x80) return int(c);
  const auto& m = TheReverse().map;
  auto it = std::lower_bound(m.begin(), m.end(), std::pair<char32_t, uint8_t>{c, 0});
  return it != m.end() && it->first == c && c != 0xFFFD ? it->second : -1;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

std::string RomanToUtf8(std::string_view roman) {
  // The exact size first: a long text is never held at twice its length.
  size_t need = 0;
  for (char b : roman) {
    const char32_t c = RomanToUnicode(uint8_t(b));
    // Three bytes at most, as the table's code points stay below U+10000.
    need += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
  }
  std::string out;
  out.reserve(need);
  for (char b : roman) AppendUtf8(out, RomanToUnicode(uint8_t(b)));
  return out;
}

std::u16string RomanToUtf16(std::string_view roman) {
  std::u16string out;
  out.reserve(roman.size());
  for (char b : roman) out += char16_t(RomanToUnicode(uint8_t(b)));  // all in the BMP
  return out;
}

bool Utf8ToRoman(std::string_view utf8, std::string& out) {
  out.clear();
  for (size_t i = 0; i < utf8.size();) {
    int32_t c = NextUtf8(utf8, i);
    int b = c < 0 ? -1 : UnicodeToRoman(char32_t(c));
    if (b < 0) return false;
    out += char(b);
  }
  return true;
}

bool Utf16ToRoman(std::u16string_view utf16, std::string& out) {
  out.clear();
  for (char16_t u : utf16) {
    // Each unit is looked up alone, so either half of a surrogate pair fails.
    int b = u >= 0xD800 && u < 0xE000 ? -1 : UnicodeToRoman(u);
    if (b < 0) return false;
    out += char(b);
  }
  return true;
}

bool ValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();)
    if (NextUtf8(text, i) < 0) return false;
  return true;
}

void PSet(Str255 dst, std::string_view bytes) {
  // The length byte can count no further than 255; longer input is cut.
  size_t n = bytes.size() < 255 ? bytes.size() : 255;
  dst[0] = uint8_t(n);
  for (size_t i = 0; i < n; ++i) dst[i + 1] = uint8_t(bytes[i]);
}

}  // namespace cl
