// Premultiplication of a raster store with alpha plane: one pass over the
// pixels that rewrites every colour sample (pad samples included) by the
// first alpha sample of its pixel, then the twin pixel type. A zero alpha
// writes the map's zero in both directions.

#include "Irs/IrsBuf_RasterAlpha.h"

#include "IrsPremulRules.h"

using namespace IrsPremul_detail;

template <bool Multiply>
void IrsBuf_RasterAlpha::scaleByAlpha_()
{
    if (pixelTypeD.isPremul() == Multiply)
        return;
    // Both refusals come before anything changes.
    IrsPixelType twin = pixelTypeD;
    twin.swapPremul();
    Map const map = pixelTypeD.map();
    bool const known = (map >= Normal1 && map <= DS228) || map == MapDouble;
    if (!known)
        ThrowUnsupported("Unexpected Irs::Map", IgcWhere::CreateRaw("IrsSwitchMapNoInd.h", 67));
    SwitchRasterMap(map, [&](auto tag) {
        using R = Rule<decltype(tag)::value>;
        using S = typename R::Sample;
        R::Prepare();
        pixelTypeD = twin;
        IgcRect const r = rdim();
        if (r.isEmpty())
            return;
        int const n = twin.numComps();
        bool const inv = alphaIsInverted();
        IrsTAccessR<R::D> c;
        IrsTAccessConst<R::D> a(false, true);
        c.access(this, r, IgcXY(0, 0));
        a.access(this, r, IgcXY(0, 0));
        ForEachPixel(c.ptr(), c.incs(), a.ptr(), a.incs(), r.width(), r.height(), [&](auto cp, auto ap) {
            S al = S(ap[0]);
            if (inv)
                al = S(R::Max - al);
            if (al == S(0)) {
                for (int k = 0; k < n; ++k)
                    cp[k] = R::Zero;
                return;
            }
            for (int k = 0; k < n; ++k)
                cp[k] = Multiply ? R::Mul(S(cp[k]), al) : R::Div(S(cp[k]), al);
        });
        a.unaccess();
        c.unaccess();
    });
}

void IrsBuf_RasterAlpha::premulBuf()
{
    scaleByAlpha_<true>();
}

void IrsBuf_RasterAlpha::unpremulBuf()
{
    scaleByAlpha_<false>();
}
