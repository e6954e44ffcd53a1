// What every neighbourhood effect shares, one table row per effect: when the
// alpha routine runs and what it leaves, the indexed refusal, and the source
// an edge tile receives. Effects add their rows here.

#include "ImfOpTestKit.h"

#include "ImfFilter1/ImfOp_Desaturate.h"
#include "ImfFilter1/ImfOp_Despeckle.h"
#include "ImfFilter1/ImfOp_Diffuse.h"
#include "ImfFilter1/ImfOp_EdgeDetection.h"
#include "ImfFilter1/ImfOp_Emboss.h"
#include "ImfFilter1/ImfOp_FindEdge.h"
#include "ImfFilter1/ImfOp_GaussianBlur.h"
#include "ImfFilter1/ImfOp_Median.h"
#include "ImfFilter1/ImfOp_TraceContour.h"
#include "ImfFilter1/ImfOp_UnsharpMask.h"
#include "Irs/IrsCreate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using namespace ImfOpTest;

// The upper corner is exclusive, as the pixel loops below rely on: Box(140, 131) covers x from 0
// to 139 and y from 0 to 130.
IgcRect Box(int w, int h) { return IgcRect(IgcXY(0, 0), IgcXY(w, h)); }
IgcRectArea Whole(IgcXY d) { return IgcRectArea(Box(d.x, d.y)); }

// An effect that counts the calls of its alpha routine.
template <class E>
class Counting : public E {
public:
    using E::E;
    // Counts the call and then hands over to the effect's own routine, so the alpha samples
    // written are those of the plain effect.
    void filterAlpha_(IrsRas const& dst, IrsRas const& src) const override
    {
        ++calls;
        E::filterAlpha_(dst, src);
    }
    // Mutable because filterAlpha_ is const and still has to count.
    mutable int calls = 0;
};

// Filters src into dst with a fresh counting effect; the alpha calls.
using DirectFilter = std::function<int(IrsRas const& dst, IrsRas const& src)>;
// The arguments are captured by value, so the returned function can be kept in the static table.
// Every call builds its own effect, which makes the result the count for that one filter call and
// not a running total.
template <class E, class... A>
DirectFilter Direct(A... args)
{
    return [=](IrsRas const& dst, IrsRas const& src) {
        Counting<E> op{args...};
        op.filter(dst, src);
        return op.calls;
    };
}

// The parameters in make and direct have to agree within a row, as with Median's (2, 0) in both,
// or the direct and graph tests would exercise different settings.
struct Effect {
    char const* cls;
    std::function<IgcSmartPointer<ImfNode>(IgcXY dim)> make;  // unfrozen, over the whole image
    DirectFilter direct;
    // Used only by the direct alpha test; the graph tests ask the effect itself through halfK().
    int reach;  // how far the direct call's source reaches beyond dst
    bool refusesIndexed;
    // Rows that leave this out, such as Diffuse, are skipped by the two tests that compare tiles
    // with a single call.
    bool deterministic = false;  // one of the fixed-margin filters whose tiles add up to one call
};

// Fits effects whose Create takes the area first and then the row's arguments. UnsharpMask's
// Create is called without an area, so its row spells out a lambda.
template <class E, class... A>
std::function<IgcSmartPointer<ImfNode>(IgcXY)> Make(A... args)
{
    return [=](IgcXY d) { return IgcSmartPointer<ImfNode>(E::Create(Whole(d), args...)); };
}

std::vector<Effect> const& Effects()
{
    // Built on the first call and shared by all the tests, so rows must stay free of per-test
    // state; make and direct hand out new effects each time.
    static std::vector<Effect> const all = {
        {"ImfOp_GaussianBlur", [](IgcXY d) { return IgcSmartPointer<ImfNode>(ImfOp_GaussianBlur::Create(Whole(d), 1.5)); },
         Direct<ImfOp_GaussianBlur>(IgcRectArea(), 1.5), 70, true},
        {"ImfOp_UnsharpMask", [](IgcXY) { return IgcSmartPointer<ImfNode>(ImfOp_UnsharpMask::Create()); },
         Direct<ImfOp_UnsharpMask>(), 2, true},
        {"ImfOp_Desaturate", [](IgcXY d) { return IgcSmartPointer<ImfNode>(ImfOp_Desaturate::Create(Whole(d))); },
         Direct<ImfOp_Desaturate>(IgcRectArea()), 1, false},
        {"ImfOp_Median", Make<ImfOp_Median>(2, 0), Direct<ImfOp_Median>(IgcRectArea(), 2, 0), 10, true, true},
        {"ImfOp_Despeckle", Make<ImfOp_Despeckle>(0.45), Direct<ImfOp_Despeckle>(IgcRectArea(), 0.45), 1, true, true},
        {"ImfOp_Emboss", Make<ImfOp_Emboss>(3, 45, 100), Direct<ImfOp_Emboss>(IgcRectArea(), 3, 45, 100), 20, true, true},
        {"ImfOp_FindEdge", Make<ImfOp_FindEdge>(0.128), Direct<ImfOp_FindEdge>(IgcRectArea(), 0.128), 1, true, true},
        {"ImfOp_EdgeDetection", Make<ImfOp_EdgeDetection>(0), Direct<ImfOp_EdgeDetection>(IgcRectArea(), 0), 1, true,
         true},
        {"ImfOp_TraceContour", Make<ImfOp_TraceContour>(20, 0), Direct<ImfOp_TraceContour>(IgcRectArea(), 20, 0), 1,
         true, true},
        {"ImfOp_Diffuse", Make<ImfOp_Diffuse>(4, 0), Direct<ImfOp_Diffuse>(IgcRectArea(), 4, 0), 10, true},
    };
    return all;
}

TEST(ImfFilter1Family, TheAlphaRoutineRunsOnlyWithAlphaOnBothSidesAndCopiesIt)
{
    IgcRect const dr(IgcXY(3, 2), IgcXY(23, 14));
    for (Effect const& e : Effects()) {
        SCOPED_TRACE(e.cls);
        // With Emboss's reach of 20, the destination (3, 2)-(23, 14) gets the source (-17,
        // -18)-(43, 34).
        IgcRect const sr(dr.mn() - IgcXY(e.reach, e.reach), dr.mx() + IgcXY(e.reach, e.reach));
        // The flags say whether alpha stays enabled, not whether the type has any: Matte keeps
        // both flags and still expects no call. Only the last case, with RGBAlpha enabled on both
        // sides, expects one.
        struct Case {
            char const* fixture;
            bool srcAlpha, dstAlpha;  // enabled
            int calls;
        } const cases[] = {
            {"Matte", true, true, 0}, {"RGB", false, true, 0}, {"RGBAlpha", true, false, 0}, {"RGBAlpha", true, true, 1}};
        for (Case const& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.fixture << " alpha " << c.srcAlpha << " into " << c.dstAlpha);
            // Made anew for each case, since switching alpha off changes the raster.
            IrsRas src = MakeFixture(c.fixture, sr);
            if (!c.srcAlpha)
                src.mutateAlphaEnabled(false);
            IrsRas dst = IrsCreateStandard(IrsSpec(src.bufRawConst()->pixelType(), dr, 1.0), nullptr);
            (void)dst.alphaBuf();
            if (!c.dstAlpha)
                dst.mutateAlphaEnabled(false);
            EXPECT_EQ(e.direct(dst, src), c.calls);
            // Without an alpha call there is no copied alpha to compare.
            if (c.calls != 1)
                continue;
            // Both rasters are read at the same coordinates although the source starts further
            // out, so an alpha copy that ignored the differing origins would show up here.
            for (int y = dr.mn().y; y < dr.mx().y; ++y)
                for (int x = dr.mn().x; x < dr.mx().x; ++x)
                    ASSERT_EQ(AlphaSample(dst, x, y), AlphaSample(src, x, y)) << x << "," << y;
        }
    }
}

class ImfFilter1FamilyGraph : public GraphTest {};

// At 140 x 131 the image runs just past the 128-pixel tile in both directions, so the alpha is
// checked across tile seams as well as inside a tile.
TEST_P(ImfFilter1FamilyGraph, AlphaThroughTheGraphIsTheSources)
{
    IrsRas const in = MakeFixture("RGBAlpha", Box(140, 131));
    for (Effect const& e : Effects()) {
        SCOPED_TRACE(e.cls);
        // A new image for each effect keeps the effects from stacking on one another.
        ImfImage::Ptr const image = ImageOver(in);
        IgcSmartPointer<ImfNode> const op = e.make(IgcXY(140, 131));
        image->apply(op.get(), nullptr);
        IrsRas const out = RenderAll(*op->stateRef());
        for (int y = 0; y < 131; ++y)
            for (int x = 0; x < 140; ++x)
                ASSERT_EQ(AlphaSample(out, x, y), AlphaSample(in, x, y)) << x << "," << y;
    }
}

TEST_P(ImfFilter1FamilyGraph, AnIndexedImageIsRefusedAtApplyByTheEffectsThatReadNeighbours)
{
    for (Effect const& e : Effects()) {
        SCOPED_TRACE(e.cls);
        Recorder::Ptr const pred = Recorder::Create(MakeFixture("Index", Box(9, 7)));
        ImfImage::Ptr const image = ImageOver(pred.get());
        IgcSmartPointer<ImfNode> const op = e.make(IgcXY(9, 7));
        // An empty string stands for an apply that went through, which is what Desaturate's row
        // expects.
        std::string const want =
            e.refusesIndexed ? "Unsupported: " + std::string(e.cls) + ": indexed image not supported." : "";
        EXPECT_EQ(ApplyRefusal(*image, op), want);
        // The refusal has to come before any source is requested, so the recorder must have seen
        // nothing.
        if (e.refusesIndexed) {
            EXPECT_TRUE(pred->specs().empty());
        }
    }
}

TEST_P(ImfFilter1FamilyGraph, AnEdgeTileReceivesASourceGrownByTheMarginOnEverySide)
{
    for (Effect const& e : Effects()) {
        SCOPED_TRACE(e.cls);
        Recorder::Ptr const pred = Recorder::Create(MakeFixture("RGB", Box(200, 150)));
        ImfImage::Ptr const image = ImageOver(pred.get());
        IgcSmartPointer<ImfNode> const op = e.make(IgcXY(200, 150));
        image->apply(op.get(), nullptr);
        // Drops whatever was requested during apply, so that specs()[0] below belongs to the
        // rendered tile.
        pred->clearSpecs();
        // Every row's state must derive from ImfOp_FilterNxN; a row added without that stops the
        // test at the assertion.
        auto const* const nxn = dynamic_cast<ImfOp_FilterNxN const*>(op->stateRef());
        ASSERT_NE(nxn, nullptr);
        int const k = nxn->halfK();
        // The last tile of both rows and columns, cut to the image.
        (void)RenderTile(*op->stateRef(), 1, 1);
        std::vector<ImfRasSupplierSpec> const specs = pred->specs();
        ASSERT_FALSE(specs.empty());
        // The tile itself is (128, 128)-(200, 150), and the margin is not clipped at the image
        // border: a k of 1 gives (127, 127)-(201, 151).
        EXPECT_EQ(specs[0].area.rect(), IgcRect(IgcXY(128 - k, 128 - k), IgcXY(200 + k, 150 + k)));
        pred->clearSpecs();
        (void)RenderTile(*op->stateRef(), 0, 0);
        ASSERT_FALSE(pred->specs().empty());
        EXPECT_EQ(pred->specs()[0].area.rect(), IgcRect(IgcXY(-k, -k), IgcXY(128 + k, 128 + k)));
    }
}

// The half-scale result must equal blurring at full size and then halving. Blurring an already
// reduced image with the same setting would not pass.
TEST_P(ImfFilter1FamilyGraph, AHalfScaleBlurIsTheReductionOfTheBlurredFullScale)
{
    IrsRas const in = MakeFixture("RGB", Box(300, 260));
    ImfAnchor_SmallRas::Ptr const a = Anchor(in);
    a->freeze();
    ImfOp_GaussianBlur::Ptr const op = ImfOp_GaussianBlur::Create(Whole(IgcXY(300, 260)), 2.5);
    op->attach(a.get());
    IrsRas const full = RenderAll(*op);
    IrsRas const half = Render(*op, Box(150, 130), 0.5);
    // The spec's scale is 1.0 even though the rectangle is the half-size one; the reduction comes
    // from the factor 2 passed to scaleDownFrom.
    IrsRas const want = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), half.rect(), 1.0), nullptr);
    want.scaleDownFrom(full, 2);
    EXPECT_TRUE(SameSamples(half, want));
}

// in grown by m with the nearest of its pixels (the graph's edge tiles).
IrsRas Replicated(IrsRasConst const& in, int m)
{
    IgcRect const b = in.rect();
    IgcRect const r(b.mn() - IgcXY(m, m), b.mx() + IgcXY(m, m));
    IrsRas const out = IrsCreateStandard(IrsSpec(in.bufRawConst()->pixelType(), r, 1.0), nullptr);
    IrsBufSolid v;
    for (int y = r.mn().y; y < r.mx().y; ++y)
        for (int x = r.mn().x; x < r.mx().x; ++x) {
            // The upper corner is exclusive, hence the -1: for a width of 300 and m of 10, x = -10
            // reads column 0 and x = 305 reads column 299. The raster needs at least one pixel,
            // since std::clamp requires its low bound not to exceed the high one.
            int const u = std::clamp(x, b.mn().x, b.mx().x - 1), w = std::clamp(y, b.mn().y, b.mx().y - 1);
            // The buffer is addressed in its own coordinates, so the raster's offset is added
            // first.
            in.bufRawConst()->get(IgcUnitSquare(u + in.offset().x, w + in.offset().y), v);
            out.fill(IgcRect(IgcXY(x, y), IgcXY(x + 1, y + 1)), v);
        }
    return out;
}

// Six tiles of 128 pulled through the graph are one filter call over the
// whole image with its edges replicated; a half-scale view is the reduction
// of that.
TEST_P(ImfFilter1FamilyGraph, TheTilesOfTheFixedMarginFiltersAddUpToOneCallAndReduce)
{
    // Gives three columns, 128, 128 and 44 wide, and two rows, 128 and 72 high.
    IgcXY const dim(300, 200);
    for (char const* type : {"RGB", "RGB16"}) {
        IrsRas const in = MakeFixture(type, Box(dim.x, dim.y));
        for (Effect const& e : Effects()) {
            if (!e.deterministic)
                continue;
            SCOPED_TRACE(::testing::Message() << e.cls << " over " << type);
            ImfAnchor_SmallRas::Ptr const a = Anchor(in);
            a->freeze();
            IgcSmartPointer<ImfNode> const op = e.make(dim);
            op->attach(a.get());
            auto const* const nxn = dynamic_cast<ImfOp_FilterNxN const*>(op->stateRef());
            ASSERT_NE(nxn, nullptr);
            IrsRas const want = IrsCreateStandard(IrsSpec(in.bufRawConst()->pixelType(), in.rect(), 1.0), nullptr);
            // Calls the attached effect's filter directly, bypassing the tiles, with a source
            // grown by exactly the halfK() margin that the tiles request.
            nxn->filter(want, Replicated(in, nxn->halfK()));
            IrsRas const full = RenderAll(*op->stateRef());
            EXPECT_TRUE(SameSamples(full, want));
            IrsRas const half = Render(*op->stateRef(), Box(dim.x / 2, dim.y / 2), 0.5);
            IrsRas const reduced = IrsCreateStandard(IrsSpec(in.bufRawConst()->pixelType(), half.rect(), 1.0), nullptr);
            // Reduces the single-call result, not the rendered one, so the half-scale check does
            // not depend on the full-scale tiles being right.
            reduced.scaleDownFrom(want, 2);
            EXPECT_TRUE(SameSamples(half, reduced));
        }
    }
}

// Images of one pixel, one row or one column, and sizes just past a tile,
// in 16-bit five-component and 8-bit grey: the graph's tiles still add up to
// the one call.
TEST_P(ImfFilter1FamilyGraph, ThinAndOddImagesAddUpToOneCall)
{
    // 1 x 130 and 129 x 1 spill into a second tile along one axis, the latter by a single pixel.
    // In the 1 x 1 image the whole margin is copies of one pixel.
    for (IgcXY const dim : {IgcXY(1, 1), IgcXY(1, 130), IgcXY(129, 1), IgcXY(131, 3)})
        for (char const* type : {"GenericFive16", "BW"}) {
            IrsRas const in = MakeFixture(type, Box(dim.x, dim.y));
            for (Effect const& e : Effects()) {
                // FindEdge takes part only with BW. The std::string wrappers make this compare
                // text; two char pointers would compare addresses.
                if (!e.deterministic || (e.cls == std::string("ImfOp_FindEdge") && std::string(type) != "BW"))
                    continue;
                SCOPED_TRACE(::testing::Message() << e.cls << " over " << type << " " << dim.x << "x" << dim.y);
                ImfAnchor_SmallRas::Ptr const a = Anchor(in);
                a->freeze();
                IgcSmartPointer<ImfNode> const op = e.make(dim);
                op->attach(a.get());
                auto const* const nxn = dynamic_cast<ImfOp_FilterNxN const*>(op->stateRef());
                ASSERT_NE(nxn, nullptr);
                IrsRas const want =
                    IrsCreateStandard(IrsSpec(in.bufRawConst()->pixelType(), in.rect(), 1.0), nullptr);
                nxn->filter(want, Replicated(in, nxn->halfK()));
                EXPECT_TRUE(SameSamples(RenderAll(*op->stateRef()), want));
            }
        }
}

// Runs each TEST_P above once per worker count, so the results must not depend on how many workers
// render the tiles. The direct alpha test is a plain TEST and runs once.
INSTANTIATE_TEST_SUITE_P(Workers, ImfFilter1FamilyGraph, WorkerCounts());

}  // namespace
