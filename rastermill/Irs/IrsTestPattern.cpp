// Test patterns: a vertical ramp of n + 1 bands and a shaded disc in the
// top-left square. A level t in [0, 1] is written as trunc(Max * t) in the
// integer maps, trunc(200 t + 28) (one rounding) in DS228 colour with
// trunc(255 t) in its 8-bit alpha, and t itself in doubles.

#include "Irs/IrsRas.h"

#include "IrsTestMaps.h"

#include <cmath>
#include <cstdint>

using namespace IrsTest_detail;

namespace {

template <Irs::Map M>
struct Level {
    using T = MapT<M>;
    // Colour and alpha samples of a level.
    static auto Colour(double t)
    {
        if constexpr (T::IsDouble)
            return t;
        else if constexpr (M == Irs::DS228)
            return unsigned(std::trunc(std::fma(200.0, t, 28.0)));
        else
            return unsigned(std::trunc(double(T::Max) * t));
    }
    static auto Alpha(double t)
    {
        if constexpr (T::IsDouble)
            return t;
        else
            return unsigned(std::trunc(double(T::Max) * t));
    }
};

// Writes every pixel of the handle's rect: level(x, y) gives the colour
// and alpha samples (or "outside": zero colour whatever the mask, alpha 0).
template <Irs::Map M, class LevelOf>
void Paint(IrsRas const& ras, unsigned char const* mask, LevelOf&& levelOf)
{
    using T = MapT<M>;
    using C = decltype(Level<M>::Colour(0.0));
    IrsBuf const& b = Store(ras);
    int const n = b.numComps();
    bool const alpha = b.alphaEnabled();
    IgcRect const& hr = ras.rect();
    if (hr.isEmpty())
        return;
    IgcRect const r = Moved(hr, ras.offset());
    IrsTAccessR<T::D> ca;
    IrsTAccessR<T::D> aa(true, false, true);
    ca.access(&b, r, r.mn());
    if (alpha)
        aa.access(&b, r, r.mn());
    auto c = ca.ptr();
    auto a = aa.ptr();
    for (int64_t y = 0; y < r.height(); ++y) {
        auto cp = c;
        auto ap = a;
        for (int64_t x = 0; x < r.width(); ++x) {
            C colour;
            C alphaSample;
            bool const inside = levelOf(hr.mn().x + x, hr.mn().y + y, colour, alphaSample);
            for (int k = 0; k < n; ++k)
                cp[k] = inside && mask[k] ? colour : C(T::Zero);
            if (alpha)
                ap[0] = alphaSample;
            if (x + 1 < r.width()) {
                cp += std::ptrdiff_t(ca.incs().x);
                if (alpha)
                    ap += std::ptrdiff_t(aa.incs().x);
            }
        }
        if (y + 1 < r.height()) {
            c += std::ptrdiff_t(ca.incs().y);
            if (alpha)
                a += std::ptrdiff_t(aa.incs().y);
        }
    }
    if (alpha)
        aa.unaccess();
    ca.unaccess();
}

}  // namespace

void IrsRas::test_makeAlphaRampBuf(unsigned char const* mask, int n) const
{
    IrsBuf const& b = store_();
    OnMap(b.map(), [&](auto tag) {
        constexpr Irs::Map M = decltype(tag)::value;
        using C = decltype(Level<M>::Colour(0.0));
        // The level tables hold 15 entries, and n = 0 would divide 0 by 0.
        if (n < 1 || n > 14)
            Irs::ThrowLogicError("Ramp step count outside 1 to 14", IGC_WHERE);
        C colour[15];
        C alpha[15];
        for (int i = 0; i <= n; ++i) {
            double const t = double(i) / double(n);
            colour[i] = Level<M>::Colour(t);
            alpha[i] = Level<M>::Alpha(t);
        }
        int64_t const top = rect_.mn().y;
        int64_t const height = rect_.height();
        Paint<M>(*this, mask, [&](int64_t, int64_t y, C& c, C& a) {
            int64_t L = (y - top) * (n + 1) / height;
            if (L > n)
                L = n;
            c = colour[L];
            a = alpha[L];
            return true;
        });
    });
}

void IrsRas::test_makeCircle(unsigned char const* mask) const
{
    IrsBuf const& b = store_();
    OnMap(b.map(), [&](auto tag) {
        constexpr Irs::Map M = decltype(tag)::value;
        using C = decltype(Level<M>::Colour(0.0));
        // Squared distances in 64 bits: the same as 32 wherever those suffice.
        int64_t const r = rect_.width() / 2;
        int64_t const r2 = r * r;
        IgcXY const mn = rect_.mn();
        C const full = Level<M>::Colour(1.0);
        C const fullAlpha = Level<M>::Alpha(1.0);
        C const noAlpha = Level<M>::Alpha(0.0);
        Paint<M>(*this, mask, [&](int64_t x, int64_t y, C& c, C& a) {
            int64_t const dx = x - mn.x - r;
            int64_t const dy = y - mn.y - r;
            int64_t const d2 = dx * dx + dy * dy;
            if (d2 > r2) {
                a = noAlpha;
                return false;
            }
            if (r2 - d2 <= 255) {
                c = full;
                a = fullAlpha;
                return true;
            }
            double const v = 1.0 - std::sqrt(double(d2)) / double(r);
            c = Level<M>::Colour(v);
            a = Level<M>::Alpha(v);
            return true;
        });
    });
}
