// The reference interpreter's products and slot numbering against the
// engine's tables, and the tables built on first use.

#include "IrsMatteGoldenCases.h"

#include "IgcMath/IgcValueMap.h"
#include "Irs/IrsMatteKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace IrsMatteGolden;

// Checks the reference interpreter itself, on which the worked values rely. Its product formulas
// are compared with hand-worked entries and then with the engine's tables, its names and slot
// numbers are taken there and back, and the last test looks at the tables after a kernel call on
// an empty rectangle. The tables are static and filled on first use, so it matters which code
// touches them first.
TEST(IrsMatteGolden, OracleProducts)
{
    struct P {
        uint32_t x, y, max, expected;
    };
    // The pairs sit on either side of one half: 1*127/255 is just below it and gives 0, 1*128/255
    // just above and gives 1. An exact tie cannot occur, as each max is odd.
    for (P const& p : std::vector<P>{{128, 128, 255, 64}, {1, 127, 255, 0}, {1, 128, 255, 1}, {127, 127, 255, 63},
                                     {254, 254, 255, 253}, {255, 77, 255, 77}, {0, 200, 255, 0},
                                     {32768, 32768, 65535, 16384}, {65535, 65535, 65535, 65535},
                                     {1, 65535, 65535, 1}, {32767, 1, 65535, 0}, {1, 32768, 65535, 1},
                                     {2, 2, 3, 1}, {1, 2, 3, 1}, {1, 1, 3, 0}, {7, 7, 15, 3}, {1, 1, 1, 1}, {1, 0, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << p.x << " x " << p.y << " over " << p.max);
        EXPECT_EQ(O::MulNormal(p.x, p.y, p.max), p.expected);
    }
    // The packed products: the 2-bit table in full, telling 4-bit entries.
    uint32_t const two[4][4] = {{0, 0, 0, 0}, {0, 0, 1, 1}, {0, 1, 1, 2}, {0, 1, 2, 3}};
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = 0; j < 4; ++j)
            EXPECT_EQ(O::MulNormal(i, j, 3), two[i][j]) << i << ", " << j;
    for (P const& p : std::vector<P>{{1, 7, 15, 0}, {1, 8, 15, 1}, {7, 8, 15, 4}, {8, 8, 15, 4}, {10, 10, 15, 7},
                                     {14, 14, 15, 13}, {15, 15, 15, 15}, {12, 5, 15, 4}, {10, 3, 15, 2}})
        EXPECT_EQ(O::MulNormal(p.x, p.y, p.max), p.expected) << p.x << " x " << p.y;
    // The loops read only the static Array_, never these objects, but they must be constructed
    // first because the tables are built on first use.
    IgcMulNormal2 n2;
    IgcMulNormal4 n4;
    for (uint32_t i = 0; i < 16; ++i)
        for (uint32_t j = 0; j < 16; ++j) {
            // Codes above 3 have no two-bit entry, and i * 4 + j would run on into other entries
            // or past the table.
            if (i < 4 && j < 4) {
                ASSERT_EQ(O::MulNormal(i, j, 3), IgcMulNormal2::Array_[i * 4 + j]) << i << ", " << j;
            }
            ASSERT_EQ(O::MulNormal(i, j, 15), IgcMulNormal4::Array_[i * 16 + j]) << i << ", " << j;
        }

    // The weight comes first and the code second: 128 * (0 - 28) / 255 + 28.5 is about 14.45,
    // which floors to 14.
    EXPECT_EQ(O::MulDS228A(128, 0), 14u);
    EXPECT_EQ(O::MulDS228A(255, 0), 0u);
    EXPECT_EQ(O::MulDS228A(255, 255), 255u);

    // Both formulas against the engine's tables and the DS228 product's
    // double form, every entry.
    IgcMulNormal8 n8;
    IgcMulDS228A da;
    for (uint32_t i = 0; i < 256; ++i)
        for (uint32_t j = 0; j < 256; ++j) {
            ASSERT_EQ(O::MulNormal8(i, j), IgcMulNormal8::Array_[i * 256 + j]) << i << ", " << j;
            // The 28.5 restores the centre of 28 and adds the half for rounding. The value stays
            // between 0.5 and 255.5, so the cast to unsigned never sees a negative number.
            double const exact = std::floor(double(i) * (double(j) - 28.0) / 255.0 + 28.5);
            ASSERT_EQ(O::MulDS228A(i, j), uint32_t(exact)) << i << ", " << j;
            ASSERT_EQ(O::MulDS228A(i, j), IgcMulDS228A::Array_[i * 256 + j]) << i << ", " << j;
        }
}

TEST(IrsMatteGolden, OracleSlotsAndNames)
{
    struct N {
        char const* name;
        bool color;
        int slot;
    };
    // Colour and alpha-only members are numbered separately, so a slot means nothing without the
    // colour flag.
    for (N const& n : std::vector<N>{{"IrsM__dRI_aR_m0_bR_baR_8", false, 3515},
                                     {"IrsM__dR_aR_mRR_bR_baRI_DS228", true, 107},
                                     {"IrsM__dR_a1_mR_b0_ba1_1", false, 672},
                                     {"IrsM__dR_a0_mR_b0_ba1_8", false, 99},
                                     {"IrsM__dRI_aRI_mRIRI_bRI_baRI_D", false, 4600 + 6},
                                     {"IrsM__dR_aR_mR_bR_ba1_8", true, 27 + 3}}) {
        SCOPED_TRACE(n.name);
        O::Member const m = MemberNamed(n.name);
        EXPECT_EQ(m.color, n.color);
        EXPECT_EQ(O::SlotOf(m), n.slot);
        EXPECT_EQ(O::NameOf(m), n.name);
        auto const back = n.color ? O::ColorSlot(n.slot) : O::AlphaOnlySlot(n.slot);
        // The optional must hold a member before the next line dereferences it, so a failure here
        // ends the test.
        ASSERT_TRUE(back);
        EXPECT_TRUE(*back == m);
    }
    // The first is a valid name plus one character, so the parser must consume the whole string.
    // The next four use parts that occur in other members and are refused only for their
    // combination.
    for (char const* notMember : {"IrsM__dR_aR_mR_bR_baR_8x", "IrsM__dR_a0_m0_bR_baR_8", "IrsM__dR_aR_m0_bR_ba1_8",
                                  "IrsM__dRI_aR_mR_bR_baRI_8", "IrsM__dRI_aR_mR_bR_baR_DS228", ""})
        EXPECT_FALSE(O::ParseName(notMember)) << notMember;

    // Slots without a member yield an empty optional. The totals catch a member wrongly admitted
    // or refused that no row above names.
    int alphaOnly = 0, color = 0;
    for (int slot = 0; slot < IrsMatteTables::kAlphaOnlySlots; ++slot)
        alphaOnly += O::AlphaOnlySlot(slot).has_value();
    for (int slot = 0; slot < IrsMatteTables::kColorSlots; ++slot)
        color += O::ColorSlot(slot).has_value();
    EXPECT_EQ(alphaOnly, 1446);
    EXPECT_EQ(color, 119);
}

// A member that forms products makes sure of its table before it looks at
// the rectangle: after an empty call the table is there (this test runs in
// a process of its own, where nothing else has built it).
TEST(IrsMatteGolden, EmptyCallBuildsPackedTables)
{
    for (char const* name : {"IrsM__dR_aR_mR_b0_ba1_2", "IrsM__dRI_a1_mRR_b1_ba1_4"}) {
        IrsMatteS s;
        // The corners share their second coordinate, so there are no pixels and the unset sample
        // pointers must not be followed.
        s.rect = IgcRect::FromCorners({0, 0}, {4, 0});
        KernelOf(MemberNamed(name))(s);
    }
    // Array_ is read without constructing its class, which could build the table and hide a
    // failure. The four expected entries are non-zero, so a table left at zero cannot pass.
    EXPECT_EQ(IgcMulNormal2::Array_[3 * 4 + 3], 3);
    EXPECT_EQ(IgcMulNormal2::Array_[2 * 4 + 2], 1);
    EXPECT_EQ(IgcMulNormal4::Array_[15 * 16 + 15], 15);
    EXPECT_EQ(IgcMulNormal4::Array_[10 * 16 + 10], 7);
}

}  // namespace
