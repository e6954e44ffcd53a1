// The operation module's use count over the modules below it: what the first
// grab and the last drop start and stop, in which order, and what a failing
// start leaves behind.

#include "Igc/IgcException.h"
#include "ImfCore/ImfCore.h"
#include "ImfOp/ImfOp_Grab.h"
#include "IrsTestThrown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Calls_;
int Counts_[6];
int FailAt_ = -1;
bool GrabAgainInside_ = false;

// The failure comes before the recording and the count, so a start that throws leaves no entry and
// owes no drop.
template <int I>
void FakeGrab()
{
    if (I == FailAt_)
        IgcThrow(new IgcEx_Unsupported("lower start failed", IGC_WHERE));
    Calls_.push_back("grab" + std::to_string(I));
    ++Counts_[I];
    // This runs while the outer grab is still starting the modules. It adds a use of its own, so
    // two drops are needed afterwards.
    if (I == 2 && GrabAgainInside_)
        ImfOp::Grab();  // the module lock is nestable: no deadlock
}
template <int I>
void FakeDrop()
{
    Calls_.push_back("drop" + std::to_string(I));
    --Counts_[I];
}

// The position in the table is the start order, and it matches the template argument that ends up
// in the recorded names.
ImfOp::LowerModule const Fakes_[] = {
    {"Igc", FakeGrab<0>, FakeDrop<0>},     {"IgcIo", FakeGrab<1>, FakeDrop<1>}, {"IgcWork", FakeGrab<2>, FakeDrop<2>},
    {"IgcMath", FakeGrab<3>, FakeDrop<3>}, {"Irs", FakeGrab<4>, FakeDrop<4>},   {"ImfCore", FakeGrab<5>, FakeDrop<5>},
};

// The destructor withdraws the fakes even when a test ends early by an exception.
struct WithFakes {
    WithFakes() { ImfOp::Test_LowerModules(Fakes_, 6); }
    ~WithFakes() { ImfOp::Test_LowerModules(nullptr, 0); }
};

std::vector<std::string> const AllGrabs = {"grab0", "grab1", "grab2", "grab3", "grab4", "grab5"};
// The last drop goes through the modules in the same order as the grab, unlike the unwinding after
// a failed start, which runs backwards.
std::vector<std::string> const AllDrops = {"drop0", "drop1", "drop2", "drop3", "drop4", "drop5"};

}  // namespace

TEST(ImfOpGrab, OnlyTheFirstGrabAndTheLastDropReachTheModulesBelowInGrabOrder)
{
    WithFakes const fakes;
    EXPECT_FALSE(ImfOp::Test_IsAlive());
    ImfOp::Grab();
    EXPECT_EQ(Calls_, AllGrabs);
    EXPECT_EQ(ImfOp::Test_InitRuns(), 1);
    ImfOp::Grab();
    EXPECT_EQ(Calls_, AllGrabs);
    EXPECT_TRUE(ImfOp::Test_IsAlive());

    Calls_.clear();
    // Two grabs are outstanding, so this drop must leave the modules running.
    ImfOp::Drop();
    EXPECT_TRUE(Calls_.empty());
    EXPECT_EQ(ImfOp::Test_UninitRuns(), 0);
    EXPECT_TRUE(ImfOp::Test_IsAlive());
    ImfOp::Drop();
    EXPECT_EQ(Calls_, AllDrops);
    EXPECT_EQ(ImfOp::Test_UninitRuns(), 1);
    EXPECT_FALSE(ImfOp::Test_IsAlive());
}

TEST(ImfOpGrab, AFailingLowerStartLeavesTheModuleDownAndTheLowerCountsAsTheyWere)
{
    WithFakes const fakes;
    // Modules 0 to 2 start and 3 throws, so 2, 1 and 0 are dropped again while 3 to 5 appear
    // nowhere in the record.
    FailAt_ = 3;
    EXPECT_EQ(IrsTest::Thrown([] { ImfOp::Grab(); }), "Unsupported: lower start failed");
    EXPECT_FALSE(ImfOp::Test_IsAlive());
    for (int c : Counts_)
        EXPECT_EQ(c, 0);
    EXPECT_EQ(Calls_, (std::vector<std::string>{"grab0", "grab1", "grab2", "drop2", "drop1", "drop0"}));
    // The module's own start must not have run, since the ones below it did not all come up.
    EXPECT_EQ(ImfOp::Test_InitRuns(), 0);

    // The next grab starts afresh.
    FailAt_ = -1;
    Calls_.clear();
    ImfOp::Grab();
    EXPECT_EQ(Calls_, AllGrabs);
    EXPECT_EQ(ImfOp::Test_InitRuns(), 1);
    ImfOp::Drop();
    EXPECT_FALSE(ImfOp::Test_IsAlive());
}

TEST(ImfOpGrab, AGrabFromInsideTheStartOnTheSameThreadDoesNotDeadlock)
{
    WithFakes const fakes;
    GrabAgainInside_ = true;
    ImfOp::Grab();
    GrabAgainInside_ = false;
    // Six entries, not twelve: the inner grab must not start the lower modules a second time.
    EXPECT_EQ(Calls_, AllGrabs);
    // Takes back one of the two uses, the outer and the inner, so the module is still alive
    // afterwards.
    ImfOp::Drop();
    EXPECT_TRUE(ImfOp::Test_IsAlive());
    ImfOp::Drop();
    EXPECT_FALSE(ImfOp::Test_IsAlive());
    for (int c : Counts_)
        EXPECT_EQ(c, 0);
}

TEST(ImfOpGrab, TheStandardModulesComeUpAndGoDownWithIt)
{
    // No fakes are installed here, so the grab has to bring up the real ImfCore.
    EXPECT_FALSE(ImfCore::Test_IsAlive());
    ImfOp::Grab();
    EXPECT_TRUE(ImfCore::Test_IsAlive());
    ImfOp::Drop();
    EXPECT_FALSE(ImfCore::Test_IsAlive());
    EXPECT_FALSE(ImfOp::Test_IsAlive());
}
