/*
 * Moves or complements samples between rows of the same map, and turns one alpha into three or
 * three into one. IrsConvCopyFP selects a copy step by map, and IrsConvNAFP selects an alpha step
 * by the source's component count and the sense of both types. Inside a step the map and the
 * component count become template arguments before the walk starts. Copying and inverting try
 * fixed-stride walks first, whose false result means that nothing was done and the general walk
 * has to follow.
 */
#include "Irs/IrsConvCopy.h"

#include "Irs/IrsConvColor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

using namespace IrsConvColor_detail;

#define IRS_COPY_ARGS_                                                                                     \
    IrsConvPAndI const *out, IrsConvConstPAndI const *in, IrsConvConstPAndI const *alpha [[maybe_unused]], \
        int count, IrsConvArgU const *arg

namespace {

// Calls f(std::integral_constant<int, N>{}) for a component count N of 1 to
// 6, once per call rather than per pixel; any other count does nothing.
template <class F>
void ForComps(int n, F&& f)
{
    switch (n) {
    case 1: f(std::integral_constant<int, 1>{}); return;
    case 2: f(std::integral_constant<int, 2>{}); return;
    case 3: f(std::integral_constant<int, 3>{}); return;
    case 4: f(std::integral_constant<int, 4>{}); return;
    case 5: f(std::integral_constant<int, 5>{}); return;
    case 6: f(std::integral_constant<int, 6>{}); return;  // the GenericSix types
    default: return;
    }
}

// Applies op to the first N components of every pixel, highest first, after
// reading them all.
template <Irs::Map M, int N, class Op>
void EachComp(IrsConvPAndI const* out, IrsConvConstPAndI const* in, int count, Op op)
{
    EachPixel<M>(out, in, count, [op](Out<M> const& o, In<M> const& i) {
        // Buffering the whole pixel keeps op's inputs intact when o and i are the same pixel, as
        // in an inversion in place.
        typename Sample<M>::Code v[N];
        for (int j = 0; j < N; ++j)
            v[j] = i[j];
        for (int j = N - 1; j >= 0; --j)
            o.set(j, op(v[j]));
    });
}

// Rows of whole elements that share no byte: one memcpy when both are
// packed tight, fixed-stride loops for three components in pixels of three
// or four (the padded types). False leaves the row to the general walk.
template <Irs::Map M>
bool CopyFixed(IrsConvPAndI const* out, IrsConvConstPAndI const* in, int count, int n)
{
    using T = typename Sample<M>::Store;
    // A negative count has to stop here, because the conversion to size_t below would turn it into
    // a huge byte count.
    if (count <= 0 || n < 1 || n > 6)
        return false;
    if (in->inc == n && out->inc == n) {
        std::size_t const bytes = std::size_t(count) * std::size_t(n) * sizeof(T);
        // memcpy needs disjoint ranges. The addresses are compared as integers, since ordering
        // pointers into unrelated arrays with < is unspecified. Four pixels of three 16-bit
        // samples take 24 bytes: rows 24 bytes apart pass, rows 22 apart go to the general walk.
        auto const o = reinterpret_cast<std::uintptr_t>(out->p), i = reinterpret_cast<std::uintptr_t>(in->p);
        if (o < i + bytes && i < o + bytes)
            return false;
        std::memcpy(out->p, in->p, bytes);
        return true;
    }
    if constexpr (M == Irs::MapDouble) {
        return false;
    } else {
        if (n != 3)
            return false;
        // Three samples are written and no more, so the fourth element of a padded output pixel
        // keeps its old value.
        auto three = [](T* o, T const* i) {
            T const a = i[0], b = i[1], c = i[2];
            o[0] = a;
            o[1] = b;
            o[2] = c;
        };
        return EachPixelFixed<M, 4, 3>(out, in, count, three) || EachPixelFixed<M, 3, 4>(out, in, count, three) ||
               EachPixelFixed<M, 4, 4>(out, in, count, three);
    }
}

template <Irs::Map M>
void Copy(IrsConvPAndI const* out, IrsConvConstPAndI const* in, int count, IrsConvArgU const* arg)
{
    // In place there is nothing to move.
    if (Out<M>(*out).sameStart(*in))
        return;
    if constexpr (!Sample<M>::packed) {
        if (CopyFixed<M>(out, in, count, arg->nComps))
            return;
    }
    ForComps(arg->nComps, [&]<int N>(std::integral_constant<int, N>) {
        if constexpr (M == Irs::MapDouble) {
            // Moved as 64-bit words, never interpreted: NaN payloads survive.
            auto* o = static_cast<unsigned char*>(out->p);
            auto const* i = static_cast<unsigned char const*>(in->p);
            // The increments count doubles, hence the factor 8 for bytes. They are widened before
            // the product, so it is not formed in int.
            std::ptrdiff_t const oi = std::ptrdiff_t{out->inc} * 8, ii = std::ptrdiff_t{in->inc} * 8;
            for (int k = 0; k < count; ++k, o += oi, i += ii) {
                // Going through v means that neither memcpy sees overlapping ranges, even where
                // the two pixels overlap.
                unsigned char v[N * 8];
                std::memcpy(v, i, sizeof v);
                std::memcpy(o, v, sizeof v);
            }
        } else {
            EachComp<M, N>(out, in, count, [](auto x) { return x; });
        }
    });
}

}  // namespace

void IrsConvCopyNormal1(IRS_COPY_ARGS_) { Copy<Irs::Normal1>(out, in, count, arg); }
void IrsConvCopyNormal2(IRS_COPY_ARGS_) { Copy<Irs::Normal2>(out, in, count, arg); }
void IrsConvCopyNormal4(IRS_COPY_ARGS_) { Copy<Irs::Normal4>(out, in, count, arg); }
void IrsConvCopyNormal8(IRS_COPY_ARGS_) { Copy<Irs::Normal8>(out, in, count, arg); }
void IrsConvCopyNormal16(IRS_COPY_ARGS_) { Copy<Irs::Normal16>(out, in, count, arg); }
void IrsConvCopyDS228(IRS_COPY_ARGS_) { Copy<Irs::DS228>(out, in, count, arg); }
void IrsConvCopyDouble(IRS_COPY_ARGS_) { Copy<Irs::MapDouble>(out, in, count, arg); }

void IrsConvInvert(IRS_COPY_ARGS_)
{
    ForMap(arg->map, [&]<Irs::Map M>(MapC<M>) {
        ForComps(arg->nComps, [&]<int N>(std::integral_constant<int, N>) {
            // Tight pixels, between rows or in place.
            if constexpr (!Sample<M>::packed) {
                using T = typename Sample<M>::Store;
                auto pixel = [](T* o, T const* i) {
                    T v[N];
                    for (int j = 0; j < N; ++j)
                        v[j] = T(Sample<M>::comp(i[j]));
                    for (int j = 0; j < N; ++j)
                        o[j] = v[j];
                };
                if (EachPixelFixed<M, N, N>(out, in, count, pixel) ||
                    EachPixelFixedInPlace<M, N>(out, in, count, pixel))
                    return;
            }
            EachComp<M, N>(out, in, count, [](auto x) { return Sample<M>::comp(x); });
        });
    });
}

void IrsConvInvertPre(IRS_COPY_ARGS_)
{
    ForMap(arg->map, [&]<Irs::Map M>(MapC<M>) {
        using S = Sample<M>;
        // This check has to precede the look at alpha's first sample, which an empty row need not
        // have.
        if (count <= 0)
            return;
        // One opaque alpha for the whole row: alpha - x is the complement.
        // The alpha of a DS228 plan is an 8-bit matte, hence 255.
        constexpr typename S::Code opaque = M == Irs::DS228 ? 255 : S::one;
        // An increment of 0 repeats one alpha for the whole row, so a single comparison decides.
        // With alpha 255, x = 200 gives 55 by either route; with alpha 128, x = 100 has to give
        // 28, which only the subtraction does.
        if (alpha->inc == 0 && In<M>(*alpha)[0] == opaque)
            return IrsConvInvert(out, in, alpha, count, arg);
        EachPixel<M>(out, in, alpha, count,
                     [](Out<M> const& o, In<M> const& i, In<M> const& a) { o.set(0, S::sub(a[0], i[0])); });
    });
}

namespace {

// One alpha into three: comp is applied when the two sides differ in sense.
template <bool Invert>
void OneToThree(IrsConvPAndI const* out, IrsConvConstPAndI const* in, int count, IrsConvArgU const* arg)
{
    ForMap(arg->map, [&]<Irs::Map M>(MapC<M>) {
        EachPixel<M>(out, in, count, [](Out<M> const& o, In<M> const& i) {
            auto const v = Invert ? Sample<M>::comp(i[0]) : i[0];
            o.set(0, v);
            o.set(1, v);
            o.set(2, v);
        });
    });
}

// Three alphas into the most opaque of them: the largest of a plain matte,
// the smallest of an inverted one; then complemented when asked.
template <bool InvertedSource, bool Invert>
void ThreeToOne(IrsConvPAndI const* out, IrsConvConstPAndI const* in, int count, IrsConvArgU const* arg)
{
    ForMap(arg->map, [&]<Irs::Map M>(MapC<M>) {
        EachPixel<M>(out, in, count, [](Out<M> const& o, In<M> const& i) {
            auto const a0 = i[0], a1 = i[1], a2 = i[2];
            // Plain alphas 10, 200, 90 give 200. The same matte inverted is 245, 55, 165, whose
            // minimum 55 is the complement of 200.
            auto const v = InvertedSource ? std::min({a0, a1, a2}) : std::max({a0, a1, a2});
            o.set(0, Invert ? Sample<M>::comp(v) : v);
        });
    });
}

}  // namespace

// In the 3-to-1 steps the first flag gives the source's sense and the second is set when the
// result's sense differs. IrsConvNA3ITo1I therefore passes false for the second: the minimum of
// inverted alphas is already inverted.
void IrsConvNA1To3(IRS_COPY_ARGS_) { OneToThree<false>(out, in, count, arg); }
void IrsConvNA1To3I(IRS_COPY_ARGS_) { OneToThree<true>(out, in, count, arg); }
void IrsConvNA3To1(IRS_COPY_ARGS_) { ThreeToOne<false, false>(out, in, count, arg); }
void IrsConvNA3To1I(IRS_COPY_ARGS_) { ThreeToOne<false, true>(out, in, count, arg); }
void IrsConvNA3ITo1(IRS_COPY_ARGS_) { ThreeToOne<true, true>(out, in, count, arg); }
void IrsConvNA3ITo1I(IRS_COPY_ARGS_) { ThreeToOne<true, false>(out, in, count, arg); }

// The returned step has its map built in and reads only nComps from arg, so the map given here has
// to match the rows.
IrsConvFP IrsConvCopyFP(Irs::Map map)
{
    switch (map) {
    case Irs::Normal1: return IrsConvCopyNormal1;
    case Irs::Normal2: return IrsConvCopyNormal2;
    case Irs::Normal4: return IrsConvCopyNormal4;
    case Irs::Normal8: return IrsConvCopyNormal8;
    case Irs::Normal16: return IrsConvCopyNormal16;
    case Irs::DS228: return IrsConvCopyDS228;
    case Irs::MapDouble: return IrsConvCopyDouble;
    default: Irs::ThrowUnsupported("Unexpected Irs::Map", IGC_WHERE);
    }
}

namespace {

bool ValidId(Irs::PixelTypeId t) noexcept { return t >= Irs::NoPixelTypeId && t < Irs::MaxPixelTypeId; }

}  // namespace

// Only the source's component count is looked at: one component selects a 1-to-3 step, any other
// count a 3-to-1 step. The destination's count is not checked, so the caller has to pass a type
// that fits.
IrsConvFP IrsConvNAFP(Irs::PixelTypeId dst, Irs::PixelTypeId src)
{
    if (!ValidId(dst) || !ValidId(src))
        Irs::ThrowUnsupported("Unexpected Irs::PixelTypeId", IGC_WHERE);
    bool const dInv = Irs::IsInvertedOf(dst), sInv = Irs::IsInvertedOf(src);
    if (Irs::NumCompsOf(src) == 1)
        return dInv == sInv ? IrsConvNA1To3 : IrsConvNA1To3I;
    if (dInv)
        return sInv ? IrsConvNA3ITo1I : IrsConvNA3To1I;
    return sInv ? IrsConvNA3ITo1 : IrsConvNA3To1;
}

namespace {

// Starts from the identity, so a type without an entry below stands for itself. The six padded
// types map to the same component order without padding.
constexpr std::array<Irs::PixelTypeId, Irs::MaxPixelTypeId> MakeEffective()
{
    std::array<Irs::PixelTypeId, Irs::MaxPixelTypeId> t{};
    for (int i = 0; i < Irs::MaxPixelTypeId; ++i)
        t[i] = Irs::PixelTypeId(i);
    t[Irs::xRGB] = Irs::RGB;
    t[Irs::xRGBU] = Irs::RGBU;
    t[Irs::xBGR] = Irs::BGR;
    t[Irs::xBGRU] = Irs::BGRU;
    t[Irs::BGRx] = Irs::BGR;
    t[Irs::BGRxU] = Irs::BGRU;
    return t;
}

constexpr std::array<Irs::PixelTypeId, Irs::MaxPixelTypeId> Effective = MakeEffective();

}  // namespace

// An id out of range comes back unchanged instead of throwing, unlike in IrsConvNAFP, and the
// check also guards the table index.
Irs::PixelTypeId IrsConvEffPixelType(Irs::PixelTypeId t)
{
    return ValidId(t) ? Effective[t] : t;
}
