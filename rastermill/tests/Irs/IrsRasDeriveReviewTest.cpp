// Derived rasters and views at their edges: views reaching past the store
// they show.

#include "Irs/IrsDerive.h"

#include "Igc/IgcException.h"
#include "Irs/IrsCreate.h"
#include "IrsTestThrown.h"

#include <gtest/gtest.h>

namespace {

using IrsTest::Thrown;

IgcRect R(int x0, int y0, int x1, int y1) { return IgcRect(IgcXY(x0, y0), IgcXY(x1, y1)); }

// An 8-bit RGB raster at (0,0) whose pixel (x, y) holds (10x + y, x, y).
IrsRas Rgb(int w, int h)
{
    IrsRas r = IrsCreateRaster(IrsSpec(IrsPixelType(Irs::RGB), R(0, 0, w, h), 1.0), nullptr, IgcXY(0, 0));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            IrsBufSolid v = IrsBufSolid();
            v.setInt(IgcDtBit8Id, 10 * x + y, x, y, 0, 0);
            r.buf()->set(IgcUnitSquare(x, y), v);
        }
    return r;
}

// A view reaching past its store is legal to make, but a direct access of
// it would address memory outside the store: reading it is refused, while
// the part inside still reads as the store's pixels.
TEST(IrsRasDeriveReview, ViewPastItsStoreRefusesDirectAccessOutside)
{
    struct Case {
        char const* name;
        IgcRect rect;
        IgcSymmetry::SymState sym;
    } const cases[] = {
        {"past all sides", R(-2, -2, 6, 5), IgcSymmetry::SymId},
        {"past the end", R(1, 1, 4, 3), IgcSymmetry::SymId},
        {"before the start, turned", R(-1, 0, 3, 2), IgcSymmetry::SymState(1)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IrsRas const src = Rgb(3, 2);
        IrsRasConst const v =
            IrsAliasSymmetry(IrsAliasRect(static_cast<IrsRasConst const&>(src), c.rect), IgcSymmetry(c.sym));
        EXPECT_EQ(Thrown([&] { IrsCreateRasterize(v, nullptr); }),
                  "Unsupported: Unsupported operation on aliased buffer");
        // Writing through the view would write outside the store.
        IrsRas const w = IrsAliasSymmetry(IrsAliasRect(src, c.rect), IgcSymmetry(c.sym));
        IrsRas big = Rgb(9, 8);
        big.pos(IgcXY(-3, -3));
        EXPECT_EQ(Thrown([&] { w.copyFrom(big); }), "Unsupported: Unsupported operation on aliased buffer");
    }
    IrsRas const src = Rgb(3, 2);
    IrsRasConst const inside = IrsAliasRect(static_cast<IrsRasConst const&>(src), R(1, 0, 3, 2));
    IrsRasConst const copy = IrsCreateRasterize(inside, nullptr);
    EXPECT_EQ(copy.pixelValue(IgcUnitSquare(2, 1)), src.pixelValue(IgcUnitSquare(2, 1)));
}

}  // namespace
