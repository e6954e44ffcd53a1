// The blend by a fraction: one pass per component over the whole rectangle,
// then one over the alpha planes when all three carry one.

#include "Irs/IrsLerp.h"

#include "IrsRasCopyCommon.h"

#include "Igc/IgcNumeric.h"

#include <cstddef>
#include <cstdint>

using namespace IrsCopy_detail;

namespace {

[[noreturn]] void BadParams()
{
    Irs::ThrowUnsupported("IrsLerp bad params", IgcWhere::CreateRaw("IrsLerp", 117));
}

[[noreturn]] void UnexpectedMap()
{
    Irs::ThrowUnsupported("Unexpected Irs::Map", IgcWhere::CreateRaw("IrsSwitchMapNoInd", 67));
}

bool Blendable(Irs::Map m) noexcept
{
    switch (m) {
    case Irs::Normal1:
    case Irs::Normal2:
    case Irs::Normal4:
    case Irs::Normal8:
    case Irs::Normal16:
    case Irs::DS228:
    case Irs::MapDouble: return true;
    default: return false;
    }
}

IgcDataTypeId DataTypeOf(Irs::Map m) noexcept { return IgcDataTypeOf(IgcMapTypeId(m)); }

struct PassSpec {
    bool alpha;
    int comp;          // component offset within a pixel
    Irs::Map map;
    bool invFirst, invSecond, invDst;  // alpha types that store 1 - v
};

template <IgcDataTypeId D>
void Pass(IrsRas const& dst, IrsRasConst const& first, double t, IrsRasConst const& second, PassSpec const& ps)
{
    // Counted copies for the length of the pass.
    IrsRas const d = dst;
    IrsRasConst const f = first;
    IrsRasConst const s = second;
    IgcRect r = Clip(Clip(d.rect(), f.rect()), s.rect());
    if (r.isEmpty())
        return;
    IrsBuf const& db = *d.bufRawConst();
    IrsBuf const& fb = *f.bufRawConst();
    IrsBuf const& sb = *s.bufRawConst();
    // Walked planes must hold every pixel; a constant one is read with zero
    // increments anywhere. A source on the destination's store becomes a
    // raster with it.
    auto walked = [&](IrsBuf const& b) {
        return &b == &db || IrsBuf::IsRaster(ps.alpha ? b.alphaValueCase() : b.valueCase());
    };
    r = InsideBuf(r, db, d.offset());
    if (walked(fb))
        r = InsideBuf(r, fb, f.offset());
    if (walked(sb))
        r = InsideBuf(r, sb, s.offset());
    if (r.isEmpty())
        return;

    IrsTAccessR<D> da(true, false, ps.alpha);
    IrsTAccessConst<D> fa(false, ps.alpha), sa(false, ps.alpha);
    auto open = [&](auto& acc, IrsBuf const& b, IgcXY off) {
        IgcRect const br = Moved(r, off);
        acc.access(&b, br, br.mn());
    };
    open(da, db, d.offset());
    open(fa, fb, f.offset());
    open(sa, sb, s.offset());

    auto dp = da.ptr();
    auto fp = fa.ptr();
    auto sp = sa.ptr();
    IgcXY const di = da.incs(), fi = fa.incs(), si = sa.incs();
    int64_t const w = r.width(), h = r.height();
    auto skip = [w](IgcXY i) { return std::ptrdiff_t(i.y) - std::ptrdiff_t(i.x) * w; };
    std::ptrdiff_t const ds = skip(di), fs = skip(fi), ss = skip(si);
    int const k = ps.comp;
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            if constexpr (D == IgcDtDoubleId) {
                double A = fp[k], B = sp[k];
                if (ps.invFirst)
                    A = 1.0 - A;
                if (ps.invSecond)
                    B = 1.0 - B;
                double const diff = B - A;
                double const prod = t * diff;
                double r_ = A + prod;
                if (ps.invDst)
                    r_ = 1.0 - r_;
                dp[k] = r_;
            } else {
                constexpr int64_t max = D == IgcDtBit1Id   ? 1
                                        : D == IgcDtBit2Id ? 3
                                        : D == IgcDtBit4Id ? 15
                                        : D == IgcDtBit8Id ? 255
                                                           : 65535;
                int64_t A = int64_t(unsigned(fp[k]));
                int64_t B = int64_t(unsigned(sp[k]));
                if (ps.invFirst)
                    A = max - A;
                if (ps.invSecond)
                    B = max - B;
                int64_t r_ = A + int64_t(IgcRound(t * double(B - A)));
                if (ps.invDst)
                    r_ = max - r_;
                if constexpr (D == IgcDtBit8Id)
                    dp[k] = IgcUChar(r_);
                else if constexpr (D == IgcDtBit16Id)
                    dp[k] = IgcUShort(r_);
                else
                    dp[k] = unsigned(r_) & unsigned(max);
            }
            dp += di.x;
            fp += fi.x;
            sp += si.x;
        }
        dp += ds;
        fp += fs;
        sp += ss;
    }
    sa.unaccess();
    fa.unaccess();
    da.unaccess();
}

void PassOn(IrsRas const& dst, IrsRasConst const& first, double t, IrsRasConst const& second, PassSpec const& ps)
{
    if (!Blendable(ps.map))
        UnexpectedMap();
    switch (DataTypeOf(ps.map)) {
    case IgcDtBit1Id: Pass<IgcDtBit1Id>(dst, first, t, second, ps); return;
    case IgcDtBit2Id: Pass<IgcDtBit2Id>(dst, first, t, second, ps); return;
    case IgcDtBit4Id: Pass<IgcDtBit4Id>(dst, first, t, second, ps); return;
    case IgcDtBit8Id: Pass<IgcDtBit8Id>(dst, first, t, second, ps); return;
    case IgcDtBit16Id: Pass<IgcDtBit16Id>(dst, first, t, second, ps); return;
    case IgcDtDoubleId: Pass<IgcDtDoubleId>(dst, first, t, second, ps); return;
    default: UnexpectedMap();
    }
}

}  // namespace

void IrsLerp(IrsRas& dst, IrsRasConst& first, double t, IrsRasConst& second)
{
    IrsBuf const& db = Store(dst);
    IrsBuf const& fb = Store(first);
    IrsBuf const& sb = Store(second);
    IrsPixelType const pt = db.pixelType();
    if (pt != fb.pixelType() || pt != sb.pixelType() || !(dst.rect() == first.rect()) ||
        !(dst.rect() == second.rect()) || pt.isIndexed() || !(t >= 0.0 && t <= 1.0))
        BadParams();
    Irs::Map const map = pt.map();
    for (int j = 0; j < pt.numComps(); ++j)
        PassOn(dst, first, t, second, {false, j, map, false, false, false});
    if (db.alphaEnabled() && fb.alphaEnabled() && sb.alphaEnabled()) {
        Irs::Map const am = pt.assocAlphaPixelType().map();
        PassOn(dst, first, t, second,
               {true, 0, am, fb.alphaIsInverted(), sb.alphaIsInverted(), db.alphaIsInverted()});
    }
}
