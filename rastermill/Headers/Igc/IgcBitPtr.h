#pragma once
// Pointers to and references of packed samples of N = 1, 2 or 4 bits.
//
// Samples are packed from the most significant bit: a bit position o of 0
// names the top bit of the byte at p, and the sample there is
// (byte >> (8 - N - o)) & (2^N - 1). A store replaces only those N bits.
//
// Each type is a byte address, a bit position and an explicit zero word: on
// a 64-bit host the first two would leave four bytes of padding, and an
// explicit member keeps byte dumps of pointers deterministic.

#include "Igc/IgcSampleTypes.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace IgcBitPtr_detail {

template <int N>
inline constexpr bool ValidWidth = N == 1 || N == 2 || N == 4;

template <int N>
inline constexpr unsigned Mask = (1u << N) - 1;

template <int N>
constexpr unsigned Read(IgcUChar const* p, int32_t o) noexcept
{
    return (unsigned{*p} >> (8 - N - o)) & Mask<N>;
}

template <int N>
constexpr void Write(IgcUChar* p, int32_t o, unsigned v) noexcept
{
    unsigned const shift = unsigned(8 - N - o);
    *p = IgcUChar((*p & ~(Mask<N> << shift)) | ((v & Mask<N>) << shift));
}

// Moves (p, o) by n samples. The bit position goes through floor division
// and a non-negative remainder (C++ / and % truncate), so a step back from
// bit 0 lands on the low bits of the byte before.
template <int N, class Byte>
constexpr void Step(Byte*& p, int32_t& o, std::ptrdiff_t n) noexcept
{
    std::ptrdiff_t const bit = o + n * N;
    std::ptrdiff_t bytes = bit / 8;
    std::ptrdiff_t rest = bit % 8;
    if (rest < 0) {
        rest += 8;
        --bytes;
    }
    p += bytes;
    o = int32_t(rest);
}

}  // namespace IgcBitPtr_detail

template <int N>
class IgcBitRefConst;

// One writable N-bit sample. Assignment writes the sample, as a reference
// does; it never rebinds.
template <int N>
class IgcBitRef {
    static_assert(IgcBitPtr_detail::ValidWidth<N>);

public:
    constexpr IgcBitRef(IgcUChar* p, int32_t o) noexcept : p(p), o(o) {}
    constexpr IgcBitRef(IgcBitRef const&) noexcept = default;

    constexpr unsigned get() const noexcept { return IgcBitPtr_detail::Read<N>(p, o); }
    constexpr operator unsigned() const noexcept { return get(); }

    // Stores the low N bits of v.
    constexpr void set(unsigned v) const noexcept { IgcBitPtr_detail::Write<N>(p, o, v); }
    constexpr IgcBitRef const& operator=(unsigned v) const noexcept
    {
        set(v);
        return *this;
    }
    constexpr IgcBitRef const& operator=(IgcBitRef const& other) const noexcept
    {
        set(other.get());
        return *this;
    }
    constexpr IgcBitRef const& operator=(IgcBitRefConst<N> const& other) const noexcept;

    IgcUChar* p;
    int32_t o;
    int32_t pad_ = 0;
};

// One read-only N-bit sample.
template <int N>
class IgcBitRefConst {
    static_assert(IgcBitPtr_detail::ValidWidth<N>);

public:
    constexpr IgcBitRefConst(IgcUChar const* p, int32_t o) noexcept : p(p), o(o) {}
    constexpr IgcBitRefConst(IgcBitRef<N> const& r) noexcept : p(r.p), o(r.o) {}

    constexpr unsigned get() const noexcept { return IgcBitPtr_detail::Read<N>(p, o); }
    constexpr operator unsigned() const noexcept { return get(); }

    IgcUChar const* p;
    int32_t o;
    int32_t pad_ = 0;
};

template <int N>
constexpr IgcBitRef<N> const& IgcBitRef<N>::operator=(IgcBitRefConst<N> const& other) const noexcept
{
    set(other.get());
    return *this;
}

// Pointer to writable N-bit samples.
template <int N>
class IgcBitPtr {
    static_assert(IgcBitPtr_detail::ValidWidth<N>);

public:
    constexpr IgcBitPtr() noexcept = default;
    // A bit position outside 0..7 is folded into the address.
    constexpr IgcBitPtr(IgcUChar* p, int32_t o = 0) noexcept : p(p), o(o) { normalize(); }

    // Brings o back into 0..7, moving p by whole bytes.
    constexpr void normalize() noexcept { IgcBitPtr_detail::Step<N>(p, o, 0); }

    constexpr unsigned get() const noexcept { return IgcBitPtr_detail::Read<N>(p, o); }
    constexpr void set(unsigned v) const noexcept { IgcBitPtr_detail::Write<N>(p, o, v); }
    constexpr IgcBitRef<N> operator*() const noexcept { return IgcBitRef<N>(p, o); }
    constexpr IgcBitRef<N> operator[](std::ptrdiff_t k) const noexcept { return *(*this + k); }

    constexpr IgcBitPtr& operator+=(std::ptrdiff_t n) noexcept
    {
        IgcBitPtr_detail::Step<N>(p, o, n);
        return *this;
    }
    constexpr IgcBitPtr& operator-=(std::ptrdiff_t n) noexcept { return *this += -n; }
    constexpr IgcBitPtr& operator++() noexcept { return *this += 1; }
    constexpr IgcBitPtr& operator--() noexcept { return *this += -1; }
    constexpr IgcBitPtr operator++(int) noexcept
    {
        IgcBitPtr const was = *this;
        *this += 1;
        return was;
    }
    constexpr IgcBitPtr operator--(int) noexcept
    {
        IgcBitPtr const was = *this;
        *this += -1;
        return was;
    }
    friend constexpr IgcBitPtr operator+(IgcBitPtr a, std::ptrdiff_t n) noexcept { return a += n; }
    friend constexpr IgcBitPtr operator-(IgcBitPtr a, std::ptrdiff_t n) noexcept { return a += -n; }
    friend constexpr bool operator==(IgcBitPtr const& a, IgcBitPtr const& b) noexcept
    {
        return a.p == b.p && a.o == b.o;
    }

    IgcUChar* p = nullptr;
    int32_t o = 0;
    int32_t pad_ = 0;
};

// Pointer to read-only N-bit samples.
template <int N>
class IgcBitPtrConst {
    static_assert(IgcBitPtr_detail::ValidWidth<N>);

public:
    constexpr IgcBitPtrConst() noexcept = default;
    constexpr IgcBitPtrConst(IgcUChar const* p, int32_t o = 0) noexcept : p(p), o(o) { normalize(); }
    constexpr IgcBitPtrConst(IgcBitPtr<N> const& w) noexcept : p(w.p), o(w.o) {}

    constexpr void normalize() noexcept { IgcBitPtr_detail::Step<N>(p, o, 0); }

    constexpr unsigned get() const noexcept { return IgcBitPtr_detail::Read<N>(p, o); }
    constexpr IgcBitRefConst<N> operator*() const noexcept { return IgcBitRefConst<N>(p, o); }
    constexpr IgcBitRefConst<N> operator[](std::ptrdiff_t k) const noexcept { return *(*this + k); }

    constexpr IgcBitPtrConst& operator+=(std::ptrdiff_t n) noexcept
    {
        IgcBitPtr_detail::Step<N>(p, o, n);
        return *this;
    }
    constexpr IgcBitPtrConst& operator-=(std::ptrdiff_t n) noexcept { return *this += -n; }
    constexpr IgcBitPtrConst& operator++() noexcept { return *this += 1; }
    constexpr IgcBitPtrConst& operator--() noexcept { return *this += -1; }
    constexpr IgcBitPtrConst operator++(int) noexcept
    {
        IgcBitPtrConst const was = *this;
        *this += 1;
        return was;
    }
    constexpr IgcBitPtrConst operator--(int) noexcept
    {
        IgcBitPtrConst const was = *this;
        *this += -1;
        return was;
    }
    friend constexpr IgcBitPtrConst operator+(IgcBitPtrConst a, std::ptrdiff_t n) noexcept { return a += n; }
    friend constexpr IgcBitPtrConst operator-(IgcBitPtrConst a, std::ptrdiff_t n) noexcept { return a += -n; }
    friend constexpr bool operator==(IgcBitPtrConst const& a, IgcBitPtrConst const& b) noexcept
    {
        return a.p == b.p && a.o == b.o;
    }

    IgcUChar const* p = nullptr;
    int32_t o = 0;
    int32_t pad_ = 0;
};

// No padding bytes in the pointers, so a byte copy or dump of one is fully
// determined by its fields. (A reference assigns values, so it is not
// trivially copyable and the trait does not apply; its fields are the same.)
static_assert(sizeof(IgcBitPtr<1>) == 16 && std::has_unique_object_representations_v<IgcBitPtr<1>>);
static_assert(sizeof(IgcBitPtrConst<4>) == 16 && std::has_unique_object_representations_v<IgcBitPtrConst<4>>);
static_assert(sizeof(IgcBitRef<2>) == 16 && sizeof(IgcBitRefConst<1>) == 16);
