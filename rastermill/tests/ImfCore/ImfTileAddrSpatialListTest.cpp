/*
 * Fills two kinds of tile address list from pixel-free tile rectangles and checks their order,
 * their handling of duplicates and how batches of rows move between them. The hash list holds an
 * address once and can look it up; the plain list keeps duplicates. Area and R build the input,
 * and the two Values overloads copy a list out in its own order for comparison. A last test covers
 * the sorted id set of IgcStoreRefList.
 */
#include "ImfCore/ImfTileAddrSpatialList.h"

#include "ImfCore/IgcStoreRefList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

ImfTileAddrSpatial At(double scale, int x, int y)
{
    return ImfTileAddrSpatial(scale, IgcUnitSquare(x, y), IgcXY(128, 128));
}

// Rectangles are merged into one area, so the area, not this vector, decides which rectangles come
// out and in what order.
IgcRectArea Area(std::vector<IgcRect> const& rects)
{
    IgcRectArea a;
    for (IgcRect const& r : rects)
        a |= r;
    return a;
}

// The upper corner is exclusive: R(0, 0, 2, 2) covers columns 0 and 1 of rows 0 and 1, four tiles.
IgcRect R(int x0, int y0, int x1, int y1)
{
    return IgcRect(IgcXY(x0, y0), IgcXY(x1, y1));
}

// Follows the queue links only, so a node that is in the table but not queued does not show up
// here.
std::vector<ImfTileAddrSpatial> Values(ImfTileAddrSpatialHashList const& l)
{
    std::vector<ImfTileAddrSpatial> out;
    for (ImfTAS_HL_Node const* n = l.first(); n != nullptr; n = n->next())
        out.push_back(n->spatial());
    return out;
}

std::vector<ImfTileAddrSpatial> Values(ImfTileAddrSpatialList const& l)
{
    return {l.begin(), l.end()};
}

// Rows 0, 1 and 2 of two tiles each at one scale.
std::vector<ImfTileAddrSpatial> ThreeRows()
{
    return {At(1.0, 0, 0), At(1.0, 1, 0), At(1.0, 0, 1), At(1.0, 1, 1), At(1.0, 0, 2), At(1.0, 1, 2)};
}

TEST(ImfTileAddrSpatialHashList, AddEnumeratesRowsOfEachRectangleOnce)
{
    ImfTileAddrSpatialHashList l;
    l.add(Area({R(0, 0, 2, 2)}), IgcXY(128, 128), 1.0);
    EXPECT_EQ(Values(l), (std::vector<ImfTileAddrSpatial>{At(1.0, 0, 0), At(1.0, 1, 0), At(1.0, 0, 1), At(1.0, 1, 1)}));
    // A second area over the same tiles adds only the new ones.
    l.add(Area({R(1, 1, 3, 2)}), IgcXY(128, 128), 1.0);
    EXPECT_EQ(Values(l), (std::vector<ImfTileAddrSpatial>{At(1.0, 0, 0), At(1.0, 1, 0), At(1.0, 0, 1), At(1.0, 1, 1),
                                                          At(1.0, 2, 1)}));
    // Another scale or size is another tile.
    l.add(Area({R(0, 0, 1, 1)}), IgcXY(128, 128), 0.5);
    l.add(Area({R(0, 0, 1, 1)}), IgcXY(64, 64), 1.0);
    // Four tiles from the first area, one new one from the second, then one for the other scale
    // and one for the other size.
    EXPECT_EQ(l.count(), 7);
    EXPECT_TRUE(l.find_(ImfTAS_HL_Key(At(0.5, 0, 0))));
    EXPECT_FALSE(l.find_(ImfTAS_HL_Key(At(0.5, 1, 0))));
}

TEST(ImfTileAddrSpatialHashList, KeysCarryTheirHash)
{
    ImfTAS_HL_Key const k(At(0.5, 0, 0));
    // The literal pins the hash function itself; the comparison after it would still pass if the
    // key and the address changed together.
    EXPECT_EQ(k.hash(), 1190274048u);
    EXPECT_EQ(k.hash_, At(0.5, 0, 0).hash());
}

TEST(ImfTileAddrSpatialList, AddKeepsDuplicatesInReverseOrder)
{
    ImfTileAddrSpatialList l;
    l.add(Area({R(0, 0, 2, 1)}), IgcXY(128, 128), 1.0);
    l.add(Area({R(1, 0, 2, 2)}), IgcXY(128, 128), 1.0);
    // Each tile goes in at the head. The first area leaves (1,0), (0,0); the second then puts
    // (1,0) and (1,1) in front of them, so (1,0) stands twice.
    EXPECT_EQ(Values(l), (std::vector<ImfTileAddrSpatial>{At(1.0, 1, 1), At(1.0, 1, 0), At(1.0, 1, 0), At(1.0, 0, 0)}));
}

TEST(ImfTileAddrSpatialList, AddTakesTheAreasRectanglesInTheirOrder)
{
    // Two strips: rows 0..1 and row 3.
    IgcRectArea const area = Area({R(0, 0, 1, 2), R(2, 3, 4, 4)});
    std::vector<ImfTileAddrSpatial> enumerated;
    // The expected order is taken from the area's own iteration, so the test does not depend on
    // how an area splits its rectangles. Within a rectangle, x runs fastest.
    for (IgcRect const& r : area)
        for (int y = r.mn().y; y < r.mx().y; ++y)
            for (int x = r.mn().x; x < r.mx().x; ++x)
                enumerated.push_back(At(0.25, x, y));
    ImfTileAddrSpatialList l;
    l.add(area, IgcXY(128, 128), 0.25);
    std::vector<ImfTileAddrSpatial> const reversed(enumerated.rbegin(), enumerated.rend());
    EXPECT_EQ(Values(l), reversed);
    // Two rows of one tile and one row of two tiles.
    EXPECT_EQ(l.count(), 4);

    ImfTileAddrSpatialHashList h;
    h.add(area, IgcXY(128, 128), 0.25);
    EXPECT_EQ(Values(h), enumerated);
}

// A batch moves whole runs of equal row and scale until at least count tiles have gone. With rows
// of two tiles, a count of 3 is not met after row 0, so row 1 goes too and 4 are moved. A count of
// 0 or less still moves one run, and a count beyond the list moves all 6.
TEST(ImfTileAddrSpatialList, RowBatchesEndAtARunOfRowAndScale)
{
    struct Case {
        int count;
        int moved;
    } const cases[] = {{3, 4}, {0, 2}, {1, 2}, {-5, 2}, {2, 2}, {4, 4}, {5, 6}, {100, 6}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count);
        std::vector<ImfTileAddrSpatial> const rows = ThreeRows();

        ImfTileAddrSpatialList plain;
        ImfTileAddrSpatialList plainDst;
        // An entry already in the destination shows that a batch is appended behind what is there,
        // with its order kept.
        plainDst.addTail(At(2.0, 9, 9));
        for (ImfTileAddrSpatial const& a : rows)
            plain.addTail(a);
        EXPECT_EQ(plain.getTileRowBatch(plainDst, c.count), c.moved);
        std::vector<ImfTileAddrSpatial> want = {At(2.0, 9, 9)};
        want.insert(want.end(), rows.begin(), rows.begin() + c.moved);
        EXPECT_EQ(Values(plainDst), want);
        EXPECT_EQ(Values(plain), std::vector<ImfTileAddrSpatial>(rows.begin() + c.moved, rows.end()));

        ImfTileAddrSpatialHashList hashed;
        ImfTileAddrSpatialHashList hashedDst;
        for (ImfTileAddrSpatial const& a : rows)
            hashed.push_(ImfTAS_HL_Key(a));
        EXPECT_EQ(hashed.getTileRowBatch(hashedDst, c.count), c.moved);
        EXPECT_EQ(Values(hashedDst), std::vector<ImfTileAddrSpatial>(rows.begin(), rows.begin() + c.moved));
        EXPECT_EQ(Values(hashed), std::vector<ImfTileAddrSpatial>(rows.begin() + c.moved, rows.end()));
        // Moved addresses have left the table too.
        for (int i = 0; i < c.moved; ++i)
            EXPECT_FALSE(hashed.find_(ImfTAS_HL_Key(rows[i])));
    }
}

// All four tiles lie in row 0, so only the change from scale 1 to 0.5 can end the first batch. The
// third call finds the source empty and returns 0.
TEST(ImfTileAddrSpatialList, ARowBatchEndsAlsoWhereTheScaleChanges)
{
    ImfTileAddrSpatialList l;
    ImfTileAddrSpatialList dst;
    for (ImfTileAddrSpatial const& a : {At(1.0, 0, 0), At(1.0, 1, 0), At(0.5, 0, 0), At(0.5, 1, 0)})
        l.addTail(a);
    EXPECT_EQ(l.getTileRowBatch(dst, 1), 2);
    EXPECT_EQ(l.getTileRowBatch(dst, 1), 2);
    EXPECT_EQ(l.getTileRowBatch(dst, 1), 0);
    EXPECT_EQ(dst.count(), 4);
}

// The count of 3 cannot be met here; the result is 0 and not an error, which lets a caller loop
// until nothing more is moved.
TEST(ImfTileAddrSpatialList, EmptyListsMoveNothing)
{
    ImfTileAddrSpatialList plain;
    ImfTileAddrSpatialList plainDst;
    EXPECT_EQ(plain.getTileRowBatch(plainDst, 3), 0);
    EXPECT_TRUE(plainDst.isEmpty());
    ImfTileAddrSpatialHashList hashed;
    ImfTileAddrSpatialHashList hashedDst;
    EXPECT_EQ(hashed.getTileRowBatch(hashedDst, 3), 0);
    EXPECT_TRUE(hashedDst.isEmpty());
}

TEST(ImfTileAddrSpatialHashList, ABatchIntoAListThatHoldsAnAddressDropsTheDuplicate)
{
    ImfTileAddrSpatialHashList src;
    ImfTileAddrSpatialHashList dst;
    for (ImfTileAddrSpatial const& a : ThreeRows())
        src.push_(ImfTAS_HL_Key(a));
    dst.push_(ImfTAS_HL_Key(At(1.0, 1, 0)));
    // The return value counts what left the source, not what the destination gained: two tiles
    // leave, but (1,0) is already there and keeps its place, so only (0,0) is added.
    EXPECT_EQ(src.getTileRowBatch(dst, 0), 2);
    EXPECT_EQ(Values(dst), (std::vector<ImfTileAddrSpatial>{At(1.0, 1, 0), At(1.0, 0, 0)}));
}

TEST(ImfTileAddrSpatialHashList, SortUsesTheListsOrder)
{
    ImfTileAddrSpatialHashList l;
    l.add(Area({R(0, 0, 2, 2)}), IgcXY(128, 128), 1.0);
    ImfTileAddrSpatialOrder columns;
    columns.isHorz(false);
    // The order must be set before sort, which takes it from the list. With isHorz off, x is the
    // major key and y the minor one, so the tiles come out column by column.
    l.cmp(columns);
    EXPECT_EQ(l.cmp(), columns);
    l.sort();
    EXPECT_EQ(Values(l), (std::vector<ImfTileAddrSpatial>{At(1.0, 0, 0), At(1.0, 0, 1), At(1.0, 1, 0), At(1.0, 1, 1)}));
    // Sorting moves the queue only: the table still finds each.
    for (ImfTileAddrSpatial const& a : Values(l))
        EXPECT_TRUE(l.find_(ImfTAS_HL_Key(a)));
}

TEST(ImfTileAddrSpatialHashList, NewNodesAreHashedButNotQueuedAndFlushDeletesThem)
{
    ImfTileAddrSpatialHashList l;
    l.push_(ImfTAS_HL_Key(At(1.0, 0, 0)));
    // new_ enters the node in the table but leaves queueing to the caller. That is why the address
    // is found while count, which covers the queue, stays at 1.
    ImfTAS_HL_Node* const n = l.new_(ImfTAS_HL_Key(At(1.0, 5, 5)));
    EXPECT_FALSE(n->QNode::isLinked());
    EXPECT_TRUE(l.find_(ImfTAS_HL_Key(At(1.0, 5, 5))));
    EXPECT_EQ(l.count(), 1);
    // Already present: push_ adds nothing.
    l.push_(ImfTAS_HL_Key(At(1.0, 5, 5)));
    EXPECT_EQ(l.count(), 1);
    // Flush has to clear the table as well as the queue; otherwise the address that was never
    // queued would still be found.
    l.flush();
    EXPECT_TRUE(l.isEmpty());
    EXPECT_FALSE(l.find_(ImfTAS_HL_Key(At(1.0, 5, 5))));
    EXPECT_FALSE(l.find_(ImfTAS_HL_Key(At(1.0, 0, 0))));
}

TEST(ImfTileAddrSpatialHashList, ManyAddressesGrowAndShrinkTheTable)
{
    ImfTileAddrSpatialHashList l;
    ImfTileAddrSpatialHashList dst;
    l.add(Area({R(0, 0, 40, 30)}), IgcXY(128, 128), 1.0);
    EXPECT_EQ(l.count(), 1200);
    int moved = 0;
    // A count of 0 takes one row at a time: 30 batches of 40 tiles, then a batch of 0 that ends
    // the loop.
    while (int const m = l.getTileRowBatch(dst, 0)) {
        EXPECT_EQ(m, 40);
        moved += m;
    }
    EXPECT_EQ(moved, 1200);
    EXPECT_EQ(dst.count(), 1200);
    // Looking up all 1200 addresses shows that none was lost while the destination's table filled
    // batch by batch.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_TRUE(dst.find_(ImfTAS_HL_Key(At(1.0, x, y))));
}

TEST(IgcStoreRefList, KeepsEachIdOnceInAscendingOrder)
{
    IgcStoreRefList refs;
    // The ids come unsorted and with repeats, and include the largest 32-bit value, which must
    // sort last and not as a negative number.
    for (unsigned long id : {3ul, 1ul, 2ul, 2ul, 0xFFFFFFFFul, 1ul})
        refs.add(id);
    EXPECT_EQ((std::vector<unsigned long>(refs.begin(), refs.end())), (std::vector<unsigned long>{1, 2, 3, 0xFFFFFFFF}));
    EXPECT_TRUE(refs.contains(2));
    EXPECT_FALSE(refs.contains(4));
    // The result of add tells whether the id was new: 3 is already held, 4 is not.
    EXPECT_FALSE(refs.add(3));
    EXPECT_TRUE(refs.add(4));
}

}  // namespace
