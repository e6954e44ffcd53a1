#pragma once
// The sample loops of the raster copies, over typed pointers and increments
// (in samples of the data type). One template per rule; the compiler makes
// one loop per data type (or map) and component count, chosen once per call.
// Nothing here locks, allocates or throws: the callers open and release the
// accesses and refuse what has no loop before they get here.

#include "Irs/IrsBuf.h"
#include "Irs/IrsBufP.h"
#include "Irs/IrsTypes.h"

#include "Igc/IgcBitPtr.h"
#include "Igc/IgcSampleTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace IrsCopy_detail {

template <IgcDataTypeId D>
using DT = std::integral_constant<IgcDataTypeId, D>;
template <Irs::Map M>
using MapT = std::integral_constant<Irs::Map, M>;

template <IgcDataTypeId D>
struct Kind {
    using Ptr = typename IrsAccessPtr_<D>::Ptr;
    using CPtr = typename IrsAccessPtr_<D>::Const;
    static constexpr bool Packed = D <= IgcDtBit4Id;
    static constexpr int Bits = 1 << int(D);
    using Sample = std::conditional_t<
        Packed, unsigned,
        std::conditional_t<D == IgcDtBit8Id, IgcUChar, std::conditional_t<D == IgcDtBit16Id, IgcUShort, double>>>;

    // The byte and bit position of a sample pointer (bit 0 for whole bytes).
    static IgcUChar const* Byte(CPtr p) noexcept
    {
        if constexpr (Packed)
            return p.p;
        else
            return reinterpret_cast<IgcUChar const*>(p);
    }
    static IgcUChar* Byte(Ptr p) noexcept
    {
        if constexpr (Packed)
            return p.p;
        else
            return reinterpret_cast<IgcUChar*>(p);
    }
    static int Bit(CPtr p) noexcept
    {
        if constexpr (Packed)
            return p.o;
        else
            return 0;
    }
    static int Bit(Ptr p) noexcept
    {
        if constexpr (Packed)
            return p.o;
        else
            return 0;
    }
};

// ---- What one sample becomes.

template <IgcDataTypeId D>
struct Keep {
    static constexpr IgcDataTypeId Data = D;
    using S = typename Kind<D>::Sample;
    static S Apply(S s) noexcept { return s; }
};

// The stored code standing for one minus the value in the map.
template <Irs::Map M>
struct Complement;
template <>
struct Complement<Irs::Normal1> {
    static constexpr IgcDataTypeId Data = IgcDtBit1Id;
    static unsigned Apply(unsigned s) noexcept { return 1u - s; }
};
template <>
struct Complement<Irs::Normal2> {
    static constexpr IgcDataTypeId Data = IgcDtBit2Id;
    static unsigned Apply(unsigned s) noexcept { return 3u - s; }
};
template <>
struct Complement<Irs::Normal4> {
    static constexpr IgcDataTypeId Data = IgcDtBit4Id;
    static unsigned Apply(unsigned s) noexcept { return 15u - s; }
};
template <>
struct Complement<Irs::Normal8> {
    static constexpr IgcDataTypeId Data = IgcDtBit8Id;
    static IgcUChar Apply(IgcUChar s) noexcept { return IgcUChar(255 - s); }
};
template <>
struct Complement<Irs::Normal16> {
    static constexpr IgcDataTypeId Data = IgcDtBit16Id;
    static IgcUShort Apply(IgcUShort s) noexcept { return IgcUShort(65535 - s); }
};
// 256 - s swaps 28 (zero) and 228 (full scale) and keeps 128; 0 would give
// 256 and saturates.
template <>
struct Complement<Irs::DS228> {
    static constexpr IgcDataTypeId Data = IgcDtBit8Id;
    static IgcUChar Apply(IgcUChar s) noexcept { return s == 0 ? IgcUChar(255) : IgcUChar(256 - s); }
};
template <>
struct Complement<Irs::MapDouble> {
    static constexpr IgcDataTypeId Data = IgcDtDoubleId;
    static double Apply(double s) noexcept { return 1.0 - s; }
};

// ---- One pixel: components N - 1 down to 0, without a loop.

template <int N, class Op, class P, class Q>
inline void MovePixel(P d, Q s) noexcept
{
    using S = typename Kind<Op::Data>::Sample;
    if constexpr (N >= 6)
        d[5] = Op::Apply(S(s[5]));
    if constexpr (N >= 5)
        d[4] = Op::Apply(S(s[4]));
    if constexpr (N >= 4)
        d[3] = Op::Apply(S(s[3]));
    if constexpr (N >= 3)
        d[2] = Op::Apply(S(s[2]));
    if constexpr (N >= 2)
        d[1] = Op::Apply(S(s[1]));
    if constexpr (N >= 1)
        d[0] = Op::Apply(S(s[0]));
}

// Moves the pixels of a w x h area, pixel by pixel. Each side follows its
// own increments (either may be negative), so the walk order is the
// caller's: the overlap copy hands in reversed increments. `flat` allows
// rows whose pixels follow each other on both sides to go as one run of
// samples, for areas that cannot overlap.
template <class Op, int N>
void WalkN(typename Kind<Op::Data>::Ptr d, std::ptrdiff_t dx, std::ptrdiff_t dy,
           typename Kind<Op::Data>::CPtr s, std::ptrdiff_t sx, std::ptrdiff_t sy, int64_t w, int64_t h,
           bool flat) noexcept
{
    using K = Kind<Op::Data>;
    if constexpr (!K::Packed) {
        if (flat && dx == N && sx == N) {
            std::ptrdiff_t const run = std::ptrdiff_t(w) * N;
            for (int64_t y = 0; y < h; ++y, d += dy, s += sy) {
                if constexpr (std::is_same_v<Op, Keep<Op::Data>>) {
                    std::memmove(d, s, std::size_t(run) * sizeof *d);
                } else {
                    for (std::ptrdiff_t i = 0; i < run; ++i)
                        d[i] = Op::Apply(s[i]);
                }
            }
            return;
        }
    }
    std::ptrdiff_t const dSkip = dy - std::ptrdiff_t(w) * dx;
    std::ptrdiff_t const sSkip = sy - std::ptrdiff_t(w) * sx;
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            MovePixel<N, Op>(d, s);
            d += dx;
            s += sx;
        }
        d += dSkip;
        s += sSkip;
    }
}

template <class Op>
void Walk(int n, typename Kind<Op::Data>::Ptr d, IgcXY dIncs, typename Kind<Op::Data>::CPtr s, IgcXY sIncs,
          int64_t w, int64_t h, bool flat) noexcept
{
    std::ptrdiff_t const dx = dIncs.x, dy = dIncs.y, sx = sIncs.x, sy = sIncs.y;
    switch (n) {
    case 1: WalkN<Op, 1>(d, dx, dy, s, sx, sy, w, h, flat); break;
    case 2: WalkN<Op, 2>(d, dx, dy, s, sx, sy, w, h, flat); break;
    case 3: WalkN<Op, 3>(d, dx, dy, s, sx, sy, w, h, flat); break;
    case 4: WalkN<Op, 4>(d, dx, dy, s, sx, sy, w, h, flat); break;
    case 5: WalkN<Op, 5>(d, dx, dy, s, sx, sy, w, h, flat); break;
    case 6: WalkN<Op, 6>(d, dx, dy, s, sx, sy, w, h, flat); break;
    default: break;  // no components: nothing to write
    }
}

// ---- Runs of bits.

// Copies r bits from (s, b) to (d, b): single bits up to the destination's
// next byte boundary, whole bytes with one block move, the tail bit by bit.
// Bits of the first and last bytes outside the run keep their values.
inline void CopyBitRun(IgcUChar* d, IgcUChar const* s, int b, int64_t r) noexcept
{
    IgcBitPtr<1> dp(d, b);
    IgcBitPtrConst<1> sp(s, b);
    for (; dp.o != 0 && r > 0; --r, ++dp, ++sp)
        dp.set(sp.get());
    std::size_t const bytes = std::size_t(r / 8);
    std::memmove(dp.p, sp.p, bytes);
    dp.p += bytes;
    sp.p += bytes;
    r -= int64_t(bytes) * 8;
    for (; r > 0; --r, ++dp, ++sp)
        dp.set(sp.get());
}

// The block copy: one run for the whole area, or one per row, when both
// layouts put the pixels of a row (and for one run, the rows) next to each
// other at the same bit phase. False when it declines; nothing is written.
template <IgcDataTypeId D>
bool BlockCopy(typename Kind<D>::Ptr d, IgcXY dIncs, typename Kind<D>::CPtr s, IgcXY sIncs, int64_t w, int64_t h,
               int n) noexcept
{
    using K = Kind<D>;
    int64_t const bits = K::Bits;
    int const b = K::Bit(d);
    if (n <= 0 || K::Bit(s) != b || dIncs.x != n || sIncs.x != n)
        return false;
    IgcUChar* dByte = K::Byte(d);
    IgcUChar const* sByte = K::Byte(s);
    if (dIncs.y == sIncs.y && int64_t(dIncs.y) == n * w) {
        CopyBitRun(dByte, sByte, b, w * h * n * bits);
        return true;
    }
    if constexpr (K::Packed) {
        auto mod8 = [](int64_t v) { return ((v % 8) + 8) % 8; };
        if (mod8(int64_t(dIncs.y) * bits) != mod8(int64_t(sIncs.y) * bits))
            return false;
    }
    IgcBitPtr<1> dp(dByte, b);
    IgcBitPtrConst<1> sp(sByte, b);
    int64_t const run = w * n * bits;
    for (int64_t y = 0; y < h; ++y) {
        // The rows keep the two phases equal, not fixed.
        CopyBitRun(dp.p, sp.p, dp.o, run);
        dp += std::ptrdiff_t(int64_t(dIncs.y) * bits);
        sp += std::ptrdiff_t(int64_t(sIncs.y) * bits);
    }
    return true;
}

// The block copy when it can, else the sample copy: n components of every
// pixel of a w x h area between two layouts that do not overlap.
template <IgcDataTypeId D>
void CopySamplesT(typename Kind<D>::Ptr d, IgcXY dIncs, typename Kind<D>::CPtr s, IgcXY sIncs, int64_t w,
                  int64_t h, int n) noexcept
{
    if (!BlockCopy<D>(d, dIncs, s, sIncs, w, h, n))
        Walk<Keep<D>>(n, d, dIncs, s, sIncs, w, h, true);
}

// The same for any data type a buffer holds; others are the caller's to
// refuse (they copy nothing here). Pixel (0, 0) of the area is at s and d.
void CopySamples(IgcDataTypeId dt, IrsBufP d, IgcXY dIncs, IrsBufPConst s, IgcXY sIncs, int64_t w, int64_t h,
                 int n) noexcept;

}  // namespace IrsCopy_detail
