#pragma once
// The sweep of the matte kernels against the reference interpreter: the
// operand layouts, the runner that lays out the memory, calls the kernel and
// the interpreter on identical copies and compares all of it.

#include "IrsMatteOracle.h"

#include "Irs/IrsMatteKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace IrsMatteSweep {

namespace O = IrsMatteOracle;

enum Role { Dst, A, M1, M2, B, BA, kRoles };
constexpr char const* kRoleNames[kRoles] = {"dst", "a", "m1", "m2", "b", "ba"};

// Where the destination lies when it shares an operand's memory.
enum class Alias { None, A, B, BAndBa, M1 };

struct Layout {
    int k = 1;        // x step in pixels (samples times the pixel's width)
    int rowDir = 1;   // rows downwards or upwards in memory
    int pad = 0;      // samples between rows
    bool flat = false;  // with k 0: one sample for the whole rectangle
    int phase = 0;    // packed: the first sample's place in its byte
};

struct Config {
    int width = 5, height = 3, nComps = 1;
    std::array<Layout, kRoles> layout{};
    Alias alias = Alias::None;
    bool enumerate = false;  // pixel i gets the i-th combination of operand values
    bool fixedPhase = false;
};

inline std::string Describe(Config const& c)
{
    std::ostringstream s;
    s << c.width << "x" << c.height << " nComps " << c.nComps << " alias " << int(c.alias)
      << (c.enumerate ? " enumerated" : "") << " steps";
    for (int r = 0; r < kRoles; ++r)
        s << " " << kRoleNames[r] << ":" << c.layout[r].k << "/" << c.layout[r].rowDir << "/" << c.layout[r].pad
          << (c.layout[r].flat ? "f" : "") << "@" << c.layout[r].phase;
    return s.str();
}

inline bool TwoMattes(O::Mattes m) { return m == O::Mattes::RR || m == O::Mattes::RRI || m == O::Mattes::RIRI; }
inline bool Reads(O::Op o) { return o == O::Op::R || o == O::Op::RI; }

inline std::array<bool, kRoles> UsedRoles(O::Member const& m)
{
    return {true, Reads(m.a), m.m != O::Mattes::None, TwoMattes(m.m), Reads(m.b), Reads(m.ba)};
}

// Sample values: the ends and the middle of the range, plus random ones.
template <class T>
struct Samples;

template <>
struct Samples<uint8_t> {
    static uint8_t Draw(std::mt19937& g, bool code)
    {
        static constexpr uint8_t kAlpha[] = {0, 1, 127, 128, 254, 255};
        static constexpr uint8_t kCode[] = {0, 1, 27, 28, 29, 127, 128, 227, 228, 229, 254, 255};
        if (g() % 2 == 0)
            return code ? kCode[g() % std::size(kCode)] : kAlpha[g() % std::size(kAlpha)];
        return uint8_t(g());
    }
};

template <>
struct Samples<uint16_t> {
    static uint16_t Draw(std::mt19937& g, bool)
    {
        static constexpr uint16_t kS[] = {0, 1, 32767, 32768, 65534, 65535};
        if (g() % 2 == 0)
            return kS[g() % std::size(kS)];
        return uint16_t(g());
    }
};

template <>
struct Samples<double> {
    static double Draw(std::mt19937& g, bool)
    {
        static double const kS[] = {0.0,
                                    -0.0,
                                    1.0,
                                    0.5,
                                    std::nextafter(1.0, 0.0),
                                    std::numeric_limits<double>::denorm_min(),
                                    0.1,
                                    0.7,
                                    2.0,
                                    -0.5,
                                    std::ldexp(1.0, -60),
                                    std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity()};
        switch (g() % 4) {
        case 0:
        case 1: return kS[g() % std::size(kS)];
        case 2: return std::uniform_real_distribution<double>(0.0, 1.0)(g);
        default: return std::uniform_real_distribution<double>(-1.0, 2.0)(g);
        }
    }
};

template <class T>
inline bool SameSample(T x, T y, bool nanAlike)
{
    if constexpr (std::is_same_v<T, double>) {
        // Which NaN an operation passes on is not fixed by the arithmetic.
        if (nanAlike && std::isnan(x) && std::isnan(y))
            return true;
        return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y);
    } else {
        return x == y;
    }
}

template <class T>
inline std::string Show(T v)
{
    std::ostringstream s;
    if constexpr (std::is_same_v<T, double>)
        s.precision(17);
    s << +v;
    return s.str();
}

// Packed samples, kBits wide: sample j of an arena lies at bit j * kBits.
template <int kBits>
inline uint8_t DrawPacked(std::mt19937& g)
{
    constexpr uint32_t kMax = (1u << kBits) - 1;
    if (g() % 2 == 0)
        return uint8_t(g() % 2 ? kMax : 0);
    return uint8_t(g() & kMax);
}

template <int kBits>
inline std::vector<uint8_t> Pack(std::vector<uint8_t> const& samples)
{
    std::vector<uint8_t> bytes(samples.size() * kBits / 8);
    for (std::size_t j = 0; j < samples.size(); ++j) {
        std::size_t const bit = j * kBits;
        bytes[bit / 8] = uint8_t(bytes[bit / 8] | (samples[j] << (8 - kBits - bit % 8)));
    }
    return bytes;
}

template <int kBits>
inline std::vector<uint8_t> Unpack(std::vector<uint8_t> const& bytes)
{
    std::vector<uint8_t> samples(bytes.size() * 8 / kBits);
    for (std::size_t j = 0; j < samples.size(); ++j) {
        std::size_t const bit = j * kBits;
        samples[j] = uint8_t((bytes[bit / 8] >> (8 - kBits - bit % 8)) & ((1u << kBits) - 1));
    }
    return samples;
}

// One operand's memory within the arena: where its first sample lies and its
// steps, counted in samples.
struct Placement {
    int64_t first = 0;
    int32_t xInc = 0, yInc = 0, rowSkip = 0;
    int ps = 1;  // samples per pixel
};

// kBits 0: whole samples of T; 1, 2, 4: packed samples, held one to a T
// (uint8_t) in the arena and packed into bytes for the calls.
template <class T, int kBits = 0>
class Runner {
public:
    Runner(O::Member const& m, IrsMatteFunc kernel, uint32_t seed) : m_(m), kernel_(kernel), rng_(seed) {}

    void run(Config const& c)
    {
        SCOPED_TRACE(Describe(c));
        auto const used = UsedRoles(m_);
        std::array<Placement, kRoles> place{};
        std::vector<int> owner;  // role whose buffer holds each arena sample (-1: guard)
        int64_t size = 0;
        constexpr int kGuard = 3;
        auto addGuard = [&](int64_t n) {
            owner.insert(owner.end(), std::size_t(n), -1);
            size += n;
        };
        for (int r = 0; r < kRoles; ++r) {
            if (!used[r] || (r == Dst && c.alias != Alias::None))
                continue;
            bool const pixelWide = m_.color && (r == Dst || r == A || r == B);
            int const ps = pixelWide ? std::max(c.nComps, 1) : 1;
            // An aliased operand is walked like the destination it serves.
            Layout const& l = aliasedBy(c, r) ? c.layout[Dst] : c.layout[r];
            Placement p;
            p.ps = ps;
            p.xInc = l.k * ps;
            p.yInc = l.k == 0 && l.flat ? 0 : l.rowDir * ((l.k == 0 ? 1 : std::abs(l.k)) * ps * c.width + l.pad);
            p.rowSkip = p.yInc - p.xInc * c.width;
            int64_t lo = 0, hi = ps - 1;
            for (int64_t x : {int64_t(0), int64_t(c.width - 1)})
                for (int64_t y : {int64_t(0), int64_t(c.height - 1)}) {
                    int64_t const o = x * p.xInc + y * p.yInc;
                    lo = std::min(lo, o);
                    hi = std::max(hi, o + ps - 1);
                }
            // Guards up to the sample place wanted for the first sample.
            int64_t extra = 0;
            if constexpr (kBits > 0)
                extra = ((l.phase - (size + kGuard - lo)) % kPerByte + kPerByte) % kPerByte;
            addGuard(kGuard + extra);
            p.first = size - lo;
            owner.insert(owner.end(), std::size_t(hi - lo + 1), r);
            size += hi - lo + 1;
            place[r] = p;
        }
        addGuard(kGuard);
        if constexpr (kBits > 0)
            addGuard((kPerByte - size % kPerByte) % kPerByte);  // whole bytes
        if (c.alias != Alias::None)
            place[Dst] = place[aliasRole(c)];
        if (c.alias == Alias::BAndBa)
            place[BA] = place[B];

        std::vector<T> initial(static_cast<std::size_t>(size));
        for (std::size_t i = 0; i < initial.size(); ++i) {
            int const r = owner[i] < 0 ? Dst : owner[i];
            bool const code = m_.t == O::Type::DS228 && (r == Dst || r == A || r == B);
            if constexpr (kBits > 0)
                initial[i] = DrawPacked<kBits>(rng_);
            else
                initial[i] = Samples<T>::Draw(rng_, code);
        }
        if constexpr (kBits > 0)
            if (c.enumerate)
                enumerate(c, place, used, initial);

        // Destination samples the call writes, with the pixel each one is for.
        struct Written {
            int x, y, k;
        };
        std::vector<int> written(initial.size(), -1);
        std::vector<Written> where;
        int const comps = m_.color ? c.nComps : 1;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int k = 0; k < comps; ++k) {
                    int64_t const pos = place[Dst].first + int64_t(x) * place[Dst].xInc + int64_t(y) * place[Dst].yInc + k;
                    written[std::size_t(pos)] = int(where.size());
                    where.push_back({x, y, k});
                }

        std::vector<T> viaKernel = initial, viaOracle = initial;
        if constexpr (kBits > 0) {
            std::vector<uint8_t> kernelBytes = Pack<kBits>(initial), oracleBytes = kernelBytes;
            kernel_(record(c, place, used, kernelBytes.data()));
            O::Run(m_, record(c, place, used, oracleBytes.data()));
            viaKernel = Unpack<kBits>(kernelBytes);
            viaOracle = Unpack<kBits>(oracleBytes);
        } else {
            kernel_(record(c, place, used, viaKernel.data()));
            O::Run(m_, record(c, place, used, viaOracle.data()));
        }

        int reported = 0;
        for (std::size_t i = 0; i < initial.size(); ++i) {
            ASSERT_TRUE(written[i] >= 0 || SameSample(viaOracle[i], initial[i], false))
                << "the interpreter wrote outside the destination at " << i;
            if (SameSample(viaKernel[i], viaOracle[i], written[i] >= 0))
                continue;
            failed_ = true;
            if (++reported > 4) {
                ADD_FAILURE() << "and more";
                return;
            }
            if (written[i] < 0) {
                ADD_FAILURE() << "kernel changed a sample it must not write, at " << i << " in "
                              << (owner[i] < 0 ? "a guard" : kRoleNames[owner[i]]) << ": " << Show(initial[i])
                              << " -> " << Show(viaKernel[i]);
                continue;
            }
            Written const& w = where[std::size_t(written[i])];
            std::ostringstream in;
            for (int r = A; r < kRoles; ++r) {
                if (!used[r])
                    continue;
                bool const pixelWide = m_.color && (r == A || r == B);
                int64_t const pos = place[r].first + int64_t(w.x) * place[r].xInc + int64_t(w.y) * place[r].yInc +
                                    (pixelWide ? w.k : 0);
                in << " " << kRoleNames[r] << "=" << Show(initial[std::size_t(pos)]);
            }
            ADD_FAILURE() << "pixel (" << w.x << ", " << w.y << ") component " << w.k << ": kernel "
                          << Show(viaKernel[i]) << ", expected " << Show(viaOracle[i]) << " from" << in.str();
        }
    }

    // A call that may touch nothing: every sample stays as it was.
    void runUntouched(Config const& c, IgcRect const& rect)
    {
        SCOPED_TRACE(Describe(c));
        auto const used = UsedRoles(m_);
        std::vector<T> memory(64);
        for (auto& v : memory)
            v = Samples<T>::Draw(rng_, false);
        std::vector<T> const before = memory;
        IrsMatteS s;
        s.rect = rect;
        s.nComps = c.nComps;
        for (int r = 0; r < kRoles; ++r) {
            IrsMatteOperand& op = block(s, r);
            if (!used[r]) {
                op = {nullptr, 0, 1000003, 77, -1000003};
                continue;
            }
            // Steps that would leave the memory at once.
            op = {memory.data() + 8 * r + 4, kBits > 0 ? r * kBits % 8 : 0, 1, 0, 100000};
        }
        kernel_(s);
        for (std::size_t i = 0; i < memory.size(); ++i)
            if (!SameSample(memory[i], before[i], false)) {
                failed_ = true;
                ADD_FAILURE() << "sample " << i << " changed";
                return;
            }
    }

    bool failed() const { return failed_; }

private:
    static constexpr int kPerByte = kBits > 0 ? 8 / kBits : 1;

    // Pixel i = y * width + x takes digit j of i (kBits wide) as the value
    // of the j-th operand it reads; colour pixels so set their component 0.
    void enumerate(Config const& c, std::array<Placement, kRoles> const& place,
                   std::array<bool, kRoles> const& used, std::vector<T>& memory) const
    {
        constexpr uint32_t kMask = (1u << (kBits > 0 ? kBits : 1)) - 1;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                uint32_t digits = uint32_t(y * c.width + x);
                for (int r = A; r < kRoles; ++r) {
                    if (!used[r])
                        continue;
                    Placement const& p = place[r];
                    memory[std::size_t(p.first + int64_t(x) * p.xInc + int64_t(y) * p.yInc)] = T(digits & kMask);
                    digits >>= (kBits > 0 ? kBits : 1);
                }
            }
    }

    static IrsMatteOperand& block(IrsMatteS& s, int r)
    {
        switch (r) {
        case Dst: return s.dst;
        case A: return s.a;
        case M1: return s.m1;
        case M2: return s.m2;
        case B: return s.b;
        default: return s.ba;
        }
    }
    static Role aliasRole(Config const& c)
    {
        switch (c.alias) {
        case Alias::A: return A;
        case Alias::M1: return M1;
        default: return B;
        }
    }
    static bool aliasedBy(Config const& c, int r)
    {
        if (c.alias == Alias::None)
            return false;
        return r == aliasRole(c) || (c.alias == Alias::BAndBa && r == BA);
    }

    template <class Base>
    IrsMatteS record(Config const& c, std::array<Placement, kRoles> const& place, std::array<bool, kRoles> const& used,
                     Base* base) const
    {
        IrsMatteS s;
        // Only the size of the rectangle may matter.
        s.rect = IgcRect::FromCorners({7, -3}, {7 + c.width, -3 + c.height});
        s.nComps = c.nComps;
        for (int r = 0; r < kRoles; ++r) {
            IrsMatteOperand& op = block(s, r);
            if (!used[r]) {
                // What the caller leaves in a block no kernel of these letters reads.
                op = {nullptr, 0, 1000003, 77, -1000003};
                continue;
            }
            Placement const& p = place[r];
            if constexpr (kBits > 0) {
                int64_t const bit = p.first * kBits;
                op = {base + bit / 8, int32_t(bit % 8), p.xInc, 0x7777, p.rowSkip};
            } else {
                // The bit offset and the y step are not read by whole-sample kernels.
                op = {base + p.first, 5, p.xInc, 0x7777, p.rowSkip};
            }
        }
        return s;
    }

    O::Member m_;
    IrsMatteFunc kernel_;
    std::mt19937 rng_;
    bool failed_ = false;
};

inline std::vector<Alias> AliasesOf(O::Member const& m)
{
    std::vector<Alias> r;
    if (Reads(m.a))
        r.push_back(Alias::A);
    if (Reads(m.b))
        r.push_back(Alias::B);
    if (!m.color && Reads(m.ba))
        r.push_back(Alias::BAndBa);
    if (!m.color && m.m != O::Mattes::None)
        r.push_back(Alias::M1);
    return r;
}

// The steps rotate over the operands so that each meets 1, 2, -1 and 0.
inline Config Rotated(int rotation, int width, int height, int nComps)
{
    static constexpr int kIncs[] = {1, 2, -1, 0};
    static constexpr int kDstIncs[] = {1, 2, -1, 2};
    Config c;
    c.width = width;
    c.height = height;
    c.nComps = nComps;
    c.layout[Dst] = {kDstIncs[rotation % 4], rotation % 2 ? -1 : 1, rotation % 3, false};
    for (int r = A; r < kRoles; ++r)
        c.layout[r] = {kIncs[(r + rotation) % 4], (r + rotation) % 2 ? -1 : 1, (r + rotation) % 3, rotation % 2 == 0};
    return c;
}

inline Config Contiguous(int width, int height, int nComps)
{
    Config c;
    c.width = width;
    c.height = height;
    c.nComps = nComps;
    for (auto& l : c.layout)
        l = {1, 1, 0, false};
    return c;
}

// Packed: every operand value combination along one row (sampled for 4
// bits), each operand starting at every bit offset with steps +1, -1 and 0.
template <int kBits, class Run>
inline void SweepValues(O::Member const& m, Run const& run)
{
    constexpr int kPerByte = 8 / kBits;
    auto const used = UsedRoles(m);
    int operands = 0;
    for (int r = A; r < kRoles; ++r)
        operands += used[r];
    bool const exhaustive = kBits <= 2;
    int const width = exhaustive ? std::max(1 << (kBits * operands), 4) : 300;
    static constexpr int kIncs[] = {1, -1, 0};
    for (int n : m.color ? std::vector<int>{1, 3} : std::vector<int>{1})
        for (int i = 0; i < 4 * kPerByte; ++i) {
            Config c = Contiguous(width, 1, n);
            c.enumerate = exhaustive;
            c.fixedPhase = true;
            for (int r = 0; r < kRoles; ++r) {
                // First every role at +1 or -1, so that each combination
                // meets the kernel; then 0 among them.
                int const k = i < kPerByte ? ((r + i) % 2 ? -1 : 1) : kIncs[(i / kPerByte + r) % 3];
                c.layout[r] = {k, 1, 0, k == 0, (r + i) % kPerByte};
            }
            run(c);
        }
}

// Returns false at the first run that fails, so that one broken member
// reports once.
template <class T, int kBits = 0>
inline bool SweepMember(O::Member const& m, IrsMatteFunc kernel, uint32_t seed)
{
    SCOPED_TRACE(O::NameOf(m));
    Runner<T, kBits> runner(m, kernel, seed);
    int runs = 0;
    auto run = [&](Config c) {
        if (runner.failed())
            return;
        // Packed operands take turns at each place in their bytes.
        if (kBits > 0 && !c.fixedPhase)
            for (int r = 0; r < kRoles; ++r)
                c.layout[r].phase = (r + runs) % (kBits > 0 ? 8 / kBits : 1);
        ++runs;
        runner.run(c);
    };
    if constexpr (kBits > 0)
        SweepValues<kBits>(m, run);
    std::vector<int> const comps = m.color ? std::vector<int>{0, 1, 3, 5} : std::vector<int>{1};
    for (int n : comps) {
        for (int rotation = 0; rotation < 4; ++rotation)
            for (int fill = 0; fill < 3; ++fill)
                run(Rotated(rotation, 5, 3, n));
        run(Rotated(1, 1, 4, n));  // one pixel a row: step and row skip both apply
        for (Alias alias : AliasesOf(m))
            for (int rotation = 0; rotation < 2; ++rotation) {
                Config c = Rotated(rotation, 5, 3, n);
                c.alias = alias;
                run(c);
            }
    }
    // Long rows, contiguous, where a kernel may take a faster path; also in
    // place.
    for (int n : m.color ? std::vector<int>{1, 2, 3, 4, 5, 6} : std::vector<int>{1})
        for (int width : {67, 16}) {
            run(Contiguous(width, 2, n));
            for (Alias alias : AliasesOf(m)) {
                Config c = Contiguous(width, 2, n);
                c.alias = alias;
                run(c);
            }
        }
    if (m.color)
        run(Rotated(0, 5, 3, -1));

    // Empty rectangles read and write nothing.
    for (IgcRect const& rect : {IgcRect::FromCorners({0, 0}, {0, 3}), IgcRect::FromCorners({4, 0}, {2, 3}),
                                IgcRect::FromCorners({0, 0}, {5, 0}), IgcRect::FromCorners({0, 2}, {5, 1})})
        if (!runner.failed())
            runner.runUntouched(Contiguous(5, 3, 3), rect);
    return !runner.failed();
}

constexpr int kFailingMembersShown = 8;

template <class T, int kBits = 0>
inline void SweepAlphaOnly(O::Type t)
{
    int members = 0, failing = 0;
    for (int slot = 0; slot < IrsMatteTables::kAlphaOnlySlots; ++slot) {
        auto const m = O::AlphaOnlySlot(slot);
        if (!m || m->t != t)
            continue;
        IrsMatteFunc const kernel = IrsMatteTables::AlphaOnly(slot);
        ASSERT_NE(kernel, nullptr) << O::NameOf(*m) << " missing from slot " << slot;
        ++members;
        if (!SweepMember<T, kBits>(*m, kernel, uint32_t(slot)) && ++failing == kFailingMembersShown) {
            ADD_FAILURE() << "further members not swept";
            return;
        }
    }
    EXPECT_EQ(members, 241);
}

template <class T, int kBits = 0>
inline void SweepColor(O::Type t)
{
    int members = 0, failing = 0;
    for (int slot = 0; slot < IrsMatteTables::kColorSlots; ++slot) {
        auto const m = O::ColorSlot(slot);
        if (!m || m->t != t)
            continue;
        IrsMatteFunc const kernel = IrsMatteTables::Color(slot);
        ASSERT_NE(kernel, nullptr) << O::NameOf(*m) << " missing from slot " << slot;
        ++members;
        if (!SweepMember<T, kBits>(*m, kernel, uint32_t(10000 + slot)) && ++failing == kFailingMembersShown) {
            ADD_FAILURE() << "further members not swept";
            return;
        }
    }
    EXPECT_EQ(members, 17);
}

}  // namespace IrsMatteSweep
