// Xerces-C's UTF-16 text as the plug-in's strings.
#pragma once

#include <xercesc/util/XMLString.hpp>

#include "support/U16String.h"

namespace xmlweave {

// A new string of the text (UTF-16, encoding 126), converted to `encoding`
// when that is another; null for a null text.
inline U16String* NewU16(const XMLCh* text, int16_t encoding = U16String::kUTF16) {
  if (!text) return nullptr;
  auto* s = new U16String(text, int32_t(XERCES_CPP_NAMESPACE::XMLString::stringLen(text) * 2), 0, U16String::kUTF16);
  if (encoding != U16String::kUTF16) s->ToEncoding(encoding);
  return s;
}

// The same, with an empty text counted as absent.
inline U16String* NewU16OrNull(const XMLCh* text, int16_t encoding) {
  return text && *text ? NewU16(text, encoding) : nullptr;
}

}  // namespace xmlweave
