// The converters behind ConvertToUnicode and ConvertFromUnicode. Each takes
// a checked record (source present, count resolved, terminator space
// reserved) and answers -50 when reached with another encoding than its
// own.
#pragma once

#include "support/Unicode.h"

namespace vsupport::unicode {

OSErr _SBCSToUnicode(UnicodeConversionRec& r);
OSErr _MBCSToUnicode(UnicodeConversionRec& r);
OSErr _UTF8ToUnicode(UnicodeConversionRec& r);
OSErr _ISO2022JPToUnicode(UnicodeConversionRec& r);
OSErr _EUCJPToUnicode(UnicodeConversionRec& r);
OSErr _UnicodeToMBCS(UnicodeConversionRec& r);
OSErr _UnicodeToUTF8(UnicodeConversionRec& r);

// The double-byte encodings' lead bytes.
bool IsLeadByte(int16_t encoding, uint8_t b);

}  // namespace vsupport::unicode
