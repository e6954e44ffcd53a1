/*
 * Implements length-byte strings whose storage is a handle block resized to fit each new text. The
 * setters resize first and write afterwards, so a failed resize returns with the old string
 * intact. Comparisons read through a helper that accepts null strings, and the case-blind ones
 * lower the text through a table built at compile time.
 */
#include "support/VStr.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "carbonlite/TextUtils.h"

namespace {

constexpr int32_t kMaxLength = 255;

// Keeps a length within what one length byte can hold: 300 becomes 255, and -1 becomes 0.
int32_t Clamp(int32_t n) { return std::clamp(n, int32_t(0), kMaxLength); }

unsigned char* Bytes(VStr s) { return reinterpret_cast<unsigned char*>(*s); }

// A null string reads as the empty one.
const unsigned char* Text(VStr s) {
  static const unsigned char empty[1] = {0};
  return s && *s ? Bytes(s) : empty;
}

// A-Z and the Mac Roman capitals that have a lower-case letter in the set;
// the other accented capitals stay as they are.
constexpr std::array<unsigned char, 256> kLower = [] {
  std::array<unsigned char, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = static_cast<unsigned char>(c - 'A' + 'a');
  constexpr unsigned char pairs[][2] = {
      {0x80, 0x8A}, {0x81, 0x8C}, {0x82, 0x8D}, {0x83, 0x8E}, {0x84, 0x96},
      {0x85, 0x9A}, {0x86, 0x9F}, {0xAE, 0xBE}, {0xAF, 0xBF}, {0xCB, 0x88},
      {0xCC, 0x8B}, {0xCD, 0x9B}, {0xCE, 0xCF}, {0xD9, 0xD8}};
  for (auto& p : pairs) t[p[0]] = p[1];
  return t;
}();

void Lower(unsigned char* s) {
  for (int i = 1; i <= s[0]; ++i) s[i] = kLower[s[i]];
}

}  // namespace

int16_t VStrInit(VStr* s) {
  *s = nullptr;
  if (int16_t r = VMemAlloc(s, 32, 0)) return r;
  Bytes(*s)[0] = 0;
  return VMemErr_None;
}

int16_t VStrDispose(VStr* s) { return VMemFree(s); }

int16_t VStrAlloc(VStr* s, int32_t n) {
  // Only the length byte is set below; the characters are the caller's to fill in.
  n = Clamp(n);
  if (int16_t r = VMemRealloc(s, n + 1)) return r;
  Bytes(*s)[0] = static_cast<unsigned char>(n);
  return VMemErr_None;
}

int16_t VStrSetFromCStr(VStr* s, const char* text) {
  const int32_t n = text ? static_cast<int32_t>(std::min<size_t>(std::strlen(text), kMaxLength)) : 0;
  // The resize comes before the copy and may move the block, so text must not point into this
  // string.
  if (int16_t r = VMemRealloc(s, n + 1)) return r;
  if (n) std::memcpy(Bytes(*s) + 1, text, size_t(n));
  Bytes(*s)[0] = static_cast<unsigned char>(n);
  return VMemErr_None;
}

int16_t VStrCopyNCharsC(VStr* s, const char* text, int32_t n) {
  n = Clamp(n);
  if (!text) n = 0;
  if (int16_t r = VMemRealloc(s, n + 2)) return r;
  if (n) std::memcpy(Bytes(*s) + 1, text, size_t(n));
  Bytes(*s)[0] = static_cast<unsigned char>(n);
  return VMemErr_None;
}

void VStrCopyToCStr(VStr s, char* buf, int32_t max) {
  if (max < 0) return;  // no room even for the zero
  const unsigned char* p = Text(s);
  const int32_t n = std::min<int32_t>(p[0], max);
  if (n) std::memcpy(buf, p + 1, size_t(n));
  buf[n] = 0;
}

int16_t VStrCompare(VStr a, VStr b, uint32_t /*flags*/, int32_t* result) {
  *result = PStrCmp(Text(a), Text(b));
  return VMemErr_None;
}

int16_t VStrCmp(VStr a, VStr b) { return PStrCmp(Text(a), Text(b)); }

int32_t PStrToCStr(unsigned char* s) {
  const int32_t n = s[0];
  // The length byte gives up its place to the zero, so no extra room is needed: 3 'a' 'b' 'c'
  // becomes 'a' 'b' 'c' 0.
  std::memmove(s, s + 1, size_t(n));
  s[n] = 0;
  return n;
}

int32_t CStrToPStr(unsigned char* s) {
  const int32_t n = static_cast<int32_t>(
      std::min<size_t>(std::strlen(reinterpret_cast<const char*>(s)), kMaxLength));
  std::memmove(s + 1, s, size_t(n));
  s[0] = static_cast<unsigned char>(n);
  return n;
}

int16_t PStrCmp(const unsigned char* a, const unsigned char* b) {
  const int n = std::min(a[0], b[0]);
  for (int i = 1; i <= n; ++i) {
    // The cut can change the sign: 0x80 against 0x7F gives -128 - 127 = -255, which becomes 1. It
    // cannot give 0, as two different bytes never differ by a multiple of 256.
    if (a[i] != b[i]) return static_cast<int8_t>(static_cast<int8_t>(a[i]) - static_cast<int8_t>(b[i]));
  }
  return static_cast<int16_t>(a[0] - b[0]);
}

int32_t cstrlen(const char* s) { return static_cast<int32_t>(std::strlen(s)); }

void pstrcpy(unsigned char* dst, const unsigned char* src) {
  std::memmove(dst, src, size_t(src[0]) + 1);
}

int16_t liucompstring(unsigned char* a, unsigned char* b) {
  Lower(a);
  Lower(b);
  return CompareString(a, b, nullptr);
}

int16_t pstrcmpi(const unsigned char* a, const unsigned char* b) {
  // Lowering writes into its arguments, so it works on copies; a Str255 has room for the longest
  // length-byte string.
  Str255 ca;
  Str255 cb;
  pstrcpy(ca, a);
  pstrcpy(cb, b);
  return liucompstring(ca, cb);
}
