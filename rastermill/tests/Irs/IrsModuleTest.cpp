// The raster module's use count and its table thread.

#include "Irs/IrsModule.h"

#include "Igc/IgcCompid.h"
#include "Igc/IgcException.h"
#include "Igc/IgcModule.h"
#include "IgcMath/IgcMathModule.h"
#include "Irs/IrsCKR_LUT.h"

#include <gtest/gtest.h>

namespace {

void ExpectCompleteTable()
{
    IrsCKR_LUT const t;
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j)
            ASSERT_EQ(t.at(i, j), ((255 - i) * (255 - j) + 128) / 255) << i << "," << j;
}

}  // namespace

// Each test runs in a process of its own, so the table starts unfilled.
TEST(IrsModule, FirstGrabStartsTheTableThread)
{
    EXPECT_FALSE(Irs_Test_IsAlive());
    Irs_Grab();
    // Whether the thread has finished, is filling or has not begun: the
    // table is complete when a conversion first asks.
    ExpectCompleteTable();
    EXPECT_TRUE(Irs_Test_IsAlive());
    EXPECT_TRUE(IgcMath_Test_IsAlive());
    EXPECT_TRUE(Igc_Test_IsAlive());
    Irs_Drop();
    EXPECT_FALSE(Irs_Test_IsAlive());
    EXPECT_FALSE(IgcMath_Test_IsAlive());
    EXPECT_FALSE(Igc_Test_IsAlive());
}

TEST(IrsModule, DropRightAfterGrabWaitsForTheThread)
{
    for (int round = 0; round < 20; ++round) {
        Irs_Grab();
        Irs_Drop();
    }
    EXPECT_FALSE(Irs_Test_IsAlive());
    // Grab, drop, grab: a second thread finds the table built.
    Irs_Grab();
    ExpectCompleteTable();
    Irs_Drop();
}

TEST(IrsModule, NestedUses)
{
    Irs_Grab();
    Irs_Grab();
    Irs_Drop();
    EXPECT_TRUE(Irs_Test_IsAlive());
    EXPECT_TRUE(Igc_Test_IsAlive());
    Irs_Drop();
    EXPECT_FALSE(Irs_Test_IsAlive());
}

// A failed start leaves nothing running and nothing counted: the modules
// below are dropped again, and the next grab starts afresh.
TEST(IrsModule, FailedStartUndoesItself)
{
    Irs_Test_FailNextStart();
    IgcException* caught = nullptr;
    try {
        Irs_Grab();
    } catch (IgcException* e) {
        caught = e;
    }
    ASSERT_NE(caught, nullptr);
    EXPECT_NE(dynamic_cast<IgcEx_Alloc*>(caught), nullptr);
    delete caught;
    EXPECT_FALSE(Irs_Test_IsAlive());
    EXPECT_FALSE(IgcMath_Test_IsAlive());
    EXPECT_FALSE(Igc_Test_IsAlive());
    Irs_Grab();
    EXPECT_TRUE(Irs_Test_IsAlive());
    ExpectCompleteTable();
    Irs_Drop();
    EXPECT_FALSE(Irs_Test_IsAlive());
}

TEST(IrsModule, StrayDropIsIgnored)
{
    Irs_Drop();
    EXPECT_FALSE(Irs_Test_IsAlive());
    Irs_Grab();
    EXPECT_TRUE(Irs_Test_IsAlive());
    Irs_Drop();
    EXPECT_FALSE(Irs_Test_IsAlive());
}

TEST(IrsModule, ComponentIdIsListedWithoutAGrab)
{
    EXPECT_STREQ(IrsCompid.str(), "(no tag)");
    int seen = 0;
    for (IgcCompid const& id : IgcCompid::Q_())
        seen += &id == &IrsCompid;
    EXPECT_EQ(seen, 1);
}
