// The affine state's tiles: the requests each kind of transform makes, the
// background rule, and the pixels against oracles computed here (the
// resampler and the blend called directly on the whole source) or made by
// libvips (crops, flips, quarter turns).

#include "ImfOpTestKit.h"

#include "Igc/IgcBag.h"
#include "Igc/IgcBagItem.h"
#include "Igc/IgcKey.h"
#include "IgcMath/IgcMathBagItems.h"
#include "ImfCore/ImfRasSupplierMulti.h"
#include "ImfCore/ImfRasSupplierView.h"
#include "ImfOp/ImfOp_Affine.h"
#include "IrsOp/IrsOpAffine.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsLerp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace ImfOpTest;

#if defined(__SANITIZE_ADDRESS__)
// New blocks come filled with a pattern instead of fresh pages' zeros, so a
// tile that leaves a sample unwritten shows it (in every test of this
// program).
extern "C" char const* __asan_default_options()
{
    return "max_malloc_fill_size=4194304:malloc_fill_byte=165";
}
#endif

namespace {

IgcRect Box(int w, int h) { return IgcRect(IgcXY(0, 0), IgcXY(w, h)); }

// A frozen recording predecessor over the fixture; `extra` adds properties.
Recorder::Ptr Pred(char const* fixture, int w, int h, std::function<void(IgcBag*)> const& extra = nullptr)
{
    Recorder::Ptr const r = Recorder::Create(MakeFixture(fixture, Box(w, h)));
    if (extra)
        extra(r->props().bag());
    r->freeze();
    return r;
}

ImfOp_AffineSpec Spec(IgcMat3x2 const& m, Irs::FilterId mode = Irs::Bilinear)
{
    ImfOp_AffineSpec s;
    s.mat = m;
    s.mode = mode;
    return s;
}

// The node applied over the predecessor in a new image; the image is kept
// in `image`.
ImfOp_Affine::Ptr Apply(Recorder* pred, ImfOp_AffineSpec const& s, ImfImage::Ptr& image)
{
    image = ImageOver(pred);
    ImfOp_Affine::Ptr const op = ImfOp_Affine::Create(s);
    image->apply(op.get(), nullptr);
    return op;
}

// The requests the affine tiles made (the tile machinery's own reductions
// ask for aligned tiles or feed a halving).
std::vector<ImfRasSupplierSpec> TileRequests(Recorder const& r)
{
    std::vector<ImfRasSupplierSpec> out;
    for (ImfRasSupplierSpec const& s : r.specs())
        if (s.alignedTiles == 0 && s.halving == 0)
            out.push_back(s);
    return out;
}

// The predecessor over `over` with the pixels outside the image taking the
// nearest edge pixel's samples: what the resampler's taps beyond the edge
// read.
IrsRas Replicated(Recorder const& pred, double scale, IgcRect const& over)
{
    IgcXY const dim = pred.props().dim(scale);
    IrsRas const inside = Render(pred, IgcRect(IgcXY(0, 0), dim), scale);
    IrsRas out = IrsCreateStandard(IrsSpec(inside.bufRawConst()->pixelType(), over, scale), nullptr);
    out.copyFrom(inside);
    for (int y = over.mn().y; y < over.mx().y; ++y)
        for (int x = over.mn().x; x < over.mx().x; ++x)
            if (x < 0 || y < 0 || x >= dim.x || y >= dim.y) {
                IgcXY const e(std::clamp(x, 0, dim.x - 1), std::clamp(y, 0, dim.y - 1));
                out.fill(IgcRect(IgcXY(x, y), IgcXY(x + 1, y + 1)), inside.pixelValue(IgcUnitSquare(e)));
            }
    return out;
}

// The same colour samples over a's rectangle (tiles carry an alpha plane of
// their own, the oracles need none).
::testing::AssertionResult SameColour(IrsRasConst const& want, IrsRasConst const& got)
{
    return EverySample(got, [&](int x, int y, int k, double v) { return v == Sample(want, x, y, k); }, want.rect());
}

IrsRas Blank(IrsPixelType t, IgcRect const& r, double scale = 1.0)
{
    return IrsCreateNormal(IrsSpec(t, r, scale), false, false, nullptr);
}

// ---- libvips --------------------------------------------------------------------------------

class TempDir {
public:
    TempDir()
    {
        char name[] = "/tmp/ImfOpAffineXXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() { std::system(("rm -rf " + path).c_str()); }
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;
    std::string path;
};

void WritePpm(IrsRasConst const& r, std::string const& path)
{
    std::ofstream f(path, std::ios::binary);
    f << "P6\n" << r.rect().width() << ' ' << r.rect().height() << "\n255\n";
    for (int y = r.rect().mn().y; y < r.rect().mx().y; ++y)
        for (int x = r.rect().mn().x; x < r.rect().mx().x; ++x)
            for (int c = 0; c < 3; ++c)
                f.put(char(unsigned(Sample(r, x, y, c))));
}

// An 8-bit RGB raster at (0, 0) from a binary PPM.
IrsRas ReadPpm(std::string const& path)
{
    std::ifstream f(path, std::ios::binary);
    // vips puts a comment line in the header.
    auto token = [&f] {
        std::string t;
        while (f >> t && t[0] == '#')
            std::getline(f, t);
        return t;
    };
    std::string const magic = token();
    int const w = std::stoi(token()), h = std::stoi(token());
    (void)token();
    f.get();
    EXPECT_EQ(magic, "P6");
    IrsRas r = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), Box(w, h), 1.0), nullptr);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v[3];
            for (int& c : v)
                c = f.get();
            r.fill(IgcRect(IgcXY(x, y), IgcXY(x + 1, y + 1)), v[0], v[1], v[2], 0, 0);
        }
    EXPECT_TRUE(f.good()) << path;
    return r;
}

// vips run on the raster; its result read back.
IrsRas Vips(IrsRasConst const& in, std::string const& op, std::string const& args)
{
    TempDir dir;
    std::string const src = dir.path + "/in.ppm", dst = dir.path + "/out.ppm";
    WritePpm(in, src);
    std::string const cmd = "vips " + op + " " + src + " " + dst + " " + args;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return ReadPpm(dst);
}

// ---- requests ---------------------------------------------------------------------------------

TEST(ImfOpAffineTile, CropCopiesOneRequestAcrossPredecessorTiles)
{
    Module m(0);
    Recorder::Ptr const pred = Pred("RGB", 300, 200);
    ImfImage::Ptr image;
    ImfOp_Affine::Ptr const op = Apply(pred.get(), ImfOp_Affine::Create(IgcRect(IgcXY(50, 40), IgcXY(250, 190)))->spec(), image);
    ImfImageState const& st = *op->stateRef();
    pred->clearSpecs();
    IrsRas const tile = RenderTile(st, 0, 0);
    std::vector<ImfRasSupplierSpec> const req = TileRequests(*pred);
    ASSERT_EQ(req.size(), 1u);
    EXPECT_TRUE(req[0].area == IgcRectArea(IgcRect(IgcXY(50, 40), IgcXY(178, 168))));
    EXPECT_EQ(req[0].scale, 1.0);
    // Taps beyond the image would read its edge; none lies beyond here.
    EXPECT_EQ(req[0].edgeRepl, 1);
    // The source straddles four predecessor tiles; every piece lands.
    IrsRas src = Copy(pred->source());
    EXPECT_TRUE(EverySample(tile, [&](int x, int y, int k, double v) { return v == Sample(src, x + 50, y + 40, k); }));

    IrsRas const all = RenderAll(st);
    IrsRas const vips = Vips(pred->source(), "extract_area", "50 40 200 150");
    EXPECT_TRUE(SameSamples(vips, all));
}

// One raster of a crop inside its image and, moved back, inside the
// predecessor's is the predecessor's raster shown moved: its store, and the
// pixels of the assembly of the crop's own tiles. Other requests get that
// assembly.
TEST(ImfOpAffineTile, ACropShowsThePredecessorsRasterMovedWhereItCan)
{
    struct Case {
        char const* name;
        IgcRect crop, r;
        double scale;
        bool view;
    } const cases[] = {
        {"whole", IgcRect(IgcXY(50, 40), IgcXY(250, 190)), Box(200, 150), 1.0, true},
        {"across tiles", IgcRect(IgcXY(50, 40), IgcXY(250, 190)), IgcRect(IgcXY(10, 20), IgcXY(170, 140)), 1.0, true},
        {"half scale", IgcRect(IgcXY(50, 40), IgcXY(250, 190)), IgcRect(IgcXY(5, 5), IgcXY(90, 70)), 0.5, true},
        {"odd offset, half scale", IgcRect(IgcXY(33, 17), IgcXY(250, 190)), IgcRect(IgcXY(0, 0), IgcXY(100, 80)), 0.5,
         true},
        {"reaching beyond the crop", IgcRect(IgcXY(50, 40), IgcXY(250, 190)), IgcRect(IgcXY(150, 100), IgcXY(210, 160)),
         1.0, false},
        {"beyond the predecessor", IgcRect(IgcXY(-20, 40), IgcXY(250, 190)), IgcRect(IgcXY(0, 0), IgcXY(60, 60)), 1.0,
         false},
        {"between levels", IgcRect(IgcXY(50, 40), IgcXY(250, 190)), IgcRect(IgcXY(5, 5), IgcXY(90, 70)), 0.75, false},
    };
    for (char const* fixture : {"RGB", "CMYK", "RGB16", "BW1", "Matte", "GenericFive", "RGBAlpha", "RGBUAlpha", "Index"})
        for (Case const& c : cases) {
            SCOPED_TRACE(std::string(fixture) + ", " + c.name);
            bool const indexed = std::string(fixture) == "Index";
            // Index images have no background and no blend to compare with.
            if (indexed && !c.view)
                continue;
            Module m(0);
            Recorder::Ptr const pred = Pred(fixture, 300, 200);
            ImfImage::Ptr image;
            ImfOp_Affine::Ptr const op = Apply(pred.get(), ImfOp_Affine::Create(c.crop)->spec(), image);
            ImfImageState const& st = *op->stateRef();
            ImfRasSupplierSpec s;
            s.area = IgcRectArea(c.r);
            s.scale = c.scale;
            s.pixelType = st.renderPixelType().id();
            s.fillValue = IrsPixelValue::Clear;
            s.edgeRepl = 0;
            IgcWorkSupplierList got, base;
            st.getRasSuppliers_(got, s);
            st.ImfImageState::getRasSuppliers_(base, s);
            ASSERT_EQ(got.count(), 1);
            ASSERT_EQ(base.count(), 1);
            auto* const view = dynamic_cast<ImfRasSupplierView*>(got.first()->obj_);
            EXPECT_EQ(view != nullptr, c.view && !indexed);
            auto* const multi = dynamic_cast<ImfRasSupplierMulti*>(base.first()->obj_);
            ASSERT_NE(multi, nullptr);
            auto* const sup = dynamic_cast<ImfRasSupplier*>(got.first()->obj_);
            ASSERT_NE(sup, nullptr);
            IgcWaiter w(sup), wb(multi);
            ASSERT_TRUE(w.wait(Pri()));
            ASSERT_TRUE(wb.wait(Pri()));
            ASSERT_NE(sup->X_stick(Pri(), 0.0), 0);
            IrsRas const want = Copy(multi->ras());
            EXPECT_EQ(sup->ras().rect(), want.rect());
            EXPECT_EQ(sup->ras().scale(), multi->ras().scale());
            EXPECT_EQ(sup->ras().bufRawConst()->hasAlpha(), multi->ras().bufRawConst()->hasAlpha());
            EXPECT_TRUE(SameSamples(want, sup->ras()));
            if (view != nullptr) {
                IrsRasConst const from = view->source()->ras();
                EXPECT_EQ(view->ras().bufRawConst(), from.bufRawConst());
                EXPECT_EQ(view->ras().rect(),
                          IgcRect::FromCorners(from.rect().mn() + view->shift(), from.rect().mx() + view->shift()));
                // The pixels outlive a purge of everything but the view.
                base.flush();
                PurgeAll();
                EXPECT_TRUE(SameSamples(want, sup->ras()));
            }
            sup->X_unstick();
            // Purged and wanted again, it is made anew.
            PurgeAll();
            IgcWaiter again(sup);
            ASSERT_TRUE(again.wait(Pri()));
            EXPECT_TRUE(SameSamples(want, sup->ras()));
        }
}

TEST(ImfOpAffineTile, FractionalTranslationsRoundHalvesDownAndCopy)
{
    Module m(0);
    struct Case {
        double e, f;
        IgcXY d;
    } const cases[] = {{10.4, -3.6, IgcXY(10, -4)}, {2.5, -2.5, IgcXY(2, -3)}};
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.e << "," << c.f);
        Recorder::Ptr const pred = Pred("RGB", 100, 80);
        ImfOp_AffineSpec s = Spec(IgcMat3x2(1, 0, 0, 1, c.e, c.f), Irs::Lanczos3);
        s.rect = Box(100, 80);
        s.hasRect = 1;
        ImfImage::Ptr image;
        ImfOp_Affine::Ptr const op = Apply(pred.get(), s, image);
        pred->clearSpecs();
        IrsRas const tile = RenderTile(*op->stateRef(), 0, 0);
        std::vector<ImfRasSupplierSpec> const req = TileRequests(*pred);
        ASSERT_EQ(req.size(), 1u);
        IgcRect const want = IgcRect::FromCorners(IgcXY(0, 0) - c.d, IgcXY(100, 80) - c.d);
        EXPECT_TRUE(req[0].area == IgcRectArea(want)) << req[0].area;
        IrsRas const src = Copy(pred->source());
        // A copy: each pixel is the source's, moved by d, or the background.
        EXPECT_TRUE(EverySample(tile, [&](int x, int y, int k, double v) {
            int const sx = x - c.d.x, sy = y - c.d.y;
            bool const in = sx >= 0 && sy >= 0 && sx < 100 && sy < 80;
            return v == (in ? Sample(src, sx, sy, k) : 255.0);
        }));
    }
}

TEST(ImfOpAffineTile, QuarterTurnIsARetiledCopyAndEqualsVipsRot)
{
    Module m(0);
    Recorder::Ptr const pred = Pred("RGB", 300, 200);
    struct Case {
        IgcMat3x2 mat;
        char const* vips;
    } const cases[] = {{IgcMat3x2(0, 1, -1, 0, 0, 0), "d90"}, {IgcMat3x2(0, -1, 1, 0, 0, 0), "d270"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.vips);
        ImfImage::Ptr image;
        ImfOp_Affine::Ptr const op = Apply(pred.get(), Spec(c.mat, Irs::Lanczos3), image);
        EXPECT_EQ(op->affineState()->spec().mode, Irs::FourierBox);
        pred->clearSpecs();
        (void)RenderTile(*op->stateRef(), 1, 1);
        std::vector<ImfRasSupplierSpec> const req = TileRequests(*pred);
        ASSERT_EQ(req.size(), 1u);
        EXPECT_EQ(req[0].singleRaster, 0);
        EXPECT_TRUE(SameSamples(Vips(pred->source(), "rot", c.vips), RenderAll(*op->stateRef())));
    }
}

TEST(ImfOpAffineTile, QuarterTurnCopiesEverySampleShape)
{
    Module m(0);
    // One tile: the whole-image reader's clear fill has no transform into a
    // matte.
    int const w = 120, h = 100;
    for (char const* fixture : {"RGB16", "CMYK", "CMYK228", "BW", "Matte", "RGBAlpha", "RGBUAlpha", "GenericFive"}) {
        SCOPED_TRACE(fixture);
        Recorder::Ptr const pred = Pred(fixture, w, h);
        ImfImage::Ptr image;
        ImfOp_Affine::Ptr const op = Apply(pred.get(), Spec(IgcMat3x2(0, 1, -1, 0, 0, 0)), image);
        IrsRas const out = RenderTile(*op->stateRef(), 0, 0);
        ASSERT_EQ(out.rect(), Box(h, w));
        IrsRas const src = Copy(pred->source());
        // (x, y) goes to (-y, x), then h along x: destination (X, Y) is
        // source (Y, h - 1 - X).
        EXPECT_TRUE(EverySample(out, [&](int x, int y, int k, double v) { return v == Sample(src, y, h - 1 - x, k); }));
        if (AlphaSample(src, 0, 0) >= 0) {
            for (int y = 0; y < w; y += 7)
                for (int x = 0; x < h; x += 5)
                    ASSERT_EQ(AlphaSample(out, x, y), AlphaSample(src, y, h - 1 - x)) << x << "," << y;
        }
    }
}

TEST(ImfOpAffineTile, FlipsEqualVipsFlip)
{
    Module m(0);
    Recorder::Ptr const pred = Pred("RGB", 300, 200);
    struct Case {
        IgcMat3x2 mat;
        char const* vips;
    } const cases[] = {{IgcMat3x2(-1, 0, 0, 1, 0, 0), "horizontal"}, {IgcMat3x2(1, 0, 0, -1, 0, 0), "vertical"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.vips);
        ImfImage::Ptr image;
        ImfOp_Affine::Ptr const op = Apply(pred.get(), Spec(c.mat), image);
        EXPECT_TRUE(SameSamples(Vips(pred->source(), "flip", c.vips), RenderAll(*op->stateRef())));
    }
}

TEST(ImfOpAffineTile, HalvingReadsTheHalfLevelAndCopiesIt)
{
    Module m(0);
    Recorder::Ptr const pred = Pred("RGB", 256, 200);
    ImfImage::Ptr image;
    ImfOp_Affine::Ptr const op = Apply(pred.get(), Spec(IgcMat3x2(0.5, 0, 0, 0.5, 0, 0), Irs::Lanczos3), image);
    EXPECT_EQ(op->affineState()->level().n(), -1);
    EXPECT_EQ(op->affineState()->spec().mode, Irs::FourierBox);
    pred->clearSpecs();
    IrsRas const tile = RenderTile(*op->stateRef(), 0, 0);
    std::vector<ImfRasSupplierSpec> const req = TileRequests(*pred);
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(req[0].scale, 0.5);
    EXPECT_TRUE(SameSamples(Render(*pred, Box(128, 100), 0.5), tile));
}

TEST(ImfOpAffineTile, ReductionBlendsTwoLevels)
{
    Module m(0);
    Recorder::Ptr const pred = Pred("RGB", 400, 300);
    ImfImage::Ptr image;
    ImfOp_Affine::Ptr const op = Apply(pred.get(), Spec(IgcMat3x2(0.3, 0, 0, 0.3, 0, 0)), image);
    ImfOp_AffineState_ const& st = *op->affineState();
    ASSERT_EQ(st.level().n(), -1);
    ASSERT_FALSE(st.exactLevel());
    pred->clearSpecs();
    IrsRas const tile = RenderTile(st, 0, 0);
    std::vector<ImfRasSupplierSpec> const req = TileRequests(*pred);
    ASSERT_EQ(req.size(), 2u);
    EXPECT_EQ(req[0].scale, 0.5);
    EXPECT_EQ(req[1].scale, 0.25);

    // tile = 0.8 x (the 0.25 level through M2) + 0.2 x (the 0.5 level
    // through M), M = 0.6 and M2 = 1.2 times the identity.
    IgcMat3x2 const M(0.6, 0, 0, 0.6, 0, 0), M2(1.2, 0, 0, 1.2, 0, 0);
    IgcRect const R = Box(120, 90);
    // Taps beyond the image read its edge: no background at a scaling.
    IrsRas const fine = Replicated(*pred, 0.5, IrsOpAffinePreimageBounds(Irs::Bilinear, R, M));
    IrsRas const coarse = Replicated(*pred, 0.25, IrsOpAffinePreimageBounds(Irs::Bilinear, R, M2));
    IrsPixelType const t(Irs::RGB);
    IrsRas a = Blank(t, R), b = Blank(t, R), want = Blank(t, R);
    IrsAffine(a, Irs::Bilinear, M, fine);
    IrsAffine(b, Irs::Bilinear, M2, coarse);
    IrsRasConst ca = a, cb = b;
    IrsLerp(want, cb, 0.2, ca);
    EXPECT_TRUE(SameColour(want, tile));
}

// The predecessor over `over` at scale, alpha and all, the pixels outside the
// image taking the nearest edge pixel's: what the resampler's taps read.
IrsRas Edged(ImfImageState const& pred, double scale, IgcRect const& over, bool alpha)
{
    IgcXY const dim = pred.props().dim(scale);
    IrsRas const inside = Render(pred, IgcRect(IgcXY(0, 0), dim), scale);
    IrsRas out = IrsCreateNormal(IrsSpec(inside.bufRawConst()->pixelType(), over, scale), alpha, false, nullptr);
    auto place = [&](IgcRect const& from, IgcXY at) {
        IrsRasConst v = inside;
        v.rect(from);
        v.pos(at);
        out.copyFrom(v);
    };
    for (int y = over.mn().y; y < over.mx().y; ++y) {
        int const sy = std::clamp(y, 0, dim.y - 1);
        place(IgcRect(IgcXY(0, sy), IgcXY(dim.x, sy + 1)), IgcXY(0, y));
        for (int x = over.mn().x; x < over.mx().x; ++x)
            if (x < 0 || x >= dim.x) {
                int const sx = std::clamp(x, 0, dim.x - 1);
                place(IgcRect(IgcXY(sx, sy), IgcXY(sx + 1, sy + 1)), IgcXY(x, y));
            }
    }
    return out;
}

struct BlendCase {
    double scale;
    char const* fixture;
};

class ImfOpAffineTileBlend : public ::testing::TestWithParam<BlendCase> {};

// Every tile of a reduction between two levels, edge tiles and tiles reading
// beyond the image included, is the blend of the two levels resampled
// separately, alpha too.
TEST_P(ImfOpAffineTileBlend, EveryTileIsBothLevelsResampledAndBlended)
{
    BlendCase const c = GetParam();
    bool const alpha = std::string(c.fixture) == "RGBAlpha";
    Module m(0);
    Recorder::Ptr const pred = Pred(c.fixture, 600, 300);
    ImfImage::Ptr image;
    ImfOp_Affine::Ptr const op = Apply(pred.get(), Spec(IgcMat3x2(c.scale, 0, 0, c.scale, 0, 0)), image);
    ImfOp_AffineState_ const& st = *op->affineState();
    ASSERT_FALSE(st.exactLevel());
    double const fineScale = st.level().value(), r = st.residualScale();
    IgcMat3x2 const M(r, 0, 0, r, 0, 0), M2(2 * r, 0, 0, 2 * r, 0, 0);
    IrsPixelType const t(Irs::RGB);
    IgcXY const dim = st.props().dim();
    int tiles = 0;
    for (int ty = 0; ty * 128 < dim.y; ++ty)
        for (int tx = 0; tx * 128 < dim.x; ++tx, ++tiles) {
            SCOPED_TRACE(::testing::Message() << "tile " << tx << "," << ty);
            IgcRect const R(IgcXY(tx * 128, ty * 128),
                            IgcXY(std::min(dim.x, tx * 128 + 128), std::min(dim.y, ty * 128 + 128)));
            IrsRas const fine = Edged(*pred, fineScale, IrsOpAffinePreimageBounds(Irs::Bilinear, R, M), alpha);
            IrsRas const coarse =
                Edged(*pred, fineScale / 2, IrsOpAffinePreimageBounds(Irs::Bilinear, R, M2), alpha);
            IrsRas a = IrsCreateNormal(IrsSpec(t, R, 1.0), alpha, false, nullptr);
            IrsRas b = IrsCreateNormal(IrsSpec(t, R, 1.0), alpha, false, nullptr);
            IrsRas want = IrsCreateNormal(IrsSpec(t, R, 1.0), alpha, false, nullptr);
            IrsAffine(a, Irs::Bilinear, M, fine);
            IrsAffine(b, Irs::Bilinear, M2, coarse);
            IrsRasConst ca = a, cb = b;
            IrsLerp(want, cb, 2 * r - 1, ca);

            IrsRas const tile = RenderTile(st, tx, ty);
            ASSERT_EQ(tile.rect(), R);
            ASSERT_TRUE(SameColour(want, tile));
            for (int y = R.mn().y; y < R.mx().y && alpha; ++y)
                for (int x = R.mn().x; x < R.mx().x; ++x)
                    ASSERT_EQ(AlphaSample(tile, x, y), AlphaSample(want, x, y)) << x << "," << y;
        }
    EXPECT_GT(tiles, 1);
}

INSTANTIATE_TEST_SUITE_P(Scales, ImfOpAffineTileBlend,
                         ::testing::Values(BlendCase{0.9, "RGB"}, BlendCase{0.9, "RGBAlpha"}, BlendCase{0.7, "RGB"},
                                           BlendCase{0.7, "RGBAlpha"}, BlendCase{0.6, "RGB"},
                                           BlendCase{0.6, "RGBAlpha"}, BlendCase{0.3, "RGB"},
                                           BlendCase{0.3, "RGBAlpha"}),
                         [](::testing::TestParamInfo<BlendCase> const& i) {
                             return std::string(i.param.fixture) + "_" + std::to_string(int(i.param.scale * 10));
                         });

// A scaling of a crop reads the crop's predecessor's rasters itself, placed
// where the crop shows them: no view node between, and every tile, edge
// tiles too, is both levels of the crop resampled and blended.
TEST(ImfOpAffineTile, AScalingOfACropReadsThePredecessorsRastersWithoutAView)
{
    struct Case {
        double scale;
        char const* fixture;
    } const cases[] = {{0.9, "RGB"}, {0.7, "RGBAlpha"}, {0.3, "RGB"}};
    for (auto const& [scale, fixture] : cases) {
        SCOPED_TRACE(::testing::Message() << fixture << " at " << scale);
        bool const alpha = std::string(fixture) == "RGBAlpha";
        Module m(0);
        Recorder::Ptr const pred = Pred(fixture, 600, 400);
        ImfImage::Ptr image = ImageOver(pred.get());
        ImfOp_Affine::Ptr const crop = ImfOp_Affine::Create(IgcRect(IgcXY(33, 17), IgcXY(583, 390)));
        image->apply(crop.get(), nullptr);
        ImfOp_Affine::Ptr const op = ImfOp_Affine::Create(Spec(IgcMat3x2(scale, 0, 0, scale, 0, 0)));
        image->apply(op.get(), nullptr);
        ImfOp_AffineState_ const& st = *op->affineState();
        ImfImageState const& cropped = *crop->stateRef();
        ASSERT_FALSE(st.exactLevel());
        double const fineScale = st.level().value(), r = st.residualScale();
        // The crop's offset times the scale leaves a fraction: the
        // matrix carries it.
        IgcMat3x2 const M = st.reducedMat();
        IgcMat3x2 M2 = M;
        M2.prescale(2.0, 2.0);
        IrsPixelType const t(Irs::RGB);
        IgcXY const dim = st.props().dim();
        long views = 0;
        int tiles = 0;
        for (int ty = 0; ty * 128 < dim.y; ++ty)
            for (int tx = 0; tx * 128 < dim.x; ++tx, ++tiles) {
                SCOPED_TRACE(::testing::Message() << "tile " << tx << "," << ty);
                IgcRect const R(IgcXY(tx * 128, ty * 128),
                                IgcXY(std::min(dim.x, tx * 128 + 128), std::min(dim.y, ty * 128 + 128)));
                long const before = ImfRasSupplierView::Test_Made();
                IrsRas const tile = RenderTile(st, tx, ty);
                views += ImfRasSupplierView::Test_Made() - before;
                IrsRas const fine =
                    Edged(cropped, fineScale, IrsOpAffinePreimageBounds(Irs::Bilinear, R, M), alpha);
                IrsRas const coarse =
                    Edged(cropped, fineScale / 2, IrsOpAffinePreimageBounds(Irs::Bilinear, R, M2), alpha);
                IrsRas a = IrsCreateNormal(IrsSpec(t, R, 1.0), alpha, false, nullptr);
                IrsRas b = IrsCreateNormal(IrsSpec(t, R, 1.0), alpha, false, nullptr);
                IrsRas want = IrsCreateNormal(IrsSpec(t, R, 1.0), alpha, false, nullptr);
                IrsAffine(a, Irs::Bilinear, M, fine);
                IrsAffine(b, Irs::Bilinear, M2, coarse);
                IrsRasConst ca = a, cb = b;
                IrsLerp(want, cb, 2 * r - 1, ca);
                ASSERT_EQ(tile.rect(), R);
                ASSERT_TRUE(SameColour(want, tile));
                for (int y = R.mn().y; y < R.mx().y && alpha; ++y)
                    for (int x = R.mn().x; x < R.mx().x; ++x)
                        ASSERT_EQ(AlphaSample(tile, x, y), AlphaSample(want, x, y)) << x << "," << y;
            }
        EXPECT_GT(tiles, 1);
        EXPECT_EQ(views, 0);
        // The crop itself still answers a request for one raster with a
        // view.
        ImfRasSupplierSpec s;
        s.area = IgcRectArea(IgcRect(IgcXY(100, 100), IgcXY(300, 250)));
        s.pixelType = cropped.renderPixelType().id();
        s.singleRaster = 1;
        IgcWorkSupplierList got;
        cropped.getRasSuppliers(got, s);
        ASSERT_EQ(got.count(), 1);
        EXPECT_NE(dynamic_cast<ImfRasSupplierView*>(got.first()->obj_), nullptr);
    }
}

TEST(ImfOpAffineTile, EnlargementReadsFullScaleOnce)
{
    Module m(0);
    Recorder::Ptr const pred = Pred("RGB", 100, 80);
    ImfImage::Ptr image;
    ImfOp_Affine::Ptr const op = Apply(pred.get(), Spec(IgcMat3x2(1.5, 0, 0, 1.5, 0, 0)), image);
    ASSERT_EQ(op->affineState()->level().n(), 1);
    pred->clearSpecs();
    IrsRas const tile = RenderTile(*op->stateRef(), 0, 0);
    std::vector<ImfRasSupplierSpec> const req = TileRequests(*pred);
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(req[0].scale, 1.0);
    IgcMat3x2 const M(1.5, 0, 0, 1.5, 0, 0);
    IgcRect const R = Box(128, 120);
    IrsRas want = Blank(IrsPixelType(Irs::RGB), R);
    IrsAffine(want, Irs::Bilinear, M, Replicated(*pred, 1.0, IrsOpAffinePreimageBounds(Irs::Bilinear, R, M)));
    EXPECT_TRUE(SameColour(want, tile));
}

TEST(ImfOpAffineTile, BackgroundRule)
{
    Module m(0);
    double const c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    IgcMat3x2 const rot(c30, s30, -s30, c30, 0, 0);
    struct Case {
        char const* what;
        char const* fixture;
        bool hasAlpha;
        int trans;  // -1: none
        int rgb[3];
        int alpha;
    } const cases[] = {
        {"alpha, no transparency colour", "RGBAlpha", true, -1, {0, 0, 0}, 0},
        {"no alpha", "RGB", false, -1, {255, 255, 255}, 255},
        {"transparency colour", "RGB", false, 0xFF8000, {255, 128, 0}, 0},
        {"transparency colour over alpha", "RGBAlpha", true, 0xFF8000, {255, 128, 0}, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder::Ptr const pred = Pred(c.fixture, 60, 50, [&](IgcBag* bag) {
            bag->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_ImageHasAlpha), c.hasAlpha));
            if (c.trans >= 0)
                bag->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_ImageTransIndexColor), c.trans));
        });
        ImfImage::Ptr image;
        ImfOp_Affine::Ptr const op = Apply(pred.get(), Spec(rot), image);
        IrsPixelValue const v = op->affineState()->backgroundValue();
        EXPECT_EQ(v.pixelTypeId(), Irs::RGB);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(int(v.color().c(k)), c.rgb[k]) << k;
        EXPECT_EQ(int(v.alpha().c(0)), c.alpha);
        pred->clearSpecs();
        IrsRas const tile = RenderTile(*op->stateRef(), 0, 0);
        std::vector<ImfRasSupplierSpec> const req = TileRequests(*pred);
        ASSERT_EQ(req.size(), 1u);
        // The source's taps beyond its edge read the edge; the background
        // goes only where the turned source does not reach.
        EXPECT_EQ(req[0].edgeRepl, 1);
        // The corner lies outside the turned source: the background's alpha.
        EXPECT_EQ(AlphaSample(tile, 0, 0), c.alpha);
        // Inside, a source with an alpha plane gives the tile its alpha (the
        // pattern's varies), one without leaves it opaque.
        bool const alphaPlane = std::string(c.fixture) == "RGBAlpha";
        EXPECT_EQ(AlphaSample(tile, 30, 30) != AlphaSample(tile, 31, 30), alphaPlane);
        EXPECT_EQ(AlphaSample(tile, 30, 30) == 255, !alphaPlane);
    }
}

TEST(ImfOpAffineTile, ASingularTransformGivesBackgroundTilesWithoutRequests)
{
    Module m(0);
    Recorder::Ptr const pred = Pred("RGB", 60, 50);
    ImfOp_AffineSpec s = Spec(IgcMat3x2(1, 2, 2, 4, 0, 0));
    s.rect = Box(40, 30);
    s.hasRect = 1;
    ImfImage::Ptr image;
    ImfOp_Affine::Ptr const op = Apply(pred.get(), s, image);
    ASSERT_TRUE(op->affineState()->degenerate());
    pred->clearSpecs();
    IrsRas const tile = RenderTile(*op->stateRef(), 0, 0);
    EXPECT_TRUE(pred->specs().empty());
    EXPECT_EQ(tile.rect(), Box(40, 30));
    EXPECT_TRUE(EverySample(tile, [](int, int, int, double v) { return v == 255.0; }));
}

TEST(ImfOpAffineTile, SymmetryOfAnEnlargedLevelIsCopiedInPlaceAtReducedScales)
{
    // Doubling with a quarter turn or a flip keeps the filter asked for; a
    // tile at 1/2 (or 1/4) reads the source at 1 (or 1/2) through a pure
    // symmetry, and the copy must land exactly, whatever the filter's margin.
    Module m(0);
    int const w = 64, h = 48;
    struct Case {
        char const* what;
        IgcMat3x2 mat;
        double scale;
        // destination (X, Y) at the tile's scale is the source at that
        // scale times two, at (sx, sy)
        std::function<IgcXY(int, int)> from;
    } const cases[] = {
        {"quarter turn at 1/2", IgcMat3x2(0, 2, -2, 0, 0, 0), 0.5, [](int x, int y) { return IgcXY(y, h - 1 - x); }},
        {"flip at 1/2", IgcMat3x2(-2, 0, 0, 2, 0, 0), 0.5, [](int x, int y) { return IgcXY(w - 1 - x, y); }},
        {"quarter turn at 1/4", IgcMat3x2(0, -2, 2, 0, 0, 0), 0.25,
         [](int x, int y) { return IgcXY(w / 2 - 1 - y, x); }},
    };
    for (Irs::FilterId const mode : {Irs::Bilinear, Irs::Lanczos3})
        for (Case const& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << ", filter " << int(mode));
            Recorder::Ptr const pred = Pred("RGB", w, h);
            ImfImage::Ptr image;
            ImfOp_Affine::Ptr const op = Apply(pred.get(), Spec(c.mat, mode), image);
            ASSERT_EQ(op->affineState()->level().n(), 1);
            ASSERT_EQ(op->affineState()->spec().mode, mode);
            IrsRas const tile = RenderTile(*op->stateRef(), 0, 0, c.scale);
            IrsRas const src = Render(*pred, IgcRect(IgcXY(0, 0), pred->props().dim(2 * c.scale)), 2 * c.scale);
            EXPECT_TRUE(EverySample(tile, [&](int x, int y, int k, double v) {
                IgcXY const q = c.from(x, y);
                return v == Sample(src, q.x, q.y, k);
            }));
        }
}

TEST(ImfOpAffineTile, ATranslationBeyondTheCoordinateRangeGivesBackgroundTiles)
{
    // A crop rectangle with a far-off matrix (node-chain text can carry
    // one): nothing of the source reaches the tiles.
    Module m(0);
    for (IgcMat3x2 const& mat : {IgcMat3x2(1, 0, 0, 1, 1e12, 0), IgcMat3x2(1, 0, 0, 1, 0, -3e9),
                                 IgcMat3x2(-1, 0, 0, 1, 0, 1e300), IgcMat3x2(1, 0, 0, 1, 2147483600.0, 0)}) {
        SCOPED_TRACE(::testing::Message() << mat);
        Recorder::Ptr const pred = Pred("RGB", 60, 50);
        ImfOp_AffineSpec s = Spec(mat);
        s.rect = Box(40, 30);
        s.hasRect = 1;
        ImfImage::Ptr image;
        ImfOp_Affine::Ptr const op = Apply(pred.get(), s, image);
        std::string failure;
        IrsRas const tile = RenderTile(*op->stateRef(), 0, 0, 1.0, &failure);
        ASSERT_EQ(failure, "");
        EXPECT_EQ(tile.rect(), Box(40, 30));
        EXPECT_TRUE(EverySample(tile, [](int, int, int, double v) { return v == 255.0; }));
    }
}

// ---- tiling is invisible ----------------------------------------------------------------------

class ImfOpAffineTileGraph : public GraphTest {};

TEST_P(ImfOpAffineTileGraph, EveryTileOfARotationEqualsOneResamplingOfTheWholeSource)
{
    Recorder::Ptr const pred = Pred("RGB", 700, 500);
    double const c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    ImfImage::Ptr image;
    ImfOp_Affine::Ptr const op = Apply(pred.get(), Spec(IgcMat3x2(c30, s30, -s30, c30, 0, 0)), image);
    ImfOp_AffineState_ const& st = *op->affineState();
    ASSERT_EQ(st.level().n(), 0);
    IgcMat3x2 const M = st.spec().clampTrans;
    IrsRas const whole = Replicated(*pred, 1.0, IgcRect(IgcXY(-8, -8), IgcXY(708, 508)));
    // A pixel shows the background when the bounds of its square's preimage
    // miss the source image.
    IgcMat3x2 const inv = M.inverse();
    double const hx = 0.5 * (std::fabs(inv.a) + std::fabs(inv.c)), hy = 0.5 * (std::fabs(inv.b) + std::fabs(inv.d));
    auto uncovered = [&](int x, int y) {
        IgcFXY const q = IgcFXY(x + 0.5, y + 0.5) * inv;
        return !(q.x > -hx && q.x < 700 + hx && q.y > -hy && q.y < 500 + hy);
    };
    IgcXY const dim = st.props().dim();
    for (int ty = 0; ty * 128 < dim.y; ++ty)
        for (int tx = 0; tx * 128 < dim.x; ++tx) {
            SCOPED_TRACE(::testing::Message() << "tile " << tx << "," << ty);
            IgcRect const R(IgcXY(tx * 128, ty * 128),
                            IgcXY(std::min(dim.x, tx * 128 + 128), std::min(dim.y, ty * 128 + 128)));
            IrsRas want = Blank(IrsPixelType(Irs::RGB), R);
            IrsAffine(want, Irs::Bilinear, M, whole);
            for (int y = R.mn().y; y < R.mx().y; ++y)
                for (int x = R.mn().x; x < R.mx().x; ++x)
                    if (uncovered(x, y))
                        want.fill(IgcRect(IgcXY(x, y), IgcXY(x + 1, y + 1)), st.backgroundValue());
            IrsRas const tile = RenderTile(st, tx, ty);
            ASSERT_EQ(tile.rect(), R);
            ASSERT_TRUE(SameColour(want, tile));
        }
}

INSTANTIATE_TEST_SUITE_P(Workers, ImfOpAffineTileGraph, WorkerCounts());

}  // namespace
