#pragma once
// The standard buffer: premultiplication and unpremultiplication in place.
//
// One frame for both directions, compiled once per direction
// (IrsBuf_StandardPremul.cpp, IrsBuf_StandardUnpremul.cpp). An opaque alpha
// changes only the type, a zero alpha is a fill with the colour zero, a lone
// pixel under a lone alpha is changed where it lies, and everything else is
// a walk over the raster under a write access (which rasterizes colour and
// alpha first). The type becomes its twin only once the pixels are done, so
// a failure leaves type and samples agreeing.

#include "Irs/IrsBuf_Standard.h"

#include "IrsBuf_StandardSamples.h"
#include "IrsPremulRules.h"

namespace IrsStdPremul_detail {

using namespace IrsStd_detail;
using IrsPremul_detail::Rule;

template <Irs::Map M, bool Multiply>
typename Rule<M>::Sample Apply(typename Rule<M>::Sample s, typename Rule<M>::Sample a) noexcept
{
    return Multiply ? Rule<M>::Mul(s, a) : Rule<M>::Div(s, a);
}

// The lone pixel at p: no zero shortcut, so a zero alpha divides to the
// maximum (0.0 for doubles) and multiplies by the rule (-0.0 stays -0.0).
template <Irs::Map M, bool Multiply>
void OnePixel(typename Samples<Rule<M>::D>::Ptr p, IrsBufSolid const& alpha, int n, int na) noexcept
{
    using R = Rule<M>;
    using S = typename R::Sample;
    for (int k = 0; k < n; ++k) {
        S const a = S(Samples<R::D>::Load(alpha, k < na ? k : 0));
        p[k] = Apply<M, Multiply>(S(p[k]), a);
    }
}

// N components per pixel; PerComp: component k takes alpha sample k. With
// one alpha per pixel a zero alpha sets the whole pixel to the colour zero;
// with one per component only division takes that shortcut.
template <Irs::Map M, bool Multiply, int N, bool PerComp, class CP, class AP>
void WalkN(CP c, IgcXY cIncs, AP a, IgcXY aIncs, int64_t w, int64_t h, bool inv) noexcept
{
    using R = Rule<M>;
    using S = typename R::Sample;
    auto coverage = [inv](S s) noexcept { return inv ? S(R::Max - s) : s; };
    IrsPremul_detail::ForEachPixel(c, cIncs, a, aIncs, w, h, [&](CP cp, AP ap) {
        if constexpr (PerComp) {
            for (int k = 0; k < N; ++k) {
                S const al = coverage(S(ap[k]));
                if (!Multiply && al == S(0))
                    cp[k] = R::Zero;
                else
                    cp[k] = Apply<M, Multiply>(S(cp[k]), al);
            }
        } else {
            S const al = coverage(S(ap[0]));
            if (al == S(0)) {
                for (int k = 0; k < N; ++k)
                    cp[k] = R::Zero;
                return;
            }
            for (int k = 0; k < N; ++k)
                cp[k] = Apply<M, Multiply>(S(cp[k]), al);
        }
    });
}

template <Irs::Map M, bool Multiply, bool PerComp, class CP, class AP>
void Walk(CP c, IgcXY cIncs, AP a, IgcXY aIncs, IgcXY dim, int n, bool inv) noexcept
{
    switch (n) {
    case 1: WalkN<M, Multiply, 1, PerComp>(c, cIncs, a, aIncs, dim.x, dim.y, inv); break;
    case 2: WalkN<M, Multiply, 2, PerComp>(c, cIncs, a, aIncs, dim.x, dim.y, inv); break;
    case 3: WalkN<M, Multiply, 3, PerComp>(c, cIncs, a, aIncs, dim.x, dim.y, inv); break;
    case 4: WalkN<M, Multiply, 4, PerComp>(c, cIncs, a, aIncs, dim.x, dim.y, inv); break;
    case 5: WalkN<M, Multiply, 5, PerComp>(c, cIncs, a, aIncs, dim.x, dim.y, inv); break;
    default: break;  // no premultiplied type has another count
    }
}

}  // namespace IrsStdPremul_detail

template <bool Multiply>
void IrsBuf_Standard::scaleByAlpha_()
{
    using namespace IrsStdPremul_detail;
    if (pixelType_().isPremul() == Multiply)
        return;
    // The twin first: a type without one throws before anything changes.
    IrsPixelType twin = pixelTypeD;
    twin.swapPremul();
    auto relabel = [&] {
        WriteHold hold(structLockD);
        pixelTypeD = twin;
    };
    ValueCase const vc = alphaValueCase_();
    if (vc == One) {
        relabel();
        return;
    }
    Map const m = pixelType_().map();
    if (vc == Zero) {
        IrsBufSolid zero = IrsBufSolid();
        zero.setZero(m);
        fill_(rdim(), zero);
        relabel();
        return;
    }
    int const n = pixelType_().numComps();
    IrsPixelType const at = alphaPixelType_();
    // The map is settled before any pixel is touched.
    IrsPremul_detail::SwitchRasterMap(m, [&](auto tag) {
        constexpr Map M = decltype(tag)::value;
        constexpr IgcDataTypeId D = Rule<M>::D;
        Rule<M>::Prepare();
        if (incsNow_() == IgcXY(0, 0) && vc == Solid) {
            // alphaGetSolid gives the plain alpha: no inversion here.
            IrsBufSolid a = IrsBufSolid();
            alphaGetSolid(a);
            OnePixel<M, Multiply>(Samples<D>::Get(bufpD), a, n, at.numComps());
            return;
        }
        IgcRect const r = IrsPremul_detail::ClipToStore(rdim(), dimD);
        if (r.isEmpty())
            return;
        IrsTAccessR<D> c;
        IrsTAccessConst<D> a(false, true);
        c.access(this, r, IgcXY(0, 0));
        a.access(this, r, IgcXY(0, 0));
        // Asked after the write access, which may have made the alpha plane.
        IrsPixelType const planeType = alphaPixelType_();
        bool const inv = planeType.isInverted();
        if (planeType.numComps() == 1)
            Walk<M, Multiply, false>(c.ptr(), c.incs(), a.ptr(), a.incs(), dimD, n, inv);
        else
            Walk<M, Multiply, true>(c.ptr(), c.incs(), a.ptr(), a.incs(), dimD, n, inv);
        a.unaccess();
        c.unaccess();
    });
    relabel();
}

