/*
 * Checks tile addresses: their spatial part (scale, tile index, tile size) and the full address
 * that adds state, pixel type and encoding. Expected results are written out as numbers or text,
 * so a change to the hash mix, the rounding or the dump format shows up as a failed row. Two small
 * builders make the addresses, and the spatial dump labels failures in many of the tables. Full
 * addresses here carry a null state, so matching, equality and dumps run without an image, and
 * members that need a state must refuse.
 */
#include "ImfCore/ImfTileAddr.h"

#include "Igc/IgcException.h"
#include "ImfCore/ImfCore.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace {

std::string Text(ImfTileAddrSpatial const& a)
{
    std::ostringstream os;
    os << a;
    return os.str();
}

// x and y are tile indices, not pixels: index 1 at width 128 starts at pixel 128 of the tile's own
// scale.
ImfTileAddrSpatial At(double scale, int x, int y, int w = 128, int h = 128)
{
    return ImfTileAddrSpatial(scale, IgcUnitSquare(x, y), IgcXY(w, h));
}

TEST(ImfTileAddrSpatial, HashTakesTheScalesHighWordFirst)
{
    // 1.0 is 0x3FF00000 00000000 and 0.5 is 0x3FE00000 00000000. Both low words are zero, so what
    // the scale adds to these hashes comes from its high word.
    struct Case {
        ImfTileAddrSpatial a;
        uint32_t hash;
    } const cases[] = {
        {At(1.0, 0, 0), 1323443200u},
        {At(0.5, 0, 0), 1190274048u},
        {At(1.0, 1, 2), 1321395331u},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(Text(c.a));
        EXPECT_EQ(c.a.hash(), c.hash);
    }
    // The table's values again in hexadecimal: 1323443200 is 0x4EE22400.
    EXPECT_EQ(At(1.0, 0, 0).hash(), 0x4EE22400u);
    EXPECT_EQ(At(0.5, 0, 0).hash(), 0x46F22400u);
    EXPECT_EQ(At(1.0, 1, 2).hash(), 0x4EC2E483u);
}

TEST(ImfTileAddrSpatial, HashFollowsEveryField)
{
    // Worked values, one per corner of the fields' ranges.
    struct Case {
        ImfTileAddrSpatial a;
        uint32_t hash;
    } const cases[] = {
        {At(0.25, 3, 7, 64, 32), 0xFFE1A0E4u},
        {At(1.0 / 3.0, -1, 5), 0x09260EFAu},
        {At(2.0, 100000, -3, 1, 1), 0xFC784D15u},
        {At(0.0, 0, 0, 0, 0), 0x00000000u},
        {At(1.0, INT32_MAX, INT32_MIN, -1, 7), 0xC7EFC07Fu},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(Text(c.a));
        EXPECT_EQ(c.a.hash(), c.hash);
    }
    // Any change of one field alone changes the hash: a rule that dropped a
    // field, or one word of the scale, would keep it.
    for (Case const& c : cases) {
        ImfTileAddrSpatial const& a = c.a;
        SCOPED_TRACE(Text(a));
        IgcUnitSquare const xy = a.xy();
        IgcXY const dim = a.dim();
        for (int d : {1, 2, -1, 1 << 20}) {
            SCOPED_TRACE(d);
            // Adds in unsigned arithmetic because one row holds INT32_MAX and INT32_MIN, where a
            // signed sum could overflow. INT32_MAX plus 1 wraps to INT32_MIN.
            auto const plus = [d](int v) { return int(uint32_t(v) + uint32_t(d)); };
            EXPECT_NE(At(a.scale(), plus(xy.x), xy.y, dim.x, dim.y).hash(), a.hash());
            EXPECT_NE(At(a.scale(), xy.x, plus(xy.y), dim.x, dim.y).hash(), a.hash());
            EXPECT_NE(At(a.scale(), xy.x, xy.y, plus(dim.x), dim.y).hash(), a.hash());
            EXPECT_NE(At(a.scale(), xy.x, xy.y, dim.x, plus(dim.y)).hash(), a.hash());
        }
        // The next double changes the low word only, a doubling the high word only.
        double const next = std::nextafter(a.scale(), 1e300);
        // Guards the premise of the next check: had the step carried into the high word, a hash
        // that ignores the low word could still pass.
        ASSERT_EQ(std::bit_cast<uint64_t>(next) >> 32, std::bit_cast<uint64_t>(a.scale()) >> 32);
        EXPECT_NE(At(next, xy.x, xy.y, dim.x, dim.y).hash(), a.hash());
        // Zero doubled is still zero, so that row has no changed scale to compare. For the others,
        // doubling raises the exponent by one, and the exponent lies in the high word.
        if (a.scale() != 0.0) {
            ASSERT_EQ(uint32_t(std::bit_cast<uint64_t>(a.scale() * 2)), uint32_t(std::bit_cast<uint64_t>(a.scale())));
            EXPECT_NE(At(a.scale() * 2, xy.x, xy.y, dim.x, dim.y).hash(), a.hash());
        }
    }
}

TEST(ImfTileAddrSpatial, RectFullScaleRoundsOutward)
{
    // Each corner is index times size, divided by the scale. At 0.3 with 10-pixel tiles, tile 1
    // spans 10 to 20, which is 33.3 to 66.7 at full scale: the low corner goes down to 33, the
    // high one up to 67. Negative indices follow the same rule: -1 at width 8 and scale 0.5 gives
    // -16 to 0.
    struct Case {
        ImfTileAddrSpatial a;
        IgcRect full;
    } const cases[] = {
        {At(0.5, 1, 1), IgcRect(IgcXY(256, 256), IgcXY(512, 512))},
        {At(1.0, 1, 1), IgcRect(IgcXY(128, 128), IgcXY(256, 256))},
        {At(1.0, 2, 1), IgcRect(IgcXY(256, 128), IgcXY(384, 256))},
        {At(0.25, 0, 3, 100, 50), IgcRect(IgcXY(0, 600), IgcXY(400, 800))},
        // A scale that is no power of two: the corners leave the lattice.
        {At(0.3, 1, 1, 10, 10), IgcRect(IgcXY(33, 33), IgcXY(67, 67))},
        {At(2.0, 1, 1, 128, 128), IgcRect(IgcXY(64, 64), IgcXY(128, 128))},
        {At(0.5, -1, -2, 8, 8), IgcRect(IgcXY(-16, -32), IgcXY(0, -16))},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(Text(c.a));
        EXPECT_EQ(c.a.rectFullScale(), c.full);
    }
}

TEST(ImfTileAddrSpatial, RectanglesBeyondTheIntegerRangeRaiseOverflow)
{
    // The first overflows at its own scale: 33554431 * 128 is about 2^32. The second fits there,
    // 65536 * 128 = 2^23, but dividing by 2^-16 gives 2^39. The third divides by a zero scale,
    // which has no finite corner.
    ImfTileAddrSpatial const cases[] = {At(1.0, INT32_MAX / 64, 0), At(1.0 / 65536.0, 1 << 16, 0),
                                        At(0.0, 1, 1)};
    for (ImfTileAddrSpatial const& a : cases) {
        SCOPED_TRACE(Text(a));
        try {
            a.rectFullScale();
            ADD_FAILURE() << "no exception";
        } catch (IgcException* e) {
            // Exceptions are thrown as pointers; the holder takes this one over and keeps it alive
            // while the check reads it.
            IgcSmartPointerConst<IgcException> const hold = IgcAdopt(e);
            EXPECT_NE(dynamic_cast<IgcEx_Overflow const*>(e), nullptr) << e->what();
        }
    }
}

TEST(ImfTileAddrSpatial, DumpNamesPowerOfTwoScalesAsFractions)
{
    // The fraction form is for powers of two up to 1. 2.0 is a power of two as well but prints as
    // a plain number, as 0.75 does. The trailing space belongs to the format.
    struct Case {
        double scale;
        char const* text;
    } const cases[] = {
        {1.0, "1/1 [1,2] (128,64) "},
        {0.5, "1/2 [1,2] (128,64) "},
        {std::ldexp(1.0, -19), "1/524288 [1,2] (128,64) "},
        {std::ldexp(1.0, -70), "1/1180591620717411303424 [1,2] (128,64) "},
        {0.75, "0.75 [1,2] (128,64) "},
        {2.0, "2 [1,2] (128,64) "},
        {0.3, "0.3 [1,2] (128,64) "},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Text(At(c.scale, 1, 2, 128, 64)), c.text);
    }
    // The smallest double is 2^-1074: its whole denominator is printed.
    std::string const tiny = Text(At(std::numeric_limits<double>::denorm_min(), 0, 0));
    EXPECT_EQ(tiny.substr(0, 6), "1/2024");
    // 1074 * log10(2) is about 323.3, so the denominator has 324 digits.
    EXPECT_EQ(tiny.size(), std::string("1/").size() + 324 + std::string(" [0,0] (128,128) ").size());
}

// Takes plain ints so that tables can list encodings such as 99 or 175 directly. The state is
// null.
ImfTileAddr Addr(ImfTileAddrSpatial const& s, int pixelType, int encoding)
{
    return ImfTileAddr(s, nullptr, IrsPixelType(static_cast<Irs::PixelTypeId>(pixelType)),
                       static_cast<ImfTileAddr::Encoding>(encoding));
}

TEST(ImfTileAddr, DefaultIsTheFirstFullScaleTileOfTheTileSize)
{
    ImfTileAddr const a;
    EXPECT_EQ(a.spatial(), At(1.0, 0, 0, ImfCore::TileSize_, ImfCore::TileSize_));
    EXPECT_EQ(a.state(), nullptr);
    EXPECT_EQ(a.pixelType().id(), Irs::NoPixelTypeId);
    EXPECT_EQ(a.encoding(), ImfTileAddr::EncodingNone);
    // With no state, pixel type or encoding set, the address hash equals the spatial one.
    EXPECT_EQ(a.hash(), a.spatial().hash());
}

// The receiver is the tile at hand and the argument is the request, so the relation is not
// symmetric: quality 175 serves a request for 201, but 201 does not serve a request for 175.
TEST(ImfTileAddr, SatisfiesMatchesPixelTypeAndEncoding)
{
    Irs::PixelTypeId const rgb = Irs::RGB;
    Irs::PixelTypeId const grey = Irs::WB;
    struct Case {
        int havePt, haveEnc, wantPt, wantEnc;
        bool serves;
    } const cases[] = {
        // A wanted pixel type 0 and encoding 1: anything of the same tile.
        {rgb, 0, 0, 1, true},
        {grey, 150, 0, 1, true},
        {0, 201, 0, 1, true},
        // A wanted pixel type must be met exactly.
        {rgb, 0, rgb, 0, true},
        {grey, 0, rgb, 0, false},
        {0, 0, rgb, 0, false},
        // Any JPEG: 100 to 201, nothing else.
        {rgb, 100, 0, 201, true},
        {rgb, 175, 0, 201, true},
        {rgb, 200, 0, 201, true},
        {rgb, 201, 0, 201, true},
        {rgb, 0, 0, 201, false},
        {rgb, 1, 0, 201, false},
        {rgb, 99, 0, 201, false},
        // A plain raster only by a plain raster.
        {rgb, 0, 0, 0, true},
        {rgb, 1, 0, 0, false},
        {rgb, 100, 0, 0, false},
        // A given quality only by itself.
        {rgb, 175, 0, 175, true},
        {rgb, 201, 0, 175, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "have " << c.havePt << "/" << c.haveEnc << " want " << c.wantPt << "/"
                                        << c.wantEnc);
        EXPECT_EQ(Addr(At(1.0, 2, 3), c.havePt, c.haveEnc).satisfies(Addr(At(1.0, 2, 3), c.wantPt, c.wantEnc)),
                  c.serves);
    }
}

TEST(ImfTileAddr, SatisfiesNeedsTheSameTile)
{
    // Asks for pixel type 0 and encoding 1, which accept anything, so a refusal below can come
    // only from the spatial part. The other tiles differ in scale, x, y or width, one at a time.
    ImfTileAddr const want = Addr(At(0.5, 2, 3), 0, 1);
    ImfTileAddrSpatial const others[] = {At(1.0, 2, 3), At(0.5, 3, 3), At(0.5, 2, 4), At(0.5, 2, 3, 64, 128)};
    for (ImfTileAddrSpatial const& s : others) {
        SCOPED_TRACE(Text(s));
        EXPECT_FALSE(Addr(s, Irs::RGB, 0).satisfies(want));
    }
    EXPECT_TRUE(Addr(At(0.5, 2, 3), Irs::RGB, 0).satisfies(want));
}

TEST(ImfTileAddr, EqualityComparesEveryField)
{
    // Each unequal address below differs from this one in a single respect, except the last, which
    // has both wildcards.
    ImfTileAddr const a = Addr(At(0.5, 2, 3), Irs::RGB, 150);
    EXPECT_TRUE(a == Addr(At(0.5, 2, 3), Irs::RGB, 150));
    EXPECT_FALSE(a == Addr(At(0.5, 2, 3), Irs::RGB, 151));
    EXPECT_FALSE(a == Addr(At(0.5, 2, 3), Irs::WB, 150));
    EXPECT_FALSE(a == Addr(At(0.5, 2, 4), Irs::RGB, 150));
    EXPECT_FALSE(a == Addr(At(0.25, 2, 3), Irs::RGB, 150));
    // Serving is not equality: a wanted "any" is served but not equal.
    EXPECT_TRUE(a.satisfies(Addr(At(0.5, 2, 3), 0, 1)));
    EXPECT_FALSE(a == Addr(At(0.5, 2, 3), 0, 1));
}

TEST(ImfTileAddr, PixelTypeMatchTakesZeroAsAny)
{
    EXPECT_TRUE(ImfTileAddr::PixelTypeMatch(IrsPixelType(Irs::RGB), IrsPixelType()));
    EXPECT_TRUE(ImfTileAddr::PixelTypeMatch(IrsPixelType(), IrsPixelType()));
    EXPECT_TRUE(ImfTileAddr::PixelTypeMatch(IrsPixelType(Irs::RGB), IrsPixelType(Irs::RGB)));
    // The wildcard counts only as the second argument, the wanted type: a tile without a pixel
    // type does not meet a request for RGB.
    EXPECT_FALSE(ImfTileAddr::PixelTypeMatch(IrsPixelType(), IrsPixelType(Irs::RGB)));
    EXPECT_FALSE(ImfTileAddr::PixelTypeMatch(IrsPixelType(Irs::WB), IrsPixelType(Irs::RGB)));
}

TEST(ImfTileAddr, StatelessDumpPrintsStateZero)
{
    std::ostringstream os;
    os << Addr(At(0.5, 1, 0), 0, 175);
    std::ostringstream pt;
    // The pixel type's text is taken from its own dump, so its spelling is not fixed here. The two
    // spaces before "enc" are the spatial dump's trailing one and the separator.
    pt << IrsPixelType();
    EXPECT_EQ(os.str(), " " + pt.str() + " 1/2 [1,0] (128,128)  enc175 st0");
}

TEST(ImfTileAddr, MembersThatAskTheStateRefuseAnAddressWithout)
{
    // A default address has a null state, and both calls below need one. ADD_FAILURE does not end
    // the test, so the second call is checked even if the first fails to throw.
    ImfTileAddr a;
    try {
        a.bindPixelType();
        ADD_FAILURE() << "no exception";
    } catch (IgcEx_LogicError* e) {
        IgcAdopt(e);
    }
    try {
        a.rasRect();
        ADD_FAILURE() << "no exception";
    } catch (IgcEx_LogicError* e) {
        IgcAdopt(e);
    }
}

}  // namespace
