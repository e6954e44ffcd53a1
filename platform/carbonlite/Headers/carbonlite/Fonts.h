// Font Manager and ATS over carbonlite's font table (Script.h names its
// families). A family has up to four style instances (0 plain, 1 bold,
// 2 italic, 3 bold italic), each a font with a format ('true', 'typ1',
// 'LWFN', 'OTTO', ...), a PostScript name and the specification of its
// file. The built-in families have no instances; tests add them, and new
// families, with cl::test::AddFontFace.
#pragma once

#include <string>

#include "carbonlite/Files.h"
#include "carbonlite/MacTypes.h"

using FMFontFamily = int16_t;
using FMFontStyle = int16_t;
using FMFont = uint32_t;
using ATSFontRef = uint32_t;
using ATSUFontID = FMFont;
using TextEncoding = uint32_t;
using OptionBits = uint32_t;
using ByteCount = uint32_t;
using ItemCount = uint32_t;
using FontNameCode = uint32_t;
using FontPlatformCode = uint32_t;
using FontScriptCode = uint32_t;
using FontLanguageCode = uint32_t;
using FourCharCode = uint32_t;
using ByteOffset = uint32_t;

struct FMFontFamilyIterator {
  uint32_t reserved[16];
};

inline constexpr FMFont kInvalidFont = 0;
inline constexpr OSStatus kFMIterationCompleted = -980;
inline constexpr OSStatus kFMInvalidFontFamilyErr = -981;
inline constexpr OSStatus kFMInvalidFontErr = -982;
inline constexpr OSStatus kATSInvalidFontTableAccess = -985;
inline constexpr OSStatus kATSUInvalidFontErr = -8796;
inline constexpr OSStatus kATSUNoFontNameErr = -8813;
inline constexpr FontNameCode kFontPostscriptName = 6;
inline constexpr FontPlatformCode kFontMacintoshPlatform = 1;
inline constexpr FontPlatformCode kFontNoPlatformCode = ~0u;
inline constexpr FontScriptCode kFontNoScriptCode = ~0u;
inline constexpr FontLanguageCode kFontNoLanguageCode = ~0u;
inline constexpr OSType kFontFormatTrueType = FourCC("true");
inline constexpr OSType kFontFormatType1 = FourCC("typ1");
inline constexpr OSType kFontFormatPostScript = FourCC("LWFN");
inline constexpr OSType kFontFormatOpenTypeCFF = FourCC("OTTO");

// The families in ascending number; the filter and options are not read.
CL_API OSStatus FMCreateFontFamilyIterator(const void* filter, void* refCon, OptionBits options,
                                           FMFontFamilyIterator* iterator);
CL_API OSStatus FMGetNextFontFamily(FMFontFamilyIterator* iterator, FMFontFamily* family);
CL_API OSStatus FMDisposeFontFamilyIterator(FMFontFamilyIterator* iterator);

// The face of exactly that style (kFMInvalidFontErr and kInvalidFont when the
// family has none).
CL_API OSStatus FMGetFontFromFontFamilyInstance(FMFontFamily family, FMFontStyle style, FMFont* font,
                                                FMFontStyle* intrinsicStyle);
CL_API OSStatus FMGetFontFormat(FMFont font, OSType* format);
CL_API OSStatus FMGetFontFamilyName(FMFontFamily family, Str255 name);
// 0 for a name no family has (as GetFNum).
CL_API FMFontFamily FMGetFontFamilyFromName(ConstStr255Param name);
// The tables of a face's sfnt file (TrueType, read from the file each call).
// A null buffer measures: *actual is the table's (or the directory's) whole
// length. Otherwise at most `length` bytes from `offset` are copied and
// *actual counts them. A face without a readable sfnt file gives
// kFMInvalidFontErr, a tag the file lacks kATSInvalidFontTableAccess.
CL_API OSStatus FMGetFontTable(FMFont font, FourCharCode tag, ByteOffset offset, ByteCount length, void* buffer,
                               ByteCount* actual);
CL_API OSStatus FMGetFontTableDirectory(FMFont font, ByteCount length, void* buffer, ByteCount* actual);
// The family's script as its Mac encoding; Symbol 33, ZapfDingbats 34.
CL_API OSStatus FMGetFontFamilyTextEncoding(FMFontFamily family, TextEncoding* encoding);

CL_API ATSFontRef FMGetATSFontRefFromFont(FMFont font);
CL_API OSStatus ATSFontGetFileSpecification(ATSFontRef font, FSSpec* file);
// Only the PostScript name (code 6) of the Macintosh or no platform; any
// script and language. Copies at most `maximum` bytes; *actual is the whole
// length.
CL_API OSStatus ATSUFindFontName(ATSUFontID font, FontNameCode code, FontPlatformCode platform,
                                 FontScriptCode script, FontLanguageCode language, ByteCount maximum,
                                 Ptr name, ByteCount* actual, ItemCount* index);

namespace cl::test {
struct FontFace {
  FMFontFamily family;     // an existing family, or a new number
  std::string familyName;  // names a new family (Mac Roman)
  FMFontStyle style;       // 0 to 3
  OSType format;
  std::string postScriptName;
  FSSpec file;
};
// Adds (or replaces) the face of (family, style); answers its font.
CL_API FMFont AddFontFace(const FontFace& face);
// Takes a family away (its faces then belong to none).
CL_API void RemoveFontFamily(FMFontFamily family);
}  // namespace cl::test
