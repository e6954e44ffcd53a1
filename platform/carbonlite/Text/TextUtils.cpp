/*
 * Compares length-byte strings, converts them to and from numbers, and copies them to and from C
 * strings. The comparisons share one byte-by-byte loop, Compare, and differ in how Fold maps each
 * byte before the test.
 */
#include "carbonlite/TextUtils.h"

#include <cstring>

#include "Text/Roman.h"

namespace {

// Compares two length-byte strings with each byte mapped by f first.
template <class F>
int16_t Compare(ConstStr255Param a, ConstStr255Param b, F f) {
  unsigned n = a[0] < b[0] ? a[0] : b[0];
  for (unsigned i = 1; i <= n; ++i) {
    uint8_t x = f(a[i]), y = f(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // With equal prefixes the shorter string sorts first, so "ab" comes before "abc".
  return a[0] == b[0] ? 0 : a[0] < b[0] ? -1 : 1;
}

uint8_t Fold(uint8_t c, bool caseSens, bool diacSens) {
  if (!diacSens) c = cl::roman::Base(c);
  if (!caseSens) c = cl::roman::Upper(c);
  return c;
}

}  // namespace

int16_t RelString(ConstStr255Param a, ConstStr255Param b, Boolean caseSens, Boolean diacSens) {
  return Compare(a, b, [&](uint8_t c) { return Fold(c, caseSens, diacSens); });
}

Boolean EqualString(ConstStr255Param a, ConstStr255Param b, Boolean caseSens, Boolean diacSens) {
  return RelString(a, b, caseSens, diacSens) == 0;
}

// Each pass breaks the ties of the one before: first case and diacritics are ignored, then
// diacritics count, then case, then raw bytes. The result is 0 only for identical strings.
int16_t CompareString(ConstStr255Param a, ConstStr255Param b, Handle) {
  if (int16_t r = Compare(a, b, [](uint8_t c) { return Fold(c, false, false); })) return r;
  if (int16_t r = Compare(a, b, [](uint8_t c) { return Fold(c, false, true); })) return r;
  if (int16_t r = Compare(a, b, [](uint8_t c) { return Fold(c, true, false); })) return r;
  return Compare(a, b, [](uint8_t c) { return c; });
}

void NumToString(int32_t number, Str255 out) {
  char buf[16];
  int n = 0;
  // Negating as unsigned also works for -2147483648, which has no positive int32_t.
  uint32_t v = number < 0 ? 0u - uint32_t(number) : uint32_t(number);
  do {
    buf[n++] = char('0' + v % 10);
    v /= 10;
  } while (v);
  if (number < 0) buf[n++] = '-';
  out[0] = uint8_t(n);
  for (int i = 0; i < n; ++i) out[i + 1] = uint8_t(buf[n - 1 - i]);
}

// Reads one optional sign, then digits up to the first other byte: "12x4" gives 12, no digits give
// 0. Values wrap modulo 2^32.
void StringToNum(ConstStr255Param in, int32_t* number) {
  unsigned i = 1;
  bool neg = false;
  if (in[0] >= 1 && (in[1] == '-' || in[1] == '+')) {
    neg = in[1] == '-';
    i = 2;
  }
  uint32_t v = 0;
  for (; i <= in[0] && in[i] >= '0' && in[i] <= '9'; ++i) v = v * 10u + uint32_t(in[i] - '0');
  *number = int32_t(neg ? 0u - v : v);
}

void c2pstrcpy(Str255 dst, const char* src) { cl::PSet(dst, src); }

void p2cstrcpy(char* dst, ConstStr255Param src) {
  // The length is read first and memmove used because dst may be the same buffer as src.
  unsigned n = src[0];
  std::memmove(dst, src + 1, n);
  dst[n] = '\0';
}

void CopyCStringToPascal(const char* src, Str255 dst) { c2pstrcpy(dst, src); }
void CopyPascalStringToC(ConstStr255Param src, char* dst) { p2cstrcpy(dst, src); }
