#pragma once
// The matte kernel family, written once. One rule says which letter
// combinations are members; one template, folded per member with
// if constexpr, computes every member's result; a sample trait supplies the
// sample type, its maximum, product, inverse and cursor (a typed pointer for
// whole samples, a byte pointer and bit offset for the packed ones). The
// part files instantiate the members of one sample type each, a range of
// combinations per file, the column files gather the parts of a sample
// type, IrsMatteTables.cpp assembles the lookups and the names.
//
// In values from 0 to 1 every member computes r = u + a' - a'(x)t with
// w the weight of b from the mattes, t = w(x)ba' and u = w(x)b'; the
// destination stores r, or its inverse for the letter RI. Integer sums wrap
// in the sample width and are never clamped.

#include "IgcMath/IgcValueMap.h"
#include "Irs/IrsMatteKernels.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

namespace IrsMatteKernel {

// ---- Letters, combinations and the membership rule.

// Operand letters 0, 1, R, RI, numbered as the tables index a and b; the
// letters of d (R, RI) and of ba (1, R, RI) are the same values.
enum Op : int { O0, O1, OR, ORI };
// Matte letters, numbered as the matte index.
enum Matte : int { M0, MR, MRI, MRR, MRRI, MRIRI };

struct Combo {
    Op d, a;
    int m;
    Op b, ba;
};

// The alpha-only table's combinations in slot order (map column apart):
// ((((d * 4 + a) * 6 + m) * 4 + b) * 3 + ba).
inline constexpr int kAlphaCombos = 2 * 4 * 6 * 4 * 3;
// The colour table's: m * 3 + ba, with d, a and b all R.
inline constexpr int kColorCombos = 6 * 3;

constexpr Combo AlphaCombo(int c) noexcept
{
    int const ba = c % 3;
    c /= 3;
    int const b = c % 4;
    c /= 4;
    int const m = c % 6;
    c /= 6;
    int const a = c % 4;
    c /= 4;
    return {Op(OR + c), Op(a), m, Op(b), Op(O1 + ba)};
}
constexpr Combo ColorCombo(int c) noexcept { return {OR, OR, c / 3, OR, Op(O1 + c % 3)}; }

constexpr bool IsRaster(Op o) noexcept { return o == OR || o == ORI; }

// The one source of truth for which slots hold a kernel. Alpha-only: ba is
// One or b's own case; d, a and b all R belong to the colour table; with no
// matte, a Zero or an opaque b is settled by a copy before any kernel runs.
constexpr bool IsAlphaOnlyMember(Combo k) noexcept
{
    bool const pair = k.ba == O1 || (k.ba == k.b && IsRaster(k.b));
    bool const colour = k.d == OR && k.a == OR && k.b == OR;
    bool const copy = k.m == M0 && (k.a == O0 || k.ba == O1);
    return pair && !colour && !copy;
}
// Colour: every (m, ba) but no matte with an opaque b (a copy).
constexpr bool IsColorMember(Combo k) noexcept { return !(k.m == M0 && k.ba == O1); }

// ---- Map columns.

// Alpha-only columns: Normal1 .. Normal16, MapFloat, MapDouble, MapComplex;
// the colour table adds DS228 as column 8.
inline constexpr int kAlphaColumns = 8;
inline constexpr int kColorColumns = 9;
enum Column : int { C1, C2, C4, C8, C16, CFloat, CDouble, CComplex, CDS228 };

// The columns whose members exist: all but the two maps no member serves.
constexpr bool IsBuiltColumn(int col) noexcept { return col >= C1 && col <= CDS228 && col != CFloat && col != CComplex; }

constexpr std::string_view ColumnTag(int col) noexcept
{
    constexpr std::string_view tags[] = {"1", "2", "4", "8", "16", "", "D", "", "DS228"};
    return col >= 0 && col < kColorColumns ? tags[col] : std::string_view{};
}

// ---- Names: "IrsM__d<D>_a<A>_m<M>_b<B>_ba<BA>_<T>".

inline constexpr int kNameCap = 40;

struct Name {
    char text[kNameCap]{};
    int size = 0;

    constexpr void add(std::string_view s) noexcept
    {
        for (char c : s)
            text[size++] = c;
    }
    constexpr std::string_view view() const noexcept { return {text, std::size_t(size)}; }
};

constexpr std::string_view OpLetters(Op o) noexcept
{
    constexpr std::string_view l[] = {"0", "1", "R", "RI"};
    return l[o];
}
constexpr std::string_view MatteLetters(int m) noexcept
{
    constexpr std::string_view l[] = {"0", "R", "RI", "RR", "RRI", "RIRI"};
    return l[m];
}

constexpr Name MemberName(Combo k, int col) noexcept
{
    Name n;
    n.add("IrsM__d");
    n.add(OpLetters(k.d));
    n.add("_a");
    n.add(OpLetters(k.a));
    n.add("_m");
    n.add(MatteLetters(k.m));
    n.add("_b");
    n.add(OpLetters(k.b));
    n.add("_ba");
    n.add(OpLetters(k.ba));
    n.add("_");
    n.add(ColumnTag(col));
    return n;
}

// ---- Wide rows.

// Whether the dense colour rows may take their AVX2 form: the processor has
// it and no test has asked for the portable form.
bool WideRows() noexcept;

// ---- Cursors.

// A whole sample per element: a typed pointer stepped by counts of samples.
template <class T>
class WholeCursor {
public:
    explicit WholeCursor(IrsMatteOperand const& o) noexcept
        : p_(static_cast<T*>(o.ptr)), x_(o.xInc), skip_(o.rowSkip) {}

    T get(int k = 0) const noexcept { return p_[k]; }
    void put(T v, int k = 0) const noexcept { p_[k] = v; }
    void step() noexcept { p_ += x_; }
    void nextRow() noexcept { p_ += skip_; }

    // The dense row form reads the pointer and steps whole rows at once.
    T* ptr() const noexcept { return p_; }
    ptrdiff_t xInc() const noexcept { return x_; }
    void skipRow(int64_t cols) noexcept { p_ += cols * x_ + skip_; }

private:
    T* p_;
    ptrdiff_t x_;
    ptrdiff_t skip_;
};

// Floor division by a positive divisor; C++ truncates towards zero.
constexpr int64_t FloorDiv(int64_t n, int64_t d) noexcept
{
    int64_t const q = n / d;
    return n % d < 0 ? q - 1 : q;
}

// Packed samples of kBits: a byte pointer and the bit offset of the sample
// from the byte's most significant bit. Steps are kept in bits; a step that
// leaves the byte moves the pointer by the floor of the offset over 8, so
// negative steps land on the last samples of earlier bytes.
template <int kBits>
class PackedCursor {
public:
    static constexpr uint32_t kMask = (1u << kBits) - 1;

    explicit PackedCursor(IrsMatteOperand const& o) noexcept
        : p_(static_cast<uint8_t*>(o.ptr)), o_(o.bitOff), x_(int64_t(o.xInc) * kBits),
          skip_(int64_t(o.rowSkip) * kBits) {}

    // Component k of a pixel lies k samples on, normalised from the pixel's
    // own position each time, so a pixel may span two bytes.
    uint8_t get(int k = 0) const noexcept
    {
        uint8_t* p = p_;
        int64_t o = o_;
        if (k != 0)
            Carry(p, o += int64_t(k) * kBits);
        return uint8_t((*p >> (8 - kBits - o)) & kMask);
    }
    // Read-modify-write: the byte is read only now, after every operand
    // sample of the result, and its other samples keep their bits.
    void put(uint8_t v, int k = 0) const noexcept
    {
        uint8_t* p = p_;
        int64_t o = o_;
        if (k != 0)
            Carry(p, o += int64_t(k) * kBits);
        int const shift = int(8 - kBits - o);
        *p = uint8_t((*p & ~(kMask << shift)) | ((v & kMask) << shift));
    }
    void step() noexcept { Carry(p_, o_ += x_); }
    void nextRow() noexcept { Carry(p_, o_ += skip_); }

private:
    static void Carry(uint8_t*& p, int64_t& o) noexcept
    {
        if (o & ~int64_t(7)) {
            p += FloorDiv(o, 8);
            o &= 7;
        }
    }

    uint8_t* p_;
    int64_t o_;
    int64_t x_;
    int64_t skip_;
};

// An operand block that the member never touches.
template <class T>
struct NoCursor {
    explicit NoCursor(IrsMatteOperand const&) noexcept {}
    T get(int = 0) const noexcept { return T{}; }
    void step() noexcept {}
    void nextRow() noexcept {}
    T* ptr() const noexcept { return nullptr; }
    ptrdiff_t xInc() const noexcept { return 1; }
    void skipRow(int64_t) noexcept {}
};

// ---- Sample traits.

// x*y/255 rounded to nearest, division-free: equal to (x*y + 127) / 255 for
// all bytes (with t = x*y + 128 = 256q + r + 1 - q, (t + t/256) / 256
// recovers q, and so does t*257 / 65536, which vectorises as one high-half
// multiply of 16-bit lanes).
constexpr uint32_t Mul8(uint32_t x, uint32_t y) noexcept
{
    uint16_t const t = uint16_t(x * y + 128);
    return (uint32_t(t) * 257) >> 16;
}
// The same for 16 bits: (x*y + 32767) / 65535; no step leaves 32 bits.
constexpr uint32_t Mul16(uint32_t x, uint32_t y) noexcept
{
    uint32_t const t = x * y + 32768;
    return (t + (t >> 16)) >> 16;
}

struct Sample8 {
    using Sample = uint8_t;
    using Calc = uint32_t;  // wraps; the store keeps the low bits
    template <bool kUsed>
    using Cursor = std::conditional_t<kUsed, WholeCursor<Sample>, NoCursor<Sample>>;
    static constexpr bool kInteger = true;
    static constexpr bool kDense = true;
    static constexpr Calc kMax = 255;
    static constexpr Calc Inv(Calc x) noexcept { return kMax - x; }
    static constexpr Calc Mul(Calc w, Calc x) noexcept { return Mul8(w, x); }
    static constexpr Calc MulSample(Calc w, Calc x) noexcept { return Mul8(w, x); }
    // The products are computed, not read, but the members still build the
    // shared table on first use, as its other users expect.
    template <bool kWeightProducts, bool kSampleProducts>
    static void Prepare() noexcept
    {
        if constexpr (kWeightProducts || kSampleProducts)
            [[maybe_unused]] IgcMulNormal8 const table;
    }
};

struct Sample16 {
    using Sample = uint16_t;
    using Calc = uint32_t;
    template <bool kUsed>
    using Cursor = std::conditional_t<kUsed, WholeCursor<Sample>, NoCursor<Sample>>;
    static constexpr bool kInteger = true;
    static constexpr bool kDense = true;
    static constexpr Calc kMax = 65535;
    static constexpr Calc Inv(Calc x) noexcept { return kMax - x; }
    static constexpr Calc Mul(Calc w, Calc x) noexcept { return Mul16(w, x); }
    static constexpr Calc MulSample(Calc w, Calc x) noexcept { return Mul16(w, x); }
    template <bool, bool>
    static void Prepare() noexcept {}
};

struct SampleD {
    using Sample = double;
    using Calc = double;
    template <bool kUsed>
    using Cursor = std::conditional_t<kUsed, WholeCursor<Sample>, NoCursor<Sample>>;
    static constexpr bool kInteger = false;
    static constexpr bool kDense = false;
    static constexpr Calc kMax = 1.0;
    static constexpr Calc Inv(Calc x) noexcept { return 1.0 - x; }
    static constexpr Calc Mul(Calc w, Calc x) noexcept { return w * x; }
    static constexpr Calc MulSample(Calc w, Calc x) noexcept { return w * x; }
    template <bool, bool>
    static void Prepare() noexcept {}
};

// DS228 colour samples with 8-bit mattes and alpha: weights multiply as
// bytes, a weight times a code through the code table.
struct SampleDS228 {
    using Sample = uint8_t;
    using Calc = uint32_t;
    template <bool kUsed>
    using Cursor = std::conditional_t<kUsed, WholeCursor<Sample>, NoCursor<Sample>>;
    static constexpr bool kInteger = true;
    static constexpr bool kDense = false;
    static constexpr Calc kMax = 255;
    static constexpr Calc Inv(Calc x) noexcept { return kMax - x; }
    static constexpr Calc Mul(Calc w, Calc x) noexcept { return Mul8(w, x); }
    static Calc MulSample(Calc w, Calc code) noexcept { return IgcMulDS228A::Array_[w * 256 + code]; }
    template <bool kWeightProducts, bool>
    static void Prepare() noexcept
    {
        if constexpr (kWeightProducts)
            [[maybe_unused]] IgcMulNormal8 const weights;
        [[maybe_unused]] IgcMulDS228A const codes;
    }
};

// Packed samples of 1, 2 and 4 bits. One-bit products are AND; 2- and 4-bit
// products are single reads of their tables, the weight side as the row.
// Sums wrap in the wide type; the store keeps the sample's low bits.
template <int kBits>
struct SamplePacked {
    static_assert(kBits == 1 || kBits == 2 || kBits == 4);
    using Sample = uint8_t;
    using Calc = uint32_t;
    template <bool kUsed>
    using Cursor = std::conditional_t<kUsed, PackedCursor<kBits>, NoCursor<Sample>>;
    static constexpr bool kInteger = true;
    static constexpr bool kDense = false;
    static constexpr Calc kMax = (1u << kBits) - 1;
    static constexpr Calc Inv(Calc x) noexcept { return kMax - x; }
    static Calc Mul(Calc w, Calc x) noexcept
    {
        if constexpr (kBits == 1)
            return w & x;
        else if constexpr (kBits == 2)
            return IgcMulNormal2::Array_[w * 4 + x];
        else
            return IgcMulNormal4::Array_[w * 16 + x];
    }
    static Calc MulSample(Calc w, Calc x) noexcept { return Mul(w, x); }
    // A member that forms any product makes sure of its table first, even
    // where the result then cancels; one-bit members use none.
    template <bool kWeightProducts, bool kSampleProducts>
    static void Prepare() noexcept
    {
        if constexpr (kBits == 2 && (kWeightProducts || kSampleProducts))
            [[maybe_unused]] IgcMulNormal2 const table;
        else if constexpr (kBits == 4 && (kWeightProducts || kSampleProducts))
            [[maybe_unused]] IgcMulNormal4 const table;
    }
};

using Sample1 = SamplePacked<1>;
using Sample2 = SamplePacked<2>;
using Sample4 = SamplePacked<4>;

// ---- One member.

template <class Tr, Combo K, bool kColor>
struct Member {
    using C = typename Tr::Calc;
    using Sample = typename Tr::Sample;

    static constexpr bool kTwoMattes = K.m >= MRR;
    // Constant results read nothing; a double member with a and b both 1
    // still forms (w + 1) - w.
    static constexpr bool kConst = (K.a == O0 && K.b == O0) || (Tr::kInteger && K.a == O1 && K.b == O1);
    static constexpr bool kReadsA = IsRaster(K.a);
    static constexpr bool kReadsB = IsRaster(K.b);
    static constexpr bool kReadsBa = IsRaster(K.ba) && K.a != O0;
    static constexpr bool kReadsM1 = K.m != M0 && !kConst;
    static constexpr bool kReadsM2 = kTwoMattes && !kConst;

    static constexpr bool kWeightProducts =
        (kTwoMattes && !(K.a == O0 && K.b == O0)) || (K.m != M0 && IsRaster(K.ba) && K.a != O0);
    static constexpr bool kSampleProducts = (K.m != M0 && kReadsB) || kReadsA;

    struct Weights {
        C w;  // the weight of b
        C t;  // its coverage, w (x) ba'
    };

    static C Of(Op o, C s) noexcept
    {
        if (o == O0)
            return C(0);
        if (o == O1)
            return Tr::kMax;
        return o == OR ? s : Tr::Inv(s);
    }

    static Weights Weigh(C m1, C m2, C ba) noexcept
    {
        C w = Tr::kMax;
        if constexpr (K.m == MR)
            w = Tr::Inv(m1);
        else if constexpr (K.m == MRI)
            w = m1;
        else if constexpr (K.m == MRR)
            w = Tr::Mul(Tr::Inv(m1), Tr::Inv(m2));
        else if constexpr (K.m == MRRI)
            w = Tr::Mul(Tr::Inv(m1), m2);
        else if constexpr (K.m == MRIRI)
            w = Tr::Mul(m1, m2);
        if constexpr (K.ba == O1 || K.a == O0)
            return {w, w};
        else if constexpr (K.m == M0)
            return {w, Of(K.ba, ba)};
        else
            return {w, Tr::Mul(w, Of(K.ba, ba))};
    }

    // The stored number (before the store keeps its low bits).
    static C Value(Weights k, C a, C b) noexcept
    {
        if constexpr (Tr::kInteger)
            return IntValue(k, a, b);
        else if constexpr (K.d == OR)
            return DoubleValue(k, a, b);
        else
            return DoubleValueInv(k, a, b);
    }

    // b's contribution: w, b' or w (x) b'.
    static C U(Weights k, C b) noexcept
    {
        if constexpr (K.b == O1)
            return k.w;
        else if constexpr (K.m == M0)
            return Of(K.b, b);
        else
            return Tr::MulSample(k.w, Of(K.b, b));
    }

    // Exact in any order: the wrap makes sums associative, and products with
    // 0 or the maximum are exact, so folding never changes a result.
    static C IntValue(Weights k, C a, C b) noexcept
    {
        if constexpr (K.a == O0 && K.b == O0)
            return K.d == OR ? C(0) : Tr::kMax;
        else if constexpr (K.a == O1 && K.b == O1)
            return K.d == OR ? Tr::kMax : C(0);
        else {
            C const u = K.b == O0 ? C(0) : U(k, b);
            C const av = Of(K.a, a);
            C aterm = 0;
            if constexpr (K.a == O1)
                aterm = k.t;
            else if constexpr (K.a != O0)
                aterm = Tr::MulSample(k.t, av);
            if constexpr (K.d == OR)
                return u + av - aterm;
            else
                return aterm + Tr::Inv(av) - u;
        }
    }

    // Plain destination: (p + a') - a'*t in this order. A missing b term still
    // adds the constant 0, which turns a -0 into +0.
    static C DoubleValue(Weights k, C a, C b) noexcept
    {
        C const av = Of(K.a, a);
        C sum;
        if constexpr (K.b == O0)
            sum = K.a == O0 ? 0.0 : av + 0.0;
        else
            sum = U(k, b) + av;
        if constexpr (K.a == O0)
            return sum;
        else if constexpr (K.a == O1)
            return sum - k.t;
        else
            return sum - av * k.t;
    }

    // Inverted destination: a'*t + (a-bar - u); a-bar is the raw sample for
    // a RI, so no double inversion is formed. As on the plain side, a zero
    // a-bar (a = 1) is still added.
    static C DoubleValueInv(Weights k, C a, C b) noexcept
    {
        if constexpr (K.a == O0) {
            if constexpr (K.b == O0)
                return 1.0;
            else
                return 1.0 - U(k, b);
        } else if constexpr (K.a == O1) {
            if constexpr (K.b == O0)
                return k.t + 0.0;
            else
                return k.t + (0.0 - U(k, b));
        } else {
            C const av = Of(K.a, a);
            C const abar = K.a == OR ? 1.0 - a : a;
            if constexpr (K.b == O0)
                return av * k.t + abar;
            else
                return av * k.t + (abar - U(k, b));
        }
    }

    // One row of dense colour pixels: a, b and d step by kNc samples, the
    // mattes and ba by one, in the order of the plain walk. For rows that may
    // overlap: the compiler keeps that order (vectorising only where its own
    // checks find the rows apart).
    template <int kNc>
    static void OrderedRow(Sample* d, Sample const* a, Sample const* m1, Sample const* m2, Sample const* b,
                           Sample const* ba, int64_t cols) noexcept
    {
        for (int64_t i = 0; i < cols; ++i) {
            Weights const k = Weigh(kReadsM1 ? C(m1[i]) : C(0), kReadsM2 ? C(m2[i]) : C(0),
                                    kReadsBa ? C(ba[i]) : C(0));
            for (int c = 0; c < kNc; ++c) {
                int64_t const j = i * kNc + c;
                d[j] = Sample(Value(k, kReadsA ? C(a[j]) : C(0), kReadsB ? C(b[j]) : C(0)));
            }
        }
    }

    // The same row when no operand row overlaps d's, or a is d itself
    // (kInPlace, one pointer for both), in loops that the compiler vectorises:
    // flat, over contiguous, unaliased operands, with a fixed component count.
    // The products' intermediates fit twice the sample width, which the
    // compiler finds from the sample loads and takes as its lane width.
    //
    // Where a pixel's weights must be spread over its components, those of a
    // run of pixels are formed first, once per pixel, into sample-sized
    // arrays (w and t never exceed the maximum).
    static constexpr int64_t kRun = 256;

    // 8-bit samples go two to a 16-bit word: each half is split off with a
    // mask or a shift, computed in a lane of its own and joined back, so that
    // the compiler needs no byte shuffles to widen and narrow them.
    static constexpr bool kPairs = std::is_same_v<Tr, Sample8>;

    static uint16_t Load2(Sample const* p) noexcept
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    static void Store2(Sample* p, uint16_t v) noexcept { std::memcpy(p, &v, 2); }

    // The two samples of a word; lo and hi weigh its first and second.
    static uint16_t Pair(Weights lo, Weights hi, uint16_t a, uint16_t b) noexcept
    {
        C const r0 = Value(lo, C(a & 0xff), C(b & 0xff));
        C const r1 = Value(hi, C(a >> 8), C(b >> 8));
        return uint16_t((r0 & 0xff) | (r1 << 8));
    }

    template <int kNc, bool kInPlace>
    static void DisjointRow(Sample* __restrict d, Sample const* __restrict aSeparate,
                            Sample const* __restrict m1, Sample const* __restrict m2, Sample const* __restrict b,
                            Sample const* __restrict ba, int64_t cols) noexcept
    {
        Sample const* const a = kInPlace ? d : aSeparate;
        auto const weigh = [&](int64_t i) {
            return Weigh(kReadsM1 ? C(m1[i]) : C(0), kReadsM2 ? C(m2[i]) : C(0), kReadsBa ? C(ba[i]) : C(0));
        };
        if constexpr (kNc == 1) {
            for (int64_t i = 0; i < cols; ++i)
                d[i] = Sample(Value(weigh(i), C(a[i]), C(b[i])));
        } else if constexpr (kPairs && kNc == 4) {
            // Two words to a pixel, both of its weights.
            for (int64_t i = 0; i < cols; ++i) {
                Weights const k = weigh(i);
                for (int h = 0; h < 2; ++h) {
                    int64_t const j = i * 4 + h * 2;
                    Store2(d + j, Pair(k, k, Load2(a + j), Load2(b + j)));
                }
            }
        } else if constexpr (kPairs) {
            // Words straddle pixels: the weights are spread to every sample
            // first, and read back two at a time like the samples. Only those
            // that the member uses: w is unused with no matte, and is t when
            // ba is One.
            static_assert(kNc == 3);
            constexpr bool kOwnW = K.m != M0 && K.ba != O1;
            Sample w[kOwnW ? kRun * kNc : 1], t[kRun * kNc];
            Sample const* const wOrT = kOwnW ? w : t;
            for (int64_t i0 = 0; i0 < cols; i0 += kRun) {
                int64_t const n = cols - i0 < kRun ? cols - i0 : kRun;
                for (int64_t i = 0; i < n; ++i) {
                    Weights const k = weigh(i0 + i);
                    for (int c = 0; c < kNc; ++c) {
                        if constexpr (kOwnW)
                            w[i * kNc + c] = Sample(k.w);
                        t[i * kNc + c] = Sample(k.t);
                    }
                }
                Sample* const dr = d + i0 * kNc;
                Sample const* const ar = a + i0 * kNc;
                Sample const* const br = b + i0 * kNc;
                int64_t const samples = n * kNc;
                int64_t const words = samples / 2;
                for (int64_t k = 0; k < words; ++k) {
                    uint16_t const w2 = Load2(wOrT + 2 * k);
                    uint16_t const t2 = Load2(t + 2 * k);
                    Weights const lo{C(w2 & 0xff), C(t2 & 0xff)};
                    Weights const hi{C(w2 >> 8), C(t2 >> 8)};
                    Store2(dr + 2 * k, Pair(lo, hi, Load2(ar + 2 * k), Load2(br + 2 * k)));
                }
                if (samples & 1) {
                    int64_t const j = samples - 1;
                    dr[j] = Sample(Value({C(wOrT[j]), C(t[j])}, C(ar[j]), C(br[j])));
                }
            }
        } else {
            Sample w[kRun], t[kRun];
            for (int64_t i0 = 0; i0 < cols; i0 += kRun) {
                int64_t const n = cols - i0 < kRun ? cols - i0 : kRun;
                for (int64_t i = 0; i < n; ++i) {
                    Weights const k = weigh(i0 + i);
                    w[i] = Sample(k.w);
                    t[i] = Sample(k.t);
                }
                Sample* const dr = d + i0 * kNc;
                Sample const* const ar = a + i0 * kNc;
                Sample const* const br = b + i0 * kNc;
                for (int64_t i = 0; i < n; ++i)
                    for (int c = 0; c < kNc; ++c) {
                        int64_t const j = i * kNc + c;
                        dr[j] = Sample(Value({C(w[i]), C(t[i])}, C(ar[j]), C(br[j])));
                    }
            }
        }
    }

#if defined(__x86_64__) && defined(__GNUC__)
    // The same rows with AVX2: twice the lanes, and the byte shuffle that
    // spreads a pixel's weights over three components, which plain x86-64
    // lacks (its three-component rows stay scalar).
    template <int kNc, bool kInPlace>
    __attribute__((target("avx2"), flatten)) static void DisjointRowAvx2(
        Sample* __restrict d, Sample const* __restrict aSeparate, Sample const* __restrict m1,
        Sample const* __restrict m2, Sample const* __restrict b, Sample const* __restrict ba, int64_t cols) noexcept
    {
        DisjointRow<kNc, kInPlace>(d, aSeparate, m1, m2, b, ba, cols);
    }
#endif

    // Whether two spans of bytes share none.
    static bool Apart(void const* p, int64_t bytes, void const* q, int64_t qBytes) noexcept
    {
        auto const x = reinterpret_cast<uintptr_t>(p);
        auto const y = reinterpret_cast<uintptr_t>(q);
        return x + uintptr_t(bytes) <= y || y + uintptr_t(qBytes) <= x;
    }

    template <int kNc>
    static void DenseRow(Sample* d, Sample const* a, bool inPlace, Sample const* m1, Sample const* m2,
                         Sample const* b, Sample const* ba, int64_t cols, bool wide) noexcept
    {
        int64_t const colour = cols * kNc * int64_t(sizeof(Sample));
        int64_t const plane = cols * int64_t(sizeof(Sample));
        bool const apart = (inPlace || !kReadsA || Apart(a, colour, d, colour)) &&
                           (!kReadsB || Apart(b, colour, d, colour)) && (!kReadsM1 || Apart(m1, plane, d, colour)) &&
                           (!kReadsM2 || Apart(m2, plane, d, colour)) && (!kReadsBa || Apart(ba, plane, d, colour));
        if (!apart)
            return OrderedRow<kNc>(d, a, m1, m2, b, ba, cols);
#if defined(__x86_64__) && defined(__GNUC__)
        if (wide) {
            if (inPlace)
                return DisjointRowAvx2<kNc, true>(d, nullptr, m1, m2, b, ba, cols);
            return DisjointRowAvx2<kNc, false>(d, a, m1, m2, b, ba, cols);
        }
#else
        (void)wide;
#endif
        if (inPlace)
            return DisjointRow<kNc, true>(d, nullptr, m1, m2, b, ba, cols);
        DisjointRow<kNc, false>(d, a, m1, m2, b, ba, cols);
    }

    static void Run(IrsMatteS const& s) noexcept
    {
        Tr::template Prepare<kWeightProducts, kSampleProducts>();
        int64_t const rows = s.rect.height();
        if (rows <= 0)
            return;
        int64_t const cols = s.rect.width();
        typename Tr::template Cursor<true> d(s.dst);
        typename Tr::template Cursor<kReadsA> a(s.a);
        typename Tr::template Cursor<kReadsM1> m1(s.m1);
        typename Tr::template Cursor<kReadsM2> m2(s.m2);
        typename Tr::template Cursor<kReadsB> b(s.b);
        typename Tr::template Cursor<kReadsBa> ba(s.ba);
        int const nComps = kColor ? s.nComps : 1;

        // Colour rasters of interleaved pixels, the common case, get rows
        // that the compiler can vectorise; other layouts take the cursors.
        if constexpr (Tr::kDense && kColor) {
            auto const dense = [&](int nc) {
                return d.xInc() == nc && a.xInc() == nc && b.xInc() == nc && m1.xInc() == 1 && m2.xInc() == 1 &&
                       ba.xInc() == 1;
            };
            bool const inPlace = d.ptr() == a.ptr() && d.xInc() == a.xInc() && s.dst.rowSkip == s.a.rowSkip;
            bool const wide = WideRows();
            auto const denseRows = [&]<int kNc>() {
                for (int64_t y = 0; y < rows; ++y) {
                    if (cols > 0)
                        DenseRow<kNc>(d.ptr(), a.ptr(), inPlace, m1.ptr(), m2.ptr(), b.ptr(), ba.ptr(), cols, wide);
                    d.skipRow(cols);
                    a.skipRow(cols);
                    m1.skipRow(cols);
                    m2.skipRow(cols);
                    b.skipRow(cols);
                    ba.skipRow(cols);
                }
            };
            if (nComps == 1 && dense(1))
                return denseRows.template operator()<1>();
            if (nComps == 3 && dense(3))
                return denseRows.template operator()<3>();
            if (nComps == 4 && dense(4))
                return denseRows.template operator()<4>();
        }

        for (int64_t y = 0; y < rows; ++y) {
            for (int64_t x = 0; x < cols; ++x) {
                Weights const k = Weigh(m1.get(), m2.get(), ba.get());
                if constexpr (kColor) {
                    for (int c = 0; c < nComps; ++c)
                        d.put(Sample(Value(k, a.get(c), b.get(c))), c);
                } else {
                    d.put(Sample(Value(k, a.get(), b.get())));
                }
                d.step();
                a.step();
                m1.step();
                m2.step();
                b.step();
                ba.step();
            }
            d.nextRow();
            a.nextRow();
            m1.nextRow();
            m2.nextRow();
            b.nextRow();
            ba.nextRow();
        }
    }
};

// ---- Columns: the members of one sample type by combination, null where
// the rule admits none (non-members are never instantiated).

template <class Tr, Combo K, bool kColor>
constexpr IrsMatteFunc MemberOrNull() noexcept
{
    if constexpr (kColor ? IsColorMember(K) : IsAlphaOnlyMember(K))
        return &Member<Tr, K, kColor>::Run;
    else
        return nullptr;
}

// A column takes long to build, so each compiles in parts of consecutive
// combinations (kParts), each instantiated by one unit only; the column
// files assemble them. The alpha-only parts are the files
// IrsMatteKernels<T>_<k>.cpp, the colour parts IrsMatteKernels<T>_c<k>.cpp
// where they are heavy (dense rows), else IrsMatteKernels<T>_c.cpp.
template <bool kColor>
inline constexpr int kParts = kColor ? 3 : 4;
template <bool kColor>
inline constexpr int kPartCombos = (kColor ? kColorCombos : kAlphaCombos) / kParts<kColor>;
static_assert(kPartCombos<false> * kParts<false> == kAlphaCombos);
static_assert(kPartCombos<true> * kParts<true> == kColorCombos);
template <bool kColor>
using Part = std::array<IrsMatteFunc, kPartCombos<kColor>>;

template <class Tr, bool kColor, int kPart>
constexpr Part<kColor> MakePart() noexcept
{
    static_assert(kPart >= 0 && kPart < kParts<kColor>);
    return []<int... I>(std::integer_sequence<int, I...>) {
        constexpr int kFirst = kPart * kPartCombos<kColor>;
        if constexpr (kColor)
            return Part<kColor>{MemberOrNull<Tr, ColorCombo(kFirst + I), true>()...};
        else
            return Part<kColor>{MemberOrNull<Tr, AlphaCombo(kFirst + I), false>()...};
    }(std::make_integer_sequence<int, kPartCombos<kColor>>{});
}

// A part of a column: defined in IrsMatteKernelPart.h and instantiated by
// one unit only, so that the column files see its declaration alone.
template <class Tr, bool kColor, int kPart>
struct Parts {
    static Part<kColor> const kTable;
};

// A column by combination, read through its parts.
template <bool kColor>
struct Table {
    std::array<Part<kColor> const*, kParts<kColor>> parts;

    IrsMatteFunc operator[](int c) const noexcept { return (*parts[c / kPartCombos<kColor>])[c % kPartCombos<kColor>]; }
};
using AlphaTable = Table<false>;
using ColorTable = Table<true>;

// Only the parts' addresses are taken here; their definitions live in the
// part units on purpose (clang warns of the missing definition).
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wundefined-var-template"
#endif
template <class Tr, bool kColor>
constexpr Table<kColor> AssembleColumn() noexcept
{
    return []<int... K>(std::integer_sequence<int, K...>) {
        return Table<kColor>{{&Parts<Tr, kColor, K>::kTable...}};
    }(std::make_integer_sequence<int, kParts<kColor>>{});
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

template <class Tr>
constexpr AlphaTable AlphaOnlyColumn() noexcept
{
    return AssembleColumn<Tr, false>();
}

template <class Tr>
constexpr ColorTable ColorColumn() noexcept
{
    return AssembleColumn<Tr, true>();
}

// How many combinations the rule admits; each column instantiates exactly
// these (a pointer's non-nullness is not a constant expression for GCC).
constexpr int CountMembers(bool colour) noexcept
{
    int n = 0;
    for (int c = 0; c < (colour ? kColorCombos : kAlphaCombos); ++c)
        n += colour ? IsColorMember(ColorCombo(c)) : IsAlphaOnlyMember(AlphaCombo(c));
    return n;
}

// The members' numbers per column.
inline constexpr int kAlphaOnlyMembersPerColumn = 241;
inline constexpr int kColorMembersPerColumn = 17;

// Defined by the column files.
extern AlphaTable const gAlphaOnly1;
extern AlphaTable const gAlphaOnly2;
extern AlphaTable const gAlphaOnly4;
extern AlphaTable const gAlphaOnly8;
extern AlphaTable const gAlphaOnly16;
extern AlphaTable const gAlphaOnlyD;
extern ColorTable const gColor1;
extern ColorTable const gColor2;
extern ColorTable const gColor4;
extern ColorTable const gColor8;
extern ColorTable const gColor16;
extern ColorTable const gColorD;
extern ColorTable const gColorDS228;

}  // namespace IrsMatteKernel
