// Conversions with colour-management options: when a converter is used, the
// temporaries in its types, solid stores, areas, and the fall-back to the
// conversion by plan.

#include "VccTestKit.h"

using namespace VccTest;
using I = Irs;

namespace {

// Checks that a raster conversion given colour-management options uses a converter only when both
// sides have real, distinct colour spaces and the engine word is not zero, and otherwise gives the
// same samples as the conversion by plan. The tests install a generator, build ramps over this 4
// by 3 rect, convert, and compare raw samples with the complement that TestConverter writes. The
// generator pointer, its call counter and the converter cache are shared by the whole process.
// Absolute counts such as one call therefore need the counter at zero and the cache empty when a
// test begins.
IgcRect const R(IgcXY(0, 0), IgcXY(4, 3));

int Nodes() { return Irs::VccCache()->test_nodeCount(); }

// The sample count comes from the first raster alone, so both must have the same pixel type and
// cover the first one's rect. An ASSERT in here leaves this helper, not the test that called it.
// Alpha planes are not compared.
void ExpectSameSamples(IrsRasConst const& a, IrsRasConst const& b)
{
    int const n = a.bufRawConst()->pixelType().numComps();
    for (int y = int(a.rect().mn().y); y < a.rect().mx().y; ++y)
        for (int x = int(a.rect().mn().x); x < a.rect().mx().x; ++x)
            for (int k = 0; k < n; ++k)
                ASSERT_EQ(Sample(a, x, y, k), Sample(b, x, y, k)) << x << "," << y << "," << k;
}

}  // namespace

TEST(VccConvertFrom, WithoutColourManagementItIsThePlanConversion)
{
    Irs::VccGen = &CountingGenerator;
    auto const rgb = Space(I::CG_RGB);
    // Equal in value to rgb but a separate object, so that in the cases below only the row that
    // repeats rgb has the same object on both sides.
    auto const other = Space(I::CG_RGB);
    auto const matte = Space(I::CG_Matte);
    IgcSmartPointer<VccColorSpace> const none;
    // Each row takes away one condition for using a converter and keeps the others, so a failure
    // names the condition that was not honoured.
    struct Case {
        char const* what;
        IgcSmartPointer<VccColorSpace> dst, src;
        IgcSmartPointer<VccOptions> opt;
    } const cases[] = {
        {"no options", rgb, other, nullptr},
        {"engine word zero", rgb, other, Options(0)},
        {"same space object", rgb, rgb, Options(1)},
        {"no destination space", none, other, Options(1)},
        {"no source space", rgb, none, Options(1)},
        {"matte destination space", matte, other, Options(1)},
        {"matte source space", rgb, matte, Options(1)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        IrsRas const src = Ramp(I::RGB, R, 5, c.src);
        IrsRas const viaOptions = Ramp(I::xBGRU, R, 0, c.dst);
        IrsRas const byPlan = Ramp(I::xBGRU, R, 0, c.dst);
        viaOptions.convertFrom(src, c.opt);
        // The reference result: the same source through the plan with nearest dithering, into a
        // destination that began with the same samples.
        byPlan.convertFrom(src, I::DitherNearest);
        ExpectSameSamples(viaOptions, byPlan);
    }
    // The count is read after all the cases, so one request from any of them would show here.
    EXPECT_EQ(GeneratorCalls.load(), 0);
}

TEST(VccConvertFrom, DistinctEqualSpacesGoThroughAConverter)
{
    Irs::VccGen = &CountingGenerator;
    // Two calls of Space make two objects that compare equal. The choice of a converter goes by
    // identity, not by value, so this pair is converted where a shared object would not be.
    IrsRas const src = Ramp(I::xBGRU, R, 5, Space(I::CG_RGB));
    IrsRas const dst = Ramp(I::xBGRU, R, 0, Space(I::CG_RGB));
    dst.convertFrom(src, Options(1));
    EXPECT_EQ(GeneratorCalls.load(), 1);
    // All four samples are checked, the x sample too, because both rasters are already in the
    // converter's own type. Pixel (1, 0) has 5 + 10 = 15 in sample 0 and must become 240.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(Sample(dst, x, y, k), 255 - RampAt(5, 4, x, y, k)) << x << "," << y << "," << k;
}

TEST(VccConvertFrom, WithoutAGeneratorItFailsAndLeavesTheDestinationAlone)
{
    Irs::VccGen = nullptr;
    IrsRas const src = Ramp(I::RGB, R, 5, Space(I::CG_RGB));
    IrsRas const dst = Ramp(I::RGB, R, 0, Space(I::CG_CMYK));
    // A second ramp with the same seed stands for the destination as it was, since the failure
    // must come before any sample is written.
    IrsRas const before = Ramp(I::RGB, R, 0, nullptr);
    ExpectFailure(Caught([&] { dst.convertFrom(src, Options(1)); }), "Unsupported: No Vcc Converter Generator");
    ExpectSameSamples(dst, before);
    EXPECT_EQ(Nodes(), 0);
    // Rasters that do not meet ask for no converter at all.
    IrsRas const far = Ramp(I::RGB, IgcRect(IgcXY(10, 10), IgcXY(12, 12)), 0, Space(I::CG_RGB));
    // The generator is still null here, so a request for a converter would throw and fail the
    // test.
    far.convertFrom(src, Options(1));
    Irs::VccGen = &CountingGenerator;
    dst.convertFrom(src, Options(1));
    // The failed request left no node behind, so the same rasters now reach the generator, once.
    EXPECT_EQ(GeneratorCalls.load(), 1);
}

TEST(VccConvertFrom, EightBitRgbGoesThroughTheConvertersOwnTypes)
{
    Irs::VccGen = &CountingGenerator;
    // RGB on both sides: through xBGRU and back, so every colour sample is
    // the complement of the source's.
    IrsRas const src = Ramp(I::RGB, R, 5, Space(I::CG_RGB));
    // RGB is an 8-bit type but not the converter's 8-bit type, so neither side can be handed to
    // the converter directly.
    IrsRas const dst = Ramp(I::RGB, R, 0, Space(I::CG_RGB));
    dst.convertFrom(src, Options(1));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(Sample(dst, x, y, k), 255 - RampAt(5, 4, x, y, k)) << x << "," << y << "," << k;

    // A destination already in xBGRU receives the converter's rows itself.
    IrsRas const direct = Ramp(I::xBGRU, R, 0, Space(I::CG_RGB));
    IgcSmartPointer<VccConverter> const c = Irs::FindCreate(direct.bufRawConst()->colorSpace(),
                                                            src.bufRawConst()->colorSpace(), Options(1));
    // The cast holds only because CountingGenerator, installed above, makes nothing but
    // TestConverter objects.
    auto& t = static_cast<TestConverter&>(*c);
    // The key equals that of the first conversion, so the cache gives back the same converter,
    // with the rows of that conversion still recorded.
    t.calls.clear();
    direct.convertFrom(src, c);
    IrsTAccessConst<IgcDtBit8Id> acc;
    // Gives the address of the destination's first pixel. Equality with the first recorded row
    // proves that the converter wrote into the store itself and not into a temporary.
    acc.access(direct.bufRawConst(), R, R.mn());
    ASSERT_EQ(t.calls.size(), 3u);
    EXPECT_EQ(t.calls[0].dst, acc.ptr());
    acc.unaccess();
}

TEST(VccConvertFrom, BothTemporariesTakeTheDestinationsSampleWidth)
{
    Irs::VccGen = &CountingGenerator;
    // The factor 257 is 65535 / 255, which carries full scale in 8 bits to full scale in 16, so 30
    // becomes 7710 and its 16-bit complement is 57825.
    struct Case {
        I::PixelTypeId dst, src;
        int value;   // each source colour sample, raw
        int expect;  // each destination colour sample, raw
    } const cases[] = {
        // 30 * 257 in 16 bits is 30 in 8: the converter works in 8 bits.
        {I::xBGRU, I::RGB16U, 30 * 257, 255 - 30},
        // 30 in 8 bits is 30 * 257 in 16: the converter works in 16 bits.
        {I::RGB16U, I::xBGRU, 30, 65535 - 30 * 257},
        {I::RGB, I::RGB16U, 30 * 257, 255 - 30},
        {I::RGB16U, I::RGB, 30, 65535 - 30 * 257},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(I::Str(c.dst)) + " <- " + I::Str(c.src));
        IrsRas const src = Ramp(c.src, R, 0, Space(I::CG_RGB));
        // One value in every sample makes the result independent of the order of the colours in
        // the two types.
        src.fill(c.value, c.value, c.value, c.value, 0);
        IrsRas const dst = Ramp(c.dst, R, 0, Space(I::CG_RGB));
        dst.convertFrom(src, Options(1));
        // Finds where the colours begin: red at index 0 means samples 0 to 2, otherwise an x
        // sample comes first and the colours are samples 1 to 3.
        int const first = IrsPixelType(c.dst).index(I::SemRGB_R) == 0 ? 0 : 1;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                for (int k = first; k < first + 3; ++k)
                    ASSERT_EQ(Sample(dst, x, y, k), c.expect) << x << "," << y << "," << k;
    }
}

TEST(VccConvertFrom, TwoSolidRastersConvertOneValueAndStaySolid)
{
    Irs::VccGen = &CountingGenerator;
    IrsRas src = IrsCreateSolid(IrsSpec(IrsPixelType(I::xBGRU), R, 1.0));
    src.fill(0, 10, 20, 30, 0);
    src.buf()->mutateColorSpace(Space(I::CG_RGB));
    IrsRas dst = IrsCreateSolid(IrsSpec(IrsPixelType(I::xBGRU), R, 1.0));
    dst.buf()->mutateColorSpace(Space(I::CG_RGB));
    // Fetched before the conversion so that the test holds the converter whose calls it counts.
    IgcSmartPointer<VccConverter> const c = Irs::FindCreate(dst.bufRawConst()->colorSpace(),
                                                            src.bufRawConst()->colorSpace(), Options(1));
    auto& t = static_cast<TestConverter&>(*c);
    dst.convertFrom(src, c);
    ASSERT_EQ(t.calls.size(), 1u);
    // The rect has twelve pixels, but one stored value needs only one pixel converted.
    EXPECT_EQ(t.calls[0].count, 1);
    EXPECT_TRUE(dst.bufRawConst()->isSolid());
    // 255 - 10 = 245 and, below, 255 - 30 = 225. They are read at opposite corners because the one
    // value answers for every pixel.
    EXPECT_EQ(Sample(dst, 3, 2, 1), 245);
    EXPECT_EQ(Sample(dst, 0, 0, 3), 225);
}

TEST(VccConvertFrom, TheAreaFormConvertsOnlyTheAreaInsideBothRasters)
{
    Irs::VccGen = &CountingGenerator;
    IrsRas const src = Ramp(I::xBGRU, R, 5, Space(I::CG_RGB));
    IrsRas const dst = Ramp(I::xBGRU, R, 0, Space(I::CG_RGB));
    // This area misses both rasters, so the call must return before it asks for a converter, and
    // the count stays at zero.
    dst.convertFrom(IgcRectArea(IgcRect(IgcXY(20, 20), IgcXY(30, 30))), src, Options(1));
    EXPECT_EQ(GeneratorCalls.load(), 0);
    IgcRectArea area(IgcRect(IgcXY(0, 0), IgcXY(1, 1)));
    // Reaches far beyond the rasters, and only its corner pixel (3, 2) lies inside them.
    area |= IgcRect(IgcXY(3, 2), IgcXY(9, 9));
    dst.convertFrom(area, src, Options(1));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            bool const in = (x == 0 && y == 0) || (x == 3 && y == 2);
            // At (3, 2) the source holds 5 + 110 + 2 = 117, which becomes 138. Pixels outside the
            // area keep their own ramp.
            ASSERT_EQ(Sample(dst, x, y, 2), in ? 255 - RampAt(5, 4, x, y, 2) : RampAt(0, 4, x, y, 2)) << x << "," << y;
        }
    // An empty converter pointer is an error and does not fall back to the plan.
    ExpectFailure(Caught([&] { dst.convertFrom(src, IgcSmartPointer<VccConverter>()); }),
                  "Internal Logic Error: IrsRas::convertFrom: no converter");
}

TEST(VccConvertFrom, TheSourcesAlphaReachesTheDestinationThroughTheTemporaries)
{
    Irs::VccGen = &CountingGenerator;
    // Builds an opaque raster of one grey with an alpha plane. Each call makes a new colour space
    // object, without which the two rasters would be converted by plan.
    auto const make = [](int seed) {
        IrsRas r = IrsCreateRasterAlpha(IrsSpec(IrsPixelType(I::RGB), R, 1.0), nullptr, IgcXY(0, 0), IgcXY(0, 0));
        r.fill(seed, seed, seed, 0, 0);
        r.alphaFill(R, 255);
        r.buf()->mutateColorSpace(Space(I::CG_RGB));
        return r;
    };
    IrsRas const src = make(0);
    // Opaque (10, 20, 30) in the even columns, transparent black in the odd.
    for (int x = 0; x < 4; ++x) {
        IgcRect const column(IgcXY(x, 0), IgcXY(x + 1, 3));
        if (x % 2 == 0) {
            src.fill(column, 10, 20, 30, 0, 0);
        } else {
            src.fill(column, 0, 0, 0, 0, 0);
            src.alphaFill(column, 0);
        }
    }
    // Starts at 99 and opaque, values that differ from each colour expected below and from the
    // alpha of the odd columns, so samples left unwritten are noticed.
    IrsRas const dst = make(99);
    dst.convertFrom(src, Options(1));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            // Plans carry colour between the U and premultiplied types as it
            // is; the converter complements it.
            bool const opaque = x % 2 == 0;
            // Transparent black becomes 255 with alpha still 0, so the converted colour is not
            // limited by the alpha.
            EXPECT_EQ(Sample(dst, x, y, 0), opaque ? 245 : 255);
            EXPECT_EQ(Sample(dst, x, y, 2), opaque ? 225 : 255);
            EXPECT_EQ(Sample(dst.alphaBuf(), x, y, 0), opaque ? 255 : 0);
        }
}
