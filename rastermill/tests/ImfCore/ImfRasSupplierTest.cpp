// The supplier base's allocator and the request record's decision between
// tiles and one assembly.

#include "ImfCore/ImfRasSupplier.h"

#include "Igc/IgcResourceAccounting.h"
#include "IgcWork/IgcCacheable.h"

#include <gtest/gtest.h>

namespace {

// Fills in the base's hooks with do-nothing bodies so that a supplier object can exist. The
// allocator test creates one only to reach rasAllocator(), and calls none of these overrides
// itself.
class BareSupplier : public ImfRasSupplier {
public:
    void cleanup_() override {}
    void catchException(IgcSmartPointer<IgcException>) override {}
    int run_(IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter) override { return 0; }

protected:
    IrsRasConst ras_() const override { return IrsRasConst(); }
};

TEST(ImfRasSupplier, BaseAllocatorStaysEmptyAndSupplierMemoryIsAccounted)
{
    EXPECT_TRUE(ImfRasSupplier::Allocator().isNull());
    // Comparing addresses shows that each call returns a reference to the same object, not a fresh
    // empty pointer.
    EXPECT_EQ(&ImfRasSupplier::Allocator(), &ImfRasSupplier::Allocator());

    IgcSmartPointer<BareSupplier> const s(new BareSupplier);
    IgcSmartPointer<IgcAllocator> const a = s->rasAllocator();
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a.get(), s->rasAllocator().get());

    // The counter is static and may already be nonzero, so the test checks the change from this
    // reading, not an absolute value.
    int64_t const before = IgcResourceAccounting::PurgeableBytes_.load();
    void* const p = a->alloc_(4096);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(IgcResourceAccounting::PurgeableBytes_.load() - before, 4096);
    // The size goes back with the pointer, and it must match the 4096 requested for the count to
    // return to its starting value.
    a->free_(p, 4096);
    EXPECT_EQ(IgcResourceAccounting::PurgeableBytes_.load(), before);
}

TEST(ImfRasSupplierSpec, Defaults)
{
    ImfRasSupplierSpec const s;
    EXPECT_TRUE(s.fillValue == IrsPixelValue::Clear);
    EXPECT_EQ(s.scale, 1.0);
    EXPECT_EQ(s.tileDim, IgcXY(0, 0));
    EXPECT_TRUE(s.area.isEmpty());
    EXPECT_EQ(s.pixelType, 0);
    EXPECT_EQ(s.encoding, 0);
    EXPECT_EQ(s.edgeRepl, 1);
    EXPECT_EQ(s.singleRaster, 1);
    EXPECT_EQ(s.alignedTiles, 1);
    EXPECT_EQ(s.halving, 0);

    // Copies are tested first with an empty area, then with a set one, whose body() must compare
    // equal in source and copy.
    ImfRasSupplierSpec t = s;
    t.area = IgcRectArea(IgcRect(IgcXY(1, 2), IgcXY(3, 4)));
    ImfRasSupplierSpec const u = t;
    EXPECT_EQ(u.area.body(), t.area.body());
}

// Rows are filled by position, so field order matters: swapping two of the adjacent bools would
// still compile and silently change a case.
struct MultiCase {
    char const* name;
    // Tile size, also the divisor that turns the area into cells. With halving, an odd 127 expects
    // true on a 300 wide image, but false when the image is 127 wide and the area stays within it.
    IgcXY step;
    // With step 128 and width 300, the last tile column ends at 384. An area reaching x = 310
    // therefore enters an edge tile's overhang, while one starting at 400 lies past it.
    IgcXY image;
    // The maximum is exclusive: (0, 0) to (128, 128) is exactly one 128 cell.
    IgcXY areaMin, areaMax;
    bool singleRaster, alignedTiles, halving;
    bool expected;
};

// One case per rule firing, and beside it the nearest case where it does
// not. Image rectangles start at (0, 0).
MultiCase const MultiCases[] = {
    // 1: more than one cell.
    {"1 two cells", {128, 128}, {300, 200}, {0, 0}, {200, 100}, true, true, false, true},
    {"1 one cell", {128, 128}, {300, 200}, {0, 0}, {128, 128}, true, true, false, false},
    {"1 flag clear", {128, 128}, {300, 200}, {0, 0}, {200, 100}, false, false, false, false},
    // 2: the area is not its tiles cut to the image.
    {"2 part of a tile", {128, 128}, {300, 200}, {10, 10}, {100, 100}, true, true, false, true},
    {"2 edge tile clipped", {128, 128}, {300, 200}, {256, 128}, {300, 200}, true, true, false, false},
    {"2 flag clear", {128, 128}, {300, 200}, {10, 10}, {100, 100}, true, false, false, false},
    // 3: the area reaches into the part of an edge tile beyond the image.
    {"3 right strip", {128, 128}, {300, 200}, {290, 0}, {310, 50}, false, false, false, true},
    {"3 bottom strip", {128, 128}, {300, 200}, {0, 190}, {50, 210}, false, false, false, true},
    {"3 beyond the edge tiles", {128, 128}, {300, 200}, {400, 0}, {450, 50}, false, false, false, false},
    {"3 left of the image", {128, 128}, {300, 200}, {-20, 0}, {10, 50}, false, false, false, false},
    // 4: no halving, nothing else to decide.
    {"4 odd step without halving", {127, 129}, {300, 200}, {0, 0}, {100, 100}, false, false, false, false},
    // 5: odd width for a 2:1 reduction.
    {"5 odd step x", {127, 128}, {300, 200}, {0, 0}, {100, 100}, false, false, true, true},
    {"5 odd step spans the image", {127, 128}, {127, 200}, {0, 0}, {127, 100}, false, false, true, false},
    {"5 spans but area leaves x", {127, 128}, {127, 200}, {-1, 0}, {100, 100}, false, false, true, true},
    // 6: odd height for a 2:1 reduction.
    {"6 odd step y", {128, 129}, {300, 200}, {0, 0}, {100, 100}, false, false, true, true},
    {"6 odd step spans the image", {128, 129}, {300, 129}, {0, 0}, {100, 129}, false, false, true, false},
    {"6 spans but area leaves y", {128, 129}, {300, 129}, {0, -1}, {100, 129}, false, false, true, true},
    // 7: even steps with halving.
    {"7 even steps", {128, 128}, {300, 200}, {0, 0}, {100, 100}, false, false, true, false},
};

TEST(ImfRasSupplierSpec, NeedSupplierMultiRules)
{
    for (MultiCase const& c : MultiCases) {
        SCOPED_TRACE(c.name);
        ImfRasSupplierSpec s;
        // All three flags are set per case because singleRaster and alignedTiles default to 1,
        // which would let rules 1 and 2 decide rows meant for later rules.
        s.singleRaster = c.singleRaster;
        s.alignedTiles = c.alignedTiles;
        s.halving = c.halving;
        IgcRectArea const area(IgcRect(c.areaMin, c.areaMax));
        // scaleInv changes its object in place, so it works on a copy; the call needs the pixel
        // area too. For example, (0, 0) to (200, 100) at step 128 covers two cells.
        IgcRectArea cells = area;
        cells.scaleInv(c.step);
        EXPECT_EQ(s.needSupplierMulti_(c.step, IgcRect(IgcXY(0, 0), c.image), area, cells), c.expected);
    }
}

}  // namespace
