// Interned layer-state lists: the table made at load, interning, equality,
// freezing, per-tile reduction and the lifetime of interned lists.

#include "ImfView/ImfLayerStateList.h"

#include <gtest/gtest.h>

namespace {

// The table of interned lists exists from load on, empty, with its lock.
class ProtoOfTest : public ImfLayerStateListProto {
public:
    int tileRun(ImfTile&, IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter) override { return 0; }
    ImfImageProps& props_() override { return p_; }

private:
    ImfImageProps p_;
};

TEST(ImfLayerStateList, TheInternedTableIsMadeAtLoadEmptyAndLocked)
{
    IgcSmartPointer<ProtoOfTest> const proto = new ProtoOfTest;
    EXPECT_EQ(proto->hashTable(), &ImfLayerStateList__::HashTable);
    EXPECT_TRUE(ImfLayerStateList__::HashTable.lock().tryLock());
    EXPECT_FALSE(ImfLayerStateList__::HashTable.lock().tryLock());
    ImfLayerStateList__::HashTable.lock().unlock();
    EXPECT_EQ(ImfLayerStateList__::HashTable.begin().element, nullptr);
}

}  // namespace
