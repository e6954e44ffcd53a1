#pragma once
// Direct row access to a raster's colour plane over its handle rect, for
// the format readers and writers that move whole rows between file bytes
// and pixels, and row copies in and out of 8-bit rasters built on it.
// A detail header: for the format code of this module and of the format
// modules above it (JPEG files, TIFF, EPS), not for the image graph.

#include "Irs/IrsBuf.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsLoopDispatch.h"
#include "Irs/IrsRas.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <IgcDataTypeId D = IgcDtBit8Id, bool Write = true>
class IgcFfRowAccess_ {
public:
    using Acc = std::conditional_t<Write, IrsTAccessR<D>, IrsTAccessConst<D>>;

    // The rect must lie inside the store (it does for rasters the formats
    // make, and for callers' strips the formats check it first).
    explicit IgcFfRowAccess_(IrsRasConst const& ras, bool alpha = false) : IgcFfRowAccess_(ras, ras.rect(), alpha) {}

    // Only rect (handle coordinates, inside the handle's rect) is accessed:
    // a reader that goes a row at a time touches no more of the store.
    IgcFfRowAccess_(IrsRasConst const& ras, IgcRect const& rect, bool alpha = false) : acc_(MakeAcc(alpha)), rect_(rect)
    {
        IrsBuf& b = IrsLoop_detail::Store(ras);
        IgcRect const r = IrsLoop_detail::Moved(rect, ras.offset());
        if (!r.isEmpty())
            acc_.access(&b, r, r.mn());
    }
    ~IgcFfRowAccess_() = default;
    void done() { acc_.unaccess(); }

    // Row y (handle coordinates) at its first pixel.
    auto row(int64_t y) const { return acc_.ptr() + std::ptrdiff_t(y - rect_.mn().y) * acc_.incs().y; }
    IgcXY incs() const { return acc_.incs(); }

private:
    static Acc MakeAcc(bool alpha)
    {
        if constexpr (Write)
            return Acc(true, false, alpha);
        else
            return Acc(false, alpha);
    }
    Acc acc_;
    IgcRect rect_;
};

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
    IgcFfRowAccess_<> acc(ras, IgcRect(IgcXY(r.mn().x, y), IgcXY(r.mx().x, y + 1)));
    IgcUChar* q = acc.row(y);
    int const ix = acc.incs().x;
    int64_t const w = r.width();
    if (ix == bytes) {
        std::memcpy(q, src, size_t(w) * size_t(bytes));
    } else {
        for (int64_t x = 0; x < w; ++x)
            std::memcpy(q + std::ptrdiff_t(x) * ix, src + x * bytes, size_t(bytes));
    }
    acc.done();
}

inline void ReadRow(IrsRasConst const& ras, int y, unsigned char* dst, int bytes)
{
    IgcRect const& r = ras.rect();
    if (r.isEmpty())
        return;
    IgcFfRowAccess_<IgcDtBit8Id, false> acc(ras, IgcRect(IgcXY(r.mn().x, y), IgcXY(r.mx().x, y + 1)));
    IgcUChar const* p = acc.row(y);
    int const ix = acc.incs().x;
    int64_t const w = r.width();
    for (int64_t x = 0; x < w; ++x)
        std::memcpy(dst + x * bytes, p + std::ptrdiff_t(x) * ix, size_t(bytes));
    acc.done();
}

inline uint16_t Le16(unsigned char const* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline void PutLe16(unsigned char* p, int v)
{
    p[0] = (unsigned char)(v & 0xFF);
    p[1] = (unsigned char)((v >> 8) & 0xFF);
}

}  // namespace IgcFfRows_
