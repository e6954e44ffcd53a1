// The bridge's classes: colour spaces and options by value, the converter's
// pixel types, its block loop and its run over two rasters.

#include "VccTestKit.h"

#include "Irs/IrsCreate.h"

using namespace VccTest;
using I = Irs;

namespace {

// A space that compares by a number of its own, and hashes it.
class NumberedSpace : public VccColorSpace {
public:
    // The number may be negative; it takes part in both the comparison and the hash.
    NumberedSpace(ColorGroup g, int n) : VccColorSpace(g), n_(n) {}

protected:
    // A space of another class makes the cast null and compares unequal. The group is not looked
    // at here, yet the test below expects 3 in RGB and 3 in CMYK to differ, so that comparison
    // belongs to the base class.
    bool equals_(VccColorSpace const& o) const override
    {
        auto const* other = dynamic_cast<NumberedSpace const*>(&o);
        return other && other->n_ == n_;
    }
    // Built from the same number that equals_ compares, so equal spaces have equal hashes. A value
    // of -1 wraps to 0xFFFFFFFF.
    uint32_t hash_() const override { return uint32_t(n_); }

private:
    int n_;
};

// Adds nothing but a different dynamic type, which is what the comparison of options has to
// notice.
class OtherOptions : public VccOptions {
public:
    using VccOptions::VccOptions;
};

}  // namespace

TEST(VccColorSpace, BaseSpacesCompareAndHashByGroup)
{
    struct Case {
        I::ColorGroup a, b;
        bool equal;
    } const cases[] = {
        {I::CG_RGB, I::CG_RGB, true}, {I::CG_CMYK, I::CG_CMYK, true}, {I::CG_RGB, I::CG_CMYK, false},
        {I::CG_Mono, I::CG_Matte, false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(I::Str(c.a)) + " vs " + I::Str(c.b));
        VccColorSpace const a(c.a), b(c.b);
        EXPECT_EQ(a == b, c.equal);
        EXPECT_EQ(a != b, !c.equal);
        // A base space adds nothing of its own to the hash, so only the group number is left.
        EXPECT_EQ(a.hash(), uint32_t(c.a));
    }
    EXPECT_STREQ(VccColorSpace(I::CG_RGB).name(), "VccColorSpace");
    // hash = hash_ * 131 + group, wrapping in 32 bits.
    EXPECT_EQ(NumberedSpace(I::CG_CMYK, 7).hash(), 7u * 131u + 2u);
    // The product wraps: 0xFFFFFFFF counts as -1, so the result is -131 + 1 = -130, or 4294967166
    // unsigned.
    EXPECT_EQ(NumberedSpace(I::CG_RGB, -1).hash(), 0xFFFFFFFFu * 131u + 1u);
    EXPECT_TRUE(NumberedSpace(I::CG_RGB, 3) == NumberedSpace(I::CG_RGB, 3));
    EXPECT_FALSE(NumberedSpace(I::CG_RGB, 3) == NumberedSpace(I::CG_RGB, 4));
    // The same number in two groups, which equals_ alone would call equal.
    EXPECT_FALSE(NumberedSpace(I::CG_RGB, 3) == NumberedSpace(I::CG_CMYK, 3));

    // Indexed by the group's value: RGB is 1 and has 3 components, CMYK is 2 and has 4. A group
    // added to the enum needs an entry here, or the loop reads past the end.
    int const comps[] = {0, 3, 4, 1, 1, 0, 0};
    for (int g = I::NoColorGroup; g < I::MaxColorGroup; ++g)
        EXPECT_EQ(VccColorSpace(I::ColorGroup(g)).comps(), comps[g]) << I::Str(I::ColorGroup(g));
}

TEST(VccOptions, EqualOnlyForOneClassAndOneEngineWord)
{
    VccOptions const a(5), b(5), c(6);
    OtherOptions const other(5);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_FALSE(a == other);
    // Asked in both directions, because a check made only from the left operand's class could
    // accept one order and refuse the other.
    EXPECT_FALSE(other == a);
    // The quality is read out of the engine word itself, and zero means Draft.
    EXPECT_EQ(VccOptions(0).quality(), I::Draft);
    EXPECT_EQ(VccOptions(I::Best).quality(), I::Best);
}

TEST(VccConverter, PixelTypesFollowTheGroups)
{
    struct Case {
        I::ColorGroup dst, src;
        I::PixelTypeId d8, dOther, s8, sOther;
    } const cases[] = {
        {I::CG_RGB, I::CG_CMYK, I::xBGRU, I::RGB16U, I::CMYKU, I::CMYK16U},
        {I::CG_CMYK, I::CG_RGB, I::CMYKU, I::CMYK16U, I::xBGRU, I::RGB16U},
    };
    for (Case const& c : cases) {
        TestConverter t(Space(c.dst), Space(c.src), Options(1));
        // Only a width of exactly 8 selects the 8-bit type. Every other width listed, smaller ones
        // included, gets the 16-bit type.
        for (int bits : {8, 1, 2, 4, 16, 64}) {
            SCOPED_TRACE(bits);
            EXPECT_EQ(t.dstPixel(bits), bits == 8 ? c.d8 : c.dOther);
            EXPECT_EQ(t.srcPixel(bits), bits == 8 ? c.s8 : c.sOther);
        }
    }
    TestConverter t(Space(I::CG_RGB), Space(I::CG_RGB), Options(1));
    // The two-argument form replaces the type for one width on one side. The 16-bit destination
    // type must stay RGB16U after this.
    t.dstPixel(8, I::BGRxU);
    t.srcPixel(16, I::BGR16U);
    EXPECT_EQ(t.dstPixel(8), I::BGRxU);
    EXPECT_EQ(t.dstPixel(16), I::RGB16U);
    EXPECT_EQ(t.srcPixel(16), I::BGR16U);
}

TEST(VccConverter, OtherGroupsAreRefusedAndReleased)
{
    IgcSmartPointer<VccColorSpace> const rgb = Space(I::CG_RGB);
    IgcSmartPointer<VccOptions> const opt = Options(1);
    for (I::ColorGroup g : {I::CG_Mono, I::CG_Matte, I::CG_Pure, I::CG_Index, I::NoColorGroup}) {
        SCOPED_TRACE(I::Str(g));
        IgcSmartPointer<VccColorSpace> const bad = Space(g);
        ExpectFailure(Caught([&] { TestConverter t(bad, rgb, opt); }), "Unsupported: Unexpected Irs::ColorGroup");
        // The bad space is now the source, so the refusal must also come when the destination has
        // already been accepted.
        ExpectFailure(Caught([&] { TestConverter t(rgb, bad, opt); }), "Unsupported: Unexpected Irs::ColorGroup");
        // A constructor that throws gets no destructor call for its object, so a reference it
        // failed to give back would be lost for good. A count of one means that only the local
        // pointer is left.
        EXPECT_EQ(bad->refCount(), 1);
    }
    // Read after ten failed constructions, so even one leaked reference would show.
    EXPECT_EQ(rgb->refCount(), 1);
    EXPECT_EQ(opt->refCount(), 1);
}

TEST(VccConverter, BlockLoopCallsOnceARowAdvancingByTheRowIncrements)
{
    TestConverter t(Space(I::CG_RGB), Space(I::CG_RGB), Options(1));
    // The row increments, 40 and 24, are larger than the 20 samples of a packed row of 5 pixels. A
    // loop that advanced by the width would give other addresses.
    unsigned char dst[3 * 40] = {};
    unsigned char src[3 * 24] = {};
    // A height of zero, and a negative one below, must make no call at all.
    t.convert2_(5, 0, dst, 40, src, 24);
    EXPECT_TRUE(t.calls.empty());
    t.convert2_(5, -2, dst, 40, src, 24);
    EXPECT_TRUE(t.calls.empty());
    t.convert2_(5, 3, dst, 40, src, 24);
    ASSERT_EQ(t.calls.size(), 3u);
    for (int y = 0; y < 3; ++y) {
        // The third row starts at dst + 80 and src + 48.
        EXPECT_EQ(t.calls[y].dst, dst + 40 * y);
        EXPECT_EQ(t.calls[y].src, src + 24 * y);
        EXPECT_EQ(t.calls[y].count, 5);
    }
    unsigned short d16[2 * 12] = {};
    unsigned short s16[2 * 9] = {};
    t.calls.clear();
    t.convert2_(3, 2, d16, 12, s16, 9);
    ASSERT_EQ(t.calls.size(), 2u);
    // Increments count samples, not bytes: 12 here moves the pointer by 24 bytes.
    EXPECT_EQ(t.calls[1].dst, d16 + 12);
    EXPECT_EQ(t.calls[1].src, s16 + 9);
}

TEST(VccConverter, ConvertRunsOverTheCommonRectInPackedRows)
{
    // The second field is the full scale of the type, from which the converter subtracts each
    // sample.
    struct Case {
        I::PixelTypeId type;
        int max;
    } const cases[] = {{I::xBGRU, 255}, {I::RGB16U, 65535}};
    for (Case const& c : cases) {
        SCOPED_TRACE(I::Str(c.type));
        TestConverter t(Space(I::CG_RGB), Space(I::CG_RGB), Options(1));
        IrsRas dst = Ramp(c.type, IgcRect(IgcXY(0, 0), IgcXY(6, 4)), 1, nullptr);
        // The source starts at (2, 1) and is 7 pixels wide, so it overhangs the destination on the
        // right and leaves a border at the left, top and bottom.
        IrsRas const src = Ramp(c.type, IgcRect(IgcXY(2, 1), IgcXY(9, 3)), 3, nullptr);
        t.convert(dst, src);
        // One block call: rows of the common rect (2,1)-(6,3), 4 pixels each.
        ASSERT_EQ(t.calls.size(), 2u);
        EXPECT_EQ(t.calls[0].count, 4);
        int const n = IrsPixelType(c.type).numComps();
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                for (int k = 0; k < n; ++k) {
                    bool const inside = x >= 2 && y >= 1 && y < 3;
                    // The source ramp counts from its own corner, hence x - 2 and y - 1. Pixel (2,
                    // 1) holds 3 + k there, so its sample 0 becomes 252 in 8 bits. Pixels outside
                    // keep the destination's ramp with seed 1.
                    int const want = inside ? c.max - RampAt(3, 7, x - 2, y - 1, k) : RampAt(1, 6, x, y, k);
                    ASSERT_EQ(Sample(dst, x, y, k), want) << x << "," << y << "," << k;
                }
    }
}

TEST(VccConverter, ConvertRefusesRastersOutsideItsTypes)
{
    TestConverter t(Space(I::CG_RGB), Space(I::CG_RGB), Options(1));
    IgcRect const r(IgcXY(0, 0), IgcXY(2, 2));
    IrsRas x8 = Ramp(I::xBGRU, r, 0, nullptr);
    IrsRas rgb = Ramp(I::RGB, r, 0, nullptr);
    IrsRas x16 = Ramp(I::RGB16U, r, 0, nullptr);
    std::string const wrong = "Internal Logic Error: VccConverter::convert: rasters not in the converter's pixel types";
    // One side is wrong at a time, first the destination and then the source, so each check is
    // tested alone.
    ExpectFailure(Caught([&] { t.convert(rgb, x8); }), wrong);
    ExpectFailure(Caught([&] { t.convert(x8, rgb); }), wrong);
    // The width comes from the destination: a 16-bit source under an 8-bit
    // destination is not the converter's 8-bit source type.
    ExpectFailure(Caught([&] { t.convert(x8, x16); }), wrong);
    // The types are checked before the first row is converted, so a refused call has written
    // nothing through the converter.
    EXPECT_TRUE(t.calls.empty());
    // Rects that do not meet: nothing is looked at.
    IrsRas far = Ramp(I::RGB, IgcRect(IgcXY(5, 5), IgcXY(6, 6)), 0, nullptr);
    // This destination has the RGB type refused above, yet nothing is thrown, because the rects
    // are compared before the types.
    t.convert(far, x8);
    EXPECT_TRUE(t.calls.empty());
}

TEST(VccConverter, TwoSolidStoresConvertTheOneValueWhenTheWholeStoreIsCovered)
{
    TestConverter t(Space(I::CG_RGB), Space(I::CG_RGB), Options(1));
    IgcRect const r(IgcXY(0, 0), IgcXY(3, 2));
    IrsRas dst = IrsCreateSolid(IrsSpec(IrsPixelType(I::xBGRU), r, 1.0));
    // Larger than the destination on all sides, so the whole destination store is covered and its
    // one value can be replaced.
    IrsRas src = IrsCreateSolid(IrsSpec(IrsPixelType(I::xBGRU), IgcRect(IgcXY(-1, -1), IgcXY(5, 5)), 1.0));
    src.fill(0, 10, 20, 30, 0);
    t.convert(dst, src);
    // Row by row this would be two calls of 3 pixels. A single call of one pixel shows that only
    // the stored value was converted.
    ASSERT_EQ(t.calls.size(), 1u);
    EXPECT_EQ(t.calls[0].count, 1);
    EXPECT_TRUE(dst.bufRawConst()->isSolid());
    EXPECT_EQ(Sample(dst, 2, 1, 1), 245);
    EXPECT_EQ(Sample(dst, 0, 0, 3), 225);
}

TEST(VccConverter, ASolidDestinationCoveredInPartIsRasterizedFirst)
{
    TestConverter t(Space(I::CG_RGB), Space(I::CG_RGB), Options(1));
    IgcRect const whole(IgcXY(0, 0), IgcXY(4, 3));
    // A standard store can hold one value now and become a raster later, which this test needs.
    IrsRas dst = IrsCreateStandard(IrsSpec(IrsPixelType(I::xBGRU), whole, 1.0), nullptr);
    dst.fill(0, 1, 2, 3, 0);
    // The case means nothing unless the store is really solid before the conversion.
    ASSERT_TRUE(dst.bufRawConst()->isSolid());
    // Covers 4 of the 12 pixels, so a single value can no longer describe the destination
    // afterwards.
    IrsRas src = IrsCreateSolid(IrsSpec(IrsPixelType(I::xBGRU), IgcRect(IgcXY(1, 1), IgcXY(3, 3)), 1.0));
    src.fill(0, 10, 20, 30, 0);
    t.convert(dst, src);
    EXPECT_FALSE(dst.bufRawConst()->isSolid());
    // The solid source is handed over as packed rows of its one value.
    ASSERT_EQ(t.calls.size(), 2u);
    // Two rows of 2 pixels: once the destination is a raster, the source's one value is no longer
    // converted just once.
    EXPECT_EQ(t.calls[0].count, 2);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            bool const inside = x >= 1 && x < 3 && y >= 1;
            // Inside, 10 becomes 245. Outside, the old value 1 must still be there, so rasterizing
            // has to spread the old value over the store before the converter writes.
            EXPECT_EQ(Sample(dst, x, y, 1), inside ? 245 : 1) << x << "," << y;
            EXPECT_EQ(Sample(dst, x, y, 3), inside ? 225 : 3) << x << "," << y;
        }
}
