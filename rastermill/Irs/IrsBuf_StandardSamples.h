#pragma once
// Sample loops of the standard buffer, written once per data type (the
// compiler makes one per type and component count) and chosen by one switch
// before the loop. Offsets are 64-bit: a 1-bit plane of 2^31 bytes has 2^34
// samples.

#include "Irs/IrsBuf.h"
#include "Irs/IrsBufP.h"
#include "Irs/IrsBufSolid.h"

#include "Igc/IgcCommonLockLite.h"
#include "Igc/IgcException.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace IrsStd_detail {

// Holds a lite lock for the scope, also when an exception passes.
class ReadHold {
public:
    explicit ReadHold(IgcCommonLockLite_ const& l) : l_(l) { l_.rLock(); }
    ~ReadHold() { l_.rUnlock(); }
    ReadHold(ReadHold const&) = delete;
    ReadHold& operator=(ReadHold const&) = delete;

private:
    IgcCommonLockLite_ const& l_;
};

class WriteHold {
public:
    explicit WriteHold(IgcCommonLockLite_ const& l) : l_(l) { l_.wLock(); }
    ~WriteHold() { l_.wUnlock(); }
    WriteHold(WriteHold const&) = delete;
    WriteHold& operator=(WriteHold const&) = delete;

private:
    IgcCommonLockLite_ const& l_;
};

template <IgcDataTypeId D>
using DT = std::integral_constant<IgcDataTypeId, D>;

[[noreturn]] inline void ThrowBadDataType()
{
    Irs::ThrowUnsupported("Unexpected IgcDataTypeId", IgcWhere::CreateRaw("IrsSwitchDataType.h", 60));
}

// f(DT<D>{}) for the data types a buffer may hold.
template <class F>
decltype(auto) SwitchDataType(IgcDataTypeId dt, F&& f)
{
    switch (dt) {
    case IgcDtBit1Id: return f(DT<IgcDtBit1Id>{});
    case IgcDtBit2Id: return f(DT<IgcDtBit2Id>{});
    case IgcDtBit4Id: return f(DT<IgcDtBit4Id>{});
    case IgcDtBit8Id: return f(DT<IgcDtBit8Id>{});
    case IgcDtBit16Id: return f(DT<IgcDtBit16Id>{});
    case IgcDtDoubleId: return f(DT<IgcDtDoubleId>{});
    default: ThrowBadDataType();
    }
}

template <IgcDataTypeId D>
struct Samples {
    using Ptr = typename IrsAccessPtr_<D>::Ptr;
    using CPtr = typename IrsAccessPtr_<D>::Const;
    static constexpr bool Packed = D <= IgcDtBit4Id;
    using Sample = std::conditional_t<Packed, unsigned,
                                      std::conditional_t<D == IgcDtBit8Id, IgcUChar,
                                                         std::conditional_t<D == IgcDtBit16Id, IgcUShort, double>>>;

    static Ptr Get(IrsBufP const& p) noexcept
    {
        if constexpr (D == IgcDtBit1Id)
            return p.b1();
        else if constexpr (D == IgcDtBit2Id)
            return p.b2();
        else if constexpr (D == IgcDtBit4Id)
            return p.b4();
        else if constexpr (D == IgcDtBit8Id)
            return p.c();
        else if constexpr (D == IgcDtBit16Id)
            return p.s();
        else
            return p.d();
    }
    static void Set(IrsBufP& p, Ptr v) noexcept
    {
        if constexpr (D == IgcDtBit1Id)
            p.b1() = v;
        else if constexpr (D == IgcDtBit2Id)
            p.b2() = v;
        else if constexpr (D == IgcDtBit4Id)
            p.b4() = v;
        else if constexpr (D == IgcDtBit8Id)
            p.c() = v;
        else if constexpr (D == IgcDtBit16Id)
            p.s() = v;
        else
            p.d() = v;
    }
    // Sample k of a solid value.
    static Sample Load(IrsBufSolid const& v, int k) noexcept
    {
        if constexpr (D == IgcDtBit1Id)
            return v.b1(k);
        else if constexpr (D == IgcDtBit2Id)
            return v.b2(k);
        else if constexpr (D == IgcDtBit4Id)
            return v.b4(k);
        else if constexpr (D == IgcDtBit8Id)
            return v.c(k);
        else if constexpr (D == IgcDtBit16Id)
            return v.s(k);
        else
            return v.d(k);
    }
    static void Store(IrsBufSolid& v, int k, Sample s) noexcept
    {
        if constexpr (D == IgcDtBit1Id)
            v.b1(k) = s;
        else if constexpr (D == IgcDtBit2Id)
            v.b2(k) = s;
        else if constexpr (D == IgcDtBit4Id)
            v.b4(k) = s;
        else if constexpr (D == IgcDtBit8Id)
            v.c(k) = s;
        else if constexpr (D == IgcDtBit16Id)
            v.s(k) = s;
        else
            v.d(k) = s;
    }
    // The sample of a one-component value (sub-byte: its own bits only).
    static Sample Load1(IrsBufSolid1 const& v) noexcept
    {
        if constexpr (D == IgcDtBit1Id)
            return v.b1();
        else if constexpr (D == IgcDtBit2Id)
            return v.b2();
        else if constexpr (D == IgcDtBit4Id)
            return v.b4();
        else if constexpr (D == IgcDtBit8Id)
            return v.c();
        else if constexpr (D == IgcDtBit16Id)
            return v.s();
        else
            return v.d();
    }
    static void Store1(IrsBufSolid1& v, Sample s) noexcept
    {
        if constexpr (D == IgcDtBit1Id)
            v.b1() = s;
        else if constexpr (D == IgcDtBit2Id)
            v.b2() = s;
        else if constexpr (D == IgcDtBit4Id)
            v.b4() = s;
        else if constexpr (D == IgcDtBit8Id)
            v.c() = s;
        else if constexpr (D == IgcDtBit16Id)
            v.s() = s;
        else
            v.d() = s;
    }
    static Sample Read(CPtr p, std::ptrdiff_t k) noexcept { return p[k]; }
    static void Write(Ptr p, std::ptrdiff_t k, Sample s) noexcept { p[k] = s; }
};

// p moved by n samples of the data type.
inline IrsBufP Advanced(IrsBufP p, IgcDataTypeId dt, int64_t n)
{
    SwitchDataType(dt, [&](auto d) {
        using S = Samples<decltype(d)::value>;
        auto q = S::Get(p);
        q += std::ptrdiff_t(n);
        S::Set(p, q);
    });
    return p;
}

// Samples 0 to N - 1 of v into the pixel at p, highest first.
template <IgcDataTypeId D, int N>
inline void PutPixel(typename Samples<D>::Ptr p, typename Samples<D>::Sample const (&v)[6]) noexcept
{
    if constexpr (N >= 6)
        p[5] = v[5];
    if constexpr (N >= 5)
        p[4] = v[4];
    if constexpr (N >= 4)
        p[3] = v[3];
    if constexpr (N >= 3)
        p[2] = v[2];
    if constexpr (N >= 2)
        p[1] = v[1];
    p[0] = v[0];
}

// A few kilobytes of whole pixels of one value, built once per fill, then
// copied along each run: the copies read from cache, and the destination is
// written once. A value whose bytes are all equal is a plain memset.
class PatternBlock {
public:
    PatternBlock(IgcUChar const* pixel, std::size_t pixelBytes) noexcept
    {
        uniform_ = true;
        for (std::size_t i = 1; i < pixelBytes; ++i)
            uniform_ = uniform_ && pixel[i] == pixel[0];
        first_ = pixel[0];
        bytes_ = pixelBytes * (sizeof block_ / pixelBytes);
        std::memcpy(block_, pixel, pixelBytes);
        for (std::size_t done = pixelBytes; done < bytes_;) {
            std::size_t const n = done < bytes_ - done ? done : bytes_ - done;
            std::memcpy(block_ + done, block_, n);
            done += n;
        }
    }

    // runBytes is a whole number of pixels.
    void fill(IgcUChar* run, std::size_t runBytes) const noexcept
    {
        if (uniform_) {
            std::memset(run, first_, runBytes);
            return;
        }
        for (std::size_t done = 0; done < runBytes;) {
            std::size_t const n = bytes_ < runBytes - done ? bytes_ : runBytes - done;
            std::memcpy(run + done, block_, n);
            done += n;
        }
    }

private:
    alignas(64) IgcUChar block_[4096];
    std::size_t bytes_;
    bool uniform_;
    IgcUChar first_;
};

template <IgcDataTypeId D, int N>
void FillRectN(typename Samples<D>::Ptr p, IgcXY incs, int64_t w, int64_t h,
               typename Samples<D>::Sample const (&v)[6]) noexcept
{
    using S = Samples<D>;
    if constexpr (!S::Packed) {
        // Pixels packed along the row: one run of bytes per row, or one for
        // the rectangle when the rows follow each other too.
        if (incs.x == N) {
            using Elem = std::remove_pointer_t<typename S::Ptr>;
            Elem pixel[6];
            for (int k = 0; k < N; ++k)
                pixel[k] = v[k];
            PatternBlock const block(reinterpret_cast<IgcUChar const*>(pixel), N * sizeof(Elem));
            std::size_t const rowBytes = std::size_t(w) * N * sizeof(Elem);
            if (int64_t(incs.y) == w * N) {
                block.fill(reinterpret_cast<IgcUChar*>(p), rowBytes * std::size_t(h));
                return;
            }
            for (int64_t y = 0; y < h; ++y, p += incs.y)
                block.fill(reinterpret_cast<IgcUChar*>(p), rowBytes);
            return;
        }
    }
    std::ptrdiff_t const back = std::ptrdiff_t(incs.y) - std::ptrdiff_t(w) * incs.x;
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            PutPixel<D, N>(p, v);
            p += incs.x;
        }
        p += back;
    }
}

// Writes components 0 to n - 1 of v into every pixel of a w x h rectangle
// whose first pixel is at p.
template <IgcDataTypeId D>
void FillRect(typename Samples<D>::Ptr p, IgcXY incs, int64_t w, int64_t h, IrsBufSolid const& value, int n)
{
    using S = Samples<D>;
    typename S::Sample v[6] = {};
    for (int k = 0; k < n && k < 6; ++k)
        v[k] = S::Load(value, k);
    switch (n) {
    case 1: FillRectN<D, 1>(p, incs, w, h, v); break;
    case 2: FillRectN<D, 2>(p, incs, w, h, v); break;
    case 3: FillRectN<D, 3>(p, incs, w, h, v); break;
    case 4: FillRectN<D, 4>(p, incs, w, h, v); break;
    case 5: FillRectN<D, 5>(p, incs, w, h, v); break;
    default: FillRectN<D, 6>(p, incs, w, h, v); break;
    }
}


template <IgcDataTypeId D, class P>
void ReadPixel(P p, IrsBufSolid& v, int n) noexcept
{
    for (int k = 0; k < n && k < 6; ++k)
        Samples<D>::Store(v, k, typename Samples<D>::Sample(p[k]));
}

template <IgcDataTypeId D>
void WritePixel(typename Samples<D>::Ptr p, IrsBufSolid const& v, int n) noexcept
{
    for (int k = 0; k < n && k < 6; ++k)
        p[k] = Samples<D>::Load(v, k);
}

}  // namespace IrsStd_detail
