// The module chain against fake modules below that log each step and fail
// on request: what the first grab and the last drop run, in which order, and
// what a failure at each step gives back.

#include "Igc/IgcModuleChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// One log for all the chains below; tests also clear it between phases, so that each comparison
// sees the steps of one phase only.
std::vector<std::string> Log;
std::string FailAt;  // the step that raises, if any

// Records the step before raising, so a failing step is itself in Log; the failed-start test
// searches for it there.
void Step(std::string const& step)
{
    Log.push_back(step);
    if (step == FailAt)
        throw std::runtime_error(step);
}

// A template gives each letter a function of its own, because the functions in the table take no
// argument that could tell them which module they stand for.
template <char Name>
void GrabOf()
{
    Step(std::string("grab ") + Name);
}
template <char Name>
void DropOf()
{
    Step(std::string("drop ") + Name);
}

void Start() { Step("start"); }
void Stop() { Step("stop"); }

constexpr IgcLowerModule Lower[] = {
    {"A", GrabOf<'A'>, DropOf<'A'>},
    {"B", GrabOf<'B'>, DropOf<'B'>},
    {"C", GrabOf<'C'>, DropOf<'C'>},
};
// Indexes into Lower: 1, 2, 0 drops B, C, A. This differs from both the table order and its
// reverse, so a chain that ignored it would be noticed.
constexpr int DropOrder[] = {1, 2, 0};

// Raises without FailAt, which can name only one failing step at a time; together with DropRaising
// it makes two failures in a single drop.
void StopRaising()
{
    Log.push_back("stop");
    throw std::runtime_error("stop");
}
void DropRaising()
{
    Log.push_back("drop B");
    throw std::runtime_error("drop B");
}
constexpr IgcLowerModule LowerRaising[] = {
    {"A", GrabOf<'A'>, DropOf<'A'>},
    {"B", GrabOf<'B'>, DropRaising},
};

constinit IgcMutex_Static__ NamedLock;
IgcMutex_Static__& TheNamedLock() noexcept { return NamedLock; }

// Chains live where the engine's do, in static storage (their locks are
// set up by constant initialisation).
constinit IgcModuleChain InTableOrder(Lower, 3);
constinit IgcModuleChain InDropOrder(Lower, 3, DropOrder);
constinit IgcModuleChain OverRaising(LowerRaising, 2);
constinit IgcModuleChain OnNothing(nullptr, 0);
constinit IgcModuleChain WithNamedLock(Lower, 3, nullptr, TheNamedLock);
// The other chains ignore a drop at zero; this one counts it and goes to -1.
constinit IgcModuleChain CountingStrays(Lower, 3, nullptr, nullptr, IgcModuleChain::StrayDrops::Counted);

using Steps = std::vector<std::string>;

// Clears the step log and the failure before each test, but not the chains: they are static and
// keep their use count. Each test must therefore bring its chain back to zero, or the next one's
// first grab would start nothing.
class IgcModuleChainTest : public testing::Test {
protected:
    void SetUp() override
    {
        Log.clear();
        FailAt.clear();
    }
    // The failure that passes out of f, or "" for none.
    template <class F>
    static std::string Raised(F f)
    {
        // Only std::runtime_error, the type the fake steps raise, is caught; other exceptions pass
        // through and fail the test.
        try {
            f();
        } catch (std::runtime_error const& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(IgcModuleChainTest, TheFirstGrabStartsAndTheLastDropStopsInTheirOrders)
{
    struct Case {
        int const* dropOrder;
        Steps drops;
    };
    // Without a drop order, the last drop goes forwards through the table, unlike a failed start,
    // which gives back in reverse.
    Case const cases[] = {
        {nullptr, {"stop", "drop A", "drop B", "drop C"}},
        {DropOrder, {"stop", "drop B", "drop C", "drop A"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.dropOrder ? "drop order given" : "table order");
        IgcModuleChain& chain = c.dropOrder ? InDropOrder : InTableOrder;
        Log.clear();
        chain.grab(Start);
        chain.grab(Start);
        EXPECT_EQ(Log, (Steps{"grab A", "grab B", "grab C", "start"}));
        EXPECT_TRUE(chain.alive());
        Log.clear();
        chain.drop(Stop);
        EXPECT_TRUE(Log.empty());
        EXPECT_TRUE(chain.alive());
        chain.drop(Stop);
        EXPECT_EQ(Log, c.drops);
        EXPECT_FALSE(chain.alive());
        // A drop without a grab reaches nothing below.
        Log.clear();
        chain.drop(Stop);
        EXPECT_TRUE(Log.empty());
        EXPECT_FALSE(chain.alive());
    }
}

TEST_F(IgcModuleChainTest, AFailedStartGivesBackWhatItTookAndTheNextGrabStartsAfresh)
{
    struct Case {
        char const* failAt;
        int const* dropOrder;
        Steps after;  // the steps after the failing one
    };
    // Only modules whose grab succeeded are given back. When grab C fails, A and B are held: table
    // order returns B then A, and the drop order 1, 2, 0 returns B, passes over C and returns A.
    Case const cases[] = {
        {"grab A", nullptr, {}},
        {"grab C", nullptr, {"drop B", "drop A"}},
        {"start", nullptr, {"drop C", "drop B", "drop A"}},
        // With a drop order, what was taken goes back in that order.
        {"grab C", DropOrder, {"drop B", "drop A"}},
        {"start", DropOrder, {"drop B", "drop C", "drop A"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.failAt) + (c.dropOrder ? ", drop order given" : ""));
        IgcModuleChain& chain = c.dropOrder ? InDropOrder : InTableOrder;
        Log.clear();
        FailAt = c.failAt;
        EXPECT_EQ(Raised([&] { chain.grab(Start); }), c.failAt);
        EXPECT_FALSE(chain.alive());
        // Splits the log just after the failing step. For grab C, the first part is grab A, grab
        // B, grab C, and the rest, drop B and drop A, is compared with c.after.
        Steps const before(Log.begin(), std::find(Log.begin(), Log.end(), c.failAt) + 1);
        EXPECT_EQ(Steps(Log.begin() + long(before.size()), Log.end()), c.after);
        FailAt.clear();
        Log.clear();
        // The failed grab must not have been counted: only a grab from zero runs all the steps
        // again.
        chain.grab(Start);
        EXPECT_EQ(Log, (Steps{"grab A", "grab B", "grab C", "start"}));
        EXPECT_TRUE(chain.alive());
        chain.drop(Stop);
        EXPECT_FALSE(chain.alive());
    }
}

TEST_F(IgcModuleChainTest, TheLastDropGivesEveryModuleBelowItsUseBackWhateverRaises)
{
    struct Case {
        char const* failAt;
    };
    Case const cases[] = {{"stop"}, {"drop B"}, {"drop A"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.failAt);
        IgcModuleChain& chain = InDropOrder;
        Log.clear();
        chain.grab(Start);
        Log.clear();
        FailAt = c.failAt;
        EXPECT_EQ(Raised([&] { chain.drop(Stop); }), c.failAt);
        // The same four steps run whichever of them fails: the failure is held back until the
        // remaining modules have been dropped, and only then passes out of drop.
        EXPECT_EQ(Log, (Steps{"stop", "drop B", "drop C", "drop A"}));
        EXPECT_FALSE(chain.alive());
        FailAt.clear();
    }
}

TEST_F(IgcModuleChainTest, TheStopsFailurePassesOnBeforeALowerDropsOne)
{
    // Two failures: the first to happen passes on.
    IgcModuleChain& chain = OverRaising;
    // A null start function is accepted; this test looks only at the drop.
    chain.grab(nullptr);
    Log.clear();
    EXPECT_EQ(Raised([&] { chain.drop(StopRaising); }), "stop");
    EXPECT_EQ(Log, (Steps{"stop", "drop A", "drop B"}));
    EXPECT_FALSE(chain.alive());
}

TEST_F(IgcModuleChainTest, CountedStrayDropsGoBelowZeroAndTheGrabBackStartsNothing)
{
    IgcModuleChain& chain = CountingStrays;
    chain.drop(Stop);
    EXPECT_TRUE(Log.empty());
    EXPECT_TRUE(chain.alive());  // -1 is not 0
    chain.grab(Start);           // back to 0: not a first grab
    EXPECT_TRUE(Log.empty());
    EXPECT_FALSE(chain.alive());
    chain.grab(Start);
    EXPECT_EQ(Log, (Steps{"grab A", "grab B", "grab C", "start"}));
    chain.drop(Stop);
    EXPECT_FALSE(chain.alive());
}

TEST_F(IgcModuleChainTest, AModuleStandingOnNothingCountsItsUses)
{
    // With an empty table, the uses are still counted and the first and last still run start and
    // stop: two grabs and two drops give one of each.
    IgcModuleChain& chain = OnNothing;
    chain.grab(Start);
    chain.grab(Start);
    chain.drop(Stop);
    EXPECT_EQ(Log, (Steps{"start"}));
    chain.drop(Stop);
    EXPECT_EQ(Log, (Steps{"start", "stop"}));
    EXPECT_FALSE(chain.alive());
}

TEST_F(IgcModuleChainTest, ANamedLockIsHeldOverTheStartAndTheStop)
{
    IgcModuleChain& chain = WithNamedLock;
    // Another thread finds the lock taken while the steps run.
    static bool freeDuringStart = true;
    // Both flags are static because the chain takes Probe's functions without captures. They begin
    // as true, so a step that never ran would fail the checks.
    static bool freeDuringStop = true;
    struct Probe {
        static bool Free()
        {
            bool free = false;
            std::thread t([&] {
                free = NamedLock.tryLock();
                if (free)
                    NamedLock.unlock();
            });
            // Joining before free is read makes the plain bool sufficient.
            t.join();
            return free;
        }
        static void Start() { freeDuringStart = Free(); }
        static void Stop() { freeDuringStop = Free(); }
    };
    chain.grab(Probe::Start);
    chain.drop(Probe::Stop);
    EXPECT_FALSE(freeDuringStart);
    EXPECT_FALSE(freeDuringStop);
    // Shows that the lock can be taken once the chain lets go, so the two false results above came
    // from the chain holding it.
    EXPECT_TRUE(Probe::Free());
}

}  // namespace
