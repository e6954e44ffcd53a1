#pragma once
// Direct row access to a raster's colour plane over its handle rect, for
// the format readers and writers that move whole rows between file bytes
// and pixels. Private to the formats of this module.

#include "Irs/IrsBuf.h"
#include "Irs/IrsLoopDispatch.h"
#include "Irs/IrsRas.h"

#include <cstddef>
#include <cstdint>

template <IgcDataTypeId D = IgcDtBit8Id, bool Write = true>
class IgcFfRowAccess_ {
public:
    using Acc = std::conditional_t<Write, IrsTAccessR<D>, IrsTAccessConst<D>>;

    // The rect must lie inside the store (it does for rasters the formats
    // make, and for callers' strips the formats check it first).
    explicit IgcFfRowAccess_(IrsRasConst const& ras, bool alpha = false) : acc_(MakeAcc(alpha))
    {
        IrsBuf& b = IrsLoop_detail::Store(ras);
        IgcRect const r = IrsLoop_detail::Moved(ras.rect(), ras.offset());
        rect_ = ras.rect();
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
