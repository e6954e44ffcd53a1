// Text Utilities over length-byte (Pascal) strings in Mac Roman, and the
// conversions between Mac Roman and UTF-8/UTF-16 that the host and the
// file system need. The tables come from the C library's iconv "MACINTOSH"
// at build time.
#pragma once

#include <string>
#include <string_view>

#include "carbonlite/MacTypes.h"

// -1, 0 or 1 as a sorts before, with or after b; without case sensitivity
// letters compare as their upper case, without diacritics sensitivity as
// their base letter.
CL_API int16_t RelString(ConstStr255Param a, ConstStr255Param b, Boolean caseSensitive,
                         Boolean diacSensitive);
CL_API Boolean EqualString(ConstStr255Param a, ConstStr255Param b, Boolean caseSensitive,
                           Boolean diacSensitive);
// Orders by base letter, then diacritics, then case, then byte value, so only
// byte-identical strings compare 0. The handle (a sort table) is ignored.
CL_API int16_t CompareString(ConstStr255Param a, ConstStr255Param b, Handle itl2);

CL_API void NumToString(int32_t number, Str255 out);
// An optional sign, then decimal digits; reading stops at the first other
// character and overflow wraps, as the platform's does.
CL_API void StringToNum(ConstStr255Param in, int32_t* number);

// Length-byte ↔ C strings; text longer than 255 bytes is cut.
CL_API void c2pstrcpy(Str255 dst, const char* src);
CL_API void p2cstrcpy(char* dst, ConstStr255Param src);
CL_API void CopyCStringToPascal(const char* src, Str255 dst);
CL_API void CopyPascalStringToC(ConstStr255Param src, char* dst);

namespace cl {

// The code point of a Mac Roman byte.
CL_API char32_t RomanToUnicode(uint8_t b);
// The Mac Roman byte of a code point, or -1 when Mac Roman lacks it.
CL_API int UnicodeToRoman(char32_t c);

CL_API std::string RomanToUtf8(std::string_view roman);
CL_API std::u16string RomanToUtf16(std::string_view roman);
// False (and out unspecified) for invalid input or a character Mac Roman
// lacks.
CL_API bool Utf8ToRoman(std::string_view utf8, std::string& out);
CL_API bool Utf16ToRoman(std::u16string_view utf16, std::string& out);

CL_API bool ValidUtf8(std::string_view text);
// Appends the UTF-8 bytes of one code point.
CL_API void AppendUtf8(std::string& out, char32_t c);

// Length-byte string helpers: the bytes of p, and p made from bytes (cut
// at 255).
inline std::string_view PView(ConstStr255Param p) {
  return {reinterpret_cast<const char*>(p) + 1, p[0]};
}
CL_API void PSet(Str255 dst, std::string_view bytes);

}  // namespace cl
