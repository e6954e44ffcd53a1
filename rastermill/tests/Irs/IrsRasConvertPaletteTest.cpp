// Raster conversion: the dither choice, indexed sources and destinations,
// and the palettes they need.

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

// The dither choice: error-prop into a shallower direct type reaches the
// quantizer (after converting the source); nearest never dithers; ids 0
// and 3 act as error-prop when the destination is shallower, as nearest
// otherwise, and are refused into an indexed destination.
TEST(IrsRasConvert, DitherChoice)
{
    struct Case {
        int dither;
        PT dst, src;
        char const* error;
    } const cases[] = {
        {I::DitherErrorProp, I::RGB, I::RGB16, Quantize},
        {I::DitherNearest, I::RGB, I::RGB16, ""},
        {0, I::RGB, I::RGB16, Quantize},
        {3, I::RGB, I::RGB16, Quantize},
        {0, I::RGB16, I::RGB, ""},
        {3, I::RGB16, I::RGB, ""},
        {I::DitherErrorProp, I::RGB16, I::RGB, ""},
        {0, I::Index, I::RGB, "Unsupported: Unexpected IgcDataTypeId"},
        {3, I::Index, I::RGB, "Unsupported: Unexpected IgcDataTypeId"},
    };
    IgcRect const r = R(0, 0, 4, 3);
    IrsRas const palette = Palette({{0, 0, 0}, {255, 255, 255}});
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(I::Str(c.dst)) + " from " + I::Str(c.src) + ", dither " + std::to_string(c.dither));
        IgcSmartPointer<Probe> const sb(new Probe(c.src, IgcXY(4, 3)));
        sb->avc = I::One;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                for (int k = 0; k < 3; ++k)
                    sb->colour.set(x, y, k, Code(IrsPixelType(c.src).map(), Spread(x, y, k)));
        IrsRasConst const src{IgcSmartPointerConst<IrsBuf>(sb)};
        IrsRas const dst = IrsPixelType(c.dst).isIndexed()
                               ? IrsCreateIndexed(IrsSpec(IrsPixelType(c.dst), r, 1.0), palette, {})
                               : Make(c.dst, r, false);
        EXPECT_EQ(Thrown<IgcEx_Unsupported>([&] { dst.convertFrom(src, I::DitherId(c.dither)); }), c.error);
        if (*c.error) {
            if (c.error == Quantize) {
                EXPECT_GE(sb->accesses, 1);  // the intermediate conversion read the source
            }
            continue;
        }
        IrsRas const byHand = Make(c.dst, r, false);
        IrsConvRun(IrsPixelType(c.dst).isPremul() ? I::SwapPremulIdOf(c.dst) : c.dst, I::SwapPremulIdOf(c.src),
                   src, byHand, byHand, r);
        ExpectSame(dst, byHand, r, false);
    }
}

// An indexed source into a direct destination: the colour map is converted
// once into the destination's type and the indexes copied through it.
TEST(IrsRasConvert, IndexedSourceThroughConvertedMap)
{
    IgcSmartPointer<Probe> const mb(new Probe(I::RGB, IgcXY(4, 1)));
    mb->avc = I::One;
    int const entries[4][3] = {{1, 2, 3}, {250, 128, 0}, {7, 77, 177}, {255, 255, 255}};
    for (int e = 0; e < 4; ++e)
        for (int k = 0; k < 3; ++k)
            mb->colour.set(e, 0, k, entries[e][k]);
    IgcSmartPointer<TestStore> const sb(new TestStore(I::Index, IgcXY(6, 2), IgcXY(1, 6)));
    sb->cmapStore = IgcSmartPointer<IrsBuf>(mb);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x)
            sb->colour.set(x, y, 0, (x + 3 * y) % 4);
    IrsRas const dst = Make(I::RGB16, R(0, 0, 6, 2), false);
    dst.convertFrom(IrsRasConst(IgcSmartPointerConst<IrsBuf>(sb)), I::DitherNearest);
    EXPECT_EQ(mb->accesses, 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(ColourAt(dst, IgcXY(x, y), k), entries[(x + 3 * y) % 4][k] * 257);
}

// Into an indexed destination: the palette is matched against the source's
// colours, an indexed source's through its map (an index beyond the map
// standing for entry 0), a BW1 source after conversion into the palette's
// type; error-prop dithering matches what the matcher gives by itself.
TEST(IrsRasConvert, IndexedDestination)
{
    std::vector<RGB3> const pal = {{255, 0, 0}, {255, 255, 255}, {0, 0, 0}, {20, 200, 40}, {128, 128, 128}};
    IrsRas const palette = Palette(pal);
    IgcRect const r = R(0, 0, 7, 5);
    auto fresh = [&] { return IrsCreateIndexed(IrsSpec(IrsPixelType(I::Index), r, 1.0), palette, {}); };
    auto index = [&](IrsRasConst const& d, int x, int y) { return int(ColourAt(d, IgcXY(x, y), 0)); };

    {
        SCOPED_TRACE("RGB, nearest");
        IrsRas const src = Make(I::RGB, r, false);
        Paint(src, Spread);
        IrsRas const dst = fresh();
        dst.convertFrom(src, I::DitherNearest);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                RGB3 c;
                for (int k = 0; k < 3; ++k)
                    c[std::size_t(k)] = int(ColourAt(src, IgcXY(x, y), k));
                EXPECT_EQ(index(dst, x, y), NearestEntry(pal, c)) << x << ", " << y;
            }
        IrsRas const diffused = fresh(), byHand = fresh();
        diffused.convertFrom(src, I::DitherErrorProp);
        byHand.ditherIndexErrorProp(palette, src, IrsRasConst());
        ExpectSame(diffused, byHand, r, false);
    }
    {
        SCOPED_TRACE("Index with its own map");
        std::vector<RGB3> const own = {{10, 190, 50}, {250, 10, 10}};
        IrsRas const src = Indexed(I::Index, r, Palette(own), [](int x, int y) { return (x + y) % 3 == 2 ? 9 : (x + y) % 3; });
        IrsRas const dst = fresh();
        dst.convertFrom(src, I::DitherNearest);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(index(dst, x, y), (x + y) % 3 == 1 ? 0 : 3) << x << ", " << y;
    }
    {
        SCOPED_TRACE("BW1");
        IrsRas const src = Make(I::BW1, r, false);
        Paint(src, [](int x, int y, int) { return (x + 2 * y) % 3 == 0 ? 1.0 : 0.0; });
        IrsRas const dst = fresh();
        dst.convertFrom(src, I::DitherNearest);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(index(dst, x, y), (x + 2 * y) % 3 == 0 ? 1 : 2) << x << ", " << y;
    }
}

// Palettes that are missing or empty are refused, never read.
TEST(IrsRasConvert, MissingOrEmptyPaletteRefused)
{
    IrsRas const src = Make(I::RGB, R(0, 0, 3, 3), false);
    Paint(src, Spread);
    IrsRas const noMap = IrsCreateStandard(IrsSpec(IrsPixelType(I::Index), R(0, 0, 3, 3), 1.0), {});
    EXPECT_EQ(Thrown<IgcEx_Unsupported>([&] { noMap.convertFrom(src, I::DitherNearest); }),
              "Unsupported: IrsRas with no underlying buffer");

    IgcSmartPointer<Probe> const db(new Probe(I::Index, IgcXY(3, 3)));
    db->cmapStore = IgcSmartPointer<IrsBuf>(new TestStore(I::RGB, IgcXY(0, 1), IgcXY(3, 0)));
    IrsRas const empty{IgcSmartPointer<IrsBuf>(db)};
    EXPECT_EQ(Thrown<IgcEx_Unsupported>([&] { empty.convertFrom(src, I::DitherNearest); }),
              "Unsupported: index nearest dither");
    EXPECT_EQ(db->accesses, 0);

    // An indexed source without a map.
    IgcSmartPointer<TestStore> const sb(new TestStore(I::Index, IgcXY(3, 3), IgcXY(1, 3)));
    IrsRas const direct = Make(I::RGB, R(0, 0, 3, 3), false);
    EXPECT_EQ(Thrown<IgcEx_Unsupported>(
                  [&] { direct.convertFrom(IrsRasConst(IgcSmartPointerConst<IrsBuf>(sb)), I::DitherNearest); }),
              "Unsupported: IrsRas with no underlying buffer");
}

// The matchers read 8-bit RGB colours: a direct source as deep as the index
// but of another type gets a palette in its own type, which they refuse.
TEST(IrsRasConvert, IndexedDestinationsTakeRgbOrShallowerSources)
{
    struct Case {
        PT src;
        bool converts;
    } const cases[] = {
        {I::RGB, true}, {I::BW1, true}, {I::BW4, true}, {I::BW, false}, {I::BGR, false}, {I::CMYK, false}, {I::RGB16, false},
    };
    IgcRect const r = R(0, 0, 4, 3);
    for (Case const& c : cases) {
        SCOPED_TRACE(I::Str(c.src));
        IrsRas const src = Make(c.src, r, false);
        Paint(src, Spread);
        IrsRas const dst = Indexed(I::Index, r, Palette({{0, 0, 0}, {255, 255, 255}}), [](int, int) { return 0; });
        std::string const thrown = Thrown<IgcEx_Unsupported>([&] { dst.convertFrom(src, I::DitherNearest); });
        EXPECT_EQ(thrown, c.converts ? "" : "Unsupported: index nearest dither");
    }
}
