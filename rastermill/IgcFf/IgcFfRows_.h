#pragma once
// Row-wise byte access to 8-bit rasters for the formats that decode a line at
// a time: a packed raster from an allocator, and copies of one row's bytes
// in and out of it.

#include "Irs/IrsBuf.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsLoopDispatch.h"
#include "Irs/IrsRas.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace IgcFfRows_ {

// A raster of packed increments over rect, from the allocator (null: the
// default allocation).
inline IrsRas Packed(IrsPixelType type, IgcRect const& rect, IgcSmartPointer<IgcAllocator> allocator)
{
    return IrsCreateRaster(IrsSpec(type, rect, 1.0), std::move(allocator), IgcXY(0, 0));
}

// Bytes per pixel of an 8-bit pixel type.
inline int PixelBytes(IrsPixelType type) { return Irs::NumCompsOf(type.id()); }

// The pixels of row y (handle coordinates) over the handle's width, as
// consecutive bytes of `bytes` samples each; write copies in, read copies
// out. The increments of the store are honoured, packed or not.
inline void WriteRow(IrsRas const& ras, int y, unsigned char const* src, int bytes)
{
    IgcRect const& r = ras.rect();
    if (r.isEmpty())
        return;
    IrsBuf const& b = IrsLoop_detail::Store(ras);
    IgcRect const row = IrsLoop_detail::Moved(IgcRect(IgcXY(r.mn().x, y), IgcXY(r.mx().x, y + 1)), ras.offset());
    IrsTAccessR<IgcDtBit8Id> acc;
    acc.access(&b, row, row.mn());
    IgcUChar* q = acc.ptr();
    int const ix = acc.incs().x;
    int64_t const w = r.width();
    if (ix == bytes) {
        std::memcpy(q, src, size_t(w) * size_t(bytes));
    } else {
        for (int64_t x = 0; x < w; ++x)
            std::memcpy(q + std::ptrdiff_t(x) * ix, src + x * bytes, size_t(bytes));
    }
    acc.unaccess();
}

inline void ReadRow(IrsRasConst const& ras, int y, unsigned char* dst, int bytes)
{
    IgcRect const& r = ras.rect();
    if (r.isEmpty())
        return;
    IrsBuf const& b = IrsLoop_detail::Store(ras);
    IgcRect const row = IrsLoop_detail::Moved(IgcRect(IgcXY(r.mn().x, y), IgcXY(r.mx().x, y + 1)), ras.offset());
    IrsTAccessConst<IgcDtBit8Id> acc;
    acc.access(&b, row, row.mn());
    IgcUChar const* p = acc.ptr();
    int const ix = acc.incs().x;
    int64_t const w = r.width();
    for (int64_t x = 0; x < w; ++x)
        std::memcpy(dst + x * bytes, p + std::ptrdiff_t(x) * ix, size_t(bytes));
    acc.unaccess();
}

inline uint16_t Le16(unsigned char const* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline void PutLe16(unsigned char* p, int v)
{
    p[0] = (unsigned char)(v & 0xFF);
    p[1] = (unsigned char)((v >> 8) & 0xFF);
}

}  // namespace IgcFfRows_
