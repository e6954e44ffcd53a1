/*
 * Pins down how image properties are answered from a chain of bags and, once frozen, from cached
 * values. A const bag() just looks: it gives the own bag, else the inherited one, else a shared
 * empty one. The non-const bag() creates the own bag on first use, which is why the tests cast to
 * const to observe. Inheriting may come before or after that creation. Freezing stores defaults
 * where the chain holds nothing and fixes the answers, after which a set no longer shows in them.
 */
#include "ImfCore/ImfImageProps.h"

#include "Igc/IgcKey.h"
#include "IgcMath/IgcMathBagItems.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace {

int DimKey() { return IGC_KEY_ID(IgcKey_ImageDim); }
int PositionKey() { return IGC_KEY_ID(IgcKey_ImagePosition); }
int DpiKey() { return IGC_KEY_ID(IgcKey_ImageDpi); }
int OrderKey() { return IGC_KEY_ID(IgcKey_ImageOrder); }

// Goes through the non-const bag(), so it also creates the own bag when there is none yet.
void SetDim(ImfImageProps& p, IgcXY d) { p.bag()->set(new IgcBagItem_IgcXY(DimKey(), d)); }

TEST(ImfImageProps, WithoutBagsReadsTheSharedFrozenEmptyBag)
{
    ImfImageProps a;
    ImfImageProps b;
    // The const reference matters: a.bag() on the plain object would create the own bag and hide
    // the shared one.
    ImfImageProps const& ca = a;
    IgcBag const* const empty = ca.bag();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(static_cast<ImfImageProps const&>(b).bag(), empty);
    EXPECT_TRUE(empty->isFrozen());
    EXPECT_FALSE(empty->isSet(DimKey()));

    IgcBag* const own = a.bag();
    EXPECT_NE(own, empty);
    EXPECT_EQ(own->parent(), nullptr);
    EXPECT_FALSE(own->isFrozen());
    EXPECT_EQ(ca.bag(), own);
    EXPECT_EQ(a.bag(), own);
}

TEST(ImfImageProps, InheritBeforeTheOwnBagMakesItTheParentAfterReparents)
{
    IgcSmartPointer<IgcBag> b1 = IgcBag::Create();
    b1->set(new IgcBagItem_IgcXY(DimKey(), IgcXY(300, 200)));
    IgcSmartPointer<IgcBag> b2 = IgcBag::Create();
    b2->set(new IgcBagItem_IgcXY(DimKey(), IgcXY(7, 9)));

    ImfImageProps p;
    p.inheritFrom(b1.get());
    ImfImageProps const& cp = p;
    EXPECT_EQ(cp.bag(), b1.get());  // read through while there is no own bag
    EXPECT_EQ(p.dim(), IgcXY(300, 200));

    IgcBag* const own = p.bag();
    EXPECT_NE(own, b1.get());
    EXPECT_EQ(own->parent(), b1.get());
    EXPECT_EQ(p.dim(), IgcXY(300, 200));

    // The own bag stays the same object and merely changes its parent, so dim goes from 300 x 200
    // to 7 x 9 without a set on it.
    p.inheritFrom(b2.get());
    EXPECT_EQ(p.bag(), own);
    EXPECT_EQ(own->parent(), b2.get());
    EXPECT_EQ(p.dim(), IgcXY(7, 9));
    p.inheritFrom(b2.get());  // the same parent again changes nothing
    EXPECT_EQ(own->parent(), b2.get());
    // Null cuts the chain, and as the own bag holds no dimension itself, dim falls back to 0 x 0.
    p.inheritFrom(nullptr);
    EXPECT_EQ(own->parent(), nullptr);
    EXPECT_EQ(p.dim(), IgcXY(0, 0));
}

TEST(ImfImageProps, FreezeFillsTheDefaultsCachesAndFreezesTheBag)
{
    ImfImageProps p;
    SetDim(p, IgcXY(300, 200));
    p.freeze();
    EXPECT_TRUE(p.isFrozen());
    EXPECT_EQ(p.dim(), IgcXY(300, 200));
    EXPECT_EQ(p.position(), IgcXY(0, 0));
    EXPECT_EQ(p.dpi(), IgcFXY(0.0, 0.0));
    EXPECT_EQ(p.fileFormat(), 0);
    EXPECT_EQ(p.pixelType().id(), Irs::NoPixelTypeId);
    EXPECT_EQ(p.order(), ImfTileAddrSpatialOrder());

    IgcBag const* const bag = static_cast<ImfImageProps const&>(p).bag();
    EXPECT_TRUE(bag->isFrozen());
    // R_getLocal leaves the parents out, so a hit shows that freeze stored the default order in
    // this very bag.
    ASSERT_NE(bag->R_getLocal(OrderKey()), nullptr);
    EXPECT_NE(bag->R_getLocal(OrderKey())->as<ImfTileAddrSpatialOrder>(), nullptr);
    // The fallback of -1 differs from the default of 0, so getting 0 proves that the item is in
    // the bag.
    EXPECT_EQ(bag->getValue(DpiKey(), IgcFXY(-1, -1)), IgcFXY(0.0, 0.0));
    EXPECT_EQ(bag->getValue(PositionKey(), IgcXY(-1, -1)), IgcXY(0, 0));

    // A second freeze changes nothing, and the cache no longer reads the bag.
    p.freeze();
    EXPECT_EQ(p.dim(), IgcXY(300, 200));
    p.bag()->set(new IgcBagItem_IgcXY(DimKey(), IgcXY(1, 1)));
    EXPECT_EQ(p.dim(), IgcXY(300, 200));
}

TEST(ImfImageProps, FreezeKeepsWhatTheBagAndItsParentsHold)
{
    IgcSmartPointer<IgcBag> parent = IgcBag::Create();
    // The parent's values differ from the defaults freeze would fill in, so a default masking an
    // inherited value would show.
    ImfTileAddrSpatialOrder pyramid;
    pyramid.isPyramid(true);
    parent->set(new IgcBagItem_ImfTileAddrSpatialOrder(OrderKey(), pyramid));
    parent->set(new IgcBagItem_IgcFXY(DpiKey(), IgcFXY(72, 96)));
    parent->set(new IgcBagItem_IgcXY(PositionKey(), IgcXY(-3, 5)));
    parent->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), IrsPixelType(Irs::CMYK)));
    parent->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_ImageFileFormat), 5));

    ImfImageProps p;
    p.inheritFrom(parent.get());
    SetDim(p, IgcXY(301, 201));
    p.freeze();
    EXPECT_EQ(p.order(), pyramid);
    EXPECT_EQ(p.dpi(), IgcFXY(72, 96));
    EXPECT_EQ(p.position(), IgcXY(-3, 5));
    EXPECT_EQ(p.pixelType().id(), Irs::CMYK);
    EXPECT_EQ(p.fileFormat(), 5);
    // Nothing was copied into the own bag: it inherits.
    IgcBag const* const own = static_cast<ImfImageProps const&>(p).bag();
    EXPECT_EQ(own->R_getLocal(OrderKey()), nullptr);
    EXPECT_EQ(own->parent(), parent.get());
}

// Expected results at one scale: dimensions are rounded up, which keeps a partly covered pixel,
// and positions down. At 0.5, 301 gives 150.5 and so 151, while -3 gives -1.5 and so -2, not -1 as
// cutting off the fraction would.
struct ScaleCase {
    IgcXY dim;
    IgcXY position;
    double scale;
    IgcXY wantDim;
    IgcXY wantPosition;
};

TEST(ImfImageProps, DimensionRoundsUpAndPositionDownAtAScale)
{
    int const big = std::numeric_limits<int32_t>::max();
    ScaleCase const cases[] = {
        {{301, 201}, {-3, 5}, 0.5, {151, 101}, {-2, 2}},
        {{301, 201}, {-3, 5}, 1.0, {301, 201}, {-3, 5}},
        {{big, 1}, {-big, big}, 1.0, {big, 1}, {-big, big}},  // exact at 1
        {{5, 3}, {7, -7}, 0.25, {2, 1}, {1, -2}},
        {{100, 100}, {1, 1}, 2.0, {200, 200}, {2, 2}},
        {{0, 0}, {0, 0}, 0.5, {0, 0}, {0, 0}},
    };
    for (bool frozen : {false, true}) {
        for (ScaleCase const& c : cases) {
            SCOPED_TRACE(::testing::Message() << "dim " << c.dim << " scale " << c.scale << " frozen " << frozen);
            ImfImageProps p;
            SetDim(p, c.dim);
            p.bag()->set(new IgcBagItem_IgcXY(PositionKey(), c.position));
            if (frozen)
                p.freeze();
            EXPECT_EQ(p.dim(c.scale), c.wantDim);
            EXPECT_EQ(p.position(c.scale), c.wantPosition);
        }
    }
}

TEST(ImfImageProps, DumpIsTheBagInBraces)
{
    ImfImageProps p;
    SetDim(p, IgcXY(300, 200));
    p.freeze();
    IgcDumpPrefix const prefix("P", 1);
    // The wanted text is built from the bag's own dump one prefix deeper, so the test fixes the
    // braces and the nesting but not the way a bag prints.
    std::ostringstream want;
    want << prefix << "{\n";
    static_cast<ImfImageProps const&>(p).bag()->dump_(want, 1, prefix.deeper());
    want << prefix << "}\n";

    std::ostringstream got;
    IgcDump(p, got, 1, prefix);
    EXPECT_EQ(got.str(), want.str());
    EXPECT_NE(got.str().find("IgcKey_ImageDim"), std::string::npos);

    std::ostringstream plain;
    plain << p;
    std::ostringstream plainWant;
    p.dump_(plainWant, 1, IgcDumpPrefix());
    EXPECT_EQ(plain.str(), plainWant.str());
}

// Frozen bags that never held an item are inherited past (they add nothing
// to a lookup); a bag that holds items, or one that is not frozen, is kept.
TEST(ImfImageProps, InheritsPastFrozenBagsThatNeverHeldAnItem)
{
    IgcSmartPointer<IgcBag> root = IgcBag::Create();
    root->set(new IgcBagItem_IgcXY(DimKey(), IgcXY(40, 30)));
    root->freeze();
    IgcSmartPointer<IgcBag> empty1 = IgcBag::Create(root.get());
    empty1->freeze();
    IgcSmartPointer<IgcBag> empty2 = IgcBag::Create(empty1.get());
    empty2->freeze();
    // An open bag may still be given items, so skipping it would lose values set later.
    IgcSmartPointer<IgcBag> open = IgcBag::Create(empty2.get());
    IgcSmartPointer<IgcBag> filled = IgcBag::Create(empty2.get());
    filled->set(new IgcBagItem_IgcXY(PositionKey(), IgcXY(1, 2)));
    filled->freeze();
    IgcSmartPointer<IgcBag> lone = IgcBag::Create();
    lone->freeze();

    // From empty2 the search passes empty1 and ends at root. The bag lone is empty and frozen too,
    // but has no parent to go on to and is kept itself.
    struct Case {
        char const* name;
        IgcBag const* parent;
        IgcBag const* kept;
    } const cases[] = {
        {"two empty frozen", empty2.get(), root.get()},
        {"not frozen", open.get(), open.get()},
        {"holds an item", filled.get(), filled.get()},
        {"empty frozen root", lone.get(), lone.get()},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ImfImageProps before;  // read through the parent field
        before.inheritFrom(c.parent);
        EXPECT_EQ(static_cast<ImfImageProps const&>(before).bag(), c.kept);
        ImfImageProps after;  // reparenting the own bag
        IgcBag* const own = after.bag();
        after.inheritFrom(c.parent);
        EXPECT_EQ(own->parent(), c.kept);
        // Shortening the chain must not alter a lookup, so the results are compared with what the
        // unshortened parent answers: 40 x 30 for the chains that reach root, 0 x 0 for lone.
        EXPECT_EQ(after.dim(), c.parent->getValue(DimKey(), IgcXY()));
        after.freeze();
        EXPECT_EQ(after.position(1.0), c.parent->getValue(PositionKey(), IgcXY()));
    }
}

}  // namespace
