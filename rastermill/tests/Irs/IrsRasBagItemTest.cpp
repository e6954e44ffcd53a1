// The raster bag item (an indexed image's colour map): it shares the store,
// its clone shares it too, and deleting either gives the reference back.

#include "Igc/IgcBag.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsRas.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Follows the store's reference count through each owner: the item adds one, its clone adds one,
// the end of the bag's scope takes one back, and deleting the clone restores the starting count.
TEST(IrsRasBagItem, SharesTheStoreAndPrintsTheRaster)
{
    IrsRas const map = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(4, 1)), 1.0), {});
    map.fill(IrsPixelValue(IrsPixelType(Irs::RGB), 10, 20, 30, 0, 0));
    IrsBuf const* const store = map.bufRawConst();
    // Later checks are relative to this count, so they hold however many references the map itself
    // keeps.
    int32_t const alone = store->refCount();

    auto* item = new IgcBagItem_IrsRas(5, map);
    EXPECT_EQ(item->value.bufRawConst(), store);
    EXPECT_EQ(item->value.rect(), map.rect());
    EXPECT_EQ(store->refCount(), alone + 1);

    IgcBagItem_* const copy = item->clone();
    ASSERT_NE(copy->as<IrsRas>(), nullptr);
    EXPECT_EQ(copy->as<IrsRas>()->value.bufRawConst(), store);
    EXPECT_EQ(copy->key(), 5);
    EXPECT_EQ(store->refCount(), alone + 2);

    std::ostringstream dump, want;
    IgcDumpPrefix const prefix("bag", 1, "map");
    item->dumpItem(dump, 0, prefix);
    IgcDump(map, want, 0, prefix);
    EXPECT_EQ(dump.str(), want.str());

    {
        auto bag = IgcBag::Create();
        // The bag owns the item from here on and deletes it at the end of the scope, so only the
        // clone is deleted by hand.
        bag->set(item);
        EXPECT_EQ(bag->getAs<IrsRas>(5), item);
    }
    EXPECT_EQ(store->refCount(), alone + 1);
    delete copy;
    EXPECT_EQ(store->refCount(), alone);
}

}  // namespace
