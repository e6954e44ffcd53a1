#pragma once
// Helpers shared by the synchronous and asynchronous strip and tile code. A
// detail header: for this module and the TIFF image format above it.

#include "Igc/IgcBufBase.h"
#include "Igc/IgcRefCount.h"

#include <algorithm>
#include <cstdint>
#include <limits>

class IgcTiffDir;

namespace IgcTiffIo_ {

// Sizes, positions and tile numbers from the largest fields pass 63 bits:
// they saturate at the largest int64_t (which every transfer refuses) rather
// than wrap. Operands are never negative.
constexpr int64_t Most = std::numeric_limits<int64_t>::max();
inline int64_t Mul(int64_t a, int64_t b) noexcept
{
    int64_t r;
    return __builtin_mul_overflow(a, b, &r) ? Most : r;
}
inline int64_t Add(int64_t a, int64_t b) noexcept
{
    int64_t r;
    return __builtin_add_overflow(a, b, &r) ? Most : r;
}
// Rows row0 to row1 (cut to the image), none when row1 < row0.
inline int64_t RowsFrom(int row0, int row1, uint32_t imageLength) noexcept
{
    return std::max<int64_t>(std::min<int64_t>(row1, int64_t(imageLength) - 1) - row0 + 1, 0);
}

// A field of all ones: RowsPerStrip absent, or "the whole image".
constexpr uint32_t All = 0xFFFFFFFFu;

// The first BitsPerSample value; 1 when the tag holds none.
uint32_t BitsPerSample(IgcTiffDir const& d) noexcept;
// RowsPerStrip, with 0 counting as absent (all ones).
uint32_t RowsPerStrip(IgcTiffDir const& d) noexcept;
bool Separate(IgcTiffDir const& d) noexcept;
// Rows of a strip: RowsPerStrip, less for the last strip of each plane.
int64_t RowsOfStrip(IgcTiffDir const& d, int64_t strip, int64_t perImage) noexcept;
// 16 or 32 when samples are swapped between file and host, else 0.
int SwapDepth(IgcTiffDir const& d) noexcept;
void SwapUnits(unsigned char* p, int64_t n, int depth) noexcept;
// The directory's FillOrder is not the library's.
bool ReversedBits(IgcTiffDir const& d) noexcept;
// A byte count as the file layer takes it; IgcEx_Overflow past 2^31 - 1.
int Len(int64_t n);
// A stream position; one past 32 bits lies beyond any TIFF file's end.
uint32_t Position(IgcTiffDir const& d, uint64_t pos);
IgcSmartPointer<IgcBufBase> NewBytes(int64_t n);
// Where the stored bytes of a strip or tile lie. Position 0 is the header,
// never data: a strip or tile without a place (a short or missing offsets
// array) is the missing "Strip Offsets" or "Tile Offsets".
uint32_t StripData(IgcTiffDir const& d, int64_t strip);
uint32_t TileData(IgcTiffDir const& d, int64_t tile);
// Uncompressed rows are read at their place in the stored bytes: n bytes
// from `at` must lie within the `count` stored, or the data ends early, as
// at the end of a file (the bytes past it belong to something else).
void CheckStored(IgcTiffDir const& d, int64_t count, int64_t at, int64_t n);
// A copy in file order when the data must be swapped (or, uncoded,
// bit-reversed) on its way out; null when it goes as it is.
IgcSmartPointer<IgcBufBase> FileOrderCopy(IgcTiffDir const& d, unsigned char const* data, int cc, bool uncoded);

}  // namespace IgcTiffIo_
