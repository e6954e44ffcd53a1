// The two kernel tables and their lookups: which slots hold a kernel, under
// which name, and which slot each combination of cases and map reaches.

#include "IrsMatteOracle.h"

#include "Irs/IrsMatteKernels.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

namespace O = IrsMatteOracle;
using VC = Irs::ValueCase;
using Map = Irs::Map;

constexpr int kAlphaColumns = 8, kColorColumns = 9;

TEST(IrsMatteLookup, AlphaOnlyTableHoldsExactlyTheFamily)
{
    int perColumn[kAlphaColumns] = {};
    std::set<IrsMatteFunc> kernels;
    for (int slot = 0; slot < IrsMatteTables::kAlphaOnlySlots; ++slot) {
        SCOPED_TRACE(testing::Message() << "slot " << slot);
        auto const member = O::AlphaOnlySlot(slot);
        IrsMatteFunc const f = IrsMatteTables::AlphaOnly(slot);
        std::string const name(IrsMatteTables::AlphaOnlyName(slot));
        if (!f) {
            EXPECT_EQ(name, "");
            continue;
        }
        ASSERT_TRUE(member) << name << " lies in a slot the family leaves empty";
        EXPECT_EQ(name, O::NameOf(*member));
        auto const decoded = O::ParseName(name);
        ASSERT_TRUE(decoded) << name;
        EXPECT_EQ(O::SlotOf(*decoded), slot);
        EXPECT_TRUE(kernels.insert(f).second) << name << " also sits in another slot";
        ++perColumn[slot % kAlphaColumns];
    }
    // Normal1 to Normal16 and MapDouble hold every member; MapFloat and
    // MapComplex none.
    for (int column : {0, 1, 2, 3, 4, 6})
        EXPECT_EQ(perColumn[column], 241) << "column " << column;
    EXPECT_EQ(perColumn[5], 0);
    EXPECT_EQ(perColumn[7], 0);
    EXPECT_EQ(kernels.size(), 1446u);
}

TEST(IrsMatteLookup, ColorTableHoldsExactlyTheFamily)
{
    int perColumn[kColorColumns] = {};
    std::set<IrsMatteFunc> kernels;
    for (int slot = 0; slot < IrsMatteTables::kColorSlots; ++slot) {
        SCOPED_TRACE(testing::Message() << "slot " << slot);
        auto const member = O::ColorSlot(slot);
        IrsMatteFunc const f = IrsMatteTables::Color(slot);
        std::string const name(IrsMatteTables::ColorName(slot));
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
    for (int column : {0, 1, 2, 3, 4, 6, 8})
        EXPECT_EQ(perColumn[column], 17) << "column " << column;
    EXPECT_EQ(perColumn[5], 0);
    EXPECT_EQ(perColumn[7], 0);
    EXPECT_EQ(kernels.size(), 119u);
}

// The lookups' rules, written out: the slot a combination reaches, or -1.
int AlphaOnlySlotFor(int nComps, VC d, VC a, int m, VC b, VC ba, Map map)
{
    auto bad = [](VC v) { return v == VC::Solid || v == VC::Encoded; };
    if (nComps != 1 || (d != VC::Raster && d != VC::RasterInv) || bad(a) || bad(b) || bad(ba) || ba == VC::Zero ||
        (ba != b && ba != VC::One) || map == Map::DS228)
        return -1;
    auto ab = [](VC v) { return v == VC::Zero ? 0 : v == VC::One ? 1 : v == VC::Raster ? 2 : 3; };
    int const baIndex = ba == VC::One ? 0 : ba == VC::Raster ? 1 : 2;
    int const column = map <= Map::Normal16 ? int(map) : map == Map::MapFloat ? 5 : map == Map::MapDouble ? 6 : 7;
    return ((((int(d == VC::RasterInv) * 4 + ab(a)) * 6 + m) * 4 + ab(b)) * 3 + baIndex) * 8 + column;
}

int ColorSlotFor(VC d, VC a, int m, VC b, VC ba, Map map)
{
    if (d != VC::Raster || a != VC::Raster || b != VC::Raster || ba == VC::Solid || ba == VC::Zero || ba == VC::Encoded)
        return -1;
    int const baIndex = ba == VC::RasterInv ? 2 : ba == VC::Raster ? 1 : 0;
    int column = 0;
    switch (map) {
    case Map::Normal2: column = 1; break;
    case Map::Normal4: column = 2; break;
    case Map::Normal8: column = 3; break;
    case Map::Normal16: column = 4; break;
    case Map::MapFloat: column = 5; break;
    case Map::MapDouble: column = 6; break;
    case Map::MapComplex: column = 7; break;
    case Map::DS228: column = 8; break;
    default: column = 0; break;  // Normal1 and everything above MapComplex
    }
    return (m * 3 + baIndex) * 9 + column;
}

TEST(IrsMatteLookup, AlphaOnlyLookupReachesItsSlot)
{
    for (int nComps : {0, 1, 2, 3})
        for (int d = VC::MinValueCase; d <= VC::MaxValueCase; ++d)
            for (int a = VC::MinValueCase; a <= VC::MaxValueCase; ++a)
                for (int m = 0; m < 6; ++m)
                    for (int b = VC::MinValueCase; b <= VC::MaxValueCase; ++b)
                        for (int ba = VC::MinValueCase; ba <= VC::MaxValueCase; ++ba)
                            for (int map = Map::Normal1; map <= (nComps == 1 ? Map::MapComplex : Map::MapMax); ++map) {
                                int const slot =
                                    AlphaOnlySlotFor(nComps, VC(d), VC(a), m, VC(b), VC(ba), Map(map));
                                IrsMatteFunc const want = slot < 0 ? nullptr : IrsMatteTables::AlphaOnly(slot);
                                ASSERT_EQ(IrsGetAlphaOnlyMatteFunc(nComps, VC(d), VC(a), m, VC(b), VC(ba), Map(map)),
                                          want)
                                    << nComps << " " << d << a << m << b << ba << " map " << map;
                            }
}

TEST(IrsMatteLookup, ColorLookupReachesItsSlot)
{
    for (int d = VC::MinValueCase; d <= VC::MaxValueCase; ++d)
        for (int a = VC::MinValueCase; a <= VC::MaxValueCase; ++a)
            for (int m = 0; m < 6; ++m)
                for (int b = VC::MinValueCase; b <= VC::MaxValueCase; ++b)
                    for (int ba = VC::MinValueCase; ba <= VC::MaxValueCase; ++ba)
                        for (int map = Map::Normal1; map <= Map::MapMax + 2; ++map) {
                            int const slot = ColorSlotFor(VC(d), VC(a), m, VC(b), VC(ba), Map(map));
                            IrsMatteFunc const want = slot < 0 ? nullptr : IrsMatteTables::Color(slot);
                            // The component count plays no part.
                            for (int nComps : {0, 3})
                                ASSERT_EQ(IrsGetColorMatteFunc(nComps, VC(d), VC(a), m, VC(b), VC(ba), Map(map)), want)
                                    << d << a << m << b << ba << " map " << map;
                        }
}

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

TEST(IrsMatteLookup, NamedCases)
{
    auto alpha = [](int n, VC d, VC a, int m, VC b, VC ba, Map map) {
        return AlphaName(IrsGetAlphaOnlyMatteFunc(n, d, a, m, b, ba, map));
    };
    auto color = [](VC ba, int m, Map map) {
        return ColorName(IrsGetColorMatteFunc(3, VC::Raster, VC::Raster, m, VC::Raster, ba, map));
    };
    EXPECT_EQ(color(VC::One, 1, Map::Normal8), "IrsM__dR_aR_mR_bR_ba1_8");
    EXPECT_EQ(color(VC::One, 0, Map::Normal8), "");
    EXPECT_EQ(color(VC::RasterInv, 3, Map::DS228), "IrsM__dR_aR_mRR_bR_baRI_DS228");
    EXPECT_EQ(color(VC::Raster, 0, Map::MapDouble), "IrsM__dR_aR_m0_bR_baR_D");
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
    EXPECT_EQ(alpha(3, VC::Raster, VC::RasterInv, 1, VC::Raster, VC::Raster, Map::Normal8), "");
    EXPECT_EQ(alpha(1, VC::Raster, VC::Raster, 1, VC::Raster, VC::Raster, Map::Normal8), "");  // the colour table's
    EXPECT_EQ(alpha(1, VC::Raster, VC::RasterInv, 1, VC::Raster, VC::Raster, Map::DS228), "");
    EXPECT_EQ(alpha(1, VC::Raster, VC::RasterInv, 1, VC::Raster, VC::Raster, Map::MapFloat), "");
    EXPECT_EQ(alpha(1, VC::Raster, VC::RasterInv, 1, VC::Raster, VC::Raster, Map::MapComplex), "");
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
    EXPECT_DEATH(
        {
            std::fflush(stdout);
            dup2(2, 1);
            IrsGetAlphaOnlyMatteFunc(1, VC::Raster, VC::RasterInv, 1, VC::Raster, VC::Raster, Map::MapInd8);
        },
        "Unrecoverable condition");
}

}  // namespace
