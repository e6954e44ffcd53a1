/*
 * Checks the comparison that sorts tile addresses by row, column and scale against a second,
 * independent statement of the same order. Order turns a number from 0 to 31 into a set of flags,
 * and Keys turns an address into a tuple whose plain comparison must give the same answer as cmp.
 * Other tests pin hand-written sequences, the case index that cmp caches and setters reset, the
 * flag bits, the text form and the trip through a bag.
 */
#include "ImfCore/ImfTileAddrSpatialOrder.h"

#include "Igc/IgcBag.h"
#include "Igc/IgcKey.h"
#include "ImfCore/ImfTileAddrSpatialList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

ImfTileAddrSpatial At(double scale, int x, int y)
{
    return ImfTileAddrSpatial(scale, IgcUnitSquare(x, y), IgcXY(128, 128));
}

// Each bit of index sets one flag: 1 isHorz, 2 isPyramid, 4 increasingX, 8 increasingY, 16
// increasingS. The numbering must match the one index() reports, since a test below compares the
// two.
ImfTileAddrSpatialOrder Order(int index)
{
    ImfTileAddrSpatialOrder o;
    o.isHorz((index & 1) != 0);
    o.isPyramid((index & 2) != 0);
    o.increasingX((index & 4) != 0);
    o.increasingY((index & 8) != 0);
    o.increasingS((index & 16) != 0);
    return o;
}

// The order's keys, written out: a tuple per address, compared
// lexicographically, smaller first. A decreasing key is negated.
std::tuple<double, double, double> Keys(ImfTileAddrSpatialOrder const& o, ImfTileAddrSpatial const& a)
{
    double const s = a.scale();
    double const x = a.xy().x;
    double const y = a.xy().y;
    // The major key is the row for horizontal orders and the column otherwise; each key's
    // direction follows its own axis, so the two flags swap along with the keys.
    double const major = o.isHorz() ? y : x;
    double const minor = o.isHorz() ? x : y;
    bool const incMajor = o.isHorz() ? o.increasingY() : o.increasingX();
    bool const incMinor = o.isHorz() ? o.increasingX() : o.increasingY();
    double const minorKey = incMinor ? minor : -minor;
    if (!o.isPyramid())
        return {o.increasingS() ? s : -s, incMajor ? major : -major, minorKey};
    // Division by the scale brings rows of different levels to full-scale tile units. Increasing
    // orders use a tile's far edge, decreasing ones its near edge, so a coarse tile follows the
    // fine ones it covers. The s term settles equal edges in favour of the finer level: row 1 at
    // scale 1 gives 2 - 1 = 1, row 0 at scale 0.5 gives 2 - 0.5 = 1.5. increasingS is not read.
    double const majorKey = incMajor ? (major + 1) / s - s : -(major / s + s);
    return {majorKey, minorKey, 0};
}

// Three levels of 12 tiles and one tile above full scale make 37 addresses, small enough to
// compare each with each in all 32 orders.
std::vector<ImfTileAddrSpatial> Sample()
{
    std::vector<ImfTileAddrSpatial> out;
    for (double s : {1.0, 0.5, 0.25})
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 3; ++x)
                out.push_back(At(s, x, y));
    out.push_back(At(2.0, 1, 1));
    return out;
}

TEST(ImfTileAddrSpatialOrder, EveryCaseAgreesWithItsKeysOnEveryPair)
{
    std::vector<ImfTileAddrSpatial> const sample = Sample();
    for (int index = 0; index < 32; ++index) {
        ImfTileAddrSpatialOrder const o = Order(index);
        SCOPED_TRACE(testing::Message() << "order " << o);
        // The pairs include each address with itself, where cmp must be false; sorting needs a
        // strict order.
        for (ImfTileAddrSpatial const& a : sample)
            for (ImfTileAddrSpatial const& b : sample)
                ASSERT_EQ(o.cmp(a, b), Keys(o, a) < Keys(o, b))
                    << "a " << a << "b " << b;
        // Read only after the comparisons, because the index stays at -1 until cmp has worked it
        // out.
        EXPECT_EQ(o.index(), index);
    }
}

TEST(ImfTileAddrSpatialOrder, ListSortMatchesASortByTheKeys)
{
    std::vector<ImfTileAddrSpatial> sample = Sample();
    for (int index : {0, 1 + 4 + 8, 1 + 2 + 4 + 8, 2, 16 + 4}) {
        ImfTileAddrSpatialOrder const o = Order(index);
        SCOPED_TRACE(testing::Message() << "order " << o);
        ImfTileAddrSpatialList list(o);
        for (ImfTileAddrSpatial const& a : sample)
            list.addTail(a);
        list.sort();
        std::vector<ImfTileAddrSpatial> const got(list.begin(), list.end());
        ASSERT_EQ(got.size(), sample.size());
        // Sorted by the keys: each neighbour pair is in key order.
        for (std::size_t i = 1; i < got.size(); ++i)
            EXPECT_FALSE(Keys(o, got[i]) < Keys(o, got[i - 1])) << "at " << i << ": " << got[i - 1] << got[i];
    }
}

TEST(ImfTileAddrSpatialOrder, NoFlagsPutsFullScaleFirstAndTheLargestXFirst)
{
    ImfTileAddrSpatialOrder const o = Order(0);
    EXPECT_TRUE(o.cmp(At(1.0, 0, 0), At(0.5, 5, 5)));
    EXPECT_FALSE(o.cmp(At(0.5, 5, 5), At(1.0, 0, 0)));
    EXPECT_TRUE(o.cmp(At(1.0, 3, 0), At(1.0, 2, 0)));
    // x is the major key when isHorz is off, so column 3 goes before column 2 whatever the rows
    // are.
    EXPECT_TRUE(o.cmp(At(1.0, 3, 0), At(1.0, 2, 9)));
    EXPECT_FALSE(o.cmp(At(1.0, 3, 4), At(1.0, 3, 4)));
}

TEST(ImfTileAddrSpatialOrder, DefaultIsRowMajorFinestScaleFirst)
{
    ImfTileAddrSpatialOrder const o;
    EXPECT_TRUE(o.isHorz());
    EXPECT_FALSE(o.isPyramid());
    EXPECT_TRUE(o.increasingX());
    EXPECT_TRUE(o.increasingY());
    EXPECT_FALSE(o.increasingS());
    EXPECT_EQ(o.index(), -1);

    ImfTileAddrSpatialList list(o);
    for (ImfTileAddrSpatial const& a : {At(0.5, 0, 0), At(1.0, 1, 1), At(1.0, 0, 1), At(1.0, 1, 0), At(1.0, 0, 0)})
        list.addTail(a);
    list.sort();
    std::vector<ImfTileAddrSpatial> const got(list.begin(), list.end());
    std::vector<ImfTileAddrSpatial> const want = {At(1.0, 0, 0), At(1.0, 1, 0), At(1.0, 0, 1), At(1.0, 1, 1),
                                                  At(0.5, 0, 0)};
    EXPECT_EQ(got, want);
    // Sorting fills in the index of the order held by the list, while o, which was never used to
    // compare, still has none.
    EXPECT_EQ(o.index(), -1) << "the list holds its own copy";
    EXPECT_EQ(list.cmp().index(), 1 + 4 + 8);
}

// The far edges decide, less the scale. Rows 0, 1 and 2 at full scale have the keys 0, 1 and 2,
// and row 0 at half scale has 1 / 0.5 - 0.5 = 1.5, so it falls between rows 1 and 2.
TEST(ImfTileAddrSpatialOrder, HorizontalIncreasingPyramidPutsACoarseRowAfterTheRowsItCovers)
{
    ImfTileAddrSpatialOrder o;
    o.isPyramid(true);
    ImfTileAddrSpatialList list(o);
    for (ImfTileAddrSpatial const& a : {At(1.0, 0, 2), At(0.5, 0, 0), At(1.0, 0, 1), At(1.0, 0, 0)})
        list.addTail(a);
    list.sort();
    std::vector<ImfTileAddrSpatial> const got(list.begin(), list.end());
    std::vector<ImfTileAddrSpatial> const want = {At(1.0, 0, 0), At(1.0, 0, 1), At(0.5, 0, 0), At(1.0, 0, 2)};
    EXPECT_EQ(got, want);
    // increasingS has no effect on pyramids.
    ImfTileAddrSpatialOrder p = o;
    p.increasingS(true);
    EXPECT_TRUE(p.cmp(At(1.0, 0, 1), At(0.5, 0, 0)));
    EXPECT_TRUE(p.cmp(At(0.5, 0, 0), At(1.0, 0, 2)));
}

TEST(ImfTileAddrSpatialOrder, SettingAFlagResetsTheCachedCase)
{
    ImfTileAddrSpatialOrder o;
    EXPECT_TRUE(o.cmp(At(1.0, 0, 0), At(1.0, 1, 0)));
    EXPECT_EQ(o.index(), 13);
    // The index must be forgotten with each change of a flag, or cmp would go on using the old
    // case. Here 13 (1 + 4 + 8) becomes 9 (1 + 8) once increasingX is off.
    o.increasingX(false);
    EXPECT_EQ(o.index(), -1);
    EXPECT_FALSE(o.cmp(At(1.0, 0, 0), At(1.0, 1, 0)));
    EXPECT_EQ(o.index(), 9);
    // Setting a flag to the value it has still forgets the case.
    o.isHorz(true);
    EXPECT_EQ(o.index(), -1);
    // Works the case out from the flags, so it gives 9 even though the cached index has just been
    // reset.
    EXPECT_EQ(o.computeIndex_(), 9);
}

TEST(ImfTileAddrSpatialOrder, FlagsLiveInTheTopBitsOfTheFirstWord)
{
    ImfTileAddrSpatialOrder o;
    // The defaults isHorz, increasingX and increasingY account for three of the top five bits;
    // setting the other two flags fills in the rest.
    EXPECT_EQ(o.flags(), 0xB0000000u);
    o.isPyramid(true);
    o.increasingS(true);
    EXPECT_EQ(o.flags(), 0xF8000000u);
    EXPECT_EQ(sizeof(ImfTileAddrSpatialOrder), 8u);
}

TEST(ImfTileAddrSpatialOrder, TextNamesTheSetFlagsInOrder)
{
    struct Case {
        int index;
        char const* text;
    } const cases[] = {
        {0, ""},
        {1 + 4 + 8, "isHorz increasingX increasingY "},
        {31, "isHorz isPyramid increasingX increasingY increasingS "},
        {2 + 16, "isPyramid increasingS "},
    };
    for (Case const& c : cases) {
        std::ostringstream os;
        os << Order(c.index);
        EXPECT_EQ(os.str(), c.text);
    }
    std::ostringstream dump;
    IgcDump(Order(8), dump, 0, IgcDumpPrefix());
    // The prefix is printed rather than spelled out, so the test fixes only the order's own text
    // and the line end.
    std::ostringstream prefix;
    prefix << IgcDumpPrefix();
    EXPECT_EQ(dump.str(), prefix.str() + "increasingY \n");
}

TEST(ImfTileAddrSpatialOrder, TravelsInABagUnderTheImageOrderKey)
{
    IgcSmartPointer<IgcBag> bag = IgcBag::Create(nullptr);
    // These flags differ from a default order in isHorz, isPyramid and increasingX, so an item
    // that lost its value would not compare equal.
    ImfTileAddrSpatialOrder const o = Order(2 + 8);
    bag->set(new IgcBagItem_ImfTileAddrSpatialOrder(IGC_KEY_ID(IgcKey_ImageOrder), o));
    EXPECT_STREQ(IgcKey::LookupDesc(IGC_KEY_ID(IgcKey_ImageOrder)), "Image order");
    IgcBagItem_ const* item = bag->get(IGC_KEY_ID(IgcKey_ImageOrder));
    ASSERT_NE(item, nullptr);
    auto const* typed = item->as<ImfTileAddrSpatialOrder>();
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->value, o);
    // The copy is made through the base class and must keep both the value type and the value. The
    // caller owns it.
    std::unique_ptr<IgcBagItem_> const copy(item->clone());
    ASSERT_NE(copy->as<ImfTileAddrSpatialOrder>(), nullptr);
    EXPECT_EQ(copy->as<ImfTileAddrSpatialOrder>()->value, o);
}

}  // namespace
