// FontSync over the font table: a reference describes a family as our own
// versioned blob (stored form, big-endian): 'FNSr', version 1 (16 bits), the
// family's name (length-prefixed), its technology (the face's format, 0
// without a face), its glyph count ('maxp'), and 64-bit FNV-1a digests of
// its 'cmap', its metrics ('hhea' then 'hmtx'), its kerning ('kern' then
// 'GPOS') and its 'post' table, read from the file of the family's plain
// face (0 for a table the file lacks). A match sets the mismatch bit of each
// part that differs.
#pragma once

#include "carbonlite/Fonts.h"

using FNSFontReference = struct OpaqueFNSFontReference*;
using FNSMatchOptions = uint32_t;

inline constexpr FNSMatchOptions kFNSMatchNames = 0x1;
inline constexpr FNSMatchOptions kFNSMatchTechnology = 0x2;
inline constexpr FNSMatchOptions kFNSMatchGlyphs = 0x4;
inline constexpr FNSMatchOptions kFNSMatchEncodings = 0x8;
inline constexpr FNSMatchOptions kFNSMatchQDMetrics = 0x10;
inline constexpr FNSMatchOptions kFNSMatchATSUMetrics = 0x20;
inline constexpr FNSMatchOptions kFNSMatchKerning = 0x40;
inline constexpr FNSMatchOptions kFNSMatchWSLayout = 0x80;
inline constexpr FNSMatchOptions kFNSMatchAATLayout = 0x100;
inline constexpr FNSMatchOptions kFNSMatchPrintEncoding = 0x200;
inline constexpr FNSMatchOptions kFNSMatchAll = 0xFFFFFFFFu;

inline constexpr OSStatus kFNSInvalidReferenceErr = -29580;
inline constexpr OSStatus kFNSBadReferenceVersionErr = -29581;
inline constexpr OSStatus kFNSMismatchErr = -29583;
inline constexpr OSStatus kFNSBadFlattenedSizeErr = -29587;

CL_API OSStatus FNSReferenceCreateFromFamily(FMFontFamily family, FMFontStyle style, FNSFontReference* reference,
                                             FMFontFamily* actualFamily, FMFontStyle* actualStyle);
CL_API OSStatus FNSReferenceDispose(FNSFontReference reference);
// With null data, only *size (the flattened size); else at most *size bytes.
CL_API OSStatus FNSReferenceFlatten(FNSFontReference reference, void* data, ByteCount* size);
CL_API OSStatus FNSReferenceUnflatten(const void* data, ByteCount size, FNSFontReference* reference);
// 0 when the references agree in every part the options ask for, else
// kFNSMismatchErr with the differing parts' bits.
CL_API OSStatus FNSReferenceMatch(FNSFontReference reference1, FNSFontReference reference2, FNSMatchOptions options,
                                  FNSMatchOptions* failed);
CL_API Boolean FNSEnabled();

namespace cl::test {
CL_API void SetFontSyncEnabled(bool on);
CL_API int LiveFontSyncReferences();
}  // namespace cl::test
