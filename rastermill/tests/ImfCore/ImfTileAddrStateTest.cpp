// The address members that ask the state's properties and tiling; an
// unfrozen state of a test kind is all they need.

#include "ImfCore/ImfTileAddr.h"

#include "Igc/IgcException.h"
#include "Igc/IgcKey.h"
#include "IgcMath/IgcMathBagItems.h"
#include "ImfCore/ImfImageProps.h"
#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfTile.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// An image of a given dimension and pixel type, encoded as JPEG 50 below
// full scale.
class TestState : public ImfImageState {
public:
    explicit TestState(IgcXY dim, Irs::PixelTypeId pt = Irs::RGB)
    {
        p_.bag()->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), dim));
        p_.bag()->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), IrsPixelType(pt)));
    }
    int tileRun(ImfTile&, IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter) override { return 0; }
    ImfImageProps& props_() override { return p_; }
    // The encoding depends on the scale, so a test can tell that an address asked for the encoding
    // of its own level.
    int tileEncoding_(double scale) const override
    {
        return scale < 1.0 ? ImfTileAddr::EncodingJpeg_Quality_50 : ImfTileAddr::EncodingNone;
    }

private:
    ImfImageProps p_;
};

// Pixel type and encoding are left unset, so that the bind calls have something to fill in.
ImfTileAddr At(TestState const* s, double scale, int x, int y, int size = 128)
{
    return ImfTileAddr(ImfTileAddrSpatial(scale, IgcUnitSquare(x, y), IgcXY(size, size)), s, IrsPixelType(),
                       ImfTileAddr::EncodingUnspecified);
}

template <class E, class F>
std::string Raises(F f)
{
    try {
        f();
    } catch (IgcException* e) {
        // The exception arrives as a pointer; hold keeps it alive until its message has been
        // copied into the returned string.
        IgcSmartPointerConst<IgcException> const hold = IgcAdopt(e);
        EXPECT_NE(dynamic_cast<E const*>(e), nullptr) << e->what();
        return e->what();
    }
    // The failure is recorded without leaving the function, so an empty text is still returned and
    // the caller's comparison runs.
    ADD_FAILURE() << "no exception";
    return {};
}

// Tile [2,1] at full scale would span (256,128) to (384,256) and is cut to the image's corner
// (300,200). At quarter scale the whole image is 75 x 50 and lies within one tile.
TEST(ImfTileAddrState, RasRectClipsTheLastRowAndColumn)
{
    IgcSmartPointer<TestState> s(new TestState(IgcXY(300, 200)));
    struct Case {
        double scale;
        int x, y;
        IgcRect rect;
    } const cases[] = {
        {1.0, 2, 1, IgcRect(IgcXY(256, 128), IgcXY(300, 200))},
        {1.0, 0, 0, IgcRect(IgcXY(0, 0), IgcXY(128, 128))},
        {1.0, 1, 1, IgcRect(IgcXY(128, 128), IgcXY(256, 200))},
        // At half scale the image is 150 x 100.
        {0.5, 1, 0, IgcRect(IgcXY(128, 0), IgcXY(150, 100))},
        {0.25, 0, 0, IgcRect(IgcXY(0, 0), IgcXY(75, 50))},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " [" << c.x << "," << c.y << "]");
        EXPECT_EQ(At(s.get(), c.scale, c.x, c.y).rasRect(), c.rect);
    }
}

// A tile of 128 pixels at half scale spans 256 at full scale. Column 1 thus starts at 256, inside
// the width of 300, and column 2 at 512, outside. Row 1 starts at 256, past the height of 200.
// Tile -1 ends at 0, where the image begins, and shares no pixel with it.
TEST(ImfTileAddrState, IsOutsideComparesTheFullScaleRectangleWithTheImage)
{
    IgcSmartPointer<TestState> s(new TestState(IgcXY(300, 200)));
    struct Case {
        double scale;
        int x, y;
        bool outside;
    } const cases[] = {
        {1.0, 2, 1, false}, {1.0, 3, 0, true},  {1.0, 0, 2, true},   {1.0, -1, 0, true}, {1.0, 0, -1, true},
        {0.5, 1, 0, false}, {0.5, 2, 0, true},  {0.5, 0, 1, true},   {0.25, 0, 0, false}, {0.25, 1, 0, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " [" << c.x << "," << c.y << "]");
        EXPECT_EQ(At(s.get(), c.scale, c.x, c.y).isOutside(), c.outside);
    }
}

// At full scale the 300 x 200 image takes 3 x 2 tiles, at half scale 2 x 1, and from a quarter
// down a single one. Ten steps therefore cover 6 + 2 + 1 tiles and the first of the 1/8 level,
// which shows that the walk goes on after one tile holds the whole image.
TEST(ImfTileAddrState, IncrementWalksRowsThenTheNextCoarserLevel)
{
    IgcSmartPointer<TestState> s(new TestState(IgcXY(300, 200)));
    ImfTileAddr a = At(s.get(), 1.0, 0, 0);
    std::ostringstream path;
    for (int i = 0; i < 10; ++i, ++a)
        path << a.spatial() << "|";
    EXPECT_EQ(path.str(), "1/1 [0,0] (128,128) |1/1 [1,0] (128,128) |1/1 [2,0] (128,128) |"
                          "1/1 [0,1] (128,128) |1/1 [1,1] (128,128) |1/1 [2,1] (128,128) |"
                          "1/2 [0,0] (128,128) |1/2 [1,0] (128,128) |"
                          "1/4 [0,0] (128,128) |1/8 [0,0] (128,128) |");
}

TEST(ImfTileAddrState, ThumbnailFitIsOneTileOfTheWholeImage)
{
    IgcSmartPointer<TestState> s(new TestState(IgcXY(400, 200)));
    // The starting position and tile size are arbitrary; the fit replaces them along with the
    // scale.
    ImfTileAddr a = At(s.get(), 1.0, 3, 2);
    a.tnDimBounds(IgcXY(100, 100));
    EXPECT_EQ(a.xy(), IgcUnitSquare(0, 0));
    EXPECT_EQ(a.dim(), IgcXY(100, 50));
    EXPECT_LT(a.scale(), 0.25);
    EXPECT_GT(a.scale(), 0.2499);
    // The width limits the fit, since 100/400 is less than 100/200. The scale is kept a hair below
    // a quarter, at 0.24999975, so the scaled width stays just under 100 while the tile is still
    // 100 x 50.
    EXPECT_EQ(a.scale(), (100 - 0.0001) / 400);
}

TEST(ImfTileAddrState, BindingTakesThePropertiesPixelTypeAndTheStatesEncoding)
{
    IgcSmartPointer<TestState> s(new TestState(IgcXY(300, 200), Irs::WB));
    ImfTileAddr a = At(s.get(), 0.5, 0, 0);
    a.bindPixelType();
    a.bindEncoding();
    EXPECT_EQ(a.pixelType().id(), Irs::WB);
    EXPECT_EQ(a.encoding(), ImfTileAddr::EncodingJpeg_Quality_50);
    // Bound values stay.
    ImfTileAddr b(ImfTileAddrSpatial(1.0, IgcUnitSquare(0, 0), IgcXY(128, 128)), s.get(), IrsPixelType(Irs::RGB),
                  ImfTileAddr::EncodingJpeg_Quality_75);
    b.bindPixelType();
    b.bindEncoding();
    EXPECT_EQ(b.pixelType().id(), Irs::RGB);
    EXPECT_EQ(b.encoding(), ImfTileAddr::EncodingJpeg_Quality_75);
    // Unlike bindPixelType, this replaces a type that is already set: RGB gives way to the state's
    // WB.
    b.setDefaultPixelType();
    EXPECT_EQ(b.pixelType().id(), Irs::WB);
}

TEST(ImfTileAddrState, PrimaryTilesAreTheStatesOwnTiling)
{
    IgcSmartPointer<TestState> s(new TestState(IgcXY(300, 200), Irs::RGB));
    ImfTileAddr a = At(s.get(), 1.0, 1, 1);
    a.bindPixelType();
    a.bindEncoding();
    EXPECT_TRUE(a.isPrimary());
    // Only the tile size differs from the first address. Both are bound first, so pixel type and
    // encoding agree with the state and cannot be what makes this one fail.
    ImfTileAddr other = At(s.get(), 1.0, 1, 1, 64);
    other.bindPixelType();
    other.bindEncoding();
    EXPECT_FALSE(other.isPrimary());
}

// Each address counts for one soft reference on its state: construction and copying add one, and
// moving b to another state takes one from s and gives one to t. Both counts must be back at 0
// once the addresses have gone out of scope.
TEST(ImfTileAddrState, AddressesHoldSoftReferencesOnTheirState)
{
    IgcSmartPointer<TestState> s(new TestState(IgcXY(300, 200)));
    IgcSmartPointer<TestState> t(new TestState(IgcXY(300, 200)));
    {
        ImfTileAddr a(s.get());
        EXPECT_EQ(s->softCount(), 1);
        ImfTileAddr b = a;
        EXPECT_EQ(s->softCount(), 2);
        b.state(t.get());
        EXPECT_EQ(s->softCount(), 1);
        EXPECT_EQ(t->softCount(), 1);
        // The same tile of another state neither equals nor serves.
        EXPECT_FALSE(a == b);
        EXPECT_FALSE(b.satisfies(a));
        b.state(s.get());
        EXPECT_TRUE(a == b);
        EXPECT_FALSE(a.stateIsZombie());
    }
    EXPECT_EQ(s->softCount(), 0);
    EXPECT_EQ(t->softCount(), 0);
}

TEST(ImfTileAddrState, AnAddressOutlivesItsStatesWorkAsAZombie)
{
    ImfTileAddr a;
    {
        IgcSmartPointer<TestState> s(new TestState(IgcXY(300, 200)));
        // The address takes only a soft reference, so the end of this block drops the last full
        // one. The state then becomes a zombie, but its memory remains for as long as the address
        // points to it.
        a.state(s.get());
    }
    EXPECT_TRUE(a.stateIsZombie());
    EXPECT_NE(a.state(), nullptr);
    // Memory kept: the dimension can still be read.
    EXPECT_EQ(a.rasRect(), IgcRect(IgcXY(0, 0), IgcXY(128, 128)));
}

TEST(ImfTileAddrState, TheRecordIsRefusedOnAnUnfrozenState)
{
    IgcSmartPointer<TestState> s(new TestState(IgcXY(300, 200)));
    ImfTileAddr const a(s.get());
    // Building the address on an unfrozen state is allowed; it is asking for the record that
    // raises.
    EXPECT_EQ(Raises<IgcEx_LogicError>([&] { a.stateImp(); }), "Internal Logic Error: ImageState not frozen");
}

TEST(ImfTileAddrState, DumpPrintsTheStatesIdOnlyOnceFrozen)
{
    IgcSmartPointer<TestState> s(new TestState(IgcXY(300, 200)));
    // Printing needs no valid position: row 2 at half scale starts at 512 in full-scale pixels,
    // well below this image.
    ImfTileAddr a(ImfTileAddrSpatial(0.5, IgcUnitSquare(1, 2), IgcXY(128, 128)), s.get(), IrsPixelType(Irs::RGB),
                  ImfTileAddr::EncodingJpeg_Quality_95);
    std::ostringstream os;
    os << a;
    std::ostringstream pt;
    pt << IrsPixelType(Irs::RGB);
    // The state was never frozen, so its id prints as 0. The pixel type's text comes from its own
    // printer, and the test fixes only the blanks and fields around it.
    EXPECT_EQ(os.str(), " " + pt.str() + " 1/2 [1,2] (128,128)  enc195 st0");
}

}  // namespace
