#pragma once
// Per-sample premultiplication rules, one struct per value map, shared by the
// raster premultiplication and inversion loops and by pixel values.
//
//   Mul(s, a): colour s multiplied by alpha a.
//   Div(s, a): colour s divided by alpha a; saturates at the maximum when s
//              is not below a, and a zero alpha gives the maximum (0.0 for
//              the floating maps), which is what a lone pixel receives.
//   Inv(s):    the inverse of an unmultiplied value.
// Max is the alpha one, Zero the colour zero. Prepare() builds the tables the
// rules read; call it before the first sample.

#include "Igc/IgcSampleTypes.h"
#include "IgcMath/IgcValueMap.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsTypes.h"

#include <cstdint>

namespace IrsPremul_detail {

template <Irs::Map M>
struct Rule;

// 1-, 2- and 4-bit samples: Mul and Div read the 4 x 4 and 16 x 16 tables,
// product tables by [s][a], quotient tables by [a][s].
template <int Bits, class MulT, class DivT>
struct PackedRule {
    using Sample = unsigned;
    static constexpr IgcDataTypeId D = IgcDataTypeId(Bits == 2 ? IgcDtBit2Id : IgcDtBit4Id);
    static constexpr unsigned Max = (1u << Bits) - 1;
    static constexpr unsigned Zero = 0;
    static void Prepare() noexcept
    {
        MulT m;
        DivT d;
        (void)m;
        (void)d;
    }
    static unsigned Mul(unsigned s, unsigned a) noexcept { return MulT::Array_[s * (Max + 1) + a]; }
    static unsigned Div(unsigned s, unsigned a) noexcept { return DivT::Array_[a * (Max + 1) + s]; }
    static unsigned Inv(unsigned s) noexcept { return Max - s; }
};

template <>
struct Rule<Irs::Normal1> {
    using Sample = unsigned;
    static constexpr IgcDataTypeId D = IgcDtBit1Id;
    static constexpr unsigned Max = 1;
    static constexpr unsigned Zero = 0;
    static void Prepare() noexcept {}
    static unsigned Mul(unsigned s, unsigned a) noexcept { return s & a; }
    static unsigned Div(unsigned s, unsigned a) noexcept { return a ? s : 1u; }
    static unsigned Inv(unsigned s) noexcept { return s ^ 1u; }
};

template <>
struct Rule<Irs::Normal2> : PackedRule<2, IgcMulNormal2, IgcDivNormal2> {};
template <>
struct Rule<Irs::Normal4> : PackedRule<4, IgcMulNormal4, IgcDivNormal4> {};

template <>
struct Rule<Irs::Normal8> {
    using Sample = IgcUChar;
    static constexpr IgcDataTypeId D = IgcDtBit8Id;
    static constexpr IgcUChar Max = 255;
    static constexpr IgcUChar Zero = 0;
    static void Prepare() noexcept
    {
        IgcMulNormal8 m;
        IgcDivNormal8 d;
        (void)m;
        (void)d;
    }
    static IgcUChar Mul(unsigned s, unsigned a) noexcept { return IgcMulNormal8::Array_[s * 256 + a]; }
    static IgcUChar Div(unsigned s, unsigned a) noexcept { return IgcDivNormal8::Array_[a * 256 + s]; }
    static IgcUChar Inv(unsigned s) noexcept { return IgcUChar(255 - s); }
};

template <>
struct Rule<Irs::Normal16> {
    using Sample = IgcUShort;
    static constexpr IgcDataTypeId D = IgcDtBit16Id;
    static constexpr IgcUShort Max = 65535;
    static constexpr IgcUShort Zero = 0;
    static void Prepare() noexcept {}
    // (x + 32767) / 65535 without a division: 0x80008001 is 2^47 / 65535
    // rounded up, exact for every x up to 65535^2 + 32767.
    static IgcUShort Mul(unsigned s, unsigned a) noexcept
    {
        uint64_t const x = uint64_t(s) * a + 32767;
        return IgcUShort((x * 0x80008001ull) >> 47);
    }
    static IgcUShort Div(unsigned s, unsigned a) noexcept
    {
        if (s >= a)
            return Max;
        return IgcUShort((65535u * s + a / 2) / a);
    }
    static IgcUShort Inv(unsigned s) noexcept { return IgcUShort(65535 - s); }
};

// DS228 colour with an 8-bit alpha; both tables are indexed [a][code].
template <>
struct Rule<Irs::DS228> {
    using Sample = IgcUChar;
    static constexpr IgcDataTypeId D = IgcDtBit8Id;
    static constexpr IgcUChar Max = 255;
    static constexpr IgcUChar Zero = 28;
    static void Prepare() noexcept
    {
        IgcMulDS228A m;
        IgcDivDS228A d;
        (void)m;
        (void)d;
    }
    static IgcUChar Mul(unsigned s, unsigned a) noexcept { return IgcMulDS228A::Array_[a * 256 + s]; }
    static IgcUChar Div(unsigned s, unsigned a) noexcept { return IgcDivDS228A::Array_[a * 256 + s]; }
    // 256 - s keeps 128 in place; code 0 has no image in the byte and takes
    // the top code.
    static IgcUChar Inv(unsigned s) noexcept { return s == 0 ? IgcUChar(255) : IgcUChar(256 - s); }
};

template <class T>
struct FloatRule {
    using Sample = T;
    static constexpr T Max = 1;
    static constexpr T Zero = 0;
    static void Prepare() noexcept {}
    static T Mul(T s, T a) noexcept { return s * a; }
    static T Div(T s, T a) noexcept { return a == T(0) ? T(0) : s / a; }
    static T Inv(T s) noexcept { return T(1) - s; }
};

template <>
struct Rule<Irs::MapDouble> : FloatRule<double> {
    static constexpr IgcDataTypeId D = IgcDtDoubleId;
};

// Only pixel values premultiply these; no raster loop reaches them.
template <>
struct Rule<Irs::MapFloat> : FloatRule<float> {
    static constexpr IgcDataTypeId D = IgcDtFloatId;
};

template <>
struct Rule<Irs::MapComplex> {
    using Sample = IgcComplex;
    static constexpr IgcDataTypeId D = IgcDtComplexId;
    static constexpr IgcComplex Max = {1.0, 0.0};
    static constexpr IgcComplex Zero = {0.0, 0.0};
    static void Prepare() noexcept {}
    static IgcComplex Mul(IgcComplex v, IgcComplex a) noexcept
    {
        return {v.r_ * a.r_ - v.i_ * a.i_, v.r_ * a.i_ + v.i_ * a.r_};
    }
    static IgcComplex Div(IgcComplex v, IgcComplex a) noexcept
    {
        double const d = a.r_ * a.r_ + a.i_ * a.i_;
        if (d == 0.0)
            return Zero;
        return {(v.r_ * a.r_ + v.i_ * a.i_) / d, (v.i_ * a.r_ - v.r_ * a.i_) / d};
    }
    static IgcComplex Inv(IgcComplex v) noexcept { return {1.0 - v.r_, -v.i_}; }
};

// Calls f(std::integral_constant-like tag) with the rule of the maps the
// raster loops handle; any other map fails before anything is touched.
template <Irs::Map M>
struct MapTag {
    static constexpr Irs::Map value = M;
};

template <class F>
void SwitchRasterMap(Irs::Map m, F&& f)
{
    switch (m) {
    case Irs::Normal1: return f(MapTag<Irs::Normal1>{});
    case Irs::Normal2: return f(MapTag<Irs::Normal2>{});
    case Irs::Normal4: return f(MapTag<Irs::Normal4>{});
    case Irs::Normal8: return f(MapTag<Irs::Normal8>{});
    case Irs::Normal16: return f(MapTag<Irs::Normal16>{});
    case Irs::DS228: return f(MapTag<Irs::DS228>{});
    case Irs::MapDouble: return f(MapTag<Irs::MapDouble>{});
    default: Irs::ThrowUnsupported("Unexpected Irs::Map", IGC_WHERE);
    }
}

// Visits the pixels of a w x h area row by row: g(colour, alpha) for each,
// the pointers moved by the access increments. Rows advance from their own
// start, and nothing is stepped past the last pixel, so no address outside
// the area is ever formed.
template <class CP, class AP, class G>
void ForEachPixel(CP c, IgcXY cIncs, AP a, IgcXY aIncs, int64_t w, int64_t h, G&& g)
{
    for (int64_t y = 0; y < h; ++y) {
        CP cp = c;
        AP ap = a;
        for (int64_t x = 0; x < w; ++x) {
            g(cp, ap);
            if (x + 1 < w) {
                cp += std::ptrdiff_t(cIncs.x);
                ap += std::ptrdiff_t(aIncs.x);
            }
        }
        if (y + 1 < h) {
            c += std::ptrdiff_t(cIncs.y);
            a += std::ptrdiff_t(aIncs.y);
        }
    }
}

// The rectangle r (store coordinates) cut to the store's own pixels.
inline IgcRect ClipToStore(IgcRect r, IgcXY dim) noexcept
{
    IgcRect const all(IgcXY(0, 0), dim);
    r.intersect1D(all, IgcCoordIndex_X);
    r.intersect1D(all, IgcCoordIndex_Y);
    return r;
}

}  // namespace IrsPremul_detail
