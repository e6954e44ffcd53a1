// The clip op's pixels: every pixel of every tile is the predecessor's
// weighted by the path's coverage of it (antialiased or point-sampled), at
// full and half scale, over 8- and 16-bit samples and an alpha plane; the
// requests its tiles make; the derived scales; and the view clip kept on top
// of an image across an apply, an undo and a redo.

#include "ImfOpTestKit.h"

#include "ImfCore/ImfOp_ImageClipPath.h"
#include "ImfOp/ImfOp_ChangePixelType.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace ImfOpTest;

IgcXY const Dim(300, 200);
IgcRect const Whole(IgcXY(0, 0), Dim);

// The clip shapes, with their coverage written here independently of the
// scan converter: a rectangle's exact overlap with each pixel, and a
// triangle's point-sampled pixel centres.
struct Shape {
    bool triangle;
    IgcFXY p[3];  // rectangle: two corners; triangle: three vertices

    IgcPath path() const
    {
        IgcPath r;
        if (triangle) {
            r.moveto(p[0]);
            r.lineto(p[1]);
            r.lineto(p[2]);
        } else {
            r.moveto(p[0]);
            r.lineto(IgcFXY(p[1].x, p[0].y));
            r.lineto(p[1]);
            r.lineto(IgcFXY(p[0].x, p[1].y));
        }
        r.closepath();
        return r;
    }

    // The coverage of pixel (x, y) at the scale as an 8-bit level.
    unsigned level(int x, int y, double scale, bool antialias) const
    {
        if (triangle) {
            // Point-sampled only: the centre against the three edges.
            double const cx = x + 0.5, cy = y + 0.5;
            double s[3];
            for (int i = 0; i < 3; ++i) {
                IgcFXY const a(p[i].x * scale, p[i].y * scale), b(p[(i + 1) % 3].x * scale, p[(i + 1) % 3].y * scale);
                s[i] = (b.x - a.x) * (cy - a.y) - (b.y - a.y) * (cx - a.x);
            }
            bool const in = (s[0] > 0 && s[1] > 0 && s[2] > 0) || (s[0] < 0 && s[1] < 0 && s[2] < 0);
            return in ? 255u : 0u;
        }
        double const x0 = p[0].x * scale, y0 = p[0].y * scale, x1 = p[1].x * scale, y1 = p[1].y * scale;
        if (!antialias) {
            bool const in = x + 0.5 > x0 && x + 0.5 < x1 && y + 0.5 > y0 && y + 0.5 < y1;
            return in ? 255u : 0u;
        }
        double const w = std::max(0.0, std::min(x + 1.0, x1) - std::max(double(x), x0));
        double const h = std::max(0.0, std::min(y + 1.0, y1) - std::max(double(y), y0));
        return unsigned(std::floor(w * h * 255.0 + 0.5));
    }
};

// Edges at quarter pixels (exact coverages, no pixel centre on an edge),
// halved at eighths. Rows 0 to 70 and 152 on lie outside: tile rows 0 and
// 3 are outside its box.
Shape const Rect{false, {IgcFXY(10.25, 70.75), IgcFXY(100.25, 150.75)}};
// Covers tile rows 2 and 3 wholly, row 1 in part; row 0 lies outside.
Shape const Lower{false, {IgcFXY(-5.0, 70.75), IgcFXY(320.0, 500.0)}};
Shape const Triangle{true, {IgcFXY(20.3, 3.1), IgcFXY(280.7, 60.2), IgcFXY(35.9, 190.4)}};

// A frozen recording predecessor over a fixture of the whole image.
Recorder::Ptr Source(char const* fixture)
{
    Recorder::Ptr const r = Recorder::Create(MakeFixture(fixture, Whole));
    r->freeze();
    return r;
}

ImfOp_ImageClipPath::Ptr ClipOver(ImfNode* pred, Shape const& shape, bool antialias)
{
    ImfOp_ImageClipPath::Ptr const op = ImfOp_ImageClipPath::Create(shape.path());
    op->antialias(antialias);
    op->attach(pred);
    return op;
}

// The tile indices of the state at the scale, by the clip op's 512 x 64.
IgcXY TileCount(double scale)
{
    int const w = int(std::ceil(Dim.x * scale)), h = int(std::ceil(Dim.y * scale));
    return IgcXY((w + 511) / 512, (h + 63) / 64);
}

// A standard copy of the clip op's own tile (512 x 64 at every scale) at
// index (x, y) and scale, run through a waiter. `failure` receives the text
// of the work's failure ("" when it succeeded); without it a failure fails
// the test.
IrsRas ClipTile(ImfImageState const& s, int x, int y, double scale = 1.0, std::string* failure = nullptr)
{
    ImfTileAddr const a(ImfTileAddrSpatial(scale, IgcUnitSquare(x, y), s.tileDim(scale)), &s, s.renderPixelType(),
                        ImfTileAddr::EncodingNone);
    IgcSmartPointer<ImfTile> const t = a.findCreate();
    if (!t) {
        ADD_FAILURE() << "no tile " << x << "," << y;
        return IrsRas();
    }
    IgcWaiter w(t.get());
    bool const done = w.wait(Pri());
    IgcSmartPointer<IgcException> const e = w->exception();
    std::string const text = done ? "" : e ? e->what() : "the work did not finish";
    if (failure != nullptr)
        *failure = text;
    else if (!done)
        ADD_FAILURE() << text;
    return done ? Copy(t->ras()) : IrsRas();
}

// The alpha of pixel (x, y) as stored (a double for a double type, the
// code otherwise), opaque without an alpha plane.
double RealAlpha(IrsRasConst const& r, int x, int y)
{
    IrsBuf const* const b = r.bufRawConst();
    if (b->alphaPixelType().datatype() != IgcDtDoubleId) {
        int const a = AlphaSample(r, x, y);
        return a < 0 ? 255.0 : a;
    }
    if (!b->alphaEnabled())
        return 1.0;
    IrsBufSolid1 v;
    b->alphaGet(IgcUnitSquare(x + r.offset().x, y + r.offset().y), v);
    return v.d();
}

// Every colour sample of `got` is the predecessor's sample b moved towards
// the cleared code z under the shape's coverage level q: z + round((b - z) q
// / 255), z being 28 for DS228 and 0 otherwise, and doubles unrounded. The
// alpha of a type that has alpha is round(a q / 255) of the predecessor's
// alpha a, unrounded for doubles.
::testing::AssertionResult Clipped(IrsRasConst const& got, IrsRasConst const& pred, Shape const& shape,
                                   double scale, bool antialias)
{
    if (got.rect() != pred.rect())
        return ::testing::AssertionFailure() << "rects " << got.rect() << " and " << pred.rect();
    IrsPixelType const pt = pred.bufRawConst()->pixelType();
    if (got.bufRawConst()->pixelType() != pt)
        return ::testing::AssertionFailure() << "pixel types " << got.bufRawConst()->pixelType() << " and " << pt;
    bool const real = pt.datatype() == IgcDtDoubleId;
    double const z = pt.map() == Irs::DS228 ? 28.0 : 0.0;
    IgcRect const& r = got.rect();
    for (int y = r.mn().y; y < r.mx().y; ++y)
        for (int x = r.mn().x; x < r.mx().x; ++x) {
            double const q = shape.level(x, y, scale, antialias);
            for (int k = 0; k < pt.numComps(); ++k) {
                double const b = Sample(pred, x, y, k), v = Sample(got, x, y, k);
                double const want = real ? b * q / 255.0 : z + std::round((b - z) * q / 255.0);
                if (real ? std::fabs(v - want) > 1e-12 : v != want)
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " component " << k
                                                         << " reads " << v << ", not " << want << " (level " << q
                                                         << ")";
            }
            if (!pt.hasAlpha())
                continue;
            double const pa = RealAlpha(pred, x, y), ga = RealAlpha(got, x, y);
            double const want = real ? pa * q / 255.0 : std::round(pa * q / 255.0);
            if (real ? std::fabs(ga - want) > 1e-12 : ga != want)
                return ::testing::AssertionFailure() << "alpha " << x << "," << y << " reads " << ga << ", not "
                                                     << want << " (level " << q << ")";
        }
    return ::testing::AssertionSuccess();
}

}  // namespace

class ImfOpImageClipPathGraph : public GraphTest {};

TEST_P(ImfOpImageClipPathGraph, EveryPixelIsThePredecessorsWeightedByItsCoverage)
{
    struct Case {
        char const* what;
        Shape const& shape;
        bool antialias;
        char const* fixture;
        double scale;
    } const cases[] = {
        {"antialiased RGB", Rect, true, "RGB", 1.0},
        {"point-sampled RGB", Rect, false, "RGB", 1.0},
        {"antialiased RGB16", Rect, true, "RGB16", 1.0},
        {"point-sampled RGB16", Rect, false, "RGB16", 1.0},
        {"antialiased over alpha", Rect, true, "RGBAlpha", 1.0},
        {"antialiased CMYK16", Rect, true, "CMYK16", 1.0},
        {"antialiased double", Rect, true, "RGBF", 1.0},
        {"antialiased CMYK228", Rect, true, "CMYK228", 1.0},
        {"antialiased BW1", Rect, true, "BW1", 1.0},
        {"antialiased WB", Rect, true, "WB", 1.0},
        {"antialiased GenericSix", Rect, true, "GenericSix", 1.0},
        {"antialiased GenericFive16", Rect, true, "GenericFive16", 1.0},
        {"antialiased RGBU", Rect, true, "RGBUAlpha", 1.0},
        {"antialiased RGB at half scale", Rect, true, "RGB", 0.5},
        {"antialiased RGB16 at half scale", Rect, true, "RGB16", 0.5},
        {"point-sampled at half scale", Rect, false, "RGB", 0.5},
        {"point-sampled triangle", Triangle, false, "RGB", 1.0},
        {"point-sampled triangle RGB16", Triangle, false, "RGB16", 1.0},
        {"point-sampled triangle at half scale", Triangle, false, "RGBAlpha", 0.5},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder::Ptr const src = Source(c.fixture);
        ImfOp_ImageClipPath::Ptr const op = ClipOver(src.get(), c.shape, c.antialias);
        IgcXY const n = TileCount(c.scale);
        for (int ty = 0; ty < n.y; ++ty)
            for (int tx = 0; tx < n.x; ++tx) {
                SCOPED_TRACE(::testing::Message() << "tile " << tx << "," << ty);
                IrsRas const got = ClipTile(*op, tx, ty, c.scale);
                ASSERT_TRUE(got.hasBuf());
                IrsRas const pred = Render(*src, got.rect(), c.scale);
                EXPECT_TRUE(Clipped(got, pred, c.shape, c.scale, c.antialias));
            }
    }
}

// The two ends named on their own: outside the box nothing is left, not even
// alpha; wholly inside, the predecessor's tile as it is.
TEST_P(ImfOpImageClipPathGraph, ATileOutsideIsClearAndATileInsideIsThePredecessors)
{
    for (char const* fixture : {"RGB", "RGBAlpha", "RGB16"}) {
        SCOPED_TRACE(fixture);
        Recorder::Ptr const src = Source(fixture);
        for (bool aa : {false, true}) {
            ImfOp_ImageClipPath::Ptr const op = ClipOver(src.get(), Lower, aa);
            IrsRas const outside = ClipTile(*op, 0, 0);
            EXPECT_EQ(outside.rect(), IgcRect(IgcXY(0, 0), IgcXY(300, 64)));
            EXPECT_TRUE(EverySample(outside, [](int, int, int, double v) { return v == 0; }));
            // Transparent too, whether the image has alpha or not.
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 300; ++x)
                    ASSERT_EQ(AlphaSample(outside, x, y), 0) << x << "," << y;
            for (int ty : {2, 3}) {
                IrsRas const inside = ClipTile(*op, 0, ty);
                EXPECT_TRUE(SameSamples(inside, Render(*src, inside.rect()))) << "tile row " << ty;
            }
        }
    }
}

// Each tile asks once, inside the path or not, for its own rectangle at its
// scale in its pixel type; the parts of the batch may run in parallel.
TEST_P(ImfOpImageClipPathGraph, EachTileAsksForItsRectangleAtItsScale)
{
    Recorder::Ptr const src = Source("RGB");
    ImfOp_ImageClipPath::Ptr const op = ClipOver(src.get(), Rect, true);
    struct Case {
        int ty;
        double scale;
        IgcRect rect;
    } const cases[] = {
        {0, 1.0, IgcRect(IgcXY(0, 0), IgcXY(300, 64))},     // outside the box
        {1, 1.0, IgcRect(IgcXY(0, 64), IgcXY(300, 128))},   // across its edge
        {3, 1.0, IgcRect(IgcXY(0, 192), IgcXY(300, 200))},  // cut to the image
        {1, 0.5, IgcRect(IgcXY(0, 64), IgcXY(150, 100))},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ty << " at " << c.scale);
        src->clearSpecs();
        IrsRas const got = ClipTile(*op, 0, c.ty, c.scale);
        EXPECT_EQ(got.rect(), c.rect);
        std::vector<ImfRasSupplierSpec> const specs = src->specs();
        ASSERT_GE(specs.size(), 1u);
        EXPECT_EQ(specs[0].area, IgcRectArea(c.rect));
        EXPECT_EQ(specs[0].scale, c.scale);
        EXPECT_EQ(specs[0].pixelType, int(Irs::RGB));
    }
}

// Scales between the powers of two come from the finer level's tiles: the
// 0.75 image is the reduction of the clipped full-scale image, and the
// predecessor is asked for nothing but full scale.
TEST_P(ImfOpImageClipPathGraph, AThreeQuarterScaleDerivesFromFullScale)
{
    Recorder::Ptr const src = Source("RGB");
    ImfOp_ImageClipPath::Ptr const op = ClipOver(src.get(), Rect, true);
    EXPECT_EQ(op->scaleHandling(0.75), 1);
    EXPECT_EQ(op->scaleHandling(0.5), 0);
    IgcRect const r(IgcXY(0, 0), IgcXY(225, 150));
    src->clearSpecs();
    IrsRas const got = Render(*op, r, 0.75);
    for (ImfRasSupplierSpec const& s : src->specs())
        EXPECT_EQ(s.scale, 1.0);
    Recorder::Ptr const full = Recorder::Create(RenderAll(*op));
    full->freeze();
    EXPECT_TRUE(SameSamples(got, Render(*full, r, 0.75)));
}

INSTANTIATE_TEST_SUITE_P(Workers, ImfOpImageClipPathGraph, WorkerCounts());

// The view clip over an image's history: its pixels follow the edit under
// it through an apply, an undo and a redo, point-sampled as it was shown,
// and hiding it gives the image back unclipped.
// Index samples have neither a cleared value nor weights: every tile of an
// indexed image fails with the raster layer's refusal, not with a fault.
TEST(ImfOpImageClipPath, AnIndexedImageIsRefused)
{
    Module const m(0);
    Recorder::Ptr const src = Source("Index");
    ImfOp_ImageClipPath::Ptr const op = ClipOver(src.get(), Rect, true);
    for (int ty : {0, 1}) {
        std::string failure;
        (void)ClipTile(*op, 0, ty, 1.0, &failure);
        EXPECT_EQ(failure, "Unsupported: Unexpected Irs::Map") << "tile row " << ty;
    }
}

// The view clip over an image's history: its pixels follow the edit under
// it through an apply, an undo and a redo, point-sampled as it was shown,
// and hiding it gives the image back unclipped.
TEST(ImfOpImageClipPath, TheViewClipFollowsTheHistoryUnderIt)
{
    Module const m(8);
    IrsRas const rgb = MakeFixture("RGB", Whole);
    ImfAnchor_SmallRas::Ptr const a = Anchor(rgb);
    a->props().bag()->set(new IgcBagItem_IgcPath(IGC_KEY_ID(IgcKey_ImageClipPath), Triangle.path()));
    ImfImage::Ptr const image = ImageOver(a.get());
    ImfOpViewClipPath(image.get(), true, false);

    IrsRas const rgb16 = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB16), Whole, 1.0), nullptr);
    rgb16.convertFrom(rgb, Irs::DitherNearest);
    // The clip op on top, with the flag it was shown with, over `under`, and
    // the image's pixels `pred` clipped.
    auto check = [&](char const* step, ImfNode const* under, IrsRasConst const& pred) {
        SCOPED_TRACE(step);
        ImfNode* const top = image->node().get();
        auto const* const clip = dynamic_cast<ImfOp_ImageClipPath const*>(top);
        ASSERT_NE(clip, nullptr);
        EXPECT_STREQ(top->name(), "View image clip");
        EXPECT_FALSE(clip->antialias());
        bool flag = true;
        EXPECT_TRUE(ImfOpViewClipPath(image.get(), &flag));
        EXPECT_FALSE(flag);
        EXPECT_EQ(top->predNodeRaw(), under);
        EXPECT_TRUE(Clipped(RenderAll(*top->stateRef()), pred, Triangle, 1.0, false));
    };
    check("shown", a.get(), rgb);

    ImfOp_ChangePixelType::Ptr const deep = ImfOp_ChangePixelType::Create(IrsPixelType(Irs::RGB16));
    image->apply(deep.get(), nullptr);
    check("applied", deep.get(), rgb16);
    image->collect(1);
    check("undone", a.get(), rgb);
    image->reapply(1);
    check("redone", deep.get(), rgb16);

    ImfOpViewClipPath(image.get(), false, false);
    EXPECT_EQ(image->node().get(), deep.get());
    EXPECT_TRUE(SameSamples(RenderAll(*image->node()->stateRef()), rgb16));
}
