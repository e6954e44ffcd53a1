#include "IgcMath/IgcMathBagItems.h"

#include "Igc/IgcBag.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>

namespace {

IgcPath Square()
{
    IgcPath p;
    p.moveto({0, 0});
    p.lineto({1, 0});
    p.lineto({1, 1});
    p.closepath();
    return p;
}

std::string DumpItem(IgcBagItem_ const& item)
{
    std::ostringstream os;
    item.dumpItem(os, 0, IgcDumpPrefix());
    return os.str();
}

}  // namespace

TEST(IgcMathBagItemsTest, PathItemSharesTheBody)
{
    IgcPath const path = Square();
    IgcPath_body const* const body = path.body();
    auto* const item = new IgcBagItem_IgcPath(7, path);
    EXPECT_EQ(body->refCount(), 2);
    std::unique_ptr<IgcBagItem_> twin(item->clone());
    EXPECT_EQ(body->refCount(), 3);
    // Of the template class, with the kind of its value.
    EXPECT_EQ(typeid(*twin), typeid(IgcBagItemT_<IgcPath>));
    ASSERT_NE(twin->as<IgcPath>(), nullptr);
    EXPECT_EQ(twin->as<IgcPath>()->value.body(), body);
    EXPECT_EQ(twin->key(), 7);
    EXPECT_EQ(twin->as<IgcRect>(), nullptr);

    delete item;
    EXPECT_EQ(body->refCount(), 2);
    EXPECT_EQ(twin->as<IgcPath>()->value, Square());

    // A change through a copy of the value leaves the item's path alone.
    IgcPath copy = twin->as<IgcPath>()->value;
    copy.moveto({5, 5});
    EXPECT_EQ(twin->as<IgcPath>()->value.body(), body);
}

TEST(IgcMathBagItemsTest, GeometryItemsCloneAndPrintTheirValues)
{
    IgcBagItem_IgcXY const xy(1, IgcXY(3, -4));
    IgcBagItem_IgcFXY const fxy(2, IgcFXY(0.5, 2));
    IgcBagItem_IgcRect const rect(3, IgcRect(IgcXY(1, 2), IgcXY(5, 7)));
    IgcBagItem_IgcPath const path(4, Square());
    IgcBagItem_IgcPow2 const pow2(5, IgcPow2().n(-2));

    struct Case {
        IgcBagItem_ const* item;
        std::type_info const& templateClass;
    } const cases[] = {
        {&xy, typeid(IgcBagItemT_<IgcXY>)},
        {&fxy, typeid(IgcBagItemT_<IgcFXY>)},
        {&rect, typeid(IgcBagItemT_<IgcRect>)},
        {&path, typeid(IgcBagItemT_<IgcPath>)},
        {&pow2, typeid(IgcBagItemT_<IgcPow2>)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.templateClass.name());
        std::unique_ptr<IgcBagItem_> twin(c.item->clone());
        EXPECT_EQ(typeid(*twin), c.templateClass);
        EXPECT_EQ(twin->kind(), c.item->kind());
        EXPECT_EQ(twin->key(), c.item->key());
        EXPECT_EQ(DumpItem(*twin), DumpItem(*c.item));
    }
    EXPECT_EQ(xy.as<IgcXY>()->value, IgcXY(3, -4));
    EXPECT_EQ(fxy.as<IgcFXY>()->value, IgcFXY(0.5, 2));
    EXPECT_EQ(rect.as<IgcRect>()->value, IgcRect(IgcXY(1, 2), IgcXY(5, 7)));
    EXPECT_EQ(pow2.as<IgcPow2>()->value, IgcPow2().n(-2));
    EXPECT_EQ(xy.as<IgcFXY>(), nullptr);

    // The values print through their own dumps.
    EXPECT_EQ(DumpItem(xy), "(3,-4)\n");
    EXPECT_EQ(DumpItem(fxy), "(0.5,2)\n");
    std::ostringstream pow2Text;
    IgcDump(IgcPow2().n(-2), pow2Text, 1, IgcDumpPrefix());
    EXPECT_EQ(DumpItem(pow2), pow2Text.str());
    std::ostringstream text;
    text << Square() << '\n';
    EXPECT_EQ(DumpItem(path), text.str());
}

TEST(IgcMathBagItemsTest, PathKeptInABag)
{
    IgcSmartPointer<IgcBag> bag = IgcBag::Create();
    bag->set(new IgcBagItem_IgcPath(11, Square()));
    IgcBagItem_ const* const found = bag->get(11);
    ASSERT_NE(found, nullptr);
    ASSERT_NE(found->as<IgcPath>(), nullptr);
    EXPECT_EQ(found->as<IgcPath>()->value, Square());
}
