// Entry names: Mac Roman in the API, UTF-16 in the file, compared as the
// format orders siblings.
#include <cstring>

#include "carbonlite/TextUtils.h"
#include "olestorage/CompoundFile.h"

namespace ole {

bool NameFromRoman(const char* roman, std::u16string& name) {
  if (!roman) return false;
  size_t n = std::strlen(roman);
  if (n == 0 || n > kMaxNameChars) return false;
  if (std::strpbrk(roman, "/\\:!")) return false;
  name = cl::RomanToUtf16(std::string_view(roman, n));
  return name.size() <= kMaxNameChars;
}

// Simple upper-casing of the letters a Mac Roman name can hold (Latin,
// Latin-1, Latin Extended-A, Greek, and Cyrillic for names written
// elsewhere); other units stay.
char16_t UpperUnit(char16_t c) {
  if (c >= u'a' && c <= u'z') return char16_t(c - 0x20);
  if (c < 0x80) return c;
  if (c == 0xB5) return 0x039C;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return char16_t(c - 0x20);
  if (c == 0xFF) return 0x0178;
  if (c == 0x0131) return u'I';
  if ((c >= 0x0100 && c <= 0x0137) || (c >= 0x014A && c <= 0x0177))
    return (c & 1) ? char16_t(c - 1) : c;
  if ((c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E))
    return (c & 1) ? c : char16_t(c - 1);
  if (c == 0x0192) return 0x0191;
  if (c == 0x03C2) return 0x03A3;
  if (c >= 0x03B1 && c <= 0x03C9) return char16_t(c - 0x20);
  if (c >= 0x0430 && c <= 0x044F) return char16_t(c - 0x20);
  if (c >= 0x0450 && c <= 0x045F) return char16_t(c - 0x50);
  return c;
}

int CompareNames(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = UpperUnit(a[i]), y = UpperUnit(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace ole
