// Inversion of a rectangle of a raster in place. A solid colour is refilled
// with its inverse; a raster is walked once per value map, premultiplied
// colour being divided, inverted and multiplied again under its own alpha.

#include "Irs/IrsRas.h"

#include "IrsPremulRules.h"

using namespace IrsPremul_detail;

namespace {

template <Irs::Map M>
void InvertPlain(IrsBuf const* b, IgcRect const& r, int n)
{
    using R = Rule<M>;
    using S = typename R::Sample;
    IrsTAccessR<R::D> c;
    c.access(b, r, r.mn());
    // The colour pointer stands in for the absent alpha, never read.
    ForEachPixel(c.ptr(), c.incs(), c.ptr(), IgcXY(0, 0), r.width(), r.height(), [&](auto cp, auto) {
        for (int k = 0; k < n; ++k)
            cp[k] = R::Inv(S(cp[k]));
    });
    c.unaccess();
}

template <Irs::Map M>
void InvertPremul(IrsBuf const* b, IgcRect const& r, int n, int an, bool inv)
{
    using R = Rule<M>;
    using S = typename R::Sample;
    IrsTAccessR<R::D> c;
    IrsTAccessConst<R::D> a(false, true);
    c.access(b, r, r.mn());
    a.access(b, r, r.mn());
    ForEachPixel(c.ptr(), c.incs(), a.ptr(), a.incs(), r.width(), r.height(), [&](auto cp, auto ap) {
        for (int k = 0; k < n; ++k) {
            S al = S(ap[k < an ? k : 0]);
            if (inv)
                al = S(R::Max - al);
            cp[k] = R::Mul(R::Inv(R::Div(S(cp[k]), al)), al);
        }
    });
    a.unaccess();
    c.unaccess();
}

// The index maps invert as the Normal maps of their width.
Irs::Map InvertedAs(Irs::Map m) noexcept
{
    return m >= Irs::MapInd1 && m <= Irs::MapInd16 ? Irs::Map(m - Irs::MapInd1 + Irs::Normal1) : m;
}

}  // namespace

void IrsRas::invert(IgcRect const& rect) const
{
    IrsBuf const& b = store_();
    bool premul = b.isPremul();
    // Cut to the store: the loops address its memory directly.
    IgcRect const r = ClipToStore(toStore_(rect), b.dim());
    if (IrsBuf::IsSolid(b.valueCase())) {
        if (r.isEmpty())
            return;
        IgcRect const h = IgcRect::FromCorners(r.mn() - offset_, r.mx() - offset_);
        IrsPixelValue v = pixelValue(IgcUnitSquare(h.mn()));
        v.invert();
        fill(h, v);
        return;
    }
    ValueCase const avc = b.alphaValueCase();
    if (avc == Zero && premul)
        return;  // zero under a zero alpha stays zero
    if (avc == One)
        premul = false;  // under alpha one both forms coincide
    int const n = b.pixelType().numComps();
    int const an = b.alphaNumComps();
    bool const inv = b.alphaIsInverted();
    SwitchRasterMap(InvertedAs(b.map()), [&](auto tag) {
        constexpr Map M = decltype(tag)::value;
        Rule<M>::Prepare();
        if (r.isEmpty())
            return;
        if (premul)
            InvertPremul<M>(&b, r, n, an, inv);
        else
            InvertPlain<M>(&b, r, n);
    });
}
