#pragma once
// The loops of the indexed copy: one per index data type, destination data
// type (or, across a plain and an inverted matte, destination map) and
// component count. Each index data type has a unit of its own
// (IrsRasCopyIndexed<bits>.cpp) that compiles its loops; the dispatch in
// IrsRasCopyIndexed.cpp sees them declared only.

#include "IrsRasCopyKernels.h"

#include "IgcMath/IgcRect.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace IrsCopy_detail {

// The index at a sample pointer of the index data type.
template <class P>
unsigned IndexAt(P p) noexcept
{
    if constexpr (std::is_pointer_v<P>)
        return unsigned(*p);
    else
        return p.get();
}

template <IgcDataTypeId DI, class Op, int N>
void ExpandN(typename Kind<Op::Data>::Ptr d, IgcXY dIncs, typename Kind<DI>::CPtr s, IgcXY sIncs,
             typename Kind<Op::Data>::CPtr map, std::ptrdiff_t xm, unsigned last, int64_t w, int64_t h) noexcept
{
    std::ptrdiff_t const dx = dIncs.x, sx = sIncs.x;
    std::ptrdiff_t const dSkip = dIncs.y - std::ptrdiff_t(w) * dx;
    std::ptrdiff_t const sSkip = sIncs.y - std::ptrdiff_t(w) * sx;
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            // Indexes come from files: one past the map reads entry 0, as
            // the palette matchers do.
            unsigned const i0 = IndexAt(s);
            unsigned const i = i0 > last ? 0u : i0;
            MovePixel<N, Op>(d, map + std::ptrdiff_t(i) * xm);
            d += dx;
            s += sx;
        }
        d += dSkip;
        s += sSkip;
    }
}

// Three accesses, begun colour map, destination, index and ended the other
// way round.
template <IgcDataTypeId DI, class Op>
void ExpandIndexes(IrsBuf const& db, IgcRect const& dArea, IrsBuf const& ib, IgcRect const& iArea, IrsBuf const& cb,
            IgcRect const& cArea, unsigned last, int n)
{
    constexpr IgcDataTypeId D = Op::Data;
    IrsTAccessConst<D> cm;
    cm.access(&cb, cArea, cArea.mn());
    IrsTAccessR<D> dst;
    dst.access(&db, dArea, dArea.mn());
    IrsTAccessConst<DI> idx;
    idx.access(&ib, iArea, iArea.mn());
    std::ptrdiff_t const xm = cm.incs().x;
    int64_t const w = dArea.width(), h = dArea.height();
    auto go = [&](auto nTag) {
        ExpandN<DI, Op, decltype(nTag)::value>(dst.ptr(), dst.incs(), idx.ptr(), idx.incs(), cm.ptr(), xm, last, w,
                                               h);
    };
    switch (n) {
    case 1: go(std::integral_constant<int, 1>{}); break;
    case 2: go(std::integral_constant<int, 2>{}); break;
    case 3: go(std::integral_constant<int, 3>{}); break;
    case 4: go(std::integral_constant<int, 4>{}); break;
    case 5: go(std::integral_constant<int, 5>{}); break;
    case 6: go(std::integral_constant<int, 6>{}); break;
    default: break;
    }
    idx.unaccess();
    dst.unaccess();
    cm.unaccess();
}

// The loops of one index data type DI for every destination the dispatch
// can choose: `extern` before declares them, nothing before compiles them.
#define IRS_COPY_INDEXED_ARGS_ \
    IrsBuf const&, IgcRect const&, IrsBuf const&, IgcRect const&, IrsBuf const&, IgcRect const&, unsigned, int
#define IRS_COPY_INDEXED_LOOPS_(EXTERN, DI) \
    EXTERN template void ExpandIndexes<DI, Keep<IgcDtBit1Id>>(IRS_COPY_INDEXED_ARGS_); \
    EXTERN template void ExpandIndexes<DI, Keep<IgcDtBit2Id>>(IRS_COPY_INDEXED_ARGS_); \
    EXTERN template void ExpandIndexes<DI, Keep<IgcDtBit4Id>>(IRS_COPY_INDEXED_ARGS_); \
    EXTERN template void ExpandIndexes<DI, Keep<IgcDtBit8Id>>(IRS_COPY_INDEXED_ARGS_); \
    EXTERN template void ExpandIndexes<DI, Keep<IgcDtBit16Id>>(IRS_COPY_INDEXED_ARGS_); \
    EXTERN template void ExpandIndexes<DI, Keep<IgcDtDoubleId>>(IRS_COPY_INDEXED_ARGS_); \
    EXTERN template void ExpandIndexes<DI, Complement<Irs::Normal1>>(IRS_COPY_INDEXED_ARGS_); \
    EXTERN template void ExpandIndexes<DI, Complement<Irs::Normal2>>(IRS_COPY_INDEXED_ARGS_); \
    EXTERN template void ExpandIndexes<DI, Complement<Irs::Normal4>>(IRS_COPY_INDEXED_ARGS_); \
    EXTERN template void ExpandIndexes<DI, Complement<Irs::Normal8>>(IRS_COPY_INDEXED_ARGS_); \
    EXTERN template void ExpandIndexes<DI, Complement<Irs::Normal16>>(IRS_COPY_INDEXED_ARGS_); \
    EXTERN template void ExpandIndexes<DI, Complement<Irs::DS228>>(IRS_COPY_INDEXED_ARGS_); \
    EXTERN template void ExpandIndexes<DI, Complement<Irs::MapDouble>>(IRS_COPY_INDEXED_ARGS_)

IRS_COPY_INDEXED_LOOPS_(extern, IgcDtBit1Id);
IRS_COPY_INDEXED_LOOPS_(extern, IgcDtBit2Id);
IRS_COPY_INDEXED_LOOPS_(extern, IgcDtBit4Id);
IRS_COPY_INDEXED_LOOPS_(extern, IgcDtBit8Id);
IRS_COPY_INDEXED_LOOPS_(extern, IgcDtBit16Id);

}  // namespace IrsCopy_detail
