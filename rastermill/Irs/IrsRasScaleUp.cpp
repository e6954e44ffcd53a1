// Whole-factor enlargement by replication: destination pixel (x, y) takes
// source pixel (floor(x / a), floor(y / a)), samples copied unchanged.

#include "Irs/IrsRas.h"

#include "IrsRasScaleCommon.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace IrsScale_detail;

namespace {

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
    IrsBuf& db = Store(dst);
    IrsBuf const& sb = Store(s);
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
    // The nested call on the narrowed alpha planes finds the same S and D.
    AlphaStep(dst, D, s, S, [a](IrsRas const& da, IrsRasConst const& sa) { da.scaleUpFrom(sa, a); });
    OnPlanes(db, Moved(D, dst.offset()), sb, Moved(S, s.offset()), false,
             [&](auto dtc, auto nc, auto d, IgcXY di, auto sp, IgcXY si) {
                 ReplicateLoop<decltype(dtc)::value, decltype(nc)::value>(d, di, sp, si, D, a);
             });
    db.setHasContents();
}
