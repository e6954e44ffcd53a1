// The single functions of the layout DOM's strings: UTF-16 strings the host
// keeps by number, with their 8-bit (Mac Roman) form made when asked.
#include <cwchar>
#include <map>
#include <string>

#include "carbonlite/MacMemory.h"
#include "carbonlite/TextUtils.h"
#include "vfhost/HostFn.h"
#include "vfhost/LayoutDom.h"

namespace {

struct DomString {
  std::u16string units;
  std::string roman;  // the 8-bit form, made by the first 26957
};

// A map's elements stay put when others are added or erased, so pointers from Find, and the text
// pointers handed out, outlast changes to other strings.
std::map<ADWord, DomString>& Strings() {
  static std::map<ADWord, DomString> strings;
  return strings;
}

// Numbers count up from 1 and an erased one is not given out again, so a stale number finds
// nothing instead of another string.
ADWord Keep(std::u16string units) {
  static ADWord next = 0;
  Strings()[++next].units = std::move(units);
  return next;
}

DomString* Find(ADWord s) {
  auto it = Strings().find(s);
  return it == Strings().end() ? nullptr : &it->second;
}

// A negative length means the text ends at its first zero unit, which is not counted.
template <class C>
size_t LengthOf(const C* text, int32_t length) {
  if (length >= 0) return size_t(length);
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

// Code points beyond the basic plane become surrogate pairs.
void AppendCodePoint(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += char16_t(c);
  } else {
    // U+1F600 leaves 0xF600 here: the upper bits, 0x3D, give 0xD83D and the low ten, 0x200, give
    // 0xDE00.
    c -= 0x10000;
    out += char16_t(0xD800 + (c >> 10));
    out += char16_t(0xDC00 + (c & 0x3FF));
  }
}

}  // namespace

namespace vfhost {
size_t LiveDomStrings() { return Strings().size(); }
}  // namespace vfhost

VF_SINGLEFN(26950)(const uint8_t* text, int32_t length, ADWord* string) {
  if (!string || (!text && length != 0)) return int32_t(paramErr);
  std::u16string units;
  for (size_t i = 0, n = text ? LengthOf(text, length) : 0; i < n; ++i) units += char16_t(cl::RomanToUnicode(text[i]));
  *string = Keep(std::move(units));
  return 0;
}

VF_SINGLEFN(26951)(const uint16_t* text, int32_t length, ADWord* string) {
  if (!string || (!text && length != 0)) return int32_t(paramErr);
  *string = Keep(text ? std::u16string(reinterpret_cast<const char16_t*>(text), LengthOf(text, length)) : u"");
  return 0;
}

VF_SINGLEFN(26952)(const wchar_t* text, int32_t length, ADWord* string) {
  if (!string || (!text && length != 0)) return int32_t(paramErr);
  std::u16string units;
  for (size_t i = 0, n = text ? LengthOf(text, length) : 0; i < n; ++i) {
    const auto c = char32_t(text[i]);
    // Surrogates are no code points of their own, so they are refused, as are values past the
    // Unicode range. Nothing has been kept yet, and the caller's number is left untouched.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return int32_t(paramErr);
    AppendCodePoint(units, c);
  }
  *string = Keep(std::move(units));
  return 0;
}

VF_SINGLEFN(26953)(ADWord s, ADWord* copy) {
  DomString* d = Find(s);
  if (!d || !copy) return int32_t(paramErr);
  *copy = Keep(d->units);
  return 0;
}

// Text pointers obtained from 26957 or 26958 for this string dangle afterwards; copies and joined
// strings have their own units and live on.
VF_SINGLEFN(26954)(ADWord s) { return Strings().erase(s) ? 0 : int32_t(paramErr); }

VF_SINGLEFN(26955)(ADWord first, ADWord second, ADWord* joined) {
  DomString *a = Find(first), *b = Find(second);
  if (!a || !b || !joined) return int32_t(paramErr);
  *joined = Keep(a->units + b->units);
  return 0;
}

// The length is in UTF-16 units, so a character beyond the basic plane counts as 2.
VF_SINGLEFN(26956)(ADWord s, int32_t* length) {
  DomString* d = Find(s);
  if (!d || !length) return int32_t(paramErr);
  *length = int32_t(d->units.size());
  return 0;
}

// Characters Mac Roman lacks become '?'. Strings never change, so the form
// is made once and stays where it is.
VF_SINGLEFN(26957)(ADWord s, const uint8_t** text) {
  DomString* d = Find(s);
  if (!d || !text) return int32_t(paramErr);
  // Each unit gives exactly one byte, so equal sizes mean the form is already made, or the string
  // is empty.
  if (d->roman.size() != d->units.size())
    for (char16_t c : d->units) {
      const int b = cl::UnicodeToRoman(c);
      d->roman += char(b < 0 ? '?' : b);
    }
  *text = reinterpret_cast<const uint8_t*>(d->roman.c_str());
  return 0;
}

// The pointer leads into the kept string itself, ends with a zero unit and is good until 26954
// erases the string.
VF_SINGLEFN(26958)(ADWord s, const uint16_t** text) {
  DomString* d = Find(s);
  if (!d || !text) return int32_t(paramErr);
  *text = reinterpret_cast<const uint16_t*>(d->units.c_str());
  return 0;
}

VF_SINGLEFN(26959)(ADWord first, ADWord second, int32_t* order) {
  DomString *a = Find(first), *b = Find(second);
  if (!a || !b || !order) return int32_t(paramErr);
  // Units are compared by value, not by language: "Z" (0x5A) sorts before "a" (0x61).
  const int c = a->units.compare(b->units);
  *order = c < 0 ? -1 : c > 0 ? 1 : 0;
  return 0;
}

VF_SINGLEFN(26960)(int32_t code, int32_t value, wchar_t* text, int32_t capacity) {
  if (code != 107 || !text) return int32_t(paramErr);
  const std::string digits = std::to_string(value);
  // The capacity must also hold the closing zero, which the loop below copies: -12 needs 4.
  if (int32_t(digits.size()) >= capacity) return int32_t(paramErr);
  for (size_t i = 0; i <= digits.size(); ++i) text[i] = wchar_t(digits.c_str()[i]);
  return 0;
}
