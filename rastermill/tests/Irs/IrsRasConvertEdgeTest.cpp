// Raster conversion: the refusals, the area variant, handles beyond their
// stores, and release of accesses and temporaries on exceptions.

#include "Irs/IrsConvRun.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsCreateIndexed.h"
#include "Irs/IrsRas.h"

#include "IrsRasConvertTest.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace IrsRasConvertTest;

namespace {

using I = Irs;

}  // namespace

// Pixel-type ids outside 1..159 are refused once the area is not empty.
TEST(IrsRasConvert, BadPixelTypeIdsRefused)
{
    struct Case {
        int dst, src;
    } const cases[] = {{I::RGB, 0}, {0, I::RGB}, {0, 0}, {I::RGB, 160}, {160, I::RGB}, {I::RGB, 1000}, {-1, I::RGB}};
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.dst) + " from " + std::to_string(c.src));
        IgcSmartPointer<Probe> const db(new Probe(I::RGB, IgcXY(2, 2)));
        IgcSmartPointer<Probe> const sb(new Probe(I::RGB, IgcXY(2, 2)));
        db->pt_ = IrsPixelType(PT(c.dst));
        sb->pt_ = IrsPixelType(PT(c.src));
        IrsRas const dst{IgcSmartPointer<IrsBuf>(db)};
        IrsRasConst src{IgcSmartPointerConst<IrsBuf>(sb)};
        EXPECT_EQ(Thrown<IgcEx_LogicError>([&] { dst.convertFrom(src, I::DitherNearest); }),
                  "Internal Logic Error: Unexpected IrsPixeltype");
        src.pos(IgcXY(5, 5));
        EXPECT_EQ(Thrown<IgcEx_LogicError>([&] { dst.convertFrom(src, I::DitherNearest); }), "");
        EXPECT_EQ(db->accesses + sb->accesses, 0);
    }
}

// Both alpha planes encoded: refused before any colour is touched.
TEST(IrsRasConvert, EncodedAlphaOnBothSidesRefused)
{
    IgcSmartPointer<Probe> const db(new Probe(I::RGB16, IgcXY(3, 2)));
    IgcSmartPointer<Probe> const sb(new Probe(I::RGB, IgcXY(3, 2)));
    db->avc = sb->avc = I::Encoded;
    IrsRas const dst{IgcSmartPointer<IrsBuf>(db)};
    EXPECT_EQ(Thrown<IgcEx_LogicError>(
                  [&] { dst.convertFrom(IrsRasConst(IgcSmartPointerConst<IrsBuf>(sb)), I::DitherNearest); }),
              "Internal Logic Error: Illegal operation attempted on encoded buffer");
    EXPECT_EQ(db->accesses + sb->accesses, 0);
}

// The area variant converts each rectangle inside the destination, one
// conversion each; outside pixels and the rest of the plane stay.
TEST(IrsRasConvert, AreaVariantConvertsTheInsideRectByRect)
{
    IgcSmartPointer<Probe> const db(new Probe(I::RGB16, IgcXY(10, 10), 0xEE));
    IrsRas const dst{IgcSmartPointer<IrsBuf>(db)};
    IrsRas const src = Make(I::RGB, R(-10, -10, 20, 20), false);
    Paint(src, Spread);
    IgcRectArea area(R(-5, -5, 3, 3));
    area |= R(6, 6, 14, 8);
    dst.convertFrom(area, src);
    EXPECT_EQ(db->accesses, 2);
    int const marks = db->contentsMarks;
    EXPECT_GE(marks, 2);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            bool const in = (x < 3 && y < 3) || (x >= 6 && y >= 6 && y < 8);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(db->colour.get(x, y, k), in ? ColourAt(src, IgcXY(x, y), k) * 257 : 0xEEEE)
                    << x << ", " << y;
        }
    dst.convertFrom(IgcRectArea(R(20, 20, 30, 30)), src);
    EXPECT_EQ(db->contentsMarks, marks);  // nothing inside: not even a call
}

// Handles reaching beyond their stores: only pixels inside both are written.
TEST(IrsRasConvert, HandlesBeyondTheirStoresConvertInsideOnly)
{
    IgcSmartPointer<Probe> const db(new Probe(I::RGB16, IgcXY(4, 4), 0xEE));
    db->alphaOn = false;
    IrsRas dst{IgcSmartPointer<IrsBuf>(db)};
    dst.rect(R(-3, -3, 8, 8));
    IrsRas const src = Make(I::RGB, R(-1, -1, 6, 6), false);
    Paint(src, Spread);
    dst.convertFrom(src, I::DitherNearest);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(db->colour.get(x, y, 1), ColourAt(src, IgcXY(x, y), 1) * 257);

    // A solid source: the fill of the converted pixel stays in the store.
    IrsRas wide = Make(I::RGB16, R(0, 0, 4, 4), true);
    wide.rect(R(-3, -3, 8, 8));
    IrsRas const solid = IrsCreateSolid(IrsSpec(IrsPixelType(I::RGB), R(-5, -5, 9, 9), 1.0));
    solid.fill(solid.rect(), 10, 20, 30, 0, 0);
    wide.convertFrom(solid, I::DitherNearest);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(ColourAt(wide, IgcXY(x, y), 2), 30 * 257);
}

// A store that throws mid-conversion: the exception passes, every access
// opened is released, and the temporaries go (the leak checker sees them).
TEST(IrsRasConvert, ExceptionsReleaseAccessesAndTemporaries)
{
    auto throwing = [](PT pt, I::ValueCase vc) {
        IgcSmartPointer<Probe> p(new Probe(pt, IgcXY(4, 4)));
        p->throwOnAccess = true;
        p->vc = vc;
        p->avc = I::One;
        return p;
    };
    {
        SCOPED_TRACE("plan run");
        IgcSmartPointer<Probe> const db(new Probe(I::RGB16, IgcXY(4, 4)));
        IrsRas const dst{IgcSmartPointer<IrsBuf>(db)};
        IrsRasConst const src{IgcSmartPointerConst<IrsBuf>(throwing(I::RGB, I::Raster))};
        EXPECT_EQ(Thrown<IgcEx_Unsupported>([&] { dst.convertFrom(src, I::DitherNearest); }),
                  "Unsupported: probe refuses");
        EXPECT_EQ(db->accesses, 1);
        EXPECT_EQ(db->releases, 1);
    }
    {
        SCOPED_TRACE("solid source through a one-pixel temporary");
        IrsRas const dst = Make(I::CMYK, R(0, 0, 4, 4), true);
        IrsRasConst const src{IgcSmartPointerConst<IrsBuf>(throwing(I::RGB, I::Solid))};
        EXPECT_EQ(Thrown<IgcEx_Unsupported>([&] { dst.convertFrom(src, I::DitherNearest); }),
                  "Unsupported: probe refuses");
    }
    {
        SCOPED_TRACE("indexed source through a converted map");
        IgcSmartPointer<Probe> const sb = throwing(I::Index, I::Raster);
        sb->cmapStore = Palette({{1, 2, 3}, {4, 5, 6}}).buf();
        IrsRas const dst = Make(I::RGB16, R(0, 0, 4, 4), true);
        EXPECT_EQ(Thrown<IgcEx_Unsupported>(
                      [&] { dst.convertFrom(IrsRasConst(IgcSmartPointerConst<IrsBuf>(sb)), I::DitherNearest); }),
                  "Unsupported: probe refuses");
    }
}
