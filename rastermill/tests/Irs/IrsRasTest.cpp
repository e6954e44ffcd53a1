// Raster handles: movement, alpha-plane and colour-map handles, packed
// increments, one-pixel reads, clearing, dumps and the empty handle.

#include "Irs/IrsRas.h"

#include "Irs/IrsBuf_RasterAlpha.h"
#include "Irs/IrsBuf_Standard.h"

#include "IrsRasTestStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace IrsRasTest;

namespace {

// With raster false the increments passed are (0, 0), which gives a store whose pixels all share
// one set of samples; otherwise they are the packed ones for this type and width. The rectangle
// starts at (0, 0), so store coordinates run from 0 in both cases.
IgcSmartPointer<IrsBuf> Standard(Irs::PixelTypeId pt, IgcXY dim, bool raster = true)
{
    IrsPixelType const t(pt);
    IgcXY const incs = raster ? IrsBuf::NormalIncs(t, dim) : IgcXY(0, 0);
    return IrsBuf_Standard::Create(IrsSpec(t, IgcRect(IgcXY(0, 0), dim), 1.0), incs, nullptr);
}

IrsBufSolid Rgb(int r, int g, int b)
{
    IrsBufSolid s = IrsBufSolid();
    s.setInt(IgcDtBit8Id, r, g, b, 0, 0);
    return s;
}

// A handle whose factory would have set another scale.
class ScaledRas : public IrsRas {
public:
    // The base constructor sets its own scale first, so scale_ has to be overwritten in the body,
    // after it has run.
    ScaledRas(IgcSmartPointer<IrsBuf> const& b, double s) : IrsRas(b) { scale_ = s; }
};

// Taking the const handle type lets one check serve both IrsRas and IrsRasConst. The empty state
// includes a scale of 1.0, not 0.
void ExpectEmpty(IrsRasConst const& h)
{
    EXPECT_EQ(h.bufRawConst(), nullptr);
    EXPECT_EQ(h.rect(), IgcRect());
    EXPECT_EQ(h.offset(), IgcXY(0, 0));
    EXPECT_EQ(h.scale(), 1.0);
}

}  // namespace

TEST(IrsRas, ConstructionCoversTheWholeStore)
{
    IgcSmartPointer<IrsBuf> const b = Standard(Irs::RGB, IgcXY(4, 3));
    IrsRas const r(b);
    EXPECT_EQ(r.bufRawConst(), b.get());
    EXPECT_EQ(r.rect(), IgcRect(IgcXY(0, 0), IgcXY(4, 3)));
    EXPECT_EQ(r.offset(), IgcXY(0, 0));
    EXPECT_EQ(r.scale(), 1.0);
    // Copies share the store.
    IrsRasConst const c = r;
    EXPECT_EQ(c.bufConst().get(), b.get());
    // The three references are b itself, r and c; a handle that copied pixels or skipped counting
    // would change this number.
    EXPECT_EQ(b->refCount(), 3);
    ExpectEmpty(IrsRas(IgcSmartPointer<IrsBuf>()));
    ExpectEmpty(IrsRasConst());
}

TEST(IrsRas, MovingKeepsThePixels)
{
    IgcSmartPointer<IrsBuf> const b = Standard(Irs::RGB, IgcXY(100, 50));
    // Four corners and one inner point. The largest third component is 99 + 49 = 148, so all the
    // values fit in 8 bits and stay distinct from point to point.
    IgcUnitSquare const pts[] = {{0, 0}, {99, 0}, {0, 49}, {37, 21}, {99, 49}};
    for (IgcUnitSquare p : pts)
        b->set(p, Rgb(p.x, p.y, p.x + p.y));

    IrsRas r(b);
    // Moving puts the upper left corner at the given point and shifts the offset the opposite way,
    // so handle coordinate plus offset is still the store coordinate: (10, 20) + (-10, -20) = (0,
    // 0).
    r.pos(IgcXY(10, 20));
    EXPECT_EQ(r.rect(), IgcRect(IgcXY(10, 20), IgcXY(110, 70)));
    EXPECT_EQ(r.offset(), IgcXY(-10, -20));
    // The copy has its own rectangle and offset, so it stays at (10, 20) when r moves back, while
    // both go on reading the same store.
    IrsRas const before = r;

    r.pos(IgcXY(10, 20));  // to its own corner: nothing changes
    EXPECT_EQ(r.rect(), before.rect());
    EXPECT_EQ(r.offset(), before.offset());

    r.pos(IgcXY(0, 0));
    EXPECT_EQ(r.rect(), IgcRect(IgcXY(0, 0), IgcXY(100, 50)));
    EXPECT_EQ(r.offset(), IgcXY(0, 0));
    for (IgcUnitSquare p : pts) {
        SCOPED_TRACE(testing::Message() << p);
        IrsPixelValue const now = r.pixelValue(p);
        // For p = (37, 21) the copy is asked for (47, 41), and its offset (-10, -20) leads back to
        // store pixel (37, 21), whose third component is 58.
        EXPECT_EQ(now, before.pixelValue(IgcUnitSquare(p.x + 10, p.y + 20)));
        EXPECT_EQ(now.color().c(0), p.x);
        EXPECT_EQ(now.color().c(2), p.x + p.y);
    }

    // Cutting takes any rectangle as it is.
    r.rect(IgcRect(IgcXY(-5, -5), IgcXY(500, 7)));
    EXPECT_EQ(r.rect(), IgcRect(IgcXY(-5, -5), IgcXY(500, 7)));
    EXPECT_EQ(r.offset(), IgcXY(0, 0));
}

TEST(IrsRas, AlphaPlaneHandle)
{
    IgcSmartPointer<IrsBuf> const b = Standard(Irs::RGB, IgcXY(8, 6));
    ScaledRas r(b, 2.0);
    r.pos(IgcXY(3, 4));
    // Moving and then cutting makes the offset differ from the negated corner: the corner is (4,
    // 5), but the offset stays (-3, -4) from the move. The alpha handle must copy both values,
    // since neither can be worked out from the other.
    r.rect(IgcRect(IgcXY(4, 5), IgcXY(9, 9)));
    IrsRas const a = r.alphaBuf();
    ASSERT_NE(a.bufRawConst(), nullptr);
    EXPECT_EQ(a.bufRawConst()->pixelType(), Irs::Matte);
    EXPECT_EQ(a.rect(), r.rect());
    EXPECT_EQ(a.offset(), r.offset());
    // The rectangle and offset carry over to the alpha handle but the scale does not: it starts
    // again at 1.0, and the source handle keeps its 2.0.
    EXPECT_EQ(a.scale(), 1.0);
    EXPECT_EQ(r.scale(), 2.0);
    // The cast selects the const overload, which must lead to the same plane with the same
    // rectangle.
    IrsRasConst const ac = static_cast<IrsRasConst const&>(r).alphaBuf();
    EXPECT_EQ(ac.bufRawConst(), a.bufRawConst());
    EXPECT_EQ(ac.rect(), r.rect());

    // A store without alpha gives the empty handle.
    ExpectEmpty(IrsRas(Standard(Irs::Matte, IgcXY(3, 3))).alphaBuf());

    // A plane set through the handle is the one the store then gives.
    IgcSmartPointer<IrsBuf> const plane = Standard(Irs::Matte, IgcXY(8, 6));
    // This handle is neither moved nor cut, so it matches the 8 x 6 plane exactly. It can be const
    // because the plane is set in the store, not in the handle.
    IrsRas const whole(b);
    whole.alphaBuf(IrsRas(plane));
    EXPECT_EQ(whole.alphaBuf().bufRawConst(), plane.get());
}

TEST(IrsRas, PackedIncrements)
{
    IgcSmartPointer<IrsBuf> const b = Standard(Irs::RGB, IgcXY(5, 4));
    IrsRas r(b);
    EXPECT_TRUE(r.hasNormalIncs());
    // Cutting the width from 5 to 3 leaves the rows as far apart as five pixels need, so the
    // increments are no longer the packed ones for the handle's own width.
    r.rect(IgcRect(IgcXY(0, 0), IgcXY(3, 4)));
    EXPECT_FALSE(r.hasNormalIncs());

    // The alpha plane's increments count too.
    IgcSmartPointer<TestStore> const t(new TestStore(Irs::BW, IgcXY(4, 2), IgcXY(1, 4)));
    IgcSmartPointer<TestStore> const a(new TestStore(Irs::Matte, IgcXY(4, 2), IgcXY(1, 4)));
    t->alphaStore = a.get();
    IrsRas const h{IgcSmartPointer<IrsBuf>(t)};
    EXPECT_TRUE(h.hasNormalIncs());
    // One extra sample per row in the alpha plane is enough to fail the check, although the colour
    // plane is still packed at (1, 4).
    a->colour.incs = IgcXY(1, 5);
    EXPECT_FALSE(h.hasNormalIncs());
    t->alphaOn = false;  // no alpha: only the colour counts
    EXPECT_TRUE(h.hasNormalIncs());
}

TEST(IrsRas, ColourMapHandleAndInstalling)
{
    // Asking an empty handle for its colour map gives another empty handle, unlike asking for its
    // alpha plane, which is refused.
    EXPECT_EQ(IrsRas().cmap().bufRawConst(), nullptr);
    IgcSmartPointer<IrsBuf> const idx = Standard(Irs::Index4, IgcXY(4, 2));
    IrsRas const r(idx);
    ExpectEmpty(r.cmap());

    // Index4 allows 2^4 = 16 entries, so this map is the largest that can be installed; the
    // 17-entry one below is just over the limit.
    IgcSmartPointer<IrsBuf> const map = Standard(Irs::RGB, IgcXY(16, 1));
    IgcSmartPointer<IrsBuf> const twoRows = Standard(Irs::RGB, IgcXY(4, 2));
    // The moved map still has the dimensions of its store, so it passes the dimension check and is
    // refused for its rectangle, which starts at (5, 0). The cut map, 8 entries of 16, is stopped
    // by the dimension check and so gives a different message.
    IrsRas moved(map);
    moved.pos(IgcXY(5, 0));
    IrsRas cut(map);
    cut.rect(IgcRect(IgcXY(0, 0), IgcXY(8, 1)));

    std::string const wrong = "Colormap buffer with wrong rect, pixeltype, or other";
    struct Case {
        char const* name;
        IrsRas target;
        IrsRas cm;
        std::string message;
    } const cases[] = {
        {"empty handle", IrsRas(), IrsRas(map), "IrsRas with no underlying buffer"},
        {"grey raster", IrsRas(Standard(Irs::BW, IgcXY(4, 2))), IrsRas(map),
         "Index-specific operation on non-indexed buffer"},
        {"no map store", r, IrsRas(), wrong},
        {"map cut to part of its store", r, cut,
         "Operation requires IrsRas have same dimension as underlying buffer"},
        {"two-row map", r, IrsRas(twoRows), wrong},
        {"map moved to (5, 0)", r, moved, wrong},
        {"more entries than 2^4", r, IrsRas(Standard(Irs::RGB, IgcXY(17, 1))), wrong},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Refusal([&] { c.target.cmap(c.cm); }), c.message);
    }
    // The refused calls went through handles on the same store as r, so this shows that none of
    // them left a map behind.
    EXPECT_EQ(r.cmap().bufRawConst(), nullptr);

    r.cmap(IrsRas(map));
    IrsRas const got = r.cmap();
    EXPECT_EQ(got.bufRawConst(), map.get());
    EXPECT_EQ(got.rect(), IgcRect(IgcXY(0, 0), IgcXY(16, 1)));
    EXPECT_EQ(static_cast<IrsRasConst const&>(r).cmap().bufRawConst(), map.get());
}

TEST(IrsRas, PixelValueOfIndexedReadsTheMapEntry)
{
    IgcSmartPointer<TestStore> const t(new TestStore(Irs::Index, IgcXY(2, 2), IgcXY(1, 2)));
    IrsRas const r{IgcSmartPointer<IrsBuf>(t)};
    // Pixel (1, 1) holds index 7, the last entry of the 8-entry map installed below.
    t->colour.set(1, 1, 0, 7);
    IgcSmartPointer<IrsBuf> const map = Standard(Irs::RGB, IgcXY(8, 1));
    r.cmap(IrsRas(map));
    // The expected colour comes from this field of the test store; the pixels of the installed map
    // are not written here.
    t->mapEntry = Rgb(10, 20, 30);
    IrsPixelValue const v = r.pixelValue(IgcUnitSquare(1, 1));
    EXPECT_EQ(t->getXs, 1);
    // The value carries the type of the map, RGB, rather than Index, so callers get a colour and
    // never the index 7.
    EXPECT_EQ(v.pixelType(), Irs::RGB);
    EXPECT_TRUE(v.color().equal(Rgb(10, 20, 30), IgcDtBit8Id, 3));
    EXPECT_EQ(v.alpha().c(0), 255);
    EXPECT_TRUE(v.colorSpace().isNull());
}

TEST(IrsRas, PixelValueIsLogicalForInvertedTypes)
{
    // The store gives the sample it holds; the handle undoes the inversion.
    IgcSmartPointer<TestStore> const t(new TestStore(Irs::MatteInv, IgcXY(2, 1), IgcXY(1, 2)));
    IrsRas r{IgcSmartPointer<IrsBuf>(t)};
    t->colour.set(0, 0, 0, 0);
    t->colour.set(1, 0, 0, 200);
    // The move makes the reads below go through the offset: (6, 5) + (-5, -5) is store pixel (1,
    // 0), which holds 200 and reads as 255 - 200 = 55.
    r.pos(IgcXY(5, 5));
    EXPECT_EQ(r.pixelValue(IgcUnitSquare(5, 5)).color().c(0), 255);
    EXPECT_EQ(r.pixelValue(IgcUnitSquare(6, 5)).color().c(0), 55);
}

TEST(IrsRas, ClearWritesRawZeros)
{
    struct Case {
        Irs::PixelTypeId pt;
        int zero;  // raw zero of the colour map
        int alphaFills;
    } const cases[] = {
        {Irs::RGB, 0, 1},
        {Irs::CMYK228, 28, 1},   // DS228 colour, 8-bit alpha
        {Irs::MatteInv, 255, 0},  // the inverse of zero, which the store inverts back to a stored 0
        {Irs::BW16, 0, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(Irs::Str(c.pt));
        IgcSmartPointer<TestStore> const t(new TestStore(c.pt, IgcXY(3, 2), IgcXY(4, 12)));
        t->alphaOn = c.alphaFills != 0;
        IrsRas r{IgcSmartPointer<IrsBuf>(t)};
        // The handle now covers (1, 1) to (4, 3), so the fill rectangles checked below show that
        // clearing passes store coordinates, starting at (0, 0), and not handle coordinates.
        r.pos(IgcXY(1, 1));
        r.clear();
        EXPECT_EQ(t->fills, 1);
        EXPECT_EQ(t->fillRect, IgcRect(IgcXY(0, 0), IgcXY(3, 2)));
        IrsPixelType const pt(c.pt);
        for (int k = 0; k < pt.numComps(); ++k) {
            // BW16 keeps its components in the 16-bit member, so reading it through the 8-bit one
            // would not test the value.
            int const got = pt.datatype() == IgcDtBit16Id ? t->fillValue.s(k) : t->fillValue.c(k);
            EXPECT_EQ(got, c.zero) << "component " << k;
        }
        EXPECT_EQ(t->alphaFills, c.alphaFills);
        if (c.alphaFills) {
            EXPECT_EQ(t->alphaFillRect, IgcRect(IgcXY(0, 0), IgcXY(3, 2)));
            EXPECT_EQ(t->alphaFillValue.c(0), 0);
        }
    }

    // Through the standard store: colour and alpha read back as zero.
    IgcSmartPointer<IrsBuf> const b = Standard(Irs::RGB, IgcXY(3, 2));
    IrsRas const r(b);
    // Colour and alpha both start away from zero, so the zeros read back at the end can only come
    // from clear.
    r.fill(200, 100, 50, 0, 0);
    r.alphaFill(r.rect(), 128);
    r.clear();
    IrsPixelValue const v = r.pixelValue(IgcUnitSquare(2, 1));
    EXPECT_TRUE(v.color().equal(Rgb(0, 0, 0), IgcDtBit8Id, 3));
    EXPECT_EQ(v.alpha().c(0), 0);

    EXPECT_EQ(Refusal([] { IrsRas(Standard(Irs::Index, IgcXY(2, 2))).clear(); }), "Unexpected Irs::Map");
}

namespace {
// The stored 8-bit samples of a store's colour (or alpha) plane, row by row,
// read through direct access without any inversion.
std::vector<int> StoredBytes(IrsBuf const& b, bool alpha)
{
    IrsPixelType const t = alpha ? b.alphaPixelType() : b.pixelType();
    IrsTAccessConst<IgcDtBit8Id> acc(false, alpha);
    acc.access(&b, b.rdim(), IgcXY(0, 0));
    std::vector<int> out;
    for (int y = 0; y < b.rdim().height(); ++y)
        for (int x = 0; x < b.rdim().width(); ++x)
            for (int k = 0; k < t.numComps(); ++k)
                out.push_back(acc.ptr()[x * acc.incs().x + y * acc.incs().y + k]);
    // The pointer is used only between access and unaccess, so this must stay after the loop.
    acc.unaccess();
    return out;
}
}  // namespace

TEST(IrsRas, ClearStoresRawZerosOfInvertedTypes)
{
    // 3 x 2 pixels; the handle covers all of them or the left column.
    IgcRect const whole(IgcXY(0, 0), IgcXY(3, 2));
    IgcRect const left(IgcXY(0, 0), IgcXY(1, 2));
    struct Case {
        char const* name;
        Irs::PixelTypeId pt;
        bool raster;
        IgcRect cleared;
        std::vector<int> colour;  // stored after clear, from a stored 200 (55 in a MatteInv)
    } const cases[] = {
        {"MatteInv", Irs::MatteInv, true, whole, {0, 0, 0, 0, 0, 0}},
        {"MatteInv, part", Irs::MatteInv, true, left, {0, 200, 200, 0, 200, 200}},
        {"MatteInv, one shared pixel", Irs::MatteInv, false, whole, {0, 0, 0, 0, 0, 0}},
        {"MatteInv, part of one shared pixel", Irs::MatteInv, false, left, {0, 200, 200, 0, 200, 200}},
        {"WB", Irs::WB, true, whole, {0, 0, 0, 0, 0, 0}},
        {"WB, part", Irs::WB, true, left, {0, 200, 200, 0, 200, 200}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IgcSmartPointer<IrsBuf> const b = Standard(c.pt, IgcXY(3, 2), c.raster);
        IrsRas r(b);
        // A plain fill with what the type stores as 200.
        r.fill(c.pt == Irs::MatteInv ? 55 : 200, 0, 0, 0, 0);
        ASSERT_EQ(StoredBytes(*b, false), std::vector<int>(6, 200));
        r.rect(c.cleared);
        // Clearing only the left column of a shared pixel must first give the pixels samples of
        // their own, or the other two columns would turn 0 as well. The expected bytes 0, 200, 200
        // in each row show that they keep their value.
        r.clear();
        EXPECT_EQ(StoredBytes(*b, false), c.colour);
    }

    // An alpha plane inverted on its own, under a raster that is not: its
    // stored samples become 0 too, the colour's as well.
    struct AlphaCase {
        char const* name;
        bool standard;  // else a raster with a separate alpha plane
        IgcRect cleared;
        std::vector<int> alpha;  // stored after clear, from a stored 100
    } const alphaCases[] = {
        {"standard, part", true, left, {0, 100, 100, 0, 100, 100}},
        {"raster with alpha", false, whole, {0, 0, 0, 0, 0, 0}},
        {"raster with alpha, part", false, left, {0, 100, 100, 0, 100, 100}},
    };
    for (AlphaCase const& c : alphaCases) {
        SCOPED_TRACE(c.name);
        IrsSpec const spec(IrsPixelType(Irs::RGB), whole, 1.0);
        IgcSmartPointer<IrsBuf> const b =
            c.standard ? IgcSmartPointer<IrsBuf>(IrsBuf_Standard::Create(spec, IgcXY(0, 0), nullptr))
                       : IgcSmartPointer<IrsBuf>(IrsBuf_RasterAlpha::Create(spec, nullptr, IgcXY(0, 0), IgcXY(0, 0)));
        IrsRas r(b);
        r.fill(9, 9, 9, 0, 0);
        IrsRas a = r.alphaBuf();
        // The fill has to come before the inversion of the type. On a plane that is already
        // MatteInv, a fill with 100 would store 255 - 100 = 155.
        a.fill(100, 0, 0, 0, 0);
        // This changes the type of the plane and leaves its samples alone, as the two checks below
        // confirm: the store now reports MatteInv, and the bytes are still 100.
        a.mutateInvertMatte();
        ASSERT_EQ(b->alphaPixelType(), Irs::MatteInv);
        ASSERT_EQ(StoredBytes(*b, true), std::vector<int>(6, 100));
        r.rect(c.cleared);
        r.clear();
        EXPECT_EQ(StoredBytes(*b, true), c.alpha);
        // Six pixels of three components, all 9 from the fill; the loops then zero the cleared
        // columns. For the left column these are entries 0 to 2 and 9 to 11.
        std::vector<int> colour(18, 9);
        for (int y = 0; y < 2; ++y)
            for (int x = c.cleared.mn().x; x < c.cleared.mx().x; ++x)
                for (int k = 0; k < 3; ++k)
                    colour[size_t((y * 3 + x) * 3 + k)] = 0;
        EXPECT_EQ(StoredBytes(*b, false), colour);
    }
}

TEST(IrsRas, EmptyHandleRefuses)
{
    IrsRas const e;
    // Some of these pass empty arguments as well, such as an empty handle, rectangle or pixel
    // value. The message must still be the one about the missing store.
    std::function<void()> const ops[] = {
        [&] { e.alphaBuf(); },
        [&] { static_cast<IrsRasConst const&>(e).alphaBuf(); },
        [&] { e.alphaBuf(IrsRas()); },
        [&] { e.hasNormalIncs(); },
        [&] { e.pixelValue(IgcUnitSquare(0, 0)); },
        [&] { e.clear(); },
        [&] { e.fill(1, 2, 3, 4, 5); },
        [&] { e.fill(IrsPixelValue()); },
        [&] { e.alphaFill(IgcRect(), 1); },
        [&] { e.premul(); },
        [&] { e.unpremul(); },
        [&] { e.invert(IgcRect()); },
    };
    for (size_t i = 0; i < std::size(ops); ++i)
        EXPECT_EQ(Refusal(ops[i]), "IrsRas with no underlying buffer") << "operation " << i;
}

TEST(IrsRas, Dump)
{
    IgcSmartPointer<TestStore> const t(new TestStore(Irs::BW, IgcXY(4, 3), IgcXY(1, 4)));
    IrsRas r{IgcSmartPointer<IrsBuf>(t)};
    r.pos(IgcXY(2, 1));
    std::ostringstream os;
    os << r;
    EXPECT_EQ(os.str(), "### IrsRas dump:\nrect: [(2,1)(6,4)]  offset:(-2,-1)\nTestStore\n");

    std::ostringstream d;
    // The prefix puts the label, indentation and tag before the first line only, and this form
    // ends with one more newline than the stream operator.
    IgcDump(r, d, 1, IgcDumpPrefix("lbl", 1, "tag"));
    EXPECT_EQ(d.str(), "lbl:     tag: ### IrsRas dump:\nrect: [(2,1)(6,4)]  offset:(-2,-1)\nTestStore\n\n");

    std::ostringstream e;
    // Dumping is allowed on an empty handle: a fixed text stands where the store would write its
    // own line.
    e << IrsRas();
    EXPECT_EQ(e.str(), "### IrsRas dump:\nrect: [(0,0)(0,0)]  offset:(0,0)\n(no buffer)\n");
}
