/*
 * Touches tile addresses in a bounded most-recently-used list and checks what remains, in what
 * order, and what lookup still finds. At builds addresses that differ in column and, where asked,
 * scale, and Entries copies a list out from first() along next(). Each test builds its own list,
 * so nothing carries over between tests.
 */
#include "ImfCore/ImfTileAddrSpatialHotlist.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

ImfTileAddrSpatial At(int x, double scale = 1.0)
{
    return ImfTileAddrSpatial(scale, IgcUnitSquare(x, 0), IgcXY(128, 128));
}

// Most recently touched first.
std::vector<ImfTileAddrSpatial> Entries(ImfTileAddrSpatialHotlist const& h)
{
    std::vector<ImfTileAddrSpatial> out;
    for (ImfTAS_Hotlist const* e = h.first(); e != nullptr; e = e->next())
        out.push_back(e->spatial());
    // The walk must be as long as the counter says, so each call of Entries also catches a count
    // that has drifted from the links.
    EXPECT_EQ(static_cast<int>(out.size()), h.count());
    return out;
}

using List = std::vector<ImfTileAddrSpatial>;

TEST(ImfTileAddrSpatialHotlist, TouchKeepsTheMostRecentWithinTheCapacity)
{
    ImfTileAddrSpatial const p = At(0), q = At(1), r = At(2);
    ImfTileAddrSpatialHotlist h(2);
    h.touch(p);
    h.touch(q);
    h.touch(r);
    EXPECT_EQ(Entries(h), (List{r, q}));
    EXPECT_FALSE(h.contains(p));
    h.touch(q);
    EXPECT_EQ(Entries(h), (List{q, r}));
    // Touching an entry again adds nothing.
    h.touch(q);
    EXPECT_EQ(Entries(h), (List{q, r}));
}

TEST(ImfTileAddrSpatialHotlist, TouchDontAddMovesOnlyWhatIsPresent)
{
    ImfTileAddrSpatialHotlist h(3);
    for (int x : {0, 1, 2})
        h.touch(At(x));
    h.touchDontAdd(At(7));
    EXPECT_EQ(Entries(h), (List{At(2), At(1), At(0)}));
    h.touchDontAdd(At(0));
    EXPECT_EQ(Entries(h), (List{At(0), At(2), At(1)}));
    // The same index at another scale is another address.
    h.touchDontAdd(At(1, 0.5));
    EXPECT_EQ(Entries(h), (List{At(0), At(2), At(1)}));
}

TEST(ImfTileAddrSpatialHotlist, TouchDontAddOfAnotherListBringsSharedEntriesForwardInItsOrder)
{
    ImfTileAddrSpatialHotlist h(10);
    for (int x : {0, 1, 2, 3, 4})
        h.touch(At(x));
    ImfTileAddrSpatialHotlist other(10);
    for (int x : {9, 1, 3, 8})
        other.touch(At(x));
    EXPECT_EQ(Entries(other), (List{At(8), At(3), At(1), At(9)}));
    // The other list reads 8, 3, 1, 9 from the front. 8 and 9 are not in h and are passed over; 3
    // and 1 move ahead of 4, 2, 0 and stay in that order. Touching them one by one from the front
    // would leave 1 before 3.
    h.touchDontAdd(other);
    EXPECT_EQ(Entries(h), (List{At(3), At(1), At(4), At(2), At(0)}));
    // With itself nothing changes.
    h.touchDontAdd(h);
    EXPECT_EQ(Entries(h), (List{At(3), At(1), At(4), At(2), At(0)}));
}

TEST(ImfTileAddrSpatialHotlist, FlushEmptiesAndCapacityCanChange)
{
    auto h = std::make_unique<ImfTileAddrSpatialHotlist>();
    EXPECT_EQ(h->mx(), 16384);
    for (int x = 0; x < 1000; ++x)
        h->touch(At(x));
    EXPECT_EQ(h->count(), 1000);
    // Whether the surplus goes here or at the next touch makes no difference to the result: 5 ends
    // in front, followed by 999 and 998.
    h->mx(3);
    h->touch(At(5));
    EXPECT_EQ(Entries(*h), (List{At(5), At(999), At(998)}));
    h->flush();
    EXPECT_EQ(h->count(), 0);
    EXPECT_EQ(h->first(), nullptr);
    EXPECT_FALSE(h->contains(At(5)));
    h->touch(At(1));
    EXPECT_EQ(Entries(*h), (List{At(1)}));
}

TEST(ImfTileAddrSpatialHotlist, ACapacityOfZeroOrLessHoldsNothing)
{
    for (int cap : {0, -1}) {
        ImfTileAddrSpatialHotlist h(cap);
        h.touch(At(0));
        h.touch(At(1));
        EXPECT_EQ(h.count(), 0);
        EXPECT_EQ(h.first(), nullptr);
    }
}

TEST(ImfTileAddrSpatialHotlist, EvictionKeepsTheTableInStep)
{
    ImfTileAddrSpatialHotlist h(100);
    for (int x = 0; x < 5000; ++x)
        h.touch(At(x));
    EXPECT_EQ(h.count(), 100);
    // Lookup is asked about the evicted addresses as well, because an entry could leave the list
    // and still be found by contains.
    for (int x = 0; x < 4900; ++x)
        ASSERT_FALSE(h.contains(At(x)));
    for (int x = 4900; x < 5000; ++x)
        ASSERT_TRUE(h.contains(At(x)));
    EXPECT_EQ(h.last()->spatial(), At(4900));
}

}  // namespace
