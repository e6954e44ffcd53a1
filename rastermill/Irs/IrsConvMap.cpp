#include "Irs/IrsConvMap.h"

#include "Irs/IrsConvColor.h"

#include "Igc/IgcException.h"
#include "IgcMath/IgcValueMap.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace {

using Map = Irs::Map;

// The short names of the step names, as maps.
namespace Short {
constexpr Map Normal1 = Irs::Normal1;
constexpr Map Normal2 = Irs::Normal2;
constexpr Map Normal4 = Irs::Normal4;
constexpr Map Normal8 = Irs::Normal8;
constexpr Map Normal16 = Irs::Normal16;
constexpr Map DS228 = Irs::DS228;
constexpr Map Double = Irs::MapDouble;
}  // namespace Short

// ---- Where the samples lie. A run position is a 64-bit element offset from
// the record's pointer (a bit offset for the packed maps), so that walking a
// row, forwards or backwards, never forms a pointer outside it.

// Packed samples of W bits, most significant first.
template <int W>
struct Packed {
    using Unit = uint8_t;
    using Value = unsigned;
    static constexpr unsigned Mask = (1u << W) - 1;

    static int64_t Start(int bitOff) { return bitOff; }
    static int64_t Step(int inc) { return int64_t(inc) * W; }

    // Shifts of negative positions are floor divisions (two's complement).
    static Value Get(Unit const* base, int64_t pos, int k)
    {
        int64_t const q = pos + int64_t(k) * W;
        int64_t const byte = q >> 3;
        int const p = int(q & 7);
        if (p + W <= 8)
            return (base[byte] >> (8 - W - p)) & Mask;
        // Only a start off the sample grid lets a sample straddle two bytes.
        unsigned const two = unsigned(base[byte]) << 8 | base[byte + 1];
        return (two >> (16 - W - p)) & Mask;
    }

    static void Put(Unit* base, int64_t pos, int k, Value v)
    {
        int64_t const q = pos + int64_t(k) * W;
        int64_t const byte = q >> 3;
        int const p = int(q & 7);
        if (p + W <= 8) {
            int const shift = 8 - W - p;
            base[byte] = uint8_t((base[byte] & ~(Mask << shift)) | (v << shift));
            return;
        }
        int const shift = 16 - W - p;
        unsigned const old = unsigned(base[byte]) << 8 | base[byte + 1];
        unsigned const two = (old & ~(Mask << shift)) | (v << shift);
        base[byte] = uint8_t(two >> 8);
        base[byte + 1] = uint8_t(two);
    }
};

// One sample per element.
template <class T>
struct Wide {
    using Unit = T;
    using Value = T;

    static int64_t Start(int) { return 0; }
    static int64_t Step(int inc) { return inc; }
    static Value Get(Unit const* base, int64_t pos, int k) { return base[pos + k]; }
    static void Put(Unit* base, int64_t pos, int k, Value v) { base[pos + k] = v; }
};

template <Map M>
struct Samples;
template <>
struct Samples<Irs::Normal1> : Packed<1> {};
template <>
struct Samples<Irs::Normal2> : Packed<2> {};
template <>
struct Samples<Irs::Normal4> : Packed<4> {};
template <>
struct Samples<Irs::Normal8> : Wide<uint8_t> {};
template <>
struct Samples<Irs::Normal16> : Wide<uint16_t> {};
template <>
struct Samples<Irs::DS228> : Wide<uint8_t> {};
template <>
struct Samples<Irs::MapDouble> : Wide<double> {};

template <Map M>
constexpr int MaxOf = M == Irs::Normal1 ? 1 : M == Irs::Normal2 ? 3 : M == Irs::Normal4 ? 15 : M == Irs::Normal8 ? 255 : 65535;

template <Map M>
constexpr bool IsNormal = M <= Irs::Normal16;

// ---- The rules. The pairs among the 2-, 4- and 8-bit and DS228 maps read the
// shared conversion tables; the others compute.

template <Map S, Map D>
struct Tabled {
    static constexpr bool Yes = false;
};

#define IRS_CONV_MAP_TABLED_(s, d, table)                         \
    template <>                                                    \
    struct Tabled<Irs::s, Irs::d> {                                \
        static constexpr bool Yes = true;                          \
        static void Init() noexcept { table##Init(); }             \
        static auto At(unsigned k) noexcept { return table[k]; }   \
    };
IRS_CONV_MAP_TABLED_(Normal2, Normal4, IgcN2TN4)
IRS_CONV_MAP_TABLED_(Normal2, Normal8, IgcN2TN8)
IRS_CONV_MAP_TABLED_(Normal2, Normal16, IgcN2TN16)
IRS_CONV_MAP_TABLED_(Normal2, DS228, IgcN2TDS228)
IRS_CONV_MAP_TABLED_(Normal2, MapDouble, IgcN2TD)
IRS_CONV_MAP_TABLED_(Normal4, Normal2, IgcN4TN2)
IRS_CONV_MAP_TABLED_(Normal4, Normal8, IgcN4TN8)
IRS_CONV_MAP_TABLED_(Normal4, Normal16, IgcN4TN16)
IRS_CONV_MAP_TABLED_(Normal4, DS228, IgcN4TDS228)
IRS_CONV_MAP_TABLED_(Normal4, MapDouble, IgcN4TD)
IRS_CONV_MAP_TABLED_(Normal8, Normal2, IgcN8TN2)
IRS_CONV_MAP_TABLED_(Normal8, Normal4, IgcN8TN4)
IRS_CONV_MAP_TABLED_(Normal8, Normal16, IgcN8TN16)
IRS_CONV_MAP_TABLED_(Normal8, DS228, IgcN8TDS228)
IRS_CONV_MAP_TABLED_(Normal8, MapDouble, IgcN8TD)
IRS_CONV_MAP_TABLED_(DS228, Normal2, IgcDS228TN2)
IRS_CONV_MAP_TABLED_(DS228, Normal4, IgcDS228TN4)
IRS_CONV_MAP_TABLED_(DS228, Normal8, IgcDS228TN8)
IRS_CONV_MAP_TABLED_(DS228, Normal16, IgcDS228TN16)
IRS_CONV_MAP_TABLED_(DS228, MapDouble, IgcDS228TD)
#undef IRS_CONV_MAP_TABLED_

// Doubles into an integer map: v*max + 0.5 with one rounding, so that a value
// just below a half step is not pushed over it by a rounded product.
// The range tests are selects on the rounded value, not branches, so that a
// row vectorises; the in-range value fits an int.
template <int Max>
unsigned DoubleToNormal(double v)
{
    double x = std::fma(v, double(Max), 0.5);
    x = v >= 0.0 ? x : 0.0;  // NaN as well
    x = v > 1.0 ? double(Max) : x;
    return unsigned(int(x));
}

unsigned DoubleToDS228(double v)
{
    double x = std::fma(v + 0.14, 200.0, 0.5);
    x = v > -0.14 ? x : 0.0;  // NaN as well
    x = v >= 1.135 ? 255.0 : x;
    return unsigned(int(x));
}

template <Map S, Map D>
typename Samples<D>::Value Convert(typename Samples<S>::Value s)
{
    using Out = typename Samples<D>::Value;
    // Two tables hold a formula the compiler can vectorise: the same values
    // without a gather.
    if constexpr (S == Irs::Normal8 && D == Irs::Normal16) {
        return Out(s * 257u);
    } else if constexpr (S == Irs::Normal8 && D == Irs::MapDouble) {
        return s / 255.0;
    } else if constexpr (Tabled<S, D>::Yes) {
        return Out(Tabled<S, D>::At(s));
    } else if constexpr (S == Irs::Normal1) {
        if constexpr (IsNormal<D>)
            return Out(s * MaxOf<D>);
        else if constexpr (D == Irs::DS228)
            return Out(s ? 228 : 28);
        else
            return s ? 1.0 : 0.0;
    } else if constexpr (D == Irs::Normal1) {
        if constexpr (IsNormal<S>)
            return s >= (MaxOf<S> + 1) / 2;
        else if constexpr (S == Irs::DS228)
            return s >= 128;
        else
            return s >= 0.5;
    } else if constexpr (S == Irs::Normal16) {
        if constexpr (D == Irs::Normal8) {
            // (s + 128) / 257 in 16-bit lanes: x / 257 = (x - x / 256) / 256
            // for x = s + 128, saturated at 65535, which every s from 65407
            // on maps to 255 alike.
            uint16_t const v = s;
            uint16_t x = uint16_t(v + 128u);
            x = x < v ? uint16_t(65535) : x;
            return Out(uint16_t(x - (x >> 8)) >> 8);
        } else if constexpr (IsNormal<D>) {
            constexpr unsigned step = 65535 / MaxOf<D>;
            return Out((s + step / 2) / step);
        } else if constexpr (D == Irs::DS228) {
            return Out((200u * s + 32767u) / 65535u + 28u);
        } else {
            return s / 65535.0;
        }
    } else {
        static_assert(S == Irs::MapDouble);
        if constexpr (IsNormal<D>)
            return Out(DoubleToNormal<MaxOf<D>>(s));
        else
            return Out(DoubleToDS228(s));
    }
}

template <Map M>
constexpr bool IsWide = M == Irs::Normal8 || M == Irs::Normal16 || M == Irs::DS228 || M == Irs::MapDouble;

// Rows of whole elements with fixed increments, as plans lay them out: a
// contiguous run of samples, or three components in pixels of three or four
// elements (the padded types). The loops see no aliasing and no stride to
// load, so the compiler vectorises them.
template <Map S, Map D>
IRS_CONV_ROW_CLONES void Contiguous(typename Samples<D>::Unit* __restrict dst,
                                    typename Samples<S>::Unit const* __restrict src, int64_t n)
{
    for (int64_t k = 0; k < n; ++k)
        dst[k] = Convert<S, D>(src[k]);
}

template <Map S, Map D, int SI, int SO>
IRS_CONV_ROW_CLONES void Strided3(typename Samples<D>::Unit* __restrict dst,
                                  typename Samples<S>::Unit const* __restrict src, int count)
{
    for (int64_t k = 0; k < count; ++k) {
        dst[k * SO + 0] = Convert<S, D>(src[k * SI + 0]);
        dst[k * SO + 1] = Convert<S, D>(src[k * SI + 1]);
        dst[k * SO + 2] = Convert<S, D>(src[k * SI + 2]);
    }
}

// Whether the rows' spans share a byte (the steps' rows never should).
inline bool Overlap(void const* a, int64_t aBytes, void const* b, int64_t bBytes)
{
    auto const pa = reinterpret_cast<uintptr_t>(a), pb = reinterpret_cast<uintptr_t>(b);
    return pa < pb + uint64_t(bBytes) && pb < pa + uint64_t(aBytes);
}

// The fixed layouts above; false leaves the row to the general walk.
template <Map S, Map D>
bool RunFixed(IrsConvPAndI const* out, IrsConvConstPAndI const* in, int count, int n)
{
    using SU = typename Samples<S>::Unit;
    using DU = typename Samples<D>::Unit;
    int const si = in->inc, so = out->inc;
    bool const flat = si == n && so == n;
    bool const three = n == 3 && (si == 3 || si == 4) && (so == 3 || so == 4);
    if (count <= 0 || !(flat || three))
        return false;
    if (Overlap(out->p, int64_t(count) * so * int64_t(sizeof(DU)), in->p, int64_t(count) * si * int64_t(sizeof(SU))))
        return false;
    auto* d = static_cast<DU*>(out->p);
    auto const* s = static_cast<SU const*>(in->p);
    if (flat)
        Contiguous<S, D>(d, s, int64_t(count) * n);
    else if (si == 3)
        Strided3<S, D, 3, 4>(d, s, count);
    else if (so == 3)
        Strided3<S, D, 4, 3>(d, s, count);
    else
        Strided3<S, D, 4, 4>(d, s, count);
    return true;
}

// Components go highest first; the switch falls through to the first. Counts
// outside 1..6 write nothing, though the run still advances.
template <Map S, Map D>
void Run(IrsConvPAndI const* out, IrsConvConstPAndI const* in, int count, IrsConvArgU const* arg)
{
    using From = Samples<S>;
    using To = Samples<D>;
    if constexpr (Tabled<S, D>::Yes)
        Tabled<S, D>::Init();
    int const n = arg->nComps;
    if constexpr (IsWide<S> && IsWide<D>) {
        if (n >= 1 && n <= 6 && RunFixed<S, D>(out, in, count, n))
            return;
    }
    auto const* src = static_cast<typename From::Unit const*>(in->p);
    auto* dst = static_cast<typename To::Unit*>(out->p);
    int64_t sp = From::Start(in->bitOff), dp = To::Start(out->bitOff);
    int64_t const sStep = From::Step(in->inc), dStep = To::Step(out->inc);
    auto move = [&](int k) { To::Put(dst, dp, k, Convert<S, D>(From::Get(src, sp, k))); };
    for (int i = 0; i < count; ++i, sp += sStep, dp += dStep) {
        switch (n) {
        case 6: move(5); [[fallthrough]];
        case 5: move(4); [[fallthrough]];
        case 4: move(3); [[fallthrough]];
        case 3: move(2); [[fallthrough]];
        case 2: move(1); [[fallthrough]];
        case 1: move(0); break;
        default: break;
        }
    }
}

}  // namespace

#define IRS_CONV_MAP_DEFINE_(src, dst)                                                                     \
    void IrsConvMap##src##To##dst(IrsConvPAndI const* out, IrsConvConstPAndI const* in,                   \
                                  IrsConvConstPAndI const*, int count, IrsConvArgU const* arg)            \
    {                                                                                                      \
        Run<Short::src, Short::dst>(out, in, count, arg);                                                  \
    }
IRS_CONV_MAP_STEP_LIST(IRS_CONV_MAP_DEFINE_)
#undef IRS_CONV_MAP_DEFINE_

namespace {

// [destination][source] over Normal1 ... MapComplex; empty cells have no step.
constexpr int MapFPSize = Irs::MapComplex + 1;
using MapFPTable = std::array<std::array<IrsConvFP, MapFPSize>, MapFPSize>;

constexpr MapFPTable MakeMapFPTable()
{
    MapFPTable t{};
#define IRS_CONV_MAP_CELL_(src, dst) t[Short::dst][Short::src] = &IrsConvMap##src##To##dst;
    IRS_CONV_MAP_STEP_LIST(IRS_CONV_MAP_CELL_)
#undef IRS_CONV_MAP_CELL_
    return t;
}

constexpr MapFPTable MapFPs = MakeMapFPTable();

}  // namespace

IrsConvFP IrsConvMapFP(Irs::Map dst, Irs::Map src)
{
    IrsConvFP const fp = dst >= 0 && dst < MapFPSize && src >= 0 && src < MapFPSize ? MapFPs[dst][src] : nullptr;
    if (!fp)
        Irs::ThrowLogicError("No Map Function Found", IGC_WHERE);
    return fp;
}
