// Premultiplication and unpremultiplication of a raster in place. One frame
// over three paths: a solid colour under a solid alpha is one pixel; a
// raster takes the single-alpha path, or the per-component path when its
// alpha has a component per colour component (Matte3A).

#include "Irs/IrsRas.h"

#include "IrsPremulRules.h"

using namespace IrsPremul_detail;

namespace {

enum class Path { SinglePixel, SingleAlpha, PerComponent };

// The alpha as a coverage: an inverted alpha type stores max - coverage.
template <class R>
typename R::Sample Coverage(typename R::Sample a, bool inverted) noexcept
{
    return inverted ? typename R::Sample(R::Max - a) : a;
}

template <Irs::Map M, bool Multiply>
void SinglePixel(IrsBuf const* b, IgcRect const& r, int n, int an, bool inv)
{
    using R = Rule<M>;
    using S = typename R::Sample;
    // In place: the one stored pixel is changed, not rasterized.
    IrsTAccessR<R::D> c(true, true, false);
    IrsTAccessR<R::D> a(true, true, true);
    c.access(b, r, r.mn());
    a.access(b, r, r.mn());
    auto const cp = c.ptr();
    auto const ap = a.ptr();
    for (int k = 0; k < n; ++k) {
        S const al = Coverage<R>(S(ap[k < an ? k : 0]), inv);
        S const s = S(cp[k]);
        // No zero-alpha shortcut: a lone pixel divided by zero alpha takes
        // the maximum.
        cp[k] = Multiply ? R::Mul(s, al) : R::Div(s, al);
    }
    a.unaccess();
    c.unaccess();
}

template <Irs::Map M, bool Multiply>
void Rectangle(IrsBuf const* b, IgcRect const& r, int n, int an, bool inv, Path path)
{
    using R = Rule<M>;
    using S = typename R::Sample;
    IrsTAccessR<R::D> c;
    IrsTAccessConst<R::D> a(false, true);
    c.access(b, r, r.mn());
    a.access(b, r, r.mn());
    if (path == Path::SingleAlpha) {
        ForEachPixel(c.ptr(), c.incs(), a.ptr(), a.incs(), r.width(), r.height(), [&](auto cp, auto ap) {
            S const al = Coverage<R>(S(ap[0]), inv);
            for (int k = 0; k < n; ++k) {
                if (al == S(0))
                    cp[k] = R::Zero;
                else
                    cp[k] = Multiply ? R::Mul(S(cp[k]), al) : R::Div(S(cp[k]), al);
            }
        });
    } else {
        ForEachPixel(c.ptr(), c.incs(), a.ptr(), a.incs(), r.width(), r.height(), [&](auto cp, auto ap) {
            for (int k = 0; k < n; ++k) {
                // An alpha with fewer components than the colour lends its
                // first one to the rest.
                S const al = Coverage<R>(S(ap[k < an ? k : 0]), inv);
                if (Multiply)
                    cp[k] = R::Mul(S(cp[k]), al);
                else
                    cp[k] = al == S(0) ? R::Zero : R::Div(S(cp[k]), al);
            }
        });
    }
    a.unaccess();
    c.unaccess();
}

}  // namespace

template <bool Multiply>
void IrsRas::scaleByAlpha_() const
{
    IrsBuf const& b = store_();
    if (b.isPremul() == Multiply)
        return;
    ValueCase const avc = b.alphaValueCase();
    if (avc == One)
        return;
    Path const path = b.incs() == IgcXY(0, 0) && avc == Solid ? Path::SinglePixel
                      : b.alphaNumComps() == 1                ? Path::SingleAlpha
                                                              : Path::PerComponent;
    int const n = b.pixelType().numComps();
    int const an = b.alphaNumComps();
    bool const inv = b.alphaIsInverted();
    // Cut to the store: the loops address its memory directly.
    IgcRect const r = ClipToStore(toStore_(rect_), b.dim());
    // The map is settled before any access, so an unhandled one changes
    // nothing.
    SwitchRasterMap(b.map(), [&](auto tag) {
        constexpr Map M = decltype(tag)::value;
        Rule<M>::Prepare();
        if (r.isEmpty())
            return;
        if (path == Path::SinglePixel)
            SinglePixel<M, Multiply>(&b, r, n, an, inv);
        else
            Rectangle<M, Multiply>(&b, r, n, an, inv, path);
    });
}

void IrsRas::premul() const
{
    scaleByAlpha_<true>();
}

void IrsRas::unpremul() const
{
    scaleByAlpha_<false>();
}
