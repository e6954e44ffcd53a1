// Raster conversion: one test per branch of the decision order (shortcuts,
// palettes and dithering, alpha planes, solid sources, the plan), the
// refusals, the area variant, release of temporaries on exceptions, and an
// end-to-end table against the plan run by hand or a formula.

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
using RGB3 = std::array<int, 3>;

constexpr char const* Quantize = "Unsupported: quantization error-prop dither";

// A palette raster: one row of RGB entries at (0, 0).
IrsRas Palette(std::vector<RGB3> const& entries)
{
    IrsRas const p = Make(I::RGB, R(0, 0, int(entries.size()), 1), false);
    Paint(p, [&](int x, int, int k) { return entries[std::size_t(x)][std::size_t(k)] / 255.0; });
    return p;
}

// An indexed raster over the palette, its indexes from f.
IrsRas Indexed(PT pt, IgcRect const& r, IrsRasConst const& cmap, std::function<int(int x, int y)> const& f)
{
    IrsRas const ras = IrsCreateIndexed(IrsSpec(IrsPixelType(pt), r, 1.0), cmap, IgcSmartPointer<IgcAllocator>());
    IrsBuf* b = ras.buf().get();
    for (int y = r.mn().y; y < r.mx().y; ++y)
        for (int x = r.mn().x; x < r.mx().x; ++x) {
            IrsBufSolid v = IrsBufSolid();
            SetSample(v, b->pixelType().datatype(), 0, f(x, y));
            b->set(IgcUnitSquare(IgcXY(x, y) + ras.offset()), v);
        }
    return ras;
}

// The palette index nearest to c: an exhaustive minimum, ties to the lower.
int NearestEntry(std::vector<RGB3> const& p, RGB3 const& c)
{
    int best = -1, bestD = 1 << 30;
    for (std::size_t k = 0; k < p.size(); ++k) {
        int d = 0;
        for (int i = 0; i < 3; ++i)
            d += (c[std::size_t(i)] - p[k][std::size_t(i)]) * (c[std::size_t(i)] - p[k][std::size_t(i)]);
        if (d < bestD)
            bestD = d, best = int(k);
    }
    return best;
}

// The samples of every pixel of r in a and b agree: colour components in
// use, and the alpha when asked.
void ExpectSame(IrsRasConst const& got, IrsRasConst const& want, IgcRect const& r, bool alpha)
{
    IrsPixelType const t = got.bufRawConst()->pixelType();
    int bad = 0;
    for (int y = r.mn().y; y < r.mx().y; ++y)
        for (int x = r.mn().x; x < r.mx().x; ++x) {
            IgcXY const p(x, y);
            for (int k = t.indexOfFirst(); k <= t.indexOfLast(); ++k)
                if (ColourAt(got, p, k) != ColourAt(want, p, k) && bad++ < 5)
                    ADD_FAILURE() << "(" << x << ", " << y << ") colour " << k << ": " << ColourAt(got, p, k)
                                  << " not " << ColourAt(want, p, k);
            if (alpha)
                for (int k = 0; k < got.bufRawConst()->alphaNumComps(); ++k)
                    if (AlphaAt(got, p, k) != AlphaAt(want, p, k) && bad++ < 5)
                        ADD_FAILURE() << "(" << x << ", " << y << ") alpha " << k << ": " << AlphaAt(got, p, k)
                                      << " not " << AlphaAt(want, p, k);
        }
}

double Spread(int x, int y, int k) { return ((x * 37 + y * 59 + k * 83) % 256) / 255.0; }
double HighAlpha(int x, int y, int) { return (128 + (x * 13 + y * 7) % 128) / 255.0; }

}  // namespace

// Disjoint rectangles (and an empty source handle): nothing is touched, the
// destination is still marked as having contents.
TEST(IrsRasConvert, NothingToConvertStillMarksContents)
{
    IgcSmartPointer<Probe> const db(new Probe(I::RGB16, IgcXY(4, 4)));
    IrsRas const dst{IgcSmartPointer<IrsBuf>(db)};
    IrsRas src = Make(I::RGB, R(10, 10, 12, 12), true);
    dst.convertFrom(src, I::DitherNearest);
    EXPECT_EQ(db->contentsMarks, 1);
    dst.convertFrom(IrsRasConst(), I::DitherNearest);
    EXPECT_EQ(db->contentsMarks, 2);
    EXPECT_EQ(db->accesses + db->fills + db->alphaFills, 0);

    IrsRas const plain = Make(I::RGB16, R(0, 0, 4, 4), false);
    ASSERT_FALSE(plain.bufRawConst()->hasContents());
    plain.convertFrom(src, I::DitherNearest);
    EXPECT_TRUE(plain.bufRawConst()->hasContents());
}

// Equal value types copy; the area is the overlap of the two handles.
TEST(IrsRasConvert, SameValueTypeCopies)
{
    IrsRas const src = Make(I::RGB, R(2, 1, 9, 6), true);
    Paint(src, Spread, HighAlpha);
    IrsRas const dst = Make(I::RGB, R(0, 0, 6, 4), true);
    Paint(dst, [](int, int, int) { return 0.5; }, [](int, int, int) { return 0.25; });
    dst.convertFrom(src, I::DitherErrorProp);
    ExpectSame(dst, src, R(2, 1, 6, 4), true);
    EXPECT_EQ(ColourAt(dst, IgcXY(1, 1), 0), 127);  // outside the overlap
    EXPECT_EQ(AlphaAt(dst, IgcXY(0, 0), 0), 63);
}

// An indexed source never counts as equal: with a 16-bit index and
// error-prop dithering it takes the dithering path even though its colour
// map has the destination's type; with nearest the indexes are expanded.
TEST(IrsRasConvert, IndexedSourceIsNeverEqual)
{
    std::vector<RGB3> const map = {{10, 20, 30}, {200, 100, 50}, {0, 255, 128}};
    IrsRas const cmap = Palette(map);
    IrsRas const src = Indexed(I::Index16, R(0, 0, 5, 3), cmap, [](int x, int y) { return (x + y) % 3; });
    IrsRas const dst = Make(I::RGB, R(0, 0, 5, 3), false);
    EXPECT_EQ(Thrown<IgcEx_Unsupported>([&] { dst.convertFrom(src, I::DitherErrorProp); }), Quantize);
    dst.convertFrom(src, I::DitherNearest);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(ColourAt(dst, IgcXY(x, y), k), map[std::size_t((x + y) % 3)][std::size_t(k)]);
}

// RGB from RGBU with every alpha one is a raw copy: the colour samples come
// over as stored, untouched by whatever the alpha plane holds.
TEST(IrsRasConvert, OpaqueTwinsCopyRaw)
{
    IgcSmartPointer<Probe> const sb(new Probe(I::RGBU, IgcXY(4, 3)));
    sb->avc = I::One;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            sb->alpha.set(x, y, 0, 100);
            for (int k = 0; k < 3; ++k)
                sb->colour.set(x, y, k, 150 + x * 20 + y * 5 + k);
        }
    IrsRas const dst = Make(I::RGB, R(0, 0, 4, 3), true);
    dst.convertFrom(IrsRasConst(IgcSmartPointerConst<IrsBuf>(sb)), I::DitherNearest);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(ColourAt(dst, IgcXY(x, y), k), 150 + x * 20 + y * 5 + k);
        }
}

// With every alpha one the plan between the unpremultiplied twins is used.
// WB from BW shows it: the premultiplied plan would invert under the alpha
// plane's 100 (100 - v), the twins' plan inverts plainly (255 - v).
TEST(IrsRasConvert, OpaqueSourceUsesTheTwinsPlan)
{
    struct Case {
        PT dst, src, planDst, planSrc;
        double (*want)(double v);
    } const cases[] = {
        {I::RGB16, I::RGBU, I::RGB16U, I::RGBU, [](double v) { return v * 257; }},
        {I::WB, I::BW, I::WBU, I::BWU, [](double v) { return 255 - v; }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(I::Str(c.dst));
        IgcSmartPointer<Probe> const sb(new Probe(c.src, IgcXY(5, 2)));
        sb->avc = I::One;
        int const n = IrsPixelType(c.src).numComps();
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 5; ++x) {
                sb->alpha.set(x, y, 0, 100);
                for (int k = 0; k < n; ++k)
                    sb->colour.set(x, y, k, (x * 41 + y * 17 + k * 29) % 100);
            }
        IrsRasConst const src{IgcSmartPointerConst<IrsBuf>(sb)};
        IrsRas const dst = Make(c.dst, R(0, 0, 5, 2), false);
        dst.convertFrom(src, I::DitherNearest);
        IrsRas const byHand = Make(c.dst, R(0, 0, 5, 2), false);
        IrsConvRun(c.planDst, c.planSrc, src, byHand, byHand, R(0, 0, 5, 2));
        ExpectSame(dst, byHand, R(0, 0, 5, 2), false);
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(ColourAt(dst, IgcXY(3, 1), k), c.want(sb->colour.get(3, 1, k)));
    }
}

// A fully transparent source into a premultiplied type: colour and alpha
// zero over the area, the rest untouched.
TEST(IrsRasConvert, TransparentIntoPremultipliedIsZero)
{
    IgcSmartPointer<Probe> const sb(new Probe(I::RGBU, IgcXY(3, 3), 0x77));
    sb->avc = I::Zero;
    IrsRas const dst = Make(I::RGB16, R(0, 0, 4, 4), true);
    Paint(dst, [](int, int, int) { return 0.5; }, [](int, int, int) { return 0.75; });
    dst.convertFrom(IrsRasConst(IgcSmartPointerConst<IrsBuf>(sb)), I::DitherNearest);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            bool const in = x < 3 && y < 3;
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(ColourAt(dst, IgcXY(x, y), k), in ? 0 : 32767) << x << ", " << y;
            EXPECT_EQ(AlphaAt(dst, IgcXY(x, y), 0), in ? 0 : 49151) << x << ", " << y;
        }
}

// A solid red source over 100 x 100: one pixel is converted and the area
// filled once, colour and the alpha as the alpha step left it.
TEST(IrsRasConvert, SolidSourceConvertsOnePixelAndFills)
{
    IrsRas const src = IrsCreateSolid(IrsSpec(IrsPixelType(I::RGB), R(0, 0, 100, 100), 1.0));
    IrsBufSolid red = IrsBufSolid();
    red.setInt(IgcDtBit8Id, 200, 0, 0, 0, 0);
    IrsBufSolid a = IrsBufSolid();
    a.setInt(IgcDtBit8Id, 200, 0, 0, 0, 0);
    src.buf()->fill(R(0, 0, 100, 100), red);
    src.buf()->alphaFill(R(0, 0, 100, 100), a);
    ASSERT_EQ(src.bufRawConst()->valueCase(), I::Solid);

    IrsRas const dst = Make(I::RGB16, R(0, 0, 100, 100), true);
    dst.convertFrom(src, I::DitherNearest);
    int bad = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            IgcXY const p(x, y);
            bool const ok = ColourAt(dst, p, 0) == 51400 && ColourAt(dst, p, 1) == 0 && ColourAt(dst, p, 2) == 0 &&
                            AlphaAt(dst, p, 0) == 51400;
            if (!ok && bad++ < 3)
                ADD_FAILURE() << "(" << x << ", " << y << ")";
        }

    // The same into a probe, moved: no direct write, one fill of each plane
    // over the area in store coordinates.
    IgcSmartPointer<Probe> const db(new Probe(I::RGB16, IgcXY(110, 110)));
    IrsRas pr{IgcSmartPointer<IrsBuf>(db)};
    pr.pos(IgcXY(-5, -5));
    pr.convertFrom(src, I::DitherNearest);
    EXPECT_EQ(db->accesses, 0);
    EXPECT_EQ(db->fills, 1);
    EXPECT_EQ(db->fillRect, R(5, 5, 105, 105));
    EXPECT_EQ(Sample(db->fillValue, IgcDtBit16Id, 0), 51400);
    EXPECT_EQ(Sample(db->fillValue, IgcDtBit16Id, 1), 0);
    EXPECT_EQ(db->alphaFills, 2);  // the alpha step, then the fill of the pixel value
    EXPECT_EQ(db->alphaFillRect, R(5, 5, 105, 105));
    EXPECT_EQ(Sample(db->alphaFillValue, IgcDtBit16Id, 0), 51400);
}

// The alpha step: equal constant alphas need nothing; a differing constant
// is read once at the area's first pixel, converted and filled.
TEST(IrsRasConvert, ConstantAlphasFilledOnlyWhenTheyDiffer)
{
    struct Case {
        I::ValueCase dst, src;
        int dstAlpha, srcAlpha;
        int fills;
    } const cases[] = {
        {I::One, I::One, 255, 255, 0},     {I::Zero, I::Zero, 0, 0, 0},   {I::Solid, I::Solid, 77, 77, 0},
        {I::Solid, I::Solid, 77, 99, 1},   {I::Raster, I::One, 3, 255, 1}, {I::Raster, I::Solid, 3, 99, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(I::Str(c.dst)) + " from " + I::Str(c.src) + ", " + std::to_string(c.srcAlpha));
        IgcSmartPointer<Probe> const db(new Probe(I::RGBU, IgcXY(3, 2)));
        IgcSmartPointer<Probe> const sb(new Probe(I::CMYKU, IgcXY(3, 2)));
        db->avc = c.dst;
        sb->avc = c.src;
        for (int x = 0; x < 3; ++x) {
            db->alpha.set(x, 0, 0, c.dstAlpha);
            sb->alpha.set(x, 0, 0, c.srcAlpha);
        }
        IrsRas const dst{IgcSmartPointer<IrsBuf>(db)};
        dst.convertFrom(IrsRasConst(IgcSmartPointerConst<IrsBuf>(sb)), I::DitherNearest);
        EXPECT_EQ(db->alphaFills, c.fills);
        if (c.fills) {
            EXPECT_EQ(db->alphaFillRect, R(0, 0, 3, 2));
            EXPECT_EQ(Sample(db->alphaFillValue, IgcDtBit8Id, 0), c.srcAlpha);
        }
        EXPECT_EQ(db->accesses, 1);  // the colour, by plan
    }
}

// A solid three-alpha source into a one-alpha type keeps the largest.
TEST(IrsRasConvert, ThreeSolidAlphasKeepTheLargest)
{
    IrsRas const src = IrsCreateSolid(IrsSpec(IrsPixelType(I::RGB3A), R(0, 0, 6, 4), 1.0));
    IrsBufSolid a = IrsBufSolid();
    a.setInt(IgcDtBit8Id, 51, 230, 128, 0, 0);
    src.buf()->alphaFill(R(0, 0, 6, 4), a);
    ASSERT_EQ(src.bufRawConst()->alphaValueCase(), I::Solid);
    IrsRas const dst = Make(I::RGB, R(0, 0, 6, 4), true);
    dst.convertFrom(src, I::DitherNearest);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(AlphaAt(dst, IgcXY(x, y), 0), 230);
}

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

// End to end: convertFrom against the expected plan run by hand over the
// same source (with the alpha brought over first, by hand too), for raster
// and solid sources, with and without alpha planes.
TEST(IrsRasConvert, EndToEndMatchesThePlan)
{
    struct Case {
        PT dst, src;
        bool dstAlpha, srcAlpha, solid;
        PT planDst, planSrc;  // the plan convertFrom must use
    } const cases[] = {
        {I::RGB, I::RGBU, true, true, false, I::RGB, I::RGBU},
        {I::RGBU, I::RGB, false, false, false, I::RGBU, I::RGBU},
        {I::RGB16, I::RGB, true, true, false, I::RGB16, I::RGB},
        {I::RGB, I::RGB16, true, true, false, I::RGB, I::RGB16},
        {I::RGB, I::RGB16, false, false, false, I::RGBU, I::RGB16U},
        {I::CMYK, I::RGB, false, true, false, I::CMYK, I::RGB},
        {I::RGB, I::CMYK, true, false, false, I::RGBU, I::CMYKU},
        {I::BW, I::RGB, true, true, false, I::BW, I::RGB},
        {I::BW, I::RGB, false, false, false, I::BWU, I::RGBU},
        {I::RGB, I::xRGB, false, false, false, I::RGBU, I::xRGBU},
        {I::RGB, I::BGR, true, true, false, I::RGB, I::BGR},
        {I::RGB, I::RGBD, false, false, false, I::RGBU, I::RGBDU},
        {I::Matte, I::MatteD, false, false, false, I::Matte, I::MatteD},
        {I::MatteInv, I::Matte, false, false, false, I::MatteInv, I::Matte},
        {I::Matte, I::MatteInv, false, false, false, I::Matte, I::MatteInv},
        {I::CMYK, I::RGB, true, true, true, I::CMYK, I::RGB},
        {I::RGB16, I::BGR, true, false, true, I::RGB16U, I::BGRU},
        {I::MatteInv, I::Matte, false, false, true, I::MatteInv, I::Matte},
    };
    IgcRect const r = R(2, 3, 9, 7);
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(I::Str(c.dst)) + " from " + I::Str(c.src) + (c.solid ? ", solid" : "") +
                     (c.srcAlpha ? ", source alpha" : "") + (c.dstAlpha ? ", destination alpha" : ""));
        IrsRas src;
        if (c.solid) {
            src = IrsCreateSolid(IrsSpec(IrsPixelType(c.src), r, 1.0));
            IrsPixelType const t(c.src);
            IrsBufSolid v = IrsBufSolid(), a = IrsBufSolid();
            for (int k = 0; k < t.numComps(); ++k)
                SetSample(v, t.datatype(), k, Code(t.map(), Spread(3, 1, k)));
            SetSample(a, t.datatype(), 0, Code(t.alphaMap(), 0.8));
            src.buf()->fill(src.buf()->rdim(), v);
            if (c.srcAlpha)
                src.buf()->alphaFill(src.buf()->rdim(), a);
        } else {
            src = Make(c.src, r, c.srcAlpha);
            if (c.srcAlpha)
                Paint(src, Spread, HighAlpha);
            else
                Paint(src, Spread);
        }
        IrsRas const dst = Make(c.dst, r, c.dstAlpha);
        dst.convertFrom(src, I::DitherNearest);

        IrsRas const byHand = Make(c.dst, r, c.dstAlpha);
        if (c.dstAlpha) {
            IrsRas const a = byHand.alphaBuf();
            if (c.srcAlpha) {
                IrsRasConst const sa = c.solid ? IrsRasConst() : src.alphaBuf();
                if (c.solid)
                    a.fill(r, IrsBufSolid(Alpha(src, r.mn())));
                else
                    IrsConvRun(a.bufRawConst()->pixelType().id(), sa.bufRawConst()->pixelType().id(), sa, a, a, r);
            } else {
                IrsBufSolid one = IrsBufSolid();
                one.setOne(IrsPixelType(c.dst).alphaMap());
                a.fill(r, one);
            }
        }
        IrsConvRun(c.planDst, c.planSrc, src, byHand, byHand, r);
        ExpectSame(dst, byHand, r, c.dstAlpha);
    }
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
