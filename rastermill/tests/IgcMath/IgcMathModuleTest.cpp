#include "IgcMath/IgcMathModule.h"

#include "Igc/IgcCompid.h"
#include "Igc/IgcModule.h"
#include "Igc/IgcThread.h"
#include "IgcMath/IgcValueMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

TEST(IgcMathModule, FirstGrabStartsTheCoreAndBuildsNoTables)
{
    EXPECT_FALSE(IgcMath_Test_IsAlive());
    EXPECT_FALSE(Igc_Test_IsAlive());
    IgcMath_Grab();
    EXPECT_TRUE(IgcMath_Test_IsAlive());
    EXPECT_TRUE(Igc_Test_IsAlive());
    EXPECT_EQ(IgcValueMapBuilds_(), 0);
    IgcMath_Drop();
    EXPECT_FALSE(IgcMath_Test_IsAlive());
    EXPECT_FALSE(Igc_Test_IsAlive());
}

// The caller's own use of the core module shows that the math module took
// exactly one and gave exactly one back.
TEST(IgcMathModule, LastDropStopsTheModuleAndDropsTheCoreOnce)
{
    Igc_Grab();
    IgcMath_Grab();
    IgcMath_Grab();
    IgcMath_Drop();
    EXPECT_TRUE(IgcMath_Test_IsAlive());
    IgcMath_Drop();
    EXPECT_FALSE(IgcMath_Test_IsAlive());
    EXPECT_TRUE(Igc_Test_IsAlive());
    Igc_Drop();
    EXPECT_FALSE(Igc_Test_IsAlive());
}

TEST(IgcMathModule, StrayDropGoesNegativeAndStopsNothing)
{
    IgcMath_Drop();
    EXPECT_TRUE(IgcMath_Test_IsAlive());  // -1 is not 0
    EXPECT_FALSE(Igc_Test_IsAlive());     // the core module was not dropped
    IgcMath_Grab();                       // back to 0: not a first grab
    EXPECT_FALSE(IgcMath_Test_IsAlive());
    EXPECT_FALSE(Igc_Test_IsAlive());
}

class GrabDropper : public IgcThread {
protected:
    intptr_t start_() override
    {
        for (int i = 0; i < 2000; ++i) {
            IgcMath_Grab();
            IgcMath_Drop();
        }
        return 0;
    }
};

TEST(IgcMathModule, GrabsAndDropsFromManyThreadsKeepCount)
{
    IgcMath_Grab();
    std::vector<std::unique_ptr<GrabDropper>> threads;
    for (int i = 0; i < 6; ++i) {
        threads.push_back(std::make_unique<GrabDropper>());
        ASSERT_TRUE(threads.back()->start());
    }
    for (auto& t : threads)
        t->reap();
    EXPECT_TRUE(IgcMath_Test_IsAlive());
    EXPECT_TRUE(Igc_Test_IsAlive());
    IgcMath_Drop();
    EXPECT_FALSE(IgcMath_Test_IsAlive());
    EXPECT_FALSE(Igc_Test_IsAlive());
}

// Without a tag from the build the id reads "(no tag)"; it is on the list of
// ids from load on, whether or not the module is up.
TEST(IgcMathModule, ComponentIdIsListedWithoutAGrab)
{
    EXPECT_STREQ(IgcMathCompid.str(), "(no tag)");
    int seen = 0;
    for (IgcCompid const& id : IgcCompid::Q_())
        seen += &id == &IgcMathCompid;
    EXPECT_EQ(seen, 1);
}

}  // namespace
