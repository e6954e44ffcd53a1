// Xerces-C's UTF-16 text as the plug-in's strings.
#pragma once

#include <xercesc/util/XMLString.hpp>

#include <cstring>
#include <utility>
#include <vector>

#include "support/U16String.h"

namespace xmlweave {

// Whether an 8-bit encoding keeps printable ASCII, tabs and line ends as
// they are, both ways between it and UTF-16 (asked of the conversion once
// per encoding): such text then needs no conversion, and such names compare
// unit by unit with UTF-16 ones.
inline bool AsciiStaysInEncoding(int16_t encoding) {
  thread_local std::vector<std::pair<int16_t, bool>> known;
  for (const auto& [e, keeps] : known)
    if (e == encoding) return keeps;
  // The line ends also as pairs either way round, which a conversion might
  // fold into one.
  constexpr uint16_t kEnds[5] = {'\t', '\n', '\r', '\n', '\r'};
  constexpr int n = 95 + 5;
  uint16_t sample[n];
  char bytes[n];
  for (int i = 0; i < 95; ++i) sample[i] = uint16_t(0x20 + i);
  std::memcpy(sample + 95, kEnds, sizeof kEnds);
  for (int i = 0; i < n; ++i) bytes[i] = char(sample[i]);
  char out[2 * n + 2] = {};
  uint16_t wide[n + 2] = {};
  bool keeps = false;
  try {
    keeps = U16String::ConvertToEncoding(sample, int32_t(sizeof sample), U16String::kUTF16, out, int32_t(sizeof out),
                                         encoding) == 0;
    for (int i = 0; i < n && keeps; ++i) keeps = uint8_t(out[i]) == sample[i];
    keeps = keeps && out[n] == 0;
    keeps = keeps && U16String::ConvertToEncoding(bytes, n, encoding, wide, int32_t(sizeof wide),
                                                  U16String::kUTF16) == 0;
    for (int i = 0; i < n && keeps; ++i) keeps = wide[i] == sample[i];
  } catch (...) {
    keeps = false;
  }
  known.emplace_back(encoding, keeps);
  return keeps;
}

// A new string of the text (UTF-16, encoding 126), converted to `encoding`
// when that is another; null for a null text.
inline U16String* NewU16(const XMLCh* text, int16_t encoding = U16String::kUTF16) {
  if (!text) return nullptr;
  const XMLSize_t length = XERCES_CPP_NAMESPACE::XMLString::stringLen(text);
  if (encoding != U16String::kUTF16) {
    // Most of a DTD is printable ASCII: its bytes are the converted text.
    bool ascii = true;
    for (XMLSize_t i = 0; i < length && ascii; ++i) {
      const XMLCh c = text[i];
      ascii = (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r';
    }
    if (ascii && length <= 32767 && AsciiStaysInEncoding(encoding)) {
      char small[256];
      std::vector<char> large;
      char* bytes = small;
      if (length > sizeof small) {
        large.resize(length);
        bytes = large.data();
      }
      for (XMLSize_t i = 0; i < length; ++i) bytes[i] = char(text[i]);
      return new U16String(bytes, int32_t(length), 0, encoding);
    }
  }
  auto* s = new U16String(text, int32_t(length * 2), 0, U16String::kUTF16);
  if (encoding != U16String::kUTF16) s->ToEncoding(encoding);
  return s;
}

// The same, with an empty text counted as absent.
inline U16String* NewU16OrNull(const XMLCh* text, int16_t encoding) {
  return text && *text ? NewU16(text, encoding) : nullptr;
}

}  // namespace xmlweave
