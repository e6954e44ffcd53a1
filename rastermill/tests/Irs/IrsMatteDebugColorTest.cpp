// Named debug colours: the registry's order, the engine's own colours, and
// the likeness report.

#include "Irs/IrsDebugColor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Walks the registry from its first node until it comes back to the root, which ends the list and
// is not read as a colour. The names are copied, so a list taken earlier stays usable after
// colours have left the registry.
std::vector<std::string> Names()
{
    std::vector<std::string> out;
    IrsDebugColor::Queue& q = IrsDebugColor::q();
    for (auto* n = q.firstNode(); !n->isRoot(); n = n->nextNode())
        out.push_back(n->element().name());
    return out;
}

// different() must return true even when it complains, so the text it prints is the thing to
// compare; an empty string means no complaint.
std::string Reported(IrsDebugColor const& c)
{
    testing::internal::CaptureStdout();
    EXPECT_TRUE(c.different());
    return testing::internal::GetCapturedStdout();
}

// The comparison is exact, so a colour registered elsewhere and still alive when this test runs
// would make it fail.
TEST(IrsMatteDebugColor, EngineColoursInNameOrder)
{
    std::vector<std::string> const want = {"Affine Op tile prefill",       "Failed-state tile",
                                           "Non-primary tile outline",     "Primary tile outline",
                                           "Undefined RasSupplier pixels", "Unspecified tile pixels",
                                           "Zombie-state tile"};
    EXPECT_EQ(Names(), want);
    // No engine colour may share a name with, or look too much like, any other registered colour.
    for (IrsDebugColor const* c : {&AffinePreFill_, &FailedFillCol__, &LeafOutlineCol__, &TileOutlineCol__,
                                   &UndefinedFillCol__, &TileGarbageCol__, &ZombieFillCol__})
        EXPECT_EQ(Reported(*c), "") << c->name();
    EXPECT_EQ(ZombieFillCol__.pixelTypeId(), Irs::RGB);
    EXPECT_EQ(ZombieFillCol__.color().c(0), 0);
    EXPECT_EQ(ZombieFillCol__.color().c(1), 255);
    EXPECT_EQ(ZombieFillCol__.color().c(2), 100);
    EXPECT_EQ(ZombieFillCol__.alpha().c(0), 255);
}

TEST(IrsMatteDebugColor, RegistrySortsAndLeaves)
{
    std::vector<std::string> const engine = Names();
    // Keeps the colours of this test, whose names share a prefix, and returns addresses, because
    // two of them have the same name and could not be told apart by it.
    auto tail = [] {
        std::vector<IrsDebugColor const*> out;
        IrsDebugColor::Queue& q = IrsDebugColor::q();
        for (auto* n = q.firstNode(); !n->isRoot(); n = n->nextNode())
            if (std::strncmp(n->element().name(), "zz ", 3) == 0)
                out.push_back(&n->element());
        return out;
    };
    {
        // Declared out of name order on purpose, so that a registry which merely appends would
        // fail.
        IrsDebugColor b("zz b", 1, 1, 1), a("zz a", 100, 100, 100), c("zz c", 200, 0, 0);
        // Being on the heap, this one can be destroyed before the others. Although registered
        // later, it is expected ahead of the older colour of the same name.
        auto d = std::make_unique<IrsDebugColor>("zz b", 0, 0, 250);
        EXPECT_EQ(tail(), (std::vector<IrsDebugColor const*>{&a, d.get(), &b, &c}));
        std::string const dup = "There are two debug colors with the name 'zz b'\n";
        EXPECT_EQ(Reported(b), dup);
        EXPECT_EQ(Reported(*d), dup);
        d.reset();
        EXPECT_EQ(tail(), (std::vector<IrsDebugColor const*>{&a, &b, &c}));
        // The complaint vanishes with the duplicate, so the check looks at the colours registered
        // now.
        EXPECT_EQ(Reported(b), "");
    }
    EXPECT_EQ(Names(), engine);
}

// The distance weighs red by 2, green by 4 and blue by 1. A distance of 39 is reported and 40 is
// not, so the two cases sit on either side of the limit.
TEST(IrsMatteDebugColor, LikenessThreshold)
{
    IrsDebugColor base("likeness base", 10, 10, 10);
    std::string const bar(74, '#');
    {
        // The inner block removes this colour before the next check, which would otherwise report
        // it again.
        IrsDebugColor near("likeness near", 10, 19, 13);  // 4*9 + 3 = 39
        EXPECT_EQ(Reported(base), bar + "\nThe debug color 'likeness base' (10,10,10) is too similar to the debug "
                                        "color 'likeness near' (10,19,13)\nPlease change the color and try again\n" +
                                      bar + "\n");
    }
    IrsDebugColor far("likeness far", 30, 10, 10);  // 2*20 = 40
    EXPECT_EQ(Reported(base), "");
    // A null name is stored as an empty one, so two unnamed colours count as duplicates even
    // though their values lie far apart.
    IrsDebugColor unnamed(nullptr, 0, 0, 0), unnamed2(nullptr, 250, 250, 250);
    EXPECT_STREQ(unnamed.name(), "");
    EXPECT_EQ(Reported(unnamed), "There are two debug colors with the name ''\n");
}

}  // namespace
