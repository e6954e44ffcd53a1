#pragma once
// Colour-group steps: rows of pixels between RGB, CMYK, grey (BW, zero is
// black) and inverted grey (WB, zero is white), the premultiplied variants,
// and RGB with one alpha per component into RGB with one alpha. Fixed
// formulas, no colour management.
//
// Every step works in the map of its argument block (Normal1, Normal2,
// Normal4, Normal8, Normal16, DS228 or MapDouble; anything else throws
// IgcEx_Unsupported "Unexpected Irs::Map" before a pixel is written), reads
// components in canonical order (R G B, C M Y K, one grey) and reads every
// sample of a pixel before it writes it, so out == in is safe. Only the steps
// named IrsConvPre... and the two three-alpha steps read the alpha row.
//
// The row layout below is shared by the shuffle, copy, invert and
// alpha-plane steps.

#include "Irs/IrsConvStep.h"
#include "Irs/IrsTypes.h"

#include "Igc/IgcException.h"
#include "IgcMath/IgcValueMap.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#define IRS_CONV_COLOR_STEP_LIST(X)                                                                        \
    X(IrsConvRGBToCMYK) X(IrsConvPreRGBToCMYK) X(IrsConvRGBAAAToRGB) X(IrsConvPreRGBAAAToRGB)           \
    X(IrsConvBWToCMYK) X(IrsConvPreBWToCMYK) X(IrsConvWBToCMYK) X(IrsConvCMYKToRGB)                     \
    X(IrsConvCMYKToRGB_Normal8) X(IrsConvBWToRGB) X(IrsConvWBToRGB) X(IrsConvPreWBToRGB)                 \
    X(IrsConvRGBToBW) X(IrsConvCMYKToBW) X(IrsConvCMYKToBW_Normal8) X(IrsConvRGBToWB)                    \
    X(IrsConvPreRGBToWB) X(IrsConvCMYKToWB) X(IrsConvCMYKToWB_Normal8)

#define IRS_CONV_DECLARE_STEP_(name)                                                                       \
    void name(IrsConvPAndI const* out, IrsConvConstPAndI const* in, IrsConvConstPAndI const* alpha,        \
              int count, IrsConvArgU const* arg);
// The three _Normal8 steps handle Normal8 alone and ignore the map of the
// argument block; their generic twins hand Normal8 over to them.
IRS_CONV_COLOR_STEP_LIST(IRS_CONV_DECLARE_STEP_)
#undef IRS_CONV_DECLARE_STEP_

// Black generation on one pixel whose c, m, y hold complemented RGB: writes
// k from the black curve of min(c, m, y) / scale and removes half that
// minimum from c, m and y. scale brings the samples to 0..255 (1 for 8-bit,
// 257 for 16-bit samples). Instances: unsigned char, unsigned short.
template <class T>
void rgb2cmyk(T& c, T& m, T& y, T& k, uint16_t scale);

// The colour-group step from src's group to dst's in the working map; sets
// *usesAlpha when the step reads the alpha row, else leaves it. A pairing
// without a step throws IgcEx_LogicError "No Colorspace Transform".
IrsConvFP IrsConvSpaceFP(Irs::PixelTypeId dst, Irs::PixelTypeId src, Irs::Map map, bool premultiplied,
                         bool* usesAlpha);
// Three alphas into one.
IrsConvFP IrsConvRGBAAAFP(bool premultiplied);

// The fixed-layout row loops are compiled twice, for the baseline processor
// and for x86-64-v3 (AVX2, FMA), and the copy is chosen once when the
// library loads. The results are the same: integer arithmetic is exact, no
// real expression is contracted (-ffp-contract=off), and std::fma rounds once
// either way, in one instruction or in the library call. Not under
// ThreadSanitizer: the load-time choice runs before its runtime is ready.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) && \
    !defined(__SANITIZE_THREAD__)
#define IRS_CONV_ROW_CLONES [[gnu::target_clones("arch=x86-64-v3", "default")]]
#else
#define IRS_CONV_ROW_CLONES
#endif

// ---- Row access and sample arithmetic of the seven step maps.
namespace IrsConvColor_detail {

template <Irs::Map M>
using MapC = std::integral_constant<Irs::Map, M>;

// Calls f(MapC<M>{}) for the seven maps the steps handle; any other map
// throws before f runs.
template <class F>
inline void ForMap(Irs::Map m, F&& f)
{
    switch (m) {
    case Irs::Normal1: f(MapC<Irs::Normal1>{}); return;
    case Irs::Normal2: f(MapC<Irs::Normal2>{}); return;
    case Irs::Normal4: f(MapC<Irs::Normal4>{}); return;
    case Irs::Normal8: f(MapC<Irs::Normal8>{}); return;
    case Irs::Normal16: f(MapC<Irs::Normal16>{}); return;
    case Irs::DS228: f(MapC<Irs::DS228>{}); return;
    case Irs::MapDouble: f(MapC<Irs::MapDouble>{}); return;
    default: Irs::ThrowUnsupported("Unexpected Irs::Map", IGC_WHERE);
    }
}

// Integer write rule of the Normal maps: NaN and x <= 0 give 0.
template <unsigned Max>
inline unsigned NormalFromReal(double x) noexcept
{
    if (!(x > 0))
        return 0;
    if (x >= 1)
        return Max;
    return unsigned(std::floor(Max * x + 0.5));
}

// Sample facts of one map. Integer maps compute on unsigned codes; sub
// takes a difference in the sample width, without clamping.
template <Irs::Map M>
struct Sample;

template <unsigned Bits>
struct PackedSample {
    using Code = unsigned;
    static constexpr int bits = Bits;
    static constexpr bool packed = true;
    static constexpr unsigned mask = (1u << Bits) - 1;
    static constexpr Code zero = 0;
    static constexpr Code one = mask;
    static constexpr Code comp(Code x) noexcept { return mask - x; }
    static constexpr Code sub(Code a, Code b) noexcept { return (a - b) & mask; }
    static double real(Code x) noexcept { return double(x) / mask; }
};

template <>
struct Sample<Irs::Normal1> : PackedSample<1> {
    static void prepare() noexcept {}
    static constexpr Code mul(Code x, Code y) noexcept { return x & y; }
    static Code fromReal(double x) noexcept { return x >= 0.5 ? 1 : 0; }
};

template <>
struct Sample<Irs::Normal2> : PackedSample<2> {
    static void prepare() noexcept { IgcMulNormal2 build; }
    static Code mul(Code x, Code y) noexcept { return IgcMulNormal2::Array_[x * 4 + y]; }
    static Code fromReal(double x) noexcept { return NormalFromReal<3>(x); }
};

template <>
struct Sample<Irs::Normal4> : PackedSample<4> {
    static void prepare() noexcept { IgcMulNormal4 build; }
    static Code mul(Code x, Code y) noexcept { return IgcMulNormal4::Array_[x * 16 + y]; }
    static Code fromReal(double x) noexcept { return NormalFromReal<15>(x); }
};

template <>
struct Sample<Irs::Normal8> {
    using Code = unsigned;
    using Store = uint8_t;
    static constexpr bool packed = false;
    static constexpr Code zero = 0;
    static constexpr Code one = 255;
    static void prepare() noexcept {}
    static constexpr Code comp(Code x) noexcept { return 255 - x; }
    static constexpr Code sub(Code a, Code b) noexcept { return (a - b) & 255; }
    static double real(Code x) noexcept { return double(x) / 255; }
    static Code fromReal(double x) noexcept { return NormalFromReal<255>(x); }
};

template <>
struct Sample<Irs::Normal16> {
    using Code = unsigned;
    using Store = uint16_t;
    static constexpr bool packed = false;
    static constexpr Code zero = 0;
    static constexpr Code one = 65535;
    static void prepare() noexcept {}
    static constexpr Code comp(Code x) noexcept { return 65535 - x; }
    static constexpr Code sub(Code a, Code b) noexcept { return (a - b) & 65535; }
    static constexpr Code mul(Code x, Code y) noexcept { return uint32_t(x * y + 32767u) / 65535u; }
    static double real(Code x) noexcept { return double(x) / 65535; }
    static Code fromReal(double x) noexcept { return NormalFromReal<65535>(x); }
};

template <>
struct Sample<Irs::DS228> {
    using Code = unsigned;
    using Store = uint8_t;
    static constexpr bool packed = false;
    static constexpr Code zero = 28;
    static constexpr Code one = 228;
    static void prepare() noexcept { IgcMulDS228 build; }
    // 256 - x; code 0 would give 256, which the byte cannot hold.
    static constexpr Code comp(Code x) noexcept { return x == 0 ? 255 : 256 - x; }
    static constexpr Code sub(Code a, Code b) noexcept { return (a - b) & 255; }
    static Code mul(Code x, Code y) noexcept { return IgcMulDS228::Array_[x * 256 + y]; }
    static double real(Code x) noexcept { return (double(x) - 28) / 200; }
    static Code fromReal(double x) noexcept
    {
        if (!(x > -0.14))
            return 0;
        if (x >= 1.135)
            return 255;
        return unsigned(std::floor(200 * x + 28.5));
    }
};

template <>
struct Sample<Irs::MapDouble> {
    using Code = double;
    using Store = double;
    static constexpr bool packed = false;
    static constexpr Code zero = 0.0;
    static constexpr Code one = 1.0;
    static void prepare() noexcept {}
    static constexpr Code comp(Code x) noexcept { return 1.0 - x; }
    static constexpr Code sub(Code a, Code b) noexcept { return a - b; }
    static constexpr Code mul(Code x, Code y) noexcept { return x * y; }
    static double real(Code x) noexcept { return x; }
    static Code fromReal(double x) noexcept { return x; }
};

// A read or write position in a row of map M. Component i of the current
// pixel is i samples after its first; next() moves on by the increment.
template <Irs::Map M, bool Writable, bool Packed = Sample<M>::packed>
class Row;

template <Irs::Map M, bool Writable>
class Row<M, Writable, true> {
    using S = Sample<M>;
    using Byte = std::conditional_t<Writable, uint8_t, uint8_t const>;
    using Rec = std::conditional_t<Writable, IrsConvPAndI, IrsConvConstPAndI>;

public:
    explicit Row(Rec const& r) noexcept : p_(static_cast<Byte*>(r.p)), o_(r.bitOff), inc_(r.inc) {}

    unsigned operator[](int i) const noexcept
    {
        int const bit = o_ + i * S::bits;
        return (unsigned{p_[bit >> 3]} >> (8 - S::bits - (bit & 7))) & S::mask;
    }
    void set(int i, unsigned v) const noexcept
    {
        int const bit = o_ + i * S::bits;
        unsigned const shift = unsigned(8 - S::bits - (bit & 7));
        Byte& b = p_[bit >> 3];
        b = uint8_t((b & ~(S::mask << shift)) | ((v & S::mask) << shift));
    }
    // Floor division: a negative increment walks back across bytes.
    void next() noexcept
    {
        std::ptrdiff_t const bit = o_ + inc_ * std::ptrdiff_t{S::bits};
        std::ptrdiff_t bytes = bit / 8;
        std::ptrdiff_t rest = bit % 8;
        if (rest < 0) {
            rest += 8;
            --bytes;
        }
        p_ += bytes;
        o_ = int(rest);
    }
    bool sameStart(IrsConvConstPAndI const& r) const noexcept { return p_ == r.p && o_ == r.bitOff; }

private:
    Byte* p_;
    int o_;
    std::ptrdiff_t inc_;
};

template <Irs::Map M, bool Writable>
class Row<M, Writable, false> {
    using S = Sample<M>;
    using Store = std::conditional_t<Writable, typename S::Store, typename S::Store const>;
    using Rec = std::conditional_t<Writable, IrsConvPAndI, IrsConvConstPAndI>;

public:
    explicit Row(Rec const& r) noexcept : p_(static_cast<Store*>(r.p)), inc_(r.inc) {}

    typename S::Code operator[](int i) const noexcept { return p_[i]; }
    void set(int i, typename S::Code v) const noexcept { p_[i] = typename S::Store(v); }
    void next() noexcept { p_ += inc_; }
    bool sameStart(IrsConvConstPAndI const& r) const noexcept { return p_ == r.p; }

private:
    Store* p_;
    std::ptrdiff_t inc_;
};

template <Irs::Map M>
using In = Row<M, false>;
template <Irs::Map M>
using Out = Row<M, true>;

// Runs f(out, in) over count pixels, then advances both rows.
template <Irs::Map M, class F>
inline void EachPixel(IrsConvPAndI const* out, IrsConvConstPAndI const* in, int count, F&& f)
{
    Out<M> o(*out);
    In<M> i(*in);
    for (int k = 0; k < count; ++k, o.next(), i.next())
        f(o, i);
}

// The same with the alpha row: f(out, in, alpha).
template <Irs::Map M, class F>
inline void EachPixel(IrsConvPAndI const* out, IrsConvConstPAndI const* in, IrsConvConstPAndI const* alpha,
                      int count, F&& f)
{
    if (count <= 0)
        return;
    Out<M> o(*out);
    In<M> i(*in);
    In<M> a(*alpha);
    for (int k = 0; k < count; ++k, o.next(), i.next(), a.next())
        f(o, i, a);
}

// Rows of whole elements whose increments are SI and SO and that share no
// byte: f(o, i) gets plain pointers to each pixel's samples, and the loop
// knows its strides and that nothing aliases, so the compiler can vectorise
// it. Returns false, having done nothing, for any other layout; the caller
// then walks the rows as usual.
template <class T, int SI, int SO, class F>
IRS_CONV_ROW_CLONES inline void FixedRun(T* __restrict o, T const* __restrict i, int count, F& f)
{
    for (std::ptrdiff_t k = 0; k < count; ++k)
        f(o + k * SO, i + k * SI);
}

template <Irs::Map M, int SI, int SO, class F>
inline bool EachPixelFixed(IrsConvPAndI const* out, IrsConvConstPAndI const* in, int count, F&& f)
{
    if constexpr (Sample<M>::packed) {
        return false;
    } else {
        using T = typename Sample<M>::Store;
        if (in->inc != SI || out->inc != SO || count <= 0)
            return false;
        auto const ob = reinterpret_cast<std::uintptr_t>(out->p), ib = reinterpret_cast<std::uintptr_t>(in->p);
        std::uintptr_t const oe = ob + std::uintptr_t(count) * SO * sizeof(T);
        std::uintptr_t const ie = ib + std::uintptr_t(count) * SI * sizeof(T);
        if (ob < ie && ib < oe)
            return false;
        FixedRun<T, SI, SO>(static_cast<T*>(out->p), static_cast<T const*>(in->p), count, f);
        return true;
    }
}

// The same for a step run in place (out and in at one address with one
// increment): each pixel is read and written through the one pointer.
template <class T, int S, class F>
IRS_CONV_ROW_CLONES inline void FixedRunInPlace(T* p, int count, F& f)
{
    for (std::ptrdiff_t k = 0; k < count; ++k)
        f(p + k * S, p + k * S);
}

template <Irs::Map M, int S, class F>
inline bool EachPixelFixedInPlace(IrsConvPAndI const* out, IrsConvConstPAndI const* in, int count, F&& f)
{
    if constexpr (Sample<M>::packed) {
        return false;
    } else {
        if (in->inc != S || out->inc != S || out->p != in->p || count <= 0)
            return false;
        FixedRunInPlace<typename Sample<M>::Store, S>(static_cast<typename Sample<M>::Store*>(out->p), count, f);
        return true;
    }
}

}  // namespace IrsConvColor_detail
