// The raster factory: the kind each request gets, the placing of the
// handle, the pixel-value variants and the failures that pass through.

#include "Irs/IrsCreate.h"

#include "Igc/IgcException.h"
#include "Irs/IrsBuf_Raster.h"
#include "Irs/IrsBuf_RasterAlpha.h"
#include "Irs/IrsBuf_Solid.h"
#include "Irs/IrsBuf_Standard.h"
#include "IrsTestThrown.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using PT = Irs::PixelTypeId;

enum class Kind { Raster, RasterAlpha, Solid, SolidReadOnly, Standard };

// The first cast that succeeds decides, so a class derived from another in this chain has to be
// tried before its base. Raster comes last and is checked: a null or unknown buffer fails the test
// but still returns Raster.
Kind KindOf(IrsBuf const* b)
{
    if (dynamic_cast<IrsBuf_SolidReadOnly const*>(b))
        return Kind::SolidReadOnly;
    if (dynamic_cast<IrsBuf_Solid const*>(b))
        return Kind::Solid;
    if (dynamic_cast<IrsBuf_RasterAlpha const*>(b))
        return Kind::RasterAlpha;
    if (dynamic_cast<IrsBuf_Standard const*>(b))
        return Kind::Standard;
    EXPECT_NE(dynamic_cast<IrsBuf_Raster const*>(b), nullptr);
    return Kind::Raster;
}

using IrsTest::Thrown;

// 100 by 50 pixels with its corner away from the origin, so a handle left unplaced cannot pass.
IgcRect const Asked(IgcXY(10, 20), IgcXY(110, 70));

}  // namespace

// Runs each request through both factories, the one returning a bare buffer and the one returning
// a handle, and expects the same kind from both.
TEST(IrsCreate, TheKindChosen)
{
    // A solid request wins over alpha. Otherwise alpha leads to RasterAlpha for RGB and RGBU,
    // while Matte and GenericThree get a plain Raster even when alpha is asked for.
    struct Case {
        PT pt;
        bool alpha, solid;
        Kind kind;
    } const cases[] = {
        {Irs::RGB, true, true, Kind::Solid},
        {Irs::RGB, false, true, Kind::Solid},
        {Irs::Matte, true, false, Kind::Raster},
        {Irs::RGB, true, false, Kind::RasterAlpha},
        {Irs::RGBU, true, false, Kind::RasterAlpha},
        {Irs::RGB, false, false, Kind::Raster},
        {Irs::GenericThree, true, false, Kind::Raster},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pt << " alpha " << c.alpha << " solid " << c.solid);
        IrsSpec const spec(c.pt, Asked, 0.5);
        IgcSmartPointer<IrsBuf> const bare = IrsBufCreateNormal(spec, c.alpha, c.solid, nullptr);
        EXPECT_EQ(KindOf(bare.get()), c.kind);
        EXPECT_EQ(bare->dim(), IgcXY(100, 50));
        IrsRas const r = IrsCreateNormal(spec, c.alpha, c.solid, nullptr);
        EXPECT_EQ(KindOf(r.bufRawConst()), c.kind);
        EXPECT_EQ(r.rect(), Asked);
        // The offset takes a point of the handle to a point of the buffer: (10, 20) plus (-10,
        // -20) is (0, 0).
        EXPECT_EQ(r.offset(), IgcXY(-10, -20));
        EXPECT_EQ(r.scale(), 0.5);
        // A solid reports no alpha here even when it was requested with alpha true.
        EXPECT_EQ(r.bufRawConst()->hasAlpha(), c.kind == Kind::RasterAlpha);
    }
    // An indexed type is refused by the store the choice lands on.
    std::string const refused = "Unsupported: Unexpected IrsPixeltype";
    // The flags vary below so that the refusal is seen with alpha, with neither flag and with
    // solid, each time with the same text.
    IrsSpec const indexed(Irs::Index, Asked, 1.0);
    EXPECT_EQ(Thrown([&] { IrsCreateNormal(indexed, true, false, nullptr); }), refused);
    EXPECT_EQ(Thrown([&] { IrsBufCreateNormal(indexed, false, false, nullptr); }), refused);
    EXPECT_EQ(Thrown([&] { IrsCreateNormal(indexed, false, true, nullptr); }), refused);
    // RGBF is turned down for its data type, not its pixel type, so the message differs.
    EXPECT_EQ(Thrown([&] { IrsCreateRaster(IrsSpec(Irs::RGBF, Asked, 1.0), nullptr, IgcXY(0, 0)); }),
              "Unsupported: Unsupported IgcDataTypeId");
}

TEST(IrsCreate, EveryHandleIsPlacedAtTheRectangleAskedFor)
{
    IrsSpec const spec(Irs::RGB, Asked, 0.5);
    // One byte a sample: three per pixel for colour and one for alpha. cp and ap point into these
    // vectors, which must not be resized or destroyed while the cases run.
    std::vector<IgcUChar> colour(100 * 50 * 3), alpha(100 * 50);
    IrsBufP cp, ap;
    cp.c() = colour.data();
    ap.c() = alpha.data();
    IrsBufSolid1 a1 = IrsBufSolid1();
    a1.setOne(Irs::Normal8);
    IrsPixelValue const value(Irs::RGB, IrsBufSolid());
    // Each creation waits in a lambda until the loop calls it, so a failed check is reported under
    // the name of its case. The lambdas capture by reference and rely on the locals above.
    struct Case {
        char const* name;
        std::function<IrsRas()> make;
        Kind kind;
    } const cases[] = {
        {"Standard", [&] { return IrsCreateStandard(spec, nullptr); }, Kind::Standard},
        {"Standard value", [&] { return IrsCreateStandard(value, Asked, 0.5); }, Kind::Standard},
        {"RasterAlpha", [&] { return IrsCreateRasterAlpha(spec, nullptr, IgcXY(0, 0), IgcXY(0, 0)); },
         Kind::RasterAlpha},
        {"RasterAlpha memory", [&] { return IrsCreateRasterAlpha(spec, IgcXY(0, 0), &cp, IgcXY(0, 0), &ap); },
         Kind::RasterAlpha},
        {"Raster", [&] { return IrsCreateRaster(spec, nullptr, IgcXY(0, 0)); }, Kind::Raster},
        {"Raster memory", [&] { return IrsCreateRaster(spec, IgcXY(0, 0), &cp); }, Kind::Raster},
        {"Solid", [&] { return IrsCreateSolid(spec); }, Kind::Solid},
        {"Solid value", [&] { return IrsCreateSolid(value, Asked, 0.5); }, Kind::Solid},
        {"SolidReadOnly", [&] { return IrsCreateSolidReadOnly(spec, nullptr, &a1); }, Kind::SolidReadOnly},
        {"SolidReadOnly value", [&] { return IrsCreateSolidReadOnly(value, Asked, 0.5); }, Kind::SolidReadOnly},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IrsRas const r = c.make();
        EXPECT_EQ(KindOf(r.bufRawConst()), c.kind);
        EXPECT_EQ(r.rect(), Asked);
        EXPECT_EQ(r.offset(), IgcXY(-10, -20));
        EXPECT_EQ(r.scale(), 0.5);
        EXPECT_EQ(r.bufRawConst()->dim(), IgcXY(100, 50));
        // None of these calls supplies a colour space, so the buffer must not have one.
        EXPECT_TRUE(r.bufRawConst()->colorSpace().isNull());
    }
    // A raster laid over the caller's memory counts as having contents at once, before anything is
    // drawn through the handle.
    IrsRas const m = IrsCreateRaster(spec, IgcXY(0, 0), &cp);
    EXPECT_TRUE(m.bufRawConst()->hasContents());
}

// Stores one colour through the solid, standard and read-only solid factories and reads it back at
// every pixel of the rectangle.
TEST(IrsCreate, PixelValueVariantsReadBackTheValue)
{
    IrsBufSolid c = IrsBufSolid();
    c.setInt(IgcDtBit8Id, 12, 34, 56, 0, 0);
    IrsPixelValue value(Irs::RGB, c);
    // Set so that the null check in the loop shows that the factories do not carry the value's
    // colour space into the buffer.
    value.colorSpace(IgcSmartPointer<VccColorSpace>(new VccColorSpace(Irs::CG_RGB)));
    // Five by three pixels with a negative corner, which gives handle and buffer different
    // coordinates.
    IgcRect const r(IgcXY(-3, 4), IgcXY(2, 7));
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        IrsRas const h = variant == 0   ? IrsCreateSolid(value, r, 2.0)
                         : variant == 1 ? IrsCreateStandard(value, r, 2.0)
                                        : IrsCreateSolidReadOnly(value, r, 2.0);
        EXPECT_EQ(h.scale(), 2.0);
        EXPECT_TRUE(h.bufRawConst()->colorSpace().isNull());
        for (int y = r.mn().y; y < r.mx().y; ++y)
            for (int x = r.mn().x; x < r.mx().x; ++x) {
                // A fresh zeroed value for each pixel, so a get that wrote nothing could not pass
                // on the previous pixel's colour.
                IrsBufSolid got = IrsBufSolid();
                // The buffer is read directly, past the handle, so the offset is applied by hand:
                // (-3, 4) becomes (0, 0) and the last pixel, (1, 6), becomes (4, 2).
                h.bufRawConst()->get(IgcUnitSquare(x + 3, y - 4), got);
                EXPECT_EQ(got.c(0), 12);
                EXPECT_EQ(got.c(1), 34);
                EXPECT_EQ(got.c(2), 56);
            }
        // The value variants take no alpha, and the read-only solid is no exception.
        EXPECT_FALSE(h.bufRawConst()->hasAlpha());
    }

    // The default solid: zero colour, opaque.
    IrsRas const s = IrsCreateSolid(IrsSpec(Irs::RGB, r, 1.0));
    EXPECT_EQ(s.bufRawConst()->valueCase(), Irs::Zero);
    EXPECT_EQ(s.bufRawConst()->alphaValueCase(), Irs::One);
    // The read-only solid's alpha is the one given.
    IrsBufSolid1 a = IrsBufSolid1();
    // Neither zero nor full, so a default alpha could not be mistaken for the one passed in.
    a.c() = 9;
    IrsRas const ro = IrsCreateSolidReadOnly(IrsSpec(Irs::RGB, r, 1.0), &c, &a);
    IrsBufSolid1 got = IrsBufSolid1();
    // Buffer coordinates again, where (0, 0) is the first pixel whatever the handle's rectangle.
    ro.bufRawConst()->alphaGet(IgcUnitSquare(0, 0), got);
    EXPECT_EQ(got.c(), 9);
}
