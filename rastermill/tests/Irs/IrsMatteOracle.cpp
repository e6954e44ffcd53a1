/*
 * Models the matte kernels in plain arithmetic, so that a test can run a kernel and this code on
 * equal memory and compare. A Member says which operands are read and whether they are
 * complemented; slot numbers and names both convert to and from it. Run walks the rectangle with
 * one Cursor per operand and hands raw samples to StoreInt, or to StoreDouble for type D. Both
 * form b's weight w from the mattes, a term u from b and a weight t for a, then store u + a - t*a
 * or its complement. No state is kept between calls.
 */
#include "IrsMatteOracle.h"

#include <bit>
#include <cstring>

namespace IrsMatteOracle {

namespace {

// Indexed by the numeric value of Op, so the order must follow the enum; the two arrays below
// depend on Mattes and Type in the same way.
constexpr char const* kOpLetters[] = {"0", "1", "R", "RI"};
constexpr char const* kMatteLetters[] = {"0", "R", "RI", "RR", "RRI", "RIRI"};
constexpr char const* kTypeLetters[] = {"1", "2", "4", "8", "16", "D", "DS228"};

// Map columns of the two tables; -1 marks a column that holds no type.
constexpr int kAlphaColumnType[8] = {0, 1, 2, 3, 4, -1, 5, -1};
// Every Type value from 0 to 6 occurs here, which is what ends the unbounded search in SlotOf.
constexpr int kColorColumnType[9] = {0, 1, 2, 3, 4, -1, 5, -1, 6};

bool TwoMattes(Mattes m) noexcept { return m == Mattes::RR || m == Mattes::RRI || m == Mattes::RIRI; }
bool Reads(Op o) noexcept { return o == Op::R || o == Op::RI; }

// Rounds towards minus infinity, where C++ division truncates towards zero: FloorDiv(-3, 8) is -1,
// not 0. d must not be zero.
int64_t FloorDiv(int64_t n, int64_t d) noexcept
{
    int64_t q = n / d;
    if ((n % d != 0) && ((n < 0) != (d < 0)))
        --q;
    return q;
}

// A position in an operand: byte address and, for packed samples, the bit
// offset from the most significant bit. Kept as an integer so that stepping
// past the ends of a buffer is plain arithmetic.
struct Cursor {
    uintptr_t p = 0;
    int64_t o = 0;
    int bits = 8;

    // k counts samples, not bytes, and may be negative.
    void step(int64_t k) noexcept
    {
        if (bits >= 8) {
            // A negative product wraps in uintptr_t, and the unsigned addition then moves p
            // backwards.
            p += uintptr_t(k * (bits / 8));
            return;
        }
        o += k * bits;
        // Carries whole bytes into p and leaves o in 0..7. From o = 0, three 1-bit samples back
        // give o = -3: p drops by one byte and o becomes 5.
        if (o < 0 || o > 7) {
            p += uintptr_t(FloorDiv(o, 8));
            o &= 7;
        }
    }
    Cursor at(int64_t k) const noexcept
    {
        Cursor c = *this;
        c.step(k);
        return c;
    }
    uint64_t read() const noexcept
    {
        auto const* q = reinterpret_cast<unsigned char const*>(p);
        // Bit 0 is the most significant, so a 2-bit sample at o = 2 is shifted down by 4. A packed
        // sample must lie within one byte, or the shift count would go negative.
        if (bits < 8)
            return (q[0] >> (8 - bits - o)) & ((1u << bits) - 1);
        uint64_t v = 0;
        if (bits == 8) {
            v = q[0];
        } else if (bits == 16) {
            uint16_t s;
            // memcpy because p need not be aligned for the sample type.
            std::memcpy(&s, q, 2);
            v = s;
        } else {
            std::memcpy(&v, q, 8);
        }
        return v;
    }
    void write(uint64_t v) const noexcept
    {
        auto* q = reinterpret_cast<unsigned char*>(p);
        if (bits < 8) {
            unsigned const mask = (1u << bits) - 1;
            int const shift = int(8 - bits - o);
            // Read-modify-write: the other samples packed in this byte keep their bits.
            q[0] = static_cast<unsigned char>((q[0] & ~(mask << shift)) | ((unsigned(v) & mask) << shift));
        } else if (bits == 8) {
            q[0] = static_cast<unsigned char>(v);
        } else if (bits == 16) {
            uint16_t const s = static_cast<uint16_t>(v);
            std::memcpy(q, &s, 2);
        } else {
            std::memcpy(q, &v, 8);
        }
    }
};

// Building a cursor touches no memory, so Run can make one even for an operand the member never
// reads.
Cursor CursorOf(IrsMatteOperand const& op, int bits) noexcept
{
    Cursor c;
    c.p = reinterpret_cast<uintptr_t>(op.ptr);
    c.o = bits < 8 ? op.bitOff : 0;
    c.bits = bits;
    return c;
}

// The share of b that the mattes let through, from 0 to max. R complements a matte and RI takes it
// as it is: with max 255 and m1 = 100, R gives 155 and RI gives 100.
uint32_t Weight(Mattes m, uint32_t m1, uint32_t m2, uint32_t max) noexcept
{
    switch (m) {
    case Mattes::None: return max;
    case Mattes::R: return max - m1;
    case Mattes::RI: return m1;
    case Mattes::RR: return MulNormal(max - m1, max - m2, max);
    case Mattes::RRI: return MulNormal(max - m1, m2, max);
    case Mattes::RIRI: return MulNormal(m1, m2, max);
    }
    return 0;
}

uint32_t ValueOf(Op o, uint32_t s, uint32_t max) noexcept
{
    switch (o) {
    case Op::Zero: return 0;
    case Op::One: return max;
    case Op::R: return s;
    case Op::RI: return max - s;
    }
    return 0;
}

// Covers R and RI only; Zero and One would return s unchanged, so callers must deal with those
// letters first.
double ValueOf(Op o, double s) noexcept { return o == Op::RI ? 1.0 - s : s; }

}  // namespace

bool operator==(Member const& x, Member const& y) noexcept
{
    return x.color == y.color && x.d == y.d && x.a == y.a && x.m == y.m && x.b == y.b && x.ba == y.ba && x.t == y.t;
}

bool IsAlphaOnlyCombination(Op d, Op a, Mattes m, Op b, Op ba) noexcept
{
    if (d != Op::R && d != Op::RI)
        return false;
    // ba is either One or the same letter as b. With b Zero or One, that leaves only One.
    if (!(ba == Op::One || ba == b) || ba == Op::Zero)
        return false;
    if (d == Op::R && a == Op::R && b == Op::R)
        return false;  // the colour table's
    // With no matte, a full ba weight cancels a entirely, and a Zero a adds nothing, so only b's
    // term would remain.
    if (m == Mattes::None && (a == Op::Zero || ba == Op::One))
        return false;  // settled by a copy
    return true;
}

// Six mattes times three ba letters, less the one excluded pair, leaves 17 members per type, the
// count the rows test expects.
bool IsColorCombination(Mattes m, Op ba) noexcept
{
    if (ba == Op::Zero)
        return false;
    return !(m == Mattes::None && ba == Op::One);
}

// Undoes the mixed-radix number built by SlotOf: from the fastest digit, 8 columns, 3 ba, 4 b, 6
// mattes, 4 a, then d. The divisors are the running products 8, 24, 96, 576 and 2304.
std::optional<Member> AlphaOnlySlot(int slot) noexcept
{
    if (slot < 0 || slot >= IrsMatteTables::kAlphaOnlySlots)
        return std::nullopt;
    int const column = slot % 8;
    int const ba = slot / 8 % 3;
    int const b = slot / 24 % 4;
    int const m = slot / 96 % 6;
    int const a = slot / 576 % 4;
    int const d = slot / 2304;
    if (kAlphaColumnType[column] < 0)
        return std::nullopt;
    Member r;
    r.d = d == 0 ? Op::R : Op::RI;
    r.a = Op(a);
    r.m = Mattes(m);
    r.b = Op(b);
    r.ba = ba == 0 ? Op::One : ba == 1 ? Op::R : Op::RI;
    r.t = Type(kAlphaColumnType[column]);
    if (!IsAlphaOnlyCombination(r.d, r.a, r.m, r.b, r.ba))
        return std::nullopt;
    return r;
}

std::optional<Member> ColorSlot(int slot) noexcept
{
    if (slot < 0 || slot >= IrsMatteTables::kColorSlots)
        return std::nullopt;
    int const column = slot % 9;
    int const ba = slot / 9 % 3;
    int const m = slot / 27;
    if (kColorColumnType[column] < 0)
        return std::nullopt;
    Member r;
    // d, a and b keep their defaults, all R, which Run and NameOf rely on for colour members.
    r.color = true;
    r.m = Mattes(m);
    r.ba = ba == 0 ? Op::One : ba == 1 ? Op::R : Op::RI;
    r.t = Type(kColorColumnType[column]);
    if (!IsColorCombination(r.m, r.ba))
        return std::nullopt;
    return r;
}

// Does not check membership: a combination the rules reject still gets a number, and that slot
// then decodes to nothing. For colour members d, a and b are ignored.
int SlotOf(Member const& x) noexcept
{
    int const ba = x.ba == Op::One ? 0 : x.ba == Op::R ? 1 : 2;
    if (x.color) {
        int column = 0;
        while (kColorColumnType[column] != int(x.t))
            ++column;
        return (int(x.m) * 3 + ba) * 9 + column;
    }
    int column = 0;
    while (column < 8 && kAlphaColumnType[column] != int(x.t))
        ++column;
    if (column == 8)
        return -1;  // DS228 has no alpha-only column
    int const d = x.d == Op::R ? 0 : 1;
    // Example: IrsM__dRI_a0_mRR_bRI_ba1_8 has d 1, a 0, m 3, b 3, ba 0 and column 3, which gives
    // 333 * 8 + 3 = 2667.
    return ((((d * 4 + int(x.a)) * 6 + int(x.m)) * 4 + int(x.b)) * 3 + ba) * 8 + column;
}

// The colour flag is not spelled out. Names stay distinct because the alpha-only rule rejects d, a
// and b all R, the letters each colour member has.
std::string NameOf(Member const& x)
{
    std::string n = "IrsM__d";
    n += kOpLetters[int(x.d)];
    n += "_a";
    n += kOpLetters[int(x.a)];
    n += "_m";
    n += kMatteLetters[int(x.m)];
    n += "_b";
    n += kOpLetters[int(x.b)];
    n += "_ba";
    n += kOpLetters[int(x.ba)];
    n += "_";
    n += kTypeLetters[int(x.t)];
    return n;
}

std::optional<Member> ParseName(std::string_view name)
{
    // Every member's name is built from the same letters, so parsing is a
    // search over the family; slow, and independent of any parser.
    for (int slot = 0; slot < IrsMatteTables::kAlphaOnlySlots; ++slot)
        if (auto m = AlphaOnlySlot(slot); m && NameOf(*m) == name)
            return m;
    for (int slot = 0; slot < IrsMatteTables::kColorSlots; ++slot)
        if (auto m = ColorSlot(slot); m && NameOf(*m) == name)
            return m;
    return std::nullopt;
}

int BitsOf(Type t) noexcept
{
    switch (t) {
    case Type::N1: return 1;
    case Type::N2: return 2;
    case Type::N4: return 4;
    case Type::N8: return 8;
    case Type::N16: return 16;
    case Type::D: return 64;
    case Type::DS228: return 8;
    }
    return 0;
}

uint32_t MaxOf(Type t) noexcept
{
    switch (t) {
    case Type::N1: return 1;
    case Type::N2: return 3;
    case Type::N4: return 15;
    case Type::N8: return 255;
    case Type::N16: return 65535;
    case Type::D: return 1;
    case Type::DS228: return 255;  // of the alphas; codes are scaled about 28
    }
    return 0;
}

// Rounds to nearest by adding half of max before dividing: 155 * 200 with max 255 gives 31127 /
// 255 = 122. For 1-bit samples it reduces to a logical AND. max must not be zero.
uint32_t MulNormal(uint32_t x, uint32_t y, uint32_t max) noexcept
{
    return uint32_t((uint64_t(x) * y + max / 2) / max);
}

uint32_t MulNormal8(uint32_t x, uint32_t y) noexcept { return MulNormal(x, y, 255); }

uint32_t MulDS228A(uint32_t alpha, uint32_t code) noexcept
{
    // 28 plus alpha*(code - 28)/255 rounded to nearest (never a tie).
    int64_t const n = 2 * int64_t(alpha) * (int64_t(code) - 28) + 255;
    // Codes below 28 make n negative, hence the floor. For alpha 128 and code 0, n is -6913, the
    // quotient -14 and the result 14; truncation would give 15.
    return uint32_t(28 + FloorDiv(n, 510));
}

// Not for type D: its 64 bits would make the mask's shift undefined, so Run sends doubles to
// StoreDouble.
uint32_t StoreInt(Member const& x, uint32_t a, uint32_t m1, uint32_t m2, uint32_t b, uint32_t ba) noexcept
{
    bool const noMatte = x.m == Mattes::None;
    if (x.t == Type::DS228) {
        // Colour codes a, b; 8-bit mattes and alpha.
        uint32_t const w = Weight(x.m, m1, m2, 255);
        uint32_t const bav = ValueOf(x.ba, ba, 255);
        uint32_t const u = noMatte ? b : MulDS228A(w, b);
        uint32_t const t = noMatte ? bav : x.ba == Op::One ? w : MulNormal8(w, bav);
        // Both u and the product carry the offset 28, so it cancels: with t = 255 the result is u,
        // and with t = 0 it is a + u - 28.
        int64_t const r = int64_t(a) + u - MulDS228A(t, a);
        return uint32_t(uint64_t(r) & 0xff);
    }
    uint32_t const max = MaxOf(x.t);
    uint64_t const mask = (uint64_t(1) << BitsOf(x.t)) - 1;
    uint32_t const w = Weight(x.m, m1, m2, max);
    uint32_t const av = ValueOf(x.a, a, max);
    uint32_t const bv = ValueOf(x.b, b, max);
    uint32_t const bav = ValueOf(x.ba, ba, max);
    // t is how much of a is taken away. The product is rounded here and again when it multiplies
    // a, so merging the two steps would change results.
    uint32_t const t = noMatte ? bav : x.ba == Op::One ? w : MulNormal(w, bav, max);
    uint32_t const u = x.b == Op::Zero ? 0 : x.b == Op::One ? w : noMatte ? bv : MulNormal(w, bv, max);
    // For 8 bits with a = 200, b = 100, m1 = 100, ba = 128, matte R and ba R: w = 155, t = 78, u =
    // 61, and r = 61 + 200 - 61 = 200.
    int64_t const r = int64_t(u) + av - MulNormal(t, av, max);
    int64_t const stored = x.d == Op::RI ? int64_t(max) - r : r;
    // Out-of-range results wrap, they are not clamped: with no matte, a = b = 255 and ba = 0, r is
    // 510 and 254 is stored.
    return uint32_t(uint64_t(stored) & mask);
}

// Same formula as StoreInt without rounding to codes or wrapping. Each case fixes its own grouping
// of the sums, and regrouping can change the last bits of the result.
double StoreDouble(Member const& x, double a, double m1, double m2, double b, double ba) noexcept
{
    bool const noMatte = x.m == Mattes::None;
    double w = 1.0;
    switch (x.m) {
    case Mattes::None: break;
    case Mattes::R: w = 1.0 - m1; break;
    case Mattes::RI: w = m1; break;
    case Mattes::RR: w = (1.0 - m1) * (1.0 - m2); break;
    case Mattes::RRI: w = (1.0 - m1) * m2; break;
    case Mattes::RIRI: w = m1 * m2; break;
    }
    bool const hasB = x.b != Op::Zero;
    // P: b's term (u); Q: the weight that multiplies a (t). Neither is formed
    // where the letters leave nothing to multiply.
    double P = 0.0;
    if (x.b == Op::One)
        P = w;
    else if (hasB)
        P = noMatte ? ValueOf(x.b, b) : ValueOf(x.b, b) * w;
    // Without a matte ba is R or RI, since both membership rules reject None with One; the double
    // ValueOf depends on that.
    double const Q = noMatte ? ValueOf(x.ba, ba) : x.ba == Op::One ? w : w * ValueOf(x.ba, ba);

    if (x.color)
        return noMatte ? (a + P) - a * Q : (P + a) - a * Q;

    if (x.d == Op::R) {
        switch (x.a) {
        // Adding 0.0 is not idle: it turns a P of -0.0 into +0.0.
        case Op::Zero: return hasB ? (P + 0.0) - 0.0 : 0.0;
        case Op::One: return hasB ? (P + 1.0) - Q : 1.0 - Q;
        default: {
            double const A = ValueOf(x.a, a);
            return hasB ? (P + A) - A * Q : (A + 0.0) - A * Q;
        }
        }
    }
    // The complement is expanded, not computed as 1 - r: 1 - (P + A - A*Q) becomes A*Q + (Abar -
    // P), with Abar = 1 - A.
    switch (x.a) {
    case Op::Zero: return hasB ? 1.0 - P : 1.0;
    case Op::One: return hasB ? (0.0 - P) + Q : 0.0 + Q;
    default: {
        double const A = ValueOf(x.a, a);
        // For RI, A is 1 - a, so its complement is a itself, taken without a second rounding.
        double const Abar = x.a == Op::R ? 1.0 - a : a;
        return hasB ? A * Q + (Abar - P) : A * Q + Abar;
    }
    }
}

void Run(Member const& x, IrsMatteS const& s) noexcept
{
    int32_t const rows = s.rect.mx().y - s.rect.mn().y;
    int32_t const cols = s.rect.mx().x - s.rect.mn().x;
    if (rows <= 0)
        return;
    int const bits = BitsOf(x.t);
    bool const isDouble = x.t == Type::D;
    bool const useA = Reads(x.a), useB = Reads(x.b), useBa = Reads(x.ba);
    bool const useM1 = x.m != Mattes::None, useM2 = TwoMattes(x.m);

    Cursor d = CursorOf(s.dst, bits), a = CursorOf(s.a, bits), m1 = CursorOf(s.m1, bits),
           m2 = CursorOf(s.m2, bits), b = CursorOf(s.b, bits), ba = CursorOf(s.ba, bits);
    // Steps just the operands the member reads, all by the same field of their own records.
    auto advance = [&](int32_t IrsMatteOperand::*field) {
        d.step(s.dst.*field);
        if (useA) a.step(s.a.*field);
        if (useM1) m1.step(s.m1.*field);
        if (useM2) m2.step(s.m2.*field);
        if (useB) b.step(s.b.*field);
        if (useBa) ba.step(s.ba.*field);
    };
    auto readOr0 = [](bool use, Cursor const& c) -> uint64_t { return use ? c.read() : 0; };
    auto store = [&](Cursor const& out, uint64_t va, uint64_t vm1, uint64_t vm2, uint64_t vb, uint64_t vba) {
        if (isDouble) {
            double const r = StoreDouble(x, std::bit_cast<double>(va), std::bit_cast<double>(vm1),
                                         std::bit_cast<double>(vm2), std::bit_cast<double>(vb),
                                         std::bit_cast<double>(vba));
            out.write(std::bit_cast<uint64_t>(r));
        } else {
            out.write(StoreInt(x, uint32_t(va), uint32_t(vm1), uint32_t(vm2), uint32_t(vb), uint32_t(vba)));
        }
    };

    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t i = 0; i < cols; ++i) {
            // Mattes and ba are read once per pixel, before any component is stored. If one of
            // them shares the destination's memory, all components of the pixel still use the old
            // value.
            uint64_t const vm1 = readOr0(useM1, m1), vm2 = readOr0(useM2, m2), vba = readOr0(useBa, ba);
            if (x.color) {
                for (int32_t k = 0; k < s.nComps; ++k) {
                    // a and b are read just before each component's store, so an overlapping
                    // operand sees the components already written.
                    uint64_t const va = a.at(k).read(), vb = b.at(k).read();
                    store(d.at(k), va, vm1, vm2, vb, vba);
                }
            } else {
                uint64_t const va = readOr0(useA, a), vb = readOr0(useB, b);
                store(d, va, vm1, vm2, vb, vba);
            }
            advance(&IrsMatteOperand::xInc);
        }
        // xInc has also been applied after the last pixel, so rowSkip counts from one pixel past
        // the row's end. With 5 pixels, xInc 3 and rowSkip 3, rows start 18 samples apart.
        advance(&IrsMatteOperand::rowSkip);
    }
}

}  // namespace IrsMatteOracle
