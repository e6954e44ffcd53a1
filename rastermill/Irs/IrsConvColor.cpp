/*
 * Converts rows of pixels between RGB, CMYK and light or ink grey, and brings colour that carries
 * three alphas under a single one. IrsConvSpaceFP and IrsConvRGBAAAFP choose a step, which then
 * runs on row descriptors, a pixel count and arg. A generic step turns arg->map into a template
 * argument once per call and walks the row on integer codes or reals. The 8-bit walks with fixed
 * strides have to give the same pixels as the general walks they replace. A pixel's samples are
 * read before it is written, which matters when rows share memory.
 */
#include "Irs/IrsConvColor.h"

#include "Irs/IrsCKR_LUT.h"

#include <algorithm>
#include <cmath>

using namespace IrsConvColor_detail;

#define IRS_STEP_ARGS_                                                                                     \
    IrsConvPAndI const *out, IrsConvConstPAndI const *in, IrsConvConstPAndI const *alpha [[maybe_unused]], \
        int count, IrsConvArgU const *arg [[maybe_unused]]

// ---- Black generation

template <class T>
void rgb2cmyk(T& c, T& m, T& y, T& k, uint16_t scale)
{
    if (scale == 0)
        Irs::ThrowLogicError("rgb2cmyk: scale 0", IGC_WHERE);
    // e is the grey part, the ink that C, M and Y have in common. For 8-bit inks 200, 150 and 100,
    // e is 100, the curve gives 2 + 36 * 30 / 64 = 18, and half of e comes off, leaving 150, 100,
    // 50 and black 18.
    unsigned const e = std::min({unsigned{c}, unsigned{m}, unsigned{y}});
    // Callers may pass k uninitialised, so it has to be written on this path too.
    if (e == 0) {
        k = 0;
        return;
    }
    unsigned const f = e / scale;
    unsigned curve;
    // The pieces join up: f = 64 gives 2, 128 gives 32, 192 gives 96 and 255 gives 255. The
    // default is reached only when the scale is too small for the sample, such as a large 16-bit
    // value with scale 1.
    switch (f / 64) {
    case 0: curve = f / 32; break;
    case 1: curve = 2 + (f - 64) * 30 / 64; break;
    case 2: curve = f - 96; break;
    case 3: curve = 96 + (f - 192) * 159 / 63; break;
    default: curve = 255; break;
    }
    k = T((curve % 256) * scale);
    // Under-colour removal takes half the grey part, not k.
    unsigned const half = e / 2;
    c = T(c - half);
    m = T(m - half);
    y = T(y - half);
}

template void rgb2cmyk<unsigned char>(unsigned char&, unsigned char&, unsigned char&, unsigned char&, uint16_t);
template void rgb2cmyk<unsigned short>(unsigned short&, unsigned short&, unsigned short&, unsigned short&,
                                       uint16_t);

namespace {

// The black curve of rgb2cmyk without its truncations, on a real 0..255.
double BlackCurve(double f) noexcept
{
    // Below 64 the result keeps its fraction: 48 gives 1.5 where the integer curve gives 1. From
    // 255 up it stays at 255, which holds k at 1.0 when reals run past their range.
    if (f < 64)
        return f / 32;
    if (f < 128)
        return 2 + (f - 64) * 30 / 64;
    if (f < 192)
        return f - 96;
    if (f < 255)
        return 96 + (f - 192) * 159 / 63;
    return 255;
}

// RGB to CMYK in one map. The maps narrower than a byte go through the 8-bit
// curve: up by repeating the bit pattern, back rounded to nearest, as the
// value-map steps do, so the result equals the 8-bit one mapped down.
template <Irs::Map M, class Code>
void CmykFromRgb(Code r, Code g, Code b, Code (&cmyk)[4])
{
    using S = Sample<M>;
    if constexpr (M == Irs::MapDouble) {
        double c = 1.0 - r, m = 1.0 - g, y = 1.0 - b;
        double const e = std::min({c, m, y});
        double k = 0.0;
        if (e > 0) {
            k = BlackCurve(e * 255) / 255;
            c -= e / 2;
            m -= e / 2;
            y -= e / 2;
        }
        cmyk[0] = c, cmyk[1] = m, cmyk[2] = y, cmyk[3] = k;
    } else if constexpr (M == Irs::Normal16) {
        uint16_t c = uint16_t(65535 - r), m = uint16_t(65535 - g), y = uint16_t(65535 - b), k;
        rgb2cmyk<unsigned short>(c, m, y, k, 257);
        cmyk[0] = c, cmyk[1] = m, cmyk[2] = y, cmyk[3] = k;
    } else if constexpr (S::packed) {
        // With a mask of 15 the factor is 17, so code 9 becomes 153, its four bits repeated. On
        // the way back (153 * 15 + 127) / 255 gives 9 again.
        constexpr unsigned up = 255 / S::mask;
        uint8_t v[4] = {uint8_t(S::comp(r) * up), uint8_t(S::comp(g) * up), uint8_t(S::comp(b) * up), 0};
        rgb2cmyk<unsigned char>(v[0], v[1], v[2], v[3], 1);
        for (int i = 0; i < 4; ++i)
            cmyk[i] = (unsigned{v[i]} * S::mask + 127) / 255;
    } else {
        // Normal8, and DS228 on its codes.
        uint8_t c = uint8_t(S::comp(r)), m = uint8_t(S::comp(g)), y = uint8_t(S::comp(b)), k;
        rgb2cmyk<unsigned char>(c, m, y, k, 1);
        cmyk[0] = c, cmyk[1] = m, cmyk[2] = y, cmyk[3] = k;
    }
}

// The weighted grey of the BW steps: 0.30, 0.59, 0.11 of C, M, Y scaled by
// 6.5536, each addition fused with its product.
inline double CmykWeight(double c, double m, double y) noexcept
{
    // The weights add up to 6.5536, so three equal inks come out at about their own value. Callers
    // on integer codes truncate the result, so a change of rounding here, such as separate
    // products and sums instead of std::fma, can move a pixel by one level.
    return std::fma(0.7209, y, std::fma(1.9661, c, 3.8666 * m)) / 6.5536;
}

}  // namespace

// ---- RGB to CMYK

namespace {

// rgb2cmyk on 8-bit samples (scale 1) with selects for the curve's pieces,
// so that a row vectorises. Without grey (e = 0) the curve and the half are
// 0, as rgb2cmyk's early exit leaves them.
inline void CmykFromRgb8(uint8_t* o, uint8_t const* i)
{
    unsigned const c = 255u - i[0], m = 255u - i[1], y = 255u - i[2];
    unsigned const e = std::min(c, std::min(m, y));
    // The operands are unsigned, so a piece that is evaluated but not selected may wrap, as e - 96
    // does for a small e, without harm.
    unsigned const curve = e < 64    ? e / 32
                           : e < 128 ? 2 + (e - 64) * 30 / 64
                           : e < 192 ? e - 96
                                     : 96 + (e - 192) * 159 / 63;
    unsigned const half = e / 2;
    o[0] = uint8_t(c - half);
    o[1] = uint8_t(m - half);
    o[2] = uint8_t(y - half);
    o[3] = uint8_t(curve);
}

}  // namespace

void IrsConvRGBToCMYK(IRS_STEP_ARGS_)
{
    auto pixel = [](uint8_t* o, uint8_t const* i) { CmykFromRgb8(o, i); };
    // A true result means that the row is done. Rows whose strides are not 3 or 4 samples in and 4
    // out fall to the general walk, which gets the same values from rgb2cmyk.
    if (arg->map == Irs::Normal8 && (EachPixelFixed<Irs::Normal8, 3, 4>(out, in, count, pixel) ||
                                     EachPixelFixed<Irs::Normal8, 4, 4>(out, in, count, pixel)))
        return;
    ForMap(arg->map, [&]<Irs::Map M>(MapC<M>) {
        EachPixel<M>(out, in, count, [](Out<M> const& o, In<M> const& i) {
            typename Sample<M>::Code v[4];
            CmykFromRgb<M>(i[0], i[1], i[2], v);
            for (int c = 0; c < 4; ++c)
                o.set(c, v[c]);
        });
    });
}

// Black is half of (alpha - max), with full under-colour removal, on
// premultiplied reals.
void IrsConvPreRGBToCMYK(IRS_STEP_ARGS_)
{
    ForMap(arg->map, [&]<Irs::Map M>(MapC<M>) {
        using S = Sample<M>;
        EachPixel<M>(out, in, alpha, count, [](Out<M> const& o, In<M> const& i, In<M> const& a) {
            double const av = S::real(a[0]);
            double const r = S::real(i[0]), g = S::real(i[1]), b = S::real(i[2]);
            // With alpha 1 and RGB 0.5, 0.25, 0, the maximum is 0.5, so k = 0.25, d = 0.75 and the
            // inks are 1/3, 2/3 and 1. Multiplied back, (1 - 1/3) * (1 - 0.25) is the red of 0.5
            // again.
            double const k = (av - std::max({r, g, b})) * 0.5;
            double const d = av - k;
            double c = 0, m = 0, y = 0, kk = 0;
            // d equals (alpha + max) / 2, so it is zero for a transparent pixel of colour zero.
            // All four inks then stay 0 and nothing is divided by zero.
            if (d != 0) {
                c = av - av * r / d;
                m = av - av * g / d;
                y = av - av * b / d;
                kk = k;
            }
            o.set(0, S::fromReal(c));
            o.set(1, S::fromReal(m));
            o.set(2, S::fromReal(y));
            o.set(3, S::fromReal(kk));
        });
    });
}

// ---- Three alphas to one: the result stands with the largest alpha.

void IrsConvRGBAAAToRGB(IRS_STEP_ARGS_)
{
    ForMap(arg->map, [&]<Irs::Map M>(MapC<M>) {
        using S = Sample<M>;
        EachPixel<M>(out, in, alpha, count, [](Out<M> const& o, In<M> const& i, In<M> const& a) {
            double const ar = S::real(a[0]), ag = S::real(a[1]), ab = S::real(a[2]);
            double const r = S::real(i[0]), g = S::real(i[1]), b = S::real(i[2]);
            double const k = std::max({ar, ag, ab});
            // A component is drawn towards mid-grey by its own alpha over the largest. Red 0.9
            // under alpha 0.5, with a largest alpha of 1.0, becomes 0.4 * 0.5 + 0.5 = 0.7. When
            // all three alphas are 0 the factors are 0 and the pixel becomes mid-grey.
            double const fr = k == 0 ? 0 : ar / k, fg = k == 0 ? 0 : ag / k, fb = k == 0 ? 0 : ab / k;
            o.set(0, S::fromReal((r - 0.5) * fr + 0.5));
            o.set(1, S::fromReal((g - 0.5) * fg + 0.5));
            o.set(2, S::fromReal((b - 0.5) * fb + 0.5));
        });
    });
}

void IrsConvPreRGBAAAToRGB(IRS_STEP_ARGS_)
{
    ForMap(arg->map, [&]<Irs::Map M>(MapC<M>) {
        using S = Sample<M>;
        EachPixel<M>(out, in, alpha, count, [](Out<M> const& o, In<M> const& i, In<M> const& a) {
            double const ar = S::real(a[0]), ag = S::real(a[1]), ab = S::real(a[2]);
            double const r = S::real(i[0]), g = S::real(i[1]), b = S::real(i[2]);
            double const k = std::max({ar, ag, ab});
            // The same mix on premultiplied values: the alpha that red lacks is filled with
            // mid-grey, so 0.45 under alpha 0.5 with k = 1 becomes 0.45 + 0.25 = 0.7. The cap
            // keeps a component from exceeding the new alpha k.
            o.set(0, S::fromReal(std::min(k, r + (k - ar) * 0.5)));
            o.set(1, S::fromReal(std::min(k, g + (k - ag) * 0.5)));
            o.set(2, S::fromReal(std::min(k, b + (k - ab) * 0.5)));
        });
    });
}

// ---- Grey to CMYK and RGB

void IrsConvBWToCMYK(IRS_STEP_ARGS_)
{
    ForMap(arg->map, [&]<Irs::Map M>(MapC<M>) {
        using S = Sample<M>;
        EachPixel<M>(out, in, count, [](Out<M> const& o, In<M> const& i) {
            // k is taken before the zeros are written, since o.set(0) would destroy i[0] if both
            // pixels start at the same place.
            auto const k = S::comp(i[0]);
            o.set(0, S::zero);
            o.set(1, S::zero);
            o.set(2, S::zero);
            o.set(3, k);
        });
    });
}

// Premultiplied white equals alpha, not the maximum, so black is what the grey leaves of alpha:
// alpha 200 and grey 50 give 150.
void IrsConvPreBWToCMYK(IRS_STEP_ARGS_)
{
    ForMap(arg->map, [&]<Irs::Map M>(MapC<M>) {
        using S = Sample<M>;
        EachPixel<M>(out, in, alpha, count, [](Out<M> const& o, In<M> const& i, In<M> const& a) {
            auto const k = S::sub(a[0], i[0]);
            o.set(0, S::zero);
            o.set(1, S::zero);
            o.set(2, S::zero);
            o.set(3, k);
        });
    });
}

// The sample already counts ink and becomes black unchanged. Premultiplied ink stays premultiplied
// this way, so IrsConvSpaceFP returns this step for both kinds of source.
void IrsConvWBToCMYK(IRS_STEP_ARGS_)
{
    ForMap(arg->map, [&]<Irs::Map M>(MapC<M>) {
        using S = Sample<M>;
        EachPixel<M>(out, in, count, [](Out<M> const& o, In<M> const& i) {
            auto const k = i[0];
            o.set(0, S::zero);
            o.set(1, S::zero);
            o.set(2, S::zero);
            o.set(3, k);
        });
    });
}

void IrsConvBWToRGB(IRS_STEP_ARGS_)
{
    ForMap(arg->map, [&]<Irs::Map M>(MapC<M>) {
        EachPixel<M>(out, in, count, [](Out<M> const& o, In<M> const& i) {
            auto const v = i[0];
            o.set(0, v);
            o.set(1, v);
            o.set(2, v);
        });
    });
}

void IrsConvWBToRGB(IRS_STEP_ARGS_)
{
    ForMap(arg->map, [&]<Irs::Map M>(MapC<M>) {
        using S = Sample<M>;
        EachPixel<M>(out, in, count, [](Out<M> const& o, In<M> const& i) {
            auto const v = S::comp(i[0]);
            o.set(0, v);
            o.set(1, v);
            o.set(2, v);
        });
    });
}

void IrsConvPreWBToRGB(IRS_STEP_ARGS_)
{
    ForMap(arg->map, [&]<Irs::Map M>(MapC<M>) {
        using S = Sample<M>;
        EachPixel<M>(out, in, alpha, count, [](Out<M> const& o, In<M> const& i, In<M> const& a) {
            auto const v = S::sub(a[0], i[0]);
            o.set(0, v);
            o.set(1, v);
            o.set(2, v);
        });
    });
}

// ---- RGB to grey: weights 2, 4, 1 over 7.

namespace {

// Integer division on the codes, real division in MapDouble.
template <Irs::Map M, class Code>
Code GreyOfRgb(Code r, Code g, Code b)
{
    // The weights sum to 7, so 255, 255, 255 stays 255. Integer codes truncate: 10, 20, 30 gives
    // 130 / 7 = 18.
    return (2 * r + 4 * g + b) / 7;
}

}  // namespace

void IrsConvRGBToBW(IRS_STEP_ARGS_)
{
    ForMap(arg->map, [&]<Irs::Map M>(MapC<M>) {
        if constexpr (!Sample<M>::packed) {
            using T = typename Sample<M>::Store;
            using C = typename Sample<M>::Code;
            auto grey = [](T* o, T const* i) { o[0] = T(GreyOfRgb<M>(C(i[0]), C(i[1]), C(i[2]))); };
            if (EachPixelFixed<M, 3, 1>(out, in, count, grey) || EachPixelFixed<M, 4, 1>(out, in, count, grey))
                return;
        }
        EachPixel<M>(out, in, count,
                     [](Out<M> const& o, In<M> const& i) { o.set(0, GreyOfRgb<M>(i[0], i[1], i[2])); });
    });
}

// Grey is formed first and complemented after, so the truncation falls on the light: 10, 20, 30
// gives 255 - 18 = 237, while weighing the complements would give 236.
void IrsConvRGBToWB(IRS_STEP_ARGS_)
{
    ForMap(arg->map, [&]<Irs::Map M>(MapC<M>) {
        using S = Sample<M>;
        EachPixel<M>(out, in, count,
                     [](Out<M> const& o, In<M> const& i) { o.set(0, S::comp(GreyOfRgb<M>(i[0], i[1], i[2]))); });
    });
}

void IrsConvPreRGBToWB(IRS_STEP_ARGS_)
{
    ForMap(arg->map, [&]<Irs::Map M>(MapC<M>) {
        using S = Sample<M>;
        EachPixel<M>(out, in, alpha, count, [](Out<M> const& o, In<M> const& i, In<M> const& a) {
            o.set(0, S::sub(a[0], GreyOfRgb<M>(i[0], i[1], i[2])));
        });
    });
}

// ---- CMYK to RGB and grey. In Normal8 the generic steps hand over to the
// dedicated 8-bit steps, so that both give the same pixels.

void IrsConvCMYKToRGB(IRS_STEP_ARGS_)
{
    if (arg->map == Irs::Normal8)
        return IrsConvCMYKToRGB_Normal8(out, in, alpha, count, arg);
    ForMap(arg->map, [&]<Irs::Map M>(MapC<M>) {
        using S = Sample<M>;
        if constexpr (M != Irs::Normal8) {
            S::prepare();
            EachPixel<M>(out, in, count, [](Out<M> const& o, In<M> const& i) {
                auto const k = S::comp(i[3]);
                auto const r = S::mul(S::comp(i[0]), k), g = S::mul(S::comp(i[1]), k), b = S::mul(S::comp(i[2]), k);
                o.set(0, r);
                o.set(1, g);
                o.set(2, b);
            });
        }
    });
}

void IrsConvCMYKToRGB_Normal8(IRS_STEP_ARGS_)
{
    // The table's entries computed, so that a row vectorises instead of
    // gathering: ((255 - c)(255 - k) + 128) / 255, where t / 255 equals
    // (t + 1 + t / 256) / 256 for every t up to 65153, all in 16 bits.
    auto pixel = [](uint8_t* o, uint8_t const* i) {
        unsigned const k = 255u - i[3];
        auto product = [k](unsigned c) {
            // The largest sum below is 65153 + 1 + 254 = 65408, which still fits. For c = 100 and
            // k = 50 with ink samples, t is 155 * 205 + 128 = 31903, and (31903 + 1 + 124) >> 8 is
            // 125.
            uint16_t const t = uint16_t((255u - c) * k + 128u);
            return uint8_t(uint16_t(t + 1u + (t >> 8)) >> 8);
        };
        uint8_t const r = product(i[0]), g = product(i[1]), b = product(i[2]);
        o[0] = r;
        o[1] = g;
        o[2] = b;
    };
    if (EachPixelFixed<Irs::Normal8, 4, 3>(out, in, count, pixel) ||
        EachPixelFixed<Irs::Normal8, 4, 4>(out, in, count, pixel))
        return;
    // Rows with other strides use the table, which rounds the same way, so the path taken does not
    // show in the pixels.
    IrsCKR_LUT const lut;
    EachPixel<Irs::Normal8>(out, in, count, [&lut](Out<Irs::Normal8> const& o, In<Irs::Normal8> const& i) {
        uint8_t const* row = lut.lut + i[3] * 256;
        unsigned const r = row[i[0]], g = row[i[1]], b = row[i[2]];
        o.set(0, r);
        o.set(1, g);
        o.set(2, b);
    });
}

void IrsConvCMYKToBW(IRS_STEP_ARGS_)
{
    if (arg->map == Irs::Normal8)
        return IrsConvCMYKToBW_Normal8(out, in, alpha, count, arg);
    ForMap(arg->map, [&]<Irs::Map M>(MapC<M>) {
        using S = Sample<M>;
        S::prepare();
        EachPixel<M>(out, in, count, [](Out<M> const& o, In<M> const& i) {
            if constexpr (M == Irs::MapDouble) {
                o.set(0, (1 - CmykWeight(i[0], i[1], i[2])) * (1 - i[3]));
            } else if constexpr (M != Irs::Normal8) {
                auto const t = unsigned(CmykWeight(i[0], i[1], i[2]));
                o.set(0, S::mul(S::comp(t), S::comp(i[3])));
            }
        });
    });
}

void IrsConvCMYKToBW_Normal8(IRS_STEP_ARGS_)
{
    EachPixel<Irs::Normal8>(out, in, count, [](Out<Irs::Normal8> const& o, In<Irs::Normal8> const& i) {
        auto const t = unsigned(CmykWeight(i[0], i[1], i[2]));
        // This truncates where the table rounds: t = 100 and ink 50 give 155 * 205 / 255 = 124,
        // while the table holds 125. Switching to the table would change pixels.
        o.set(0, (255 - t) * (255 - i[3]) / 255);
    });
}

void IrsConvCMYKToWB(IRS_STEP_ARGS_)
{
    if (arg->map == Irs::Normal8)
        return IrsConvCMYKToWB_Normal8(out, in, alpha, count, arg);
    ForMap(arg->map, [&]<Irs::Map M>(MapC<M>) {
        using S = Sample<M>;
        S::prepare();
        EachPixel<M>(out, in, count, [](Out<M> const& o, In<M> const& i) {
            if constexpr (M == Irs::MapDouble) {
                o.set(0, 1 - (1 - (i[0] + i[1] + i[2]) / 3) * (1 - i[3]));
            } else if constexpr (M != Irs::Normal8) {
                auto const t = (i[0] + i[1] + i[2]) / 3;
                o.set(0, S::comp(S::mul(S::comp(t), S::comp(i[3]))));
            }
        });
    });
}

void IrsConvCMYKToWB_Normal8(IRS_STEP_ARGS_)
{
    IrsCKR_LUT const lut;
    EachPixel<Irs::Normal8>(out, in, count, [&lut](Out<Irs::Normal8> const& o, In<Irs::Normal8> const& i) {
        unsigned const t = (i[0] + i[1] + i[2]) / 3;
        // The table gives the light that t and black leave, and the complement turns it back into
        // ink. Inks 90, 60, 30 without black give t = 60, the entry 195 and the result 60.
        o.set(0, 255u - lut.lut[t * 256 + i[3]]);
    });
}

// ---- Selectors

namespace {

enum class Side { Other, RGB, CMYK, BW, WB };

Side SideOf(Irs::PixelTypeId t) noexcept
{
    // NoPixelTypeId's descriptor row says CG_RGB, but it has no pixels.
    if (t <= Irs::NoPixelTypeId || t >= Irs::MaxPixelTypeId)
        return Side::Other;
    switch (Irs::GroupOf(t)) {
    case Irs::CG_RGB: return Side::RGB;
    case Irs::CG_CMYK: return Side::CMYK;
    case Irs::CG_Mono: return Irs::IsAdditiveOf(t) ? Side::BW : Side::WB;
    default: return Side::Other;
    }
}

}  // namespace

// Throws for a pair without a step, including two types on the same side and BW to WB. WB to CMYK,
// BW to RGB and RGB to BW use the plain step for premultiplied sources too, because alpha passes
// through a copy or a weighted sum. usesAlpha may be null; it is set to true when the step reads
// alpha but is not cleared otherwise, so the caller has to initialise it.
IrsConvFP IrsConvSpaceFP(Irs::PixelTypeId dst, Irs::PixelTypeId src, Irs::Map map, bool premultiplied,
                         bool* usesAlpha)
{
    Side const d = SideOf(dst), s = SideOf(src);
    IrsConvFP f = nullptr;
    bool pre = false;
    bool const n8 = map == Irs::Normal8;
    if (d == Side::CMYK) {
        if (s == Side::RGB)
            f = premultiplied ? (pre = true, IrsConvPreRGBToCMYK) : IrsConvRGBToCMYK;
        else if (s == Side::BW)
            f = premultiplied ? (pre = true, IrsConvPreBWToCMYK) : IrsConvBWToCMYK;
        else if (s == Side::WB)
            f = IrsConvWBToCMYK;
    } else if (d == Side::RGB) {
        if (s == Side::CMYK)
            f = n8 ? IrsConvCMYKToRGB_Normal8 : IrsConvCMYKToRGB;
        else if (s == Side::BW)
            f = IrsConvBWToRGB;
        else if (s == Side::WB)
            f = premultiplied ? (pre = true, IrsConvPreWBToRGB) : IrsConvWBToRGB;
    } else if (d == Side::BW) {
        if (s == Side::RGB)
            f = IrsConvRGBToBW;
        else if (s == Side::CMYK)
            f = n8 ? IrsConvCMYKToBW_Normal8 : IrsConvCMYKToBW;
    } else if (d == Side::WB) {
        if (s == Side::RGB)
            f = premultiplied ? (pre = true, IrsConvPreRGBToWB) : IrsConvRGBToWB;
        else if (s == Side::CMYK)
            f = n8 ? IrsConvCMYKToWB_Normal8 : IrsConvCMYKToWB;
    }
    if (!f)
        Irs::ThrowLogicError("No Colorspace Transform", IGC_WHERE);
    if (pre && usesAlpha)
        *usesAlpha = true;
    return f;
}

// Both steps read three alphas per pixel, so an alpha row is needed whichever is returned.
IrsConvFP IrsConvRGBAAAFP(bool premultiplied)
{
    return premultiplied ? IrsConvPreRGBAAAToRGB : IrsConvRGBAAAToRGB;
}
