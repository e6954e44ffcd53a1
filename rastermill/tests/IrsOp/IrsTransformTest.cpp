// Area transforms: the apply1/apply2 glue, chains and the NxN source spec,
// through recording kinds whose effect on pixels is easy to tell.

#include "IrsOp/IrsTransform.h"

#include "Irs/IrsConfig.h"
#include "Irs/IrsCreate.h"

#include "IrsRasCopyTestRaster.h"
#include "IrsTestThrown.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using IrsRasCopyTest::MakeNormal;

IgcRect R(int x0, int y0, int x1, int y1) { return IgcRect(IgcXY(x0, y0), IgcXY(x1, y1)); }

// One Log can be shared by several members of a chain, so the order of calls across the whole
// chain can be checked. The transforms keep a plain pointer to it, so the Log has to outlive them.
// Only srcSpec_ adds to bounds, while apply1_ adds to calls as well, so the two vectors stop
// matching index by index once apply1_ has run.
struct Log {
    std::vector<std::string> calls;
    std::vector<IgcRect> bounds;
};

// In place: adds `add` to every 8-bit sample; its source spec grows the rect
// by `grow` on the right.
class AddInPlace : public IrsTransform {
public:
    AddInPlace(Log* log, int add, int grow = 0) : log_(log), add_(add), grow_(grow) {}
    IrsSpec srcSpec_(IrsSpec const& d, IgcRect const& bound) const override
    {
        log_->calls.push_back("src" + std::to_string(add_));
        log_->bounds.push_back(bound);
        IrsSpec s = d;
        s.rect(IgcRect::FromCorners(d.rect().mn(), d.rect().mx() + IgcXY(grow_, 0)));
        return s;
    }
    bool isInPlace_(IrsSpec const&, IrsSpec const&, IgcRect const&) const override { return true; }
    void apply1_(IrsRas& ras, IrsSpec const&, IgcRect const&) const override
    {
        log_->calls.push_back("apply1_" + std::to_string(add_));
        // A second handle on the same store, so what is filled through r shows in ras; the store
        // pointer stays as it was.
        IrsRas const r = ras;
        for (int y = r.rect().mn().y; y < r.rect().mx().y; ++y)
            for (int x = r.rect().mn().x; x < r.rect().mx().x; ++x) {
                IrsPixelValue v = r.pixelValue(IgcUnitSquare(IgcXY(x, y)));
                IrsBufSolid s;
                // The sum goes in as an 8-bit value and is not clamped here, so tests pick samples
                // and addends that stay within 255, such as 12 + 111 = 123.
                s.setInt(IgcDtBit8Id, int(v.color().c(0)) + add_, 0, 0, 0, 0);
                r.fill(IgcRect(IgcXY(x, y), IgcXY(x + 1, y + 1)), s);
            }
    }

private:
    Log* log_;
    int add_;
    int grow_;
};

// From a source: the destination becomes the source plus `add`.
class AddFrom : public AddInPlace {
public:
    using AddInPlace::AddInPlace;
    bool isInPlace_(IrsSpec const&, IrsSpec const&, IgcRect const&) const override { return false; }
    void apply1_(IrsRas& ras, IrsSpec const& spec, IgcRect const& bound) const override
    {
        // Goes past AddInPlace to the base version, which throws. Without this override the
        // inherited apply1_ would quietly add in place, although isInPlace_ says no.
        IrsTransform::apply1_(ras, spec, bound);
    }
    void apply2_(IrsRas const& dst, IrsRasConst const& src, IgcRect const& bound) const override
    {
        dst.copyFrom(src);
        IrsRas d = dst;
        // The qualified call skips this class's own apply1_, which would throw. It also logs
        // "apply1_" with the addend, as an in-place member does.
        AddInPlace::apply1_(d, IrsSpecOf(dst), bound);
    }
};

// The half width ignores its argument and stays 2, so a source rect grows by 2 on each side
// whatever the scale.
class Half : public IrsTransformNxN {
    int halfK_(double) const override { return 2; }
};

// The value depends on the absolute pixel position, not on the offset within r: with base 1, pixel
// (1, 1) holds 1 + 1 + 10 = 12 wherever the rect starts. A copy that shifts pixels therefore shows
// up as a wrong value.
IrsRas Gray(IgcRect const& r, int base)
{
    IrsRas ras = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::BW), r, 1.0), {});
    for (int y = r.mn().y; y < r.mx().y; ++y)
        for (int x = r.mn().x; x < r.mx().x; ++x)
            ras.fill(IgcRect(IgcXY(x, y), IgcXY(x + 1, y + 1)), base + x + 10 * y, 0, 0, 0, 0);
    return ras;
}

// Reads component 0 as 8 bits; the tests read 16-bit rasters through s(0) instead.
int At(IrsRasConst const& r, int x, int y)
{
    IrsPixelValue v = r.pixelValue(IgcUnitSquare(IgcXY(x, y)));
    return int(v.color().c(0));
}

TEST(IrsTransformList, EmptyListIsTheIdentity)
{
    IrsTransformList list;
    IrsSpec const d(IrsPixelType(Irs::BW), R(1, 2, 5, 6), 0.5);
    // The bound (0, 0)-(3, 3) cuts across d's rect, yet the spec comes back unclipped.
    EXPECT_EQ(list.srcSpec_(d, R(0, 0, 3, 3)), d);
    EXPECT_TRUE(list.isInPlace_(d, d, R(0, 0, 3, 3)));

    IrsRas ras = Gray(R(0, 0, 3, 2), 1);
    IrsBuf const* before = ras.bufRawConst();
    // The spec asked for differs in type, rect and scale, and is ignored: with no members apply1_
    // leaves the raster alone. Reshaping to the spec is what the public apply1 does.
    list.apply1_(ras, IrsSpec(IrsPixelType(Irs::RGB), R(0, 0, 9, 9), 2.0), R(0, 0, 1, 1));
    EXPECT_EQ(ras.bufRawConst(), before);
    EXPECT_EQ(At(ras, 2, 1), 13);

    IrsRas dst = Gray(R(0, 0, 3, 2), 100);
    // The source starts at x = 1, so column 0 of dst keeps its 100, while (1, 1) becomes 1 + 1 +
    // 10 = 12. The one-pixel bound does not limit the copy.
    list.apply2_(dst, Gray(R(1, 0, 5, 2), 1), R(0, 0, 1, 1));
    EXPECT_EQ(At(dst, 0, 0), 100);
    EXPECT_EQ(At(dst, 1, 1), 12);
    EXPECT_EQ(At(dst, 2, 0), 3);
}

TEST(IrsTransformList, OneMemberBehavesLikeTheMember)
{
    for (bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace);
        Log log;
        IgcSmartPointer<IrsTransform> m(inPlace ? static_cast<IrsTransform*>(new AddInPlace(&log, 5))
                                                : static_cast<IrsTransform*>(new AddFrom(&log, 5)));
        IrsTransformList list;
        list.pushLast(m);
        IrsRas const src = Gray(R(0, 0, 4, 3), 1);
        IrsRas const a = Gray(R(0, 0, 4, 3), 0), b = Gray(R(0, 0, 4, 3), 0);
        list.apply2_(a, src, R(0, 0, 1, 1));
        m->apply2(b, src, R(0, 0, 1, 1));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(At(a, x, y), At(b, x, y));
                // Comparing with the formula as well catches the case where list and member agree
                // on a wrong value; (3, 2) must give 1 + 3 + 20 + 5 = 29.
                EXPECT_EQ(At(a, x, y), 1 + x + 10 * y + 5);
                EXPECT_EQ(At(src, x, y), 1 + x + 10 * y);  // the source is never written
            }
    }
}

TEST(IrsTransformList, SpecArrayIsBuiltFromTheBackWithOneBound)
{
    Log log;
    IrsTransformList list;
    // The growths 1, 2 and 4 add up differently for every subset of members, so the final width
    // tells which of them took part.
    list.pushLast(new AddInPlace(&log, 1, 1));
    list.pushLast(new AddInPlace(&log, 2, 2));
    list.pushFirst(new AddInPlace(&log, 3, 4));  // applied first
    IrsSpec const d(IrsPixelType(Irs::BW), R(0, 0, 10, 10), 1.0);
    IgcRect const bound = R(-7, -7, 7, 7);
    IrsSpec const s0 = list.srcSpec_(d, bound);
    // Each member is asked with the spec its successor wanted, so the right edge goes from 10 to
    // 12, 13 and then 17.
    EXPECT_EQ(s0.rect(), R(0, 0, 17, 10));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"src2", "src1", "src3"}));
    for (IgcRect const& b : log.bounds)
        EXPECT_EQ(b, bound);
}

TEST(IrsTransformList, InPlaceChainRunsEveryMemberOnTheRaster)
{
    Log log;
    IrsTransformList list;
    list.pushLast(new AddInPlace(&log, 1));
    // This member throws from apply1_, so the chain only gets through if it is given a separate
    // source by way of apply2_.
    list.pushLast(new AddFrom(&log, 10));
    list.pushLast(new AddInPlace(&log, 100));
    IrsRas ras = Gray(R(0, 0, 3, 2), 0);
    IrsSpec const spec = IrsSpecOf(ras);
    list.apply1_(ras, spec, R(0, 0, 1, 1));
    EXPECT_EQ(IrsSpecOf(ras), spec);
    // The addends 1, 10 and 100 each own a decimal digit, so a member skipped or run twice can be
    // read off the sum.
    EXPECT_EQ(At(ras, 2, 1), 12 + 111);

    // Through apply2 with two or more members: the working raster chain.
    IrsRas const dst = Gray(R(0, 0, 3, 2), 0);
    list.apply2_(dst, Gray(R(0, 0, 3, 2), 0), R(0, 0, 1, 1));
    EXPECT_EQ(At(dst, 1, 1), 11 + 111);
}

TEST(IrsTransform, Apply1OnAKindThatIsNotInPlaceRefuses)
{
    Log log;
    AddFrom t(&log, 1);
    IrsRas ras = Gray(R(0, 0, 2, 2), 0);
    // The spec is already met, so no conversion is involved and the text comes from the base
    // apply1_ that AddFrom forwards to.
    EXPECT_EQ(IrsTest::Thrown([&] { t.apply1(ras, IrsSpecOf(ras), R(0, 0, 1, 1)); }),
              "Internal Logic Error: IrsTransform virtual not defined");
}

TEST(IrsTransform, Apply1KeepsTheStoreWhenTheSpecIsMet)
{
    Log log;
    AddInPlace t(&log, 1);
    IrsRas ras = Gray(R(0, 0, 2, 2), 0);
    IrsBuf const* before = ras.bufRawConst();
    t.apply1(ras, IrsSpecOf(ras), R(0, 0, 1, 1));
    EXPECT_EQ(ras.bufRawConst(), before);
    EXPECT_EQ(At(ras, 1, 1), 12);
}

TEST(IrsTransform, Apply1ReshapesToTheAskedSpec)
{
    Log log;
    AddInPlace t(&log, 1);
    for (bool solid : {false, true}) {
        SCOPED_TRACE(solid);
        std::string const thrown = IrsTest::Thrown([&] {
        IrsRas ras = solid ? IrsCreateSolid(IrsPixelValue(IrsPixelType(Irs::BW), 7, 0, 0, 0, 0), R(0, 0, 2, 2), 1.0)
                           : Gray(R(0, 0, 2, 2), 0);
        // Type, rect and scale all change at once, and column 2 lies outside the original raster.
        IrsSpec const want(IrsPixelType(Irs::BW16), R(0, 0, 3, 2), 2.0);
        if (solid) {
            // A solid kind stays solid: the in-place step here does nothing.
            Log l2;
            class Nothing : public AddInPlace {
            public:
                using AddInPlace::AddInPlace;
                void apply1_(IrsRas&, IrsSpec const&, IgcRect const&) const override {}
            } n(&l2, 0);
            n.apply1(ras, want, R(0, 0, 1, 1));
            EXPECT_TRUE(IrsBuf::IsSolid(ras.bufRawConst()->valueCase()));
            // Widening 8 bits to 16 multiplies by 257, which repeats the byte: 7 becomes 1799, or
            // 0x0707. The pixel is in the added column, where a solid has its value too.
            EXPECT_EQ(ras.pixelValue(IgcUnitSquare(IgcXY(2, 1))).color().s(0), 7 * 257);
        } else {
            t.apply1(ras, want, R(0, 0, 1, 1));
            EXPECT_TRUE(IrsBuf::IsRaster(ras.bufRawConst()->valueCase()));
            IrsPixelValue v = ras.pixelValue(IgcUnitSquare(IgcXY(1, 1)));
            // Pixel (1, 1) starts at 11 and gains 1; 12 widened is 3084.
            EXPECT_EQ(v.color().s(0), 12 * 257);
        }
        EXPECT_EQ(IrsSpecOf(ras), want);
        });
        EXPECT_EQ(thrown, "");
    }
}

TEST(IrsTransform, Apply1KeepsTheRasterWhenTheConversionFails)
{
    class Nothing : public AddInPlace {
    public:
        using AddInPlace::AddInPlace;
        // Doing nothing here leaves the conversion as the one step that can throw.
        void apply1_(IrsRas&, IrsSpec const&, IgcRect const&) const override {}
    };
    Log log;
    Nothing const n(&log, 0);
    IrsRas ras = Gray(R(0, 0, 2, 2), 3);
    IrsBuf const* before = ras.bufRawConst();
    // Grey does not match onto a palette (8-bit RGB sources only).
    std::string const thrown =
        IrsTest::Thrown([&] { n.apply1(ras, IrsSpec(IrsPixelType(Irs::Index), R(0, 0, 2, 2), 1.0), R(0, 0, 1, 1)); });
    EXPECT_NE(thrown, "");
    // The handle must still refer to the old store, and that store must be unchanged: 3 + 1 + 10 =
    // 14.
    EXPECT_EQ(ras.bufRawConst(), before);
    EXPECT_EQ(At(ras, 1, 1), 14);
}

TEST(IrsTransform, Apply2InPlaceWorksOnACopyAndConverts)
{
    Log log;
    AddInPlace t(&log, 3);
    IrsRas const src = Gray(R(0, 0, 3, 3), 0);
    // This rect overlaps the source only in (1, 1)-(3, 3), so pixel (3, 3) can show that the rest
    // of dst is left alone.
    IrsRas const dst = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::BW16), R(1, 1, 4, 4), 1.0), {});
    dst.fill(5, 0, 0, 0, 0);
    t.apply2(dst, src, R(0, 0, 1, 1));
    EXPECT_EQ(At(src, 2, 2), 22);
    // The source's 22 plus 3 is 25, widened to 6425. The 5 below is not widened, because fill
    // stored it directly as a 16-bit value.
    EXPECT_EQ(dst.pixelValue(IgcUnitSquare(IgcXY(2, 2))).color().s(0), 25 * 257);
    EXPECT_EQ(dst.pixelValue(IgcUnitSquare(IgcXY(3, 3))).color().s(0), 5);  // outside the source
}

TEST(IrsTransformNxN, SourceSpecIsGrownThenClipped)
{
    Half h;
    IrsSpec const d(IrsPixelType(Irs::BW), R(0, 0, 10, 10), 1.0);
    EXPECT_EQ(h.srcSpecSimple(d).rect(), R(-2, -2, 12, 12));
    // The rect is first grown to (-2, -2)-(12, 12), then the bound cuts it at 0 on the left and
    // top.
    EXPECT_EQ(h.srcSpec_(d, R(0, 0, 100, 100)).rect(), R(0, 0, 12, 12));
    // The grown rect and the bound do not meet; the answer is an empty rect at the bound's first
    // corner.
    EXPECT_EQ(h.srcSpec_(d, R(20, 20, 30, 30)).rect(), IgcRect::FromCorners(IgcXY(20, 20), IgcXY(20, 20)));
    EXPECT_FALSE(h.isInPlace_(d, d, R(0, 0, 1, 1)));
}

// Near the coordinate limits the grown rect stops at them instead of
// wrapping round to the other end.
TEST(IrsTransformNxN, TheGrownSourceSaturatesAtTheCoordinateLimits)
{
    Half h;
    int const lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    // Edges saturate one by one. In the second row lo + 1 - 2 stops at lo, while the other edge
    // still moves the full 2, from lo + 3 to lo + 5.
    struct Case {
        IgcRect dst, want;
    } const cases[] = {
        {R(lo, lo, lo + 10, lo + 10), R(lo, lo, lo + 12, lo + 12)},
        {R(lo + 1, 0, lo + 3, 5), R(lo, -2, lo + 5, 7)},
        {R(hi - 10, hi - 10, hi, hi), R(hi - 12, hi - 12, hi, hi)},
        {R(0, hi - 3, 4, hi - 1), R(-2, hi - 5, 6, hi)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dst.mn().x << "," << c.dst.mn().y);
        IrsSpec const d(IrsPixelType(Irs::BW), c.dst, 1.0);
        EXPECT_EQ(h.srcSpecSimple(d).rect(), c.want);
    }
}

TEST(Irs_Config, ConfigRestoresTheValueTaken)
{
    EXPECT_EQ(RgbType.load(), Irs::RGB);
    EXPECT_EQ(int(Irs::RGB), 54);
    Irs_Config const c;
    // Moves the value away from the one c took at construction, so that a restore can be seen.
    RgbType = Irs::BGR;
    c.config();
    EXPECT_EQ(RgbType.load(), Irs::RGB);
    RgbType = Irs::BGR;
    c.reconfig();
    EXPECT_EQ(RgbType.load(), Irs::RGB);
    {
        // d takes RGB, so a destructor that restored would bring RGB back after the block.
        Irs_Config const d;
        RgbType = Irs::BGR;
    }
    EXPECT_EQ(RgbType.load(), Irs::BGR);  // the destructor restores nothing
}

}  // namespace
