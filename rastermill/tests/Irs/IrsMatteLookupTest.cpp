// The two kernel tables and their lookups: which slots hold a kernel, under
// which name, and which slot each combination of cases and map reaches.

#include "IrsMatteOracle.h"

#include "Irs/IrsMatteKernels.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace {

namespace O = IrsMatteOracle;
using VC = Irs::ValueCase;
using Map = Irs::Map;

// A slot's remainder by the column count gives its map: columns 0 to 4 are Normal1 to Normal16, 5
// MapFloat, 6 MapDouble, 7 MapComplex, and the colour table adds column 8 for DS228. The
// per-column counts below rest on these widths matching the tables' layout.
constexpr int kAlphaColumns = 8, kColorColumns = 9;

// Compares table and oracle slot by slot. A kernel in a wrong slot fails inside the loop; a
// missing one shows up in the counts after it.
TEST(IrsMatteLookup, AlphaOnlyTableHoldsExactlyTheFamily)
{
    int perColumn[kAlphaColumns] = {};
    std::set<IrsMatteFunc> kernels;
    for (int slot = 0; slot < IrsMatteTables::kAlphaOnlySlots; ++slot) {
        SCOPED_TRACE(testing::Message() << "slot " << slot);
        auto const member = O::AlphaOnlySlot(slot);
        IrsMatteFunc const f = IrsMatteTables::AlphaOnly(slot);
        std::string const name(IrsMatteTables::AlphaOnlyName(slot));
        // An empty slot passes here even if the oracle expects a member in it. The 241 per column
        // is what catches that gap.
        if (!f) {
            EXPECT_EQ(name, "");
            continue;
        }
        ASSERT_TRUE(member) << name << " lies in a slot the family leaves empty";
        EXPECT_EQ(name, O::NameOf(*member));
        // Takes the name back to a member and that to a slot, so name, member and slot number must
        // agree in both directions.
        auto const decoded = O::ParseName(name);
        ASSERT_TRUE(decoded) << name;
        EXPECT_EQ(O::SlotOf(*decoded), slot);
        // The set is keyed by function address, so one function placed under two names fails even
        // when both names are right.
        EXPECT_TRUE(kernels.insert(f).second) << name << " also sits in another slot";
        ++perColumn[slot % kAlphaColumns];
    }
    // Normal1 to Normal16 and MapDouble hold every member; MapFloat and
    // MapComplex none.
    for (int column : {0, 1, 2, 3, 4, 6})
        EXPECT_EQ(perColumn[column], 241) << "column " << column;
    // With two of the eight columns empty, 6 * 241 = 1446 distinct kernels remain.
    EXPECT_EQ(perColumn[5], 0);
    EXPECT_EQ(perColumn[7], 0);
    EXPECT_EQ(kernels.size(), 1446u);
}

// The same slot-by-slot check as for the alpha-only table, over nine columns and with the name
// also required to decode as a colour member.
TEST(IrsMatteLookup, ColorTableHoldsExactlyTheFamily)
{
    int perColumn[kColorColumns] = {};
    std::set<IrsMatteFunc> kernels;
    for (int slot = 0; slot < IrsMatteTables::kColorSlots; ++slot) {
        SCOPED_TRACE(testing::Message() << "slot " << slot);
        auto const member = O::ColorSlot(slot);
        IrsMatteFunc const f = IrsMatteTables::Color(slot);
        std::string const name(IrsMatteTables::ColorName(slot));
        // As above, a missing kernel gets past this point and is caught by the column counts.
        if (!f) {
            EXPECT_EQ(name, "");
            continue;
        }
        ASSERT_TRUE(member) << name << " lies in a slot the family leaves empty";
        EXPECT_EQ(name, O::NameOf(*member));
        auto const decoded = O::ParseName(name);
        ASSERT_TRUE(decoded) << name;
        EXPECT_TRUE(decoded->color);
        EXPECT_EQ(O::SlotOf(*decoded), slot);
        EXPECT_TRUE(kernels.insert(f).second) << name << " also sits in another slot";
        ++perColumn[slot % kColorColumns];
    }
    // Six matte forms times three choices of ba make 18, less the one without mattes and with ba1,
    // which has no kernel: 17. Seven filled columns give 7 * 17 = 119.
    for (int column : {0, 1, 2, 3, 4, 6, 8})
        EXPECT_EQ(perColumn[column], 17) << "column " << column;
    EXPECT_EQ(perColumn[5], 0);
    EXPECT_EQ(perColumn[7], 0);
    EXPECT_EQ(kernels.size(), 119u);
}

// The lookups are checked by name, not by slot: a combination must reach the
// kernel whose name spells its cases, and nothing when no kernel of the table
// is named so. The slot arithmetic plays no part.
std::optional<O::Op> OpOf(VC v)
{
    // An empty result leaves the expected kernel null in the sweeps below, so the lookups must
    // answer null for such an operand too.
    switch (v) {
    case VC::Zero: return O::Op::Zero;
    case VC::One: return O::Op::One;
    case VC::Raster: return O::Op::R;
    case VC::RasterInv: return O::Op::RI;
    default: return std::nullopt;  // solid and encoded operands have no kernel
    }
}

std::optional<O::Type> TypeOf(Map map)
{
    // The two sweeps treat an empty result differently: for alpha-only kernels it means no kernel,
    // for colour kernels it means Normal1 unless the map is float or complex.
    switch (map) {
    case Map::Normal1: return O::Type::N1;
    case Map::Normal2: return O::Type::N2;
    case Map::Normal4: return O::Type::N4;
    case Map::Normal8: return O::Type::N8;
    case Map::Normal16: return O::Type::N16;
    case Map::MapDouble: return O::Type::D;
    case Map::DS228: return O::Type::DS228;
    default: return std::nullopt;
    }
}

// Indexes the filled slots by name. The names themselves are checked against the oracle by the
// table tests above, which is what makes them fit to serve as keys here.
std::map<std::string, IrsMatteFunc> AlphaOnlyByName()
{
    std::map<std::string, IrsMatteFunc> byName;
    for (int slot = 0; slot < IrsMatteTables::kAlphaOnlySlots; ++slot)
        if (IrsMatteFunc f = IrsMatteTables::AlphaOnly(slot))
            byName[std::string(IrsMatteTables::AlphaOnlyName(slot))] = f;
    return byName;
}

// The colour counterpart; the two maps stay apart so that a kernel of one table can't satisfy a
// lookup in the other.
std::map<std::string, IrsMatteFunc> ColorByName()
{
    std::map<std::string, IrsMatteFunc> byName;
    for (int slot = 0; slot < IrsMatteTables::kColorSlots; ++slot)
        if (IrsMatteFunc f = IrsMatteTables::Color(slot))
            byName[std::string(IrsMatteTables::ColorName(slot))] = f;
    return byName;
}

// A name the table lacks yields null, the same answer the lookup must give, so the sweeps can
// compare pointers without a special case.
IrsMatteFunc Named(std::map<std::string, IrsMatteFunc> const& byName, O::Member const& m)
{
    auto const it = byName.find(O::NameOf(m));
    return it == byName.end() ? nullptr : it->second;
}

TEST(IrsMatteLookup, AlphaOnlyLookupReachesTheKernelNamedByItsCases)
{
    auto const byName = AlphaOnlyByName();
    std::set<IrsMatteFunc> reached;
    // Component counts other than 1 must give null for every combination, and they run through all
    // maps. A count of 1 stops at MapComplex, because a map outside the expected set would end the
    // process there (see UnexpectedMapStops).
    for (int nComps : {0, 1, 2, 3})
        for (int d = VC::MinValueCase; d <= VC::MaxValueCase; ++d)
            for (int a = VC::MinValueCase; a <= VC::MaxValueCase; ++a)
                for (int m = 0; m < 6; ++m)
                    for (int b = VC::MinValueCase; b <= VC::MaxValueCase; ++b)
                        for (int ba = VC::MinValueCase; ba <= VC::MaxValueCase; ++ba)
                            for (int map = Map::Normal1; map <= (nComps == 1 ? Map::MapComplex : Map::MapMax); ++map) {
                                // Stays null unless all four operands and the map have a kernel
                                // form and the table holds that name.
                                IrsMatteFunc want = nullptr;
                                auto const od = OpOf(VC(d)), oa = OpOf(VC(a)), ob = OpOf(VC(b)), oba = OpOf(VC(ba));
                                auto const t = TypeOf(Map(map));
                                // Alpha-only kernels take one component.
                                if (nComps == 1 && od && oa && ob && oba && t)
                                    want = Named(byName, {false, *od, *oa, O::Mattes(m), *ob, *oba, *t});
                                IrsMatteFunc const got =
                                    IrsGetAlphaOnlyMatteFunc(nComps, VC(d), VC(a), m, VC(b), VC(ba), Map(map));
                                ASSERT_EQ(got, want) << nComps << " " << d << a << m << b << ba << " map " << map;
                                // Collects what the lookup returned. The size check after the
                                // loops then shows that no kernel in the table is out of its
                                // reach.
                                if (got) reached.insert(got);
                            }
    // Every kernel of the table is reached by the combination it is named for.
    EXPECT_EQ(reached.size(), byName.size());
}

// Differs from the alpha-only sweep in two ways: the map runs two values past MapMax, since an
// unknown map is accepted here, and the component count must not change the answer.
TEST(IrsMatteLookup, ColorLookupReachesTheKernelNamedByItsCases)
{
    auto const byName = ColorByName();
    std::set<IrsMatteFunc> reached;
    for (int d = VC::MinValueCase; d <= VC::MaxValueCase; ++d)
        for (int a = VC::MinValueCase; a <= VC::MaxValueCase; ++a)
            for (int m = 0; m < 6; ++m)
                for (int b = VC::MinValueCase; b <= VC::MaxValueCase; ++b)
                    for (int ba = VC::MinValueCase; ba <= VC::MaxValueCase; ++ba)
                        for (int map = Map::Normal1; map <= Map::MapMax + 2; ++map) {
                            IrsMatteFunc want = nullptr;
                            auto const od = OpOf(VC(d)), oa = OpOf(VC(a)), ob = OpOf(VC(b)), oba = OpOf(VC(ba));
                            // Float and complex maps have no colour kernels; a map the
                            // table has no column for (indexed, or past the last) reads
                            // as Normal1.
                            std::optional<O::Type> t = TypeOf(Map(map));
                            // MapInd8, for example, has no type of its own and so expects the
                            // Normal1 kernel. Float and complex keep their empty type and expect
                            // null.
                            if (!t && map != Map::MapFloat && map != Map::MapComplex) t = O::Type::N1;
                            if (od && oa && ob && oba && t)
                                want = Named(byName, {true, *od, *oa, O::Mattes(m), *ob, *oba, *t});
                            // The component count plays no part.
                            for (int nComps : {0, 3}) {
                                // Both counts are held to the same expected kernel, including 0,
                                // which the alpha-only lookup refuses.
                                IrsMatteFunc const got =
                                    IrsGetColorMatteFunc(nComps, VC(d), VC(a), m, VC(b), VC(ba), Map(map));
                                ASSERT_EQ(got, want) << d << a << m << b << ba << " map " << map;
                                if (got) reached.insert(got);
                            }
                        }
    EXPECT_EQ(reached.size(), byName.size());
}

// Goes from a kernel back to its name by scanning the table. Testing f first keeps a null from
// matching an empty slot. The empty string means null or a kernel that is not in this table.
std::string AlphaName(IrsMatteFunc f)
{
    for (int slot = 0; slot < IrsMatteTables::kAlphaOnlySlots; ++slot)
        if (f && IrsMatteTables::AlphaOnly(slot) == f)
            return std::string(IrsMatteTables::AlphaOnlyName(slot));
    return "";
}

std::string ColorName(IrsMatteFunc f)
{
    for (int slot = 0; slot < IrsMatteTables::kColorSlots; ++slot)
        if (f && IrsMatteTables::Color(slot) == f)
            return std::string(IrsMatteTables::ColorName(slot));
    return "";
}

// Spells the names out by hand, without OpOf, TypeOf or the oracle's naming, so a mistake shared
// by the sweeps and their helpers would still show.
TEST(IrsMatteLookup, NamedCases)
{
    auto alpha = [](int n, VC d, VC a, int m, VC b, VC ba, Map map) {
        return AlphaName(IrsGetAlphaOnlyMatteFunc(n, d, a, m, b, ba, map));
    };
    // Destination, a and b are fixed as plain rasters, so only the matte form, ba and the map
    // vary.
    auto color = [](VC ba, int m, Map map) {
        return ColorName(IrsGetColorMatteFunc(3, VC::Raster, VC::Raster, m, VC::Raster, ba, map));
    };
    // The matte number shows in the name: 0 is m0, 1 mR, 3 mRR, 4 mRRI and 5 mRIRI.
    EXPECT_EQ(color(VC::One, 1, Map::Normal8), "IrsM__dR_aR_mR_bR_ba1_8");
    // No mattes together with ba1 is the one combination of matte form and ba that the colour
    // family leaves out; the loop below checks this over all 18 for DS228.
    EXPECT_EQ(color(VC::One, 0, Map::Normal8), "");
    EXPECT_EQ(color(VC::RasterInv, 3, Map::DS228), "IrsM__dR_aR_mRR_bR_baRI_DS228");
    EXPECT_EQ(color(VC::Raster, 0, Map::MapDouble), "IrsM__dR_aR_m0_bR_baR_D");
    // Float and complex give no kernel, unlike MapInd8 below, which falls back to column 0.
    EXPECT_EQ(color(VC::Raster, 2, Map::MapFloat), "");
    EXPECT_EQ(color(VC::Raster, 2, Map::MapComplex), "");
    EXPECT_EQ(color(VC::Raster, 0, Map::Normal1), "IrsM__dR_aR_m0_bR_baR_1");
    EXPECT_EQ(color(VC::Raster, 4, Map::Normal2), "IrsM__dR_aR_mRRI_bR_baR_2");
    EXPECT_EQ(color(VC::One, 5, Map::Normal4), "IrsM__dR_aR_mRIRI_bR_ba1_4");
    EXPECT_EQ(color(VC::RasterInv, 1, Map::MapInd8), "IrsM__dR_aR_mR_bR_baRI_1");  // column 0
    for (int m = 0; m < 6; ++m)
        for (VC ba : {VC::One, VC::Raster, VC::RasterInv})
            EXPECT_EQ(color(ba, m, Map::DS228).empty(), m == 0 && ba == VC::One) << m << " " << ba;

    EXPECT_EQ(alpha(1, VC::RasterInv, VC::Zero, 3, VC::RasterInv, VC::One, Map::Normal8), "IrsM__dRI_a0_mRR_bRI_ba1_8");
    EXPECT_EQ(alpha(1, VC::Raster, VC::One, 1, VC::Zero, VC::One, Map::Normal16), "IrsM__dR_a1_mR_b0_ba1_16");
    EXPECT_EQ(alpha(1, VC::RasterInv, VC::Raster, 1, VC::Zero, VC::One, Map::MapDouble), "IrsM__dRI_aR_mR_b0_ba1_D");
    EXPECT_EQ(alpha(1, VC::Raster, VC::RasterInv, 0, VC::RasterInv, VC::RasterInv, Map::Normal8),
              "IrsM__dR_aRI_m0_bRI_baRI_8");
    // Three components are refused even though the operands and the map are ordinary ones.
    EXPECT_EQ(alpha(3, VC::Raster, VC::RasterInv, 1, VC::Raster, VC::Raster, Map::Normal8), "");
    EXPECT_EQ(alpha(1, VC::Raster, VC::Raster, 1, VC::Raster, VC::Raster, Map::Normal8), "");  // the colour table's
    // With one component, DS228, float and complex give null quietly; they are not among the maps
    // that stop the process.
    EXPECT_EQ(alpha(1, VC::Raster, VC::RasterInv, 1, VC::Raster, VC::Raster, Map::DS228), "");
    EXPECT_EQ(alpha(1, VC::Raster, VC::RasterInv, 1, VC::Raster, VC::Raster, Map::MapFloat), "");
    EXPECT_EQ(alpha(1, VC::Raster, VC::RasterInv, 1, VC::Raster, VC::Raster, Map::MapComplex), "");
    // In these three the operands and the map are all known, yet the family has no such member, so
    // null is the right answer and not a sign of a bad argument.
    EXPECT_EQ(alpha(1, VC::Raster, VC::RasterInv, 1, VC::Raster, VC::RasterInv, Map::Normal8), "");
    EXPECT_EQ(alpha(1, VC::Raster, VC::RasterInv, 0, VC::Raster, VC::One, Map::Normal8), "");
    EXPECT_EQ(alpha(1, VC::RasterInv, VC::Zero, 0, VC::Raster, VC::Raster, Map::Normal8), "");
    EXPECT_EQ(alpha(1, VC::Raster, VC::One, 1, VC::Zero, VC::One, Map::Normal1), "IrsM__dR_a1_mR_b0_ba1_1");
    EXPECT_EQ(alpha(1, VC::Raster, VC::Raster, 0, VC::RasterInv, VC::RasterInv, Map::Normal2),
              "IrsM__dR_aR_m0_bRI_baRI_2");
    EXPECT_EQ(alpha(1, VC::RasterInv, VC::Zero, 4, VC::Raster, VC::One, Map::Normal4), "IrsM__dRI_a0_mRRI_bR_ba1_4");
    EXPECT_EQ(alpha(1, VC::Raster, VC::Raster, 2, VC::Raster, VC::One, Map::Normal4), "");  // the colour table's
}

// A map outside the expected set, once the quick refusals have passed, is a
// fatal stop, not a silent null.
TEST(IrsMatteLookup, UnexpectedMapStops)
{
    // The statement runs in a child process whose stderr is matched against the text. Pointing
    // descriptor 1 at stderr lets a message printed to stdout be matched too. The flush comes
    // first, so that output already buffered goes to the old stdout and not into the captured
    // text. One component and raster operands are passed so that the call gets as far as the map.
    EXPECT_DEATH(
        {
            std::fflush(stdout);
            dup2(2, 1);
            IrsGetAlphaOnlyMatteFunc(1, VC::Raster, VC::RasterInv, 1, VC::Raster, VC::Raster, Map::MapInd8);
        },
        "Unrecoverable condition");
}

}  // namespace
