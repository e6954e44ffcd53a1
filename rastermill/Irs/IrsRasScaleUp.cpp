// Whole-factor enlargement by replication: destination pixel (x, y) takes
// source pixel (floor(x / a), floor(y / a)), samples copied unchanged.

#include "Irs/IrsRas.h"

#include "IrsRasScaleCommon.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace IrsScale_detail;

namespace {

template <IgcDataTypeId D>
using Ptr = typename IrsAccessPtr_<D>::Ptr;
template <IgcDataTypeId D>
using CPtr = typename IrsAccessPtr_<D>::Const;

// Run counters instead of divisions: col and row count the destination
// pixels left in the current source pixel's block.
template <IgcDataTypeId D, int N>
void ReplicateLoop(Ptr<D> d, IgcXY di, CPtr<D> s, IgcXY si, IgcRect const& dr, int a)
{
    int64_t const w = dr.width(), h = dr.height();
    int const col0 = a - int(dr.mn().x - int64_t(a) * FloorDiv(dr.mn().x, a));
    int row = a - int(dr.mn().y - int64_t(a) * FloorDiv(dr.mn().y, a));
    std::ptrdiff_t const dSkip = std::ptrdiff_t(di.y) - std::ptrdiff_t(di.x) * w;
    for (int64_t y = 0; y < h; ++y) {
        CPtr<D> sp = s;
        int col = col0;
        for (int64_t x = 0; x < w; ++x) {
            for (int k = N - 1; k >= 0; --k)
                d[k] = sp[k];
            d += di.x;
            if (--col == 0) {
                sp += si.x;
                col = a;
            }
        }
        d += dSkip;
        if (--row == 0) {
            s += si.y;
            row = a;
        }
    }
}

}  // namespace

void IrsRas::scaleUpFrom(IrsRasConst const& src, int a) const
{
    if (a < 1)
        ThrowLogicError("scaleUpFrom factor below 1", IGC_WHERE);
    IrsRas const dst = *this;  // holds the store for the call
    IrsRasConst const s = src;
    IrsBuf& db = StoreOf(dst);
    IrsBuf const& sb = StoreOf(s);
    if (a >= 2)
        CheckSameLayout(db, sb, "scaleUpFrom between different layouts");

    // S: the destination rect divided by a, rounded outwards, clipped to the
    // source; D: S enlarged, clipped to the destination.
    IgcRect const& dr = dst.rect();
    IgcRect S = IgcRect::FromCorners(IgcXY(int32_t(FloorDiv(dr.mn().x, a)), int32_t(FloorDiv(dr.mn().y, a))),
                                     IgcXY(int32_t(CeilDiv(dr.mx().x, a)), int32_t(CeilDiv(dr.mx().y, a))));
    S.intersect1D(s.rect(), IgcCoordIndex_X);
    S.intersect1D(s.rect(), IgcCoordIndex_Y);
    // S times a can pass the 32-bit range (a rect ending near the maximum
    // coordinate, a source far away): the product is clipped in 64 bits.
    auto up = [a](int32_t s, int32_t lo, int32_t hi) {
        return int32_t(std::clamp<int64_t>(int64_t(s) * a, lo, hi));
    };
    int32_t const dx0 = up(S.mn().x, dr.mn().x, dr.mx().x), dy0 = up(S.mn().y, dr.mn().y, dr.mx().y);
    IgcRect const D = IgcRect::FromCorners(IgcXY(dx0, dy0),
                                           IgcXY(up(S.mx().x, dx0, dr.mx().x), up(S.mx().y, dy0, dr.mx().y)));
    if (D.mx().x <= D.mn().x || D.mx().y <= D.mn().y) {
        db.setHasContents();
        return;
    }

    if (a == 1) {
        IrsRas dd = dst;
        dd.rect(D);
        IrsRasConst ss = s;
        ss.rect(S);
        // The raw copy refuses two data types; values of another map are
        // converted instead.
        if (db.map() == sb.map())
            dd.copyFrom(ss);
        else
            dd.convertFrom(ss, DitherNearest);
        db.setHasContents();
        return;
    }
    if (IrsBuf::IsSolid(sb.valueCase())) {
        IrsRas dd = dst;
        dd.rect(D);
        dd.fill(s.pixelValue(IgcUnitSquare(S.mn())));
        db.setHasContents();
        return;
    }
    if (db.alphaEnabled()) {
        if (IrsBuf::IsSolid(sb.alphaValueCase())) {
            IrsBufSolid v;
            sb.alphaGet(IgcUnitSquare(S.mn() + s.offset()), v);
            db.alphaFill(Moved(D, dst.offset()), v);
        } else {
            dst.alphaBuf().scaleUpFrom(s.alphaBuf(), a);
        }
    }
    IgcRect const dbr = Moved(D, dst.offset());
    IgcRect const sbr = Moved(S, s.offset());
    OnLoopDataType(db.datatype(), [&](auto dtc) {
        constexpr IgcDataTypeId T = decltype(dtc)::value;
        OnComps(db.numComps(), [&](auto nc) {
            constexpr int N = decltype(nc)::value;
            IrsTAccessR<T> da(true);
            IrsTAccessConst<T> sa;
            da.access(&db, dbr, dbr.mn());
            sa.access(&sb, sbr, sbr.mn());
            ReplicateLoop<T, N>(da.ptr(), da.incs(), sa.ptr(), sa.incs(), D, a);
            sa.unaccess();
            da.unaccess();
        });
    });
    db.setHasContents();
}
