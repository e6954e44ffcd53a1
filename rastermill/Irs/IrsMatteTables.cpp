// The two matte kernel tables, their lookups and the members' names, all
// derived from the one membership rule.

#include "Irs/IrsMatteKernels.h"

#include "Igc/IgcException.h"
#include "IrsMatteKernel.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace {

using namespace IrsMatteKernel;

constexpr int kAlphaOnlySlots = IrsMatteTables::kAlphaOnlySlots;
constexpr int kColorSlots = IrsMatteTables::kColorSlots;
// A slot number is combination * columns + column. These products pin the public slot counts to
// the combination and column counts, so a change to one without the other stops the build instead
// of shifting lookups to the wrong entry.
static_assert(kAlphaCombos * kAlphaColumns == kAlphaOnlySlots && kColorCombos * kColorColumns == kColorSlots);

// The rule is counted over one column and must give the declared constants, which by the totals
// below are 1446 / 6 = 241 and 119 / 7 = 17.
static_assert(CountMembers(false) == kAlphaOnlyMembersPerColumn && CountMembers(true) == kColorMembersPerColumn);
// Six alpha-only columns and seven colour columns: 1446 + 119 = 1565 members.
static_assert(kAlphaOnlyMembersPerColumn * 6 == 1446 && kColorMembersPerColumn * 7 == 119);

// The 8-bit product against its definition on every pair of bytes.
constexpr bool Mul8IsRoundedDivision() noexcept
{
    // Adding 127 before dividing by 255 rounds to nearest: 1 * 127 gives 254 / 255 = 0, while 1 *
    // 128 gives 255 / 255 = 1. Since 255 is odd, no product falls exactly halfway.
    for (uint32_t x = 0; x < 256; ++x)
        for (uint32_t y = 0; y < 256; ++y)
            if (Mul8(x, y) != (x * y + 127) / 255)
                return false;
    return true;
}
static_assert(Mul8IsRoundedDivision());

// The rule against the members' numbers by group: inverted destination with
// a raster a (64) or a constant a (62), plain destination (115: 109 and the
// six with a RI and two inverted mattes).
template <class P>
constexpr int CountAlphaOnly(P p) noexcept
{
    int n = 0;
    // The predicate only narrows the membership rule; a combination the rule refuses counts as 0
    // whatever p says.
    for (int c = 0; c < kAlphaCombos; ++c)
        n += IsAlphaOnlyMember(AlphaCombo(c)) && p(AlphaCombo(c));
    return n;
}
static_assert(CountAlphaOnly([](Combo k) { return k.d == ORI && IsRaster(k.a); }) == 64);
static_assert(CountAlphaOnly([](Combo k) { return k.d == ORI && !IsRaster(k.a); }) == 62);
// Together with the two counts above this covers a whole column: 64 + 62 + 115 = 241. A change to
// the rule has to keep both the groups and their sum in step.
static_assert(CountAlphaOnly([](Combo k) { return k.d == OR; }) == 115);
static_assert(CountAlphaOnly([](Combo k) { return k.d == OR && k.a == ORI && k.m == MRIRI; }) == 6);
static_assert(CountAlphaOnly([](Combo k) { return k.d == OR && k.a == OR && k.b == OR; }) == 0);

// The position in the array is the column number within a slot, so the order is part of the
// numbering. Columns 5 and 7, float and complex, are null: their slots exist, but a lookup there
// returns null.
constexpr std::array<AlphaTable const*, kAlphaColumns> kAlphaColumnsOf = {
    &gAlphaOnly1, &gAlphaOnly2, &gAlphaOnly4, &gAlphaOnly8, &gAlphaOnly16, nullptr, &gAlphaOnlyD, nullptr};
// Same order as the alpha-only array, with DS228 added as column 8.
constexpr std::array<ColorTable const*, kColorColumns> kColorColumnsOf = {
    &gColor1, &gColor2, &gColor4, &gColor8, &gColor16, nullptr, &gColorD, nullptr, &gColorDS228};

// The column arrays above, as the rule's list of built columns.
static_assert(IsBuiltColumn(C1) && IsBuiltColumn(C2) && IsBuiltColumn(C4) && IsBuiltColumn(C8) &&
              IsBuiltColumn(C16) && !IsBuiltColumn(CFloat) && IsBuiltColumn(CDouble) && !IsBuiltColumn(CComplex) &&
              IsBuiltColumn(CDS228));

// ---- Names: one pool of the members' names, indexed by slot.

constexpr Name SlotName(bool colour, int slot) noexcept
{
    // Takes a slot number apart again: the remainder is the column and the quotient the
    // combination. Slots without a member get an empty Name, whose size 0 later marks them in the
    // pool.
    int const columns = colour ? kColorColumns : kAlphaColumns;
    int const col = slot % columns;
    int const c = slot / columns;
    Combo const k = colour ? ColorCombo(c) : AlphaCombo(c);
    bool const member = colour ? IsColorMember(k) : IsAlphaOnlyMember(k);
    if (!member || !IsBuiltColumn(col) || (!colour && col == CDS228))
        return {};
    return MemberName(k, col);
}

constexpr int PoolSize() noexcept
{
    // Must visit the same slots as MakeNamePool, because the sum sizes the array that function
    // fills; a mismatch would leave unused characters or write out of range, which fails constant
    // evaluation.
    int n = 0;
    for (int s = 0; s < kAlphaOnlySlots; ++s)
        n += SlotName(false, s).size;
    for (int s = 0; s < kColorSlots; ++s)
        n += SlotName(true, s).size;
    return n;
}

// Names are stored end to end without terminators, so start and size are both needed to read one.
// Alpha-only slots come first and colour slots follow at kAlphaOnlySlots. A size has to fit in a
// byte.
struct NamePool {
    std::array<char, PoolSize()> chars{};
    std::array<uint32_t, kAlphaOnlySlots + kColorSlots> start{};
    std::array<uint8_t, kAlphaOnlySlots + kColorSlots> size{};
};

constexpr NamePool MakeNamePool() noexcept
{
    NamePool p;
    int at = 0;
    for (int i = 0; i < kAlphaOnlySlots + kColorSlots; ++i) {
        bool const colour = i >= kAlphaOnlySlots;
        Name const n = SlotName(colour, colour ? i - kAlphaOnlySlots : i);
        // An empty slot records the current position too, with size 0, so its start equals that of
        // the next name.
        p.start[i] = uint32_t(at);
        p.size[i] = uint8_t(n.size);
        for (int j = 0; j < n.size; ++j)
            p.chars[at++] = n.text[j];
    }
    return p;
}

constexpr NamePool kNames = MakeNamePool();

constexpr std::string_view NameAt(int i) noexcept { return {kNames.chars.data() + kNames.start[i], kNames.size[i]}; }

// Slot 99 is column 99 % 8 = 3, the 8-bit one, and combination 99 / 8 = 12. With m = 1 and the
// other indices 0, the lookup's formula gives ((0 * 6 + 1) * 4 + 0) * 3 + 0 = 12.
static_assert(NameAt(99) == "IrsM__dR_a0_mR_b0_ba1_8");
static_assert(NameAt(672) == "IrsM__dR_a1_mR_b0_ba1_1");
static_assert(NameAt(1241) == "IrsM__dR_aR_m0_bRI_baRI_2");
static_assert(NameAt(2202) == "IrsM__dR_aRI_mRRI_bRI_baRI_4");
static_assert(NameAt(kAlphaOnlySlots + 107) == "IrsM__dR_aR_mRR_bR_baRI_DS228");

// A name for every member the tables hold, and none for an empty slot.
constexpr int NamedSlots(int from, int to) noexcept
{
    int n = 0;
    for (int i = from; i < to; ++i)
        n += kNames.size[i] != 0;
    return n;
}
static_assert(NamedSlots(0, kAlphaOnlySlots) == 1446);
static_assert(NamedSlots(kAlphaOnlySlots, kAlphaOnlySlots + kColorSlots) == 119);
static_assert(NamedSlots(0, kAlphaOnlySlots + kColorSlots) == 1565);

// ---- Lookup helpers.

[[noreturn]] void Unexpected(int line)
{
    IgcHurl__(IgcWhere::CreateRaw("IrsMatte__GENERATED", line));
}

// Zero 0, One 1, Raster 2, RasterInv 3.
int OperandIndex(Irs::ValueCase v)
{
    switch (v) {
    case Irs::Zero: return 0;
    case Irs::One: return 1;
    case Irs::Raster: return 2;
    case Irs::RasterInv: return 3;
    default: Unexpected(__LINE__);
    }
}

}  // namespace

namespace {
// The flag is separate from the cached processor test, so it can be switched on and off at run
// time.
std::atomic<bool> gForcePortableRows{false};
}  // namespace

bool IrsMatteKernel::WideRows() noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    // The processor is asked once, on the first call, while the flag is read on every call.
    // Relaxed order is enough because no other data is published through the flag.
    static bool const have = __builtin_cpu_supports("avx2");
    return have && !gForcePortableRows.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

void IrsMatteKernels_detail::ForcePortableRows(bool on) noexcept
{
    gForcePortableRows.store(on, std::memory_order_relaxed);
}

namespace IrsMatteTables {

IrsMatteFunc AlphaOnly(int slot) noexcept
{
    if (slot < 0 || slot >= kAlphaOnlySlots)
        return nullptr;
    // The range check must come first: a negative slot would give a negative remainder and index
    // before the array.
    AlphaTable const* column = kAlphaColumnsOf[slot % kAlphaColumns];
    return column ? (*column)[slot / kAlphaColumns] : nullptr;
}

IrsMatteFunc Color(int slot) noexcept
{
    if (slot < 0 || slot >= kColorSlots)
        return nullptr;
    ColorTable const* column = kColorColumnsOf[slot % kColorColumns];
    return column ? (*column)[slot / kColorColumns] : nullptr;
}

std::string_view AlphaOnlyName(int slot) noexcept
{
    // An empty view means either a slot out of range or a slot without a member.
    return slot < 0 || slot >= kAlphaOnlySlots ? std::string_view{} : NameAt(slot);
}

std::string_view ColorName(int slot) noexcept
{
    return slot < 0 || slot >= kColorSlots ? std::string_view{} : NameAt(kAlphaOnlySlots + slot);
}

}  // namespace IrsMatteTables

IrsMatteFunc IrsGetAlphaOnlyMatteFunc(int nComps, Irs::ValueCase d, Irs::ValueCase a, int m, Irs::ValueCase b,
                                      Irs::ValueCase ba, Irs::Map map)
{
    using enum Irs::ValueCase;
    // Combinations with no alpha-only kernel answer null, whereas values outside the enumerations
    // throw further down. The background alpha must equal b or be One, so b == Zero passes only
    // with ba == One.
    if (nComps != 1 || d == Zero || d == One || d == Solid || a == Solid || (ba != b && ba != One) || b == Solid ||
        ba == Solid || ba == Zero || map == Irs::DS228 || d == Encoded || a == Encoded || b == Encoded ||
        ba == Encoded)
        return nullptr;
    // A destination outside the enumeration is not taken for RasterInv.
    if (d != Raster && d != RasterInv)
        Unexpected(__LINE__);
    int const di = d == Raster ? 0 : 1;
    int const ai = OperandIndex(a);
    int const bi = OperandIndex(b);
    // Zero was refused above, so One, Raster and RasterInv become 0, 1 and 2.
    int const bai = OperandIndex(ba) - 1;
    if (bai < 0)
        Unexpected(__LINE__);
    int col;
    // The Normal maps serve as column numbers directly, so their enumerators must match the column
    // order. Float and complex are accepted here but lead to null columns, so the caller gets null
    // and no exception.
    switch (map) {
    case Irs::Normal1:
    case Irs::Normal2:
    case Irs::Normal4:
    case Irs::Normal8:
    case Irs::Normal16: col = map; break;
    case Irs::MapFloat: col = CFloat; break;
    case Irs::MapDouble: col = CDouble; break;
    case Irs::MapComplex: col = CComplex; break;
    default: Unexpected(__LINE__);
    }
    // A matte index outside 0..5 would reach another combination's slot.
    if (m < 0 || m >= 6)
        return nullptr;
    // For d Raster, a RasterInv, m 4, b and ba RasterInv on 4 bits: ((3 * 6 + 4) * 4 + 3) * 3 + 2
    // = 275, then 275 * 8 + 2 = 2202, the slot whose name is asserted above.
    return IrsMatteTables::AlphaOnly(((((di * 4 + ai) * 6 + m) * 4 + bi) * 3 + bai) * kAlphaColumns + col);
}

IrsMatteFunc IrsGetColorMatteFunc(int, Irs::ValueCase d, Irs::ValueCase a, int m, Irs::ValueCase b,
                                  Irs::ValueCase ba, Irs::Map map)
{
    using enum Irs::ValueCase;
    // The component count is ignored, and d, a and b must all be plain rasters, so only m, ba and
    // the map select the slot.
    if (d != Raster || a != Raster || b != Raster || ba == Solid || ba == Zero || ba == Encoded)
        return nullptr;
    // Anything not refused above and not a raster, One included, takes index 0; unlike the
    // alpha-only lookup, nothing here throws.
    int const bai = ba == RasterInv ? 2 : ba == Raster ? 1 : 0;
    int col;
    switch (map) {
    case Irs::Normal2:
    case Irs::Normal4:
    case Irs::Normal8:
    case Irs::Normal16: col = map; break;
    case Irs::MapFloat: col = CFloat; break;
    case Irs::MapDouble: col = CDouble; break;
    case Irs::MapComplex: col = CComplex; break;
    case Irs::DS228: col = CDS228; break;
    default: col = C1; break;  // Normal1, and every value above MapComplex
    }
    if (m < 0 || m >= 6)
        return nullptr;
    // With m = 3, ba RasterInv and DS228 this is (3 * 3 + 2) * 9 + 8 = 107, the colour slot
    // asserted above.
    return IrsMatteTables::Color((m * 3 + bai) * kColorColumns + col);
}
