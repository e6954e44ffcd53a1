// A layer's synchronous work over images whose tiles the test computes
// through the graph beforehand: what the repair takes from which scale,
// what stays damaged or missing, what a proxy draws into the window,
// clearing outside the image, moving the buffer's pixels, and compositing
// the buffer onto a window raster.

#include "ImfView/ImfView_Layer.h"

#include "BufUpdateRecorder.h"
#include "ImfLayerCompositeKit.h"
#include "TestView.h"

#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfLayer.h"
#include "ImfView/ImfView.h"
#include "Irs/IrsBufSolid.h"
#include "Irs/IrsCreate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks a view layer's synchronous calls by giving it known pixels and comparing its buffer, its
// damage, its messages and the window afterwards. PatternImage makes an image whose tiles are
// filled when pulled, and Compute pulls the chosen scales, so a test decides what a repair can
// find. Fixture binds such an image to the Edit layer and then records the layer's messages. The
// compositing and moving tests compute no tiles and write the buffer by hand. Rects exclude their
// far corner: R(4, 4, 20, 12) covers 16 x 8 pixels.
IgcRect R(int x0, int y0, int x1, int y1) { return IgcRect::FromCorners(IgcXY(x0, y0), IgcXY(x1, y1)); }
IgcRectArea A(int x0, int y0, int x1, int y1) { return IgcRectArea(R(x0, y0, x1, y1)); }

IgcXY const Dim(32, 32);

// The test pattern: a sample of position and of the scale it was made at
// (0 at scale 1, 1 at 0.5, ...), so a pixel tells where it came from.
int P(int x, int y, double scale)
{
    // Scale 0.25 has log2 -2 and so level 2. Each level shifts the value by 101 modulo 256: (3, 2)
    // gives 47 at scale 1 and 148 at 0.5, so a pixel read from the wrong scale can't match by
    // chance.
    int const level = static_cast<int>(std::lround(-std::log2(scale)));
    return (x * 7 + y * 13 + level * 101) & 0xff;
}

// Raw BGR samples (premultiplied, opaque) of the pattern, then the alpha.
ImfTestPx Bgr(int x, int y, double scale)
{
    // The third sample is v itself, so two pixels compare equal just when their pattern values do.
    // For v = 148 the result is {74, 107, 148, 255}.
    int const v = P(x, y, scale);
    return {v / 2, 255 - v, v, 255};
}

void SetRaw(IrsRasConst const& r, int x, int y, ImfTestPx const& px)
{
    // The raster hands out its raw buffer as const; the cast is what lets the helper write single
    // pixels into tiles and layer buffers.
    IrsBuf* const b = const_cast<IrsBuf*>(r.bufRawConst());
    int const n = b->pixelType().numComps();
    // The buffer counts from its own origin, so the raster's offset turns a raster position into a
    // buffer position. Without it a raster whose rect starts at (-2, -1) would be written in the
    // wrong place.
    IgcUnitSquare const at(x + r.offset().x, y + r.offset().y);
    IrsBufSolid c;
    c.setInt(IgcDtBit8Id, px[0], n > 1 ? px[1] : 0, n > 2 ? px[2] : 0, 0, 0);
    b->set(at, c);
    // The alpha value follows the colour samples, at index n. A matte pixel is passed as one value
    // with n = 1, so it has no such entry and the alpha is left alone.
    if (b->hasAlpha() && int(px.size()) > n) {
        IrsBufSolid a;
        a.setInt(IgcDtBit8Id, px[n], 0, 0, 0, 0);
        b->alphaSet(at, a);
    }
}

// A frozen leaf image whose tiles hold the pattern at their own scale (a
// matte takes the pattern's value as its one sample).
ImfImage::Ptr PatternImage(Irs::PixelTypeId pt = Irs::BGR, IgcXY dim = Dim)
{
    ImfTestLeafPtr const leaf = new ImfTestLeaf(dim, pt);
    // The lambda captures nothing, so it stays valid after this function returns; it runs later,
    // when a tile is pulled. Until then the image has no computed pixels.
    leaf->onRun = [](ImfTile& t, IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter) {
        // Gives the tile a raster of its own specification first; the loops below write into that
        // raster.
        t.ras(t.rasSpec());
        IrsRas const& r = t.ras_();
        bool const matte = r.bufRawConst()->pixelType().isMatte();
        for (int y = r.rect().mn().y; y < r.rect().mx().y; ++y)
            for (int x = r.rect().mn().x; x < r.rect().mx().x; ++x) {
                // A matte has one component, so the pattern value goes in as it is instead of
                // being spread over three colours.
                if (matte)
                    SetRaw(r, x, y, {P(x, y, t.scale())});
                else
                    SetRaw(r, x, y, Bgr(x, y, t.scale()));
            }
        return 0;
    };
    leaf->freeze();
    return ImfImage::Create(leaf.get());
}

// Computes the image's tile (0, 0) at each scale; the handles keep them live.
std::vector<IrsRasConst> Compute(ImfImage const& img, std::vector<double> const& scales)
{
    std::vector<IrsRasConst> out;
    for (double s : scales) {
        // Just the tile with index (0, 0) is pulled at each scale, so the pixels a test expects
        // must lie within that tile. Callers must keep the returned vector in a variable, even one
        // they never read, until the repair has run.
        out.push_back(ImfTestPullTile(*img.stateRef(), s, 0, 0));
        EXPECT_TRUE(out.back().hasBuf()) << "tile at " << s;
    }
    return out;
}

// The colour samples of a pixel (no alpha).
ImfTestPx Colour(IrsRasConst const& r, int x, int y)
{
    // The read returns the colour samples followed by the alpha, so dropping the last entry leaves
    // the colours. The raster must therefore have an alpha.
    ImfTestPx v = ImfTestRead(r, x, y);
    v.pop_back();
    return v;
}

// Takes its pixel by value, so the caller's copy keeps its alpha. It brings an expected Bgr pixel
// to the same length as the result of Colour.
ImfTestPx NoAlpha(ImfTestPx v)
{
    v.pop_back();
    return v;
}

// A view over rect at a scale with the Edit layer bound to a pattern image
// of the pixel type and dimension.
struct Fixture {
    // Scale and rect are set before the image is bound, so binding damages exactly the shown rect.
    // The receiver is attached last, which keeps messages sent during setup out of the log;
    // ExpectRepairMessage relies on that when it asks for exactly one entry.
    explicit Fixture(Irs::PixelTypeId pt = Irs::BGR, double scale = 1.0, IgcRect const& rect = R(0, 0, 32, 32),
                     ImfLayerAttr const* attr = nullptr, IgcXY dim = Dim)
        : img(PatternImage(pt, dim))
    {
        v.scale(scale);
        v.rect(rect);
        layer().image(img.get(), attr);
        layer().attachReceiver(&rec);
    }
    // Members are destroyed in reverse order, rec before v. Detaching here, before any member
    // goes, keeps the layer from holding a receiver that no longer exists.
    ~Fixture() { layer().detachAndAwait(&rec); }
    ImfView_Layer& layer() { return v.editLayer(); }

    // Declared first, so it is built before the image and the view and destroyed after them.
    ImfTestModule module;
    // The layer is given the raw pointer from this handle. Standing before v, it outlives the view
    // that uses the image.
    ImfImage::Ptr img;
    TestView v;
    BufUpdateRecorder rec;
};

// The layer's only message: code 3, second code 0, with this area.
void ExpectRepairMessage(BufUpdateRecorder const& rec, ImfView_Layer const& l, IgcRectArea const& area)
{
    auto const log = rec.log();
    // Guards the log[0] reads below against an empty log. A failed ASSERT leaves just this helper;
    // the calling test goes on.
    ASSERT_EQ(log.size(), 1u);
    // The sender is compared as an IgcSender base pointer, whose address can differ from that of
    // the layer object itself.
    EXPECT_EQ(log[0].sender, static_cast<IgcSender const*>(&l));
    EXPECT_EQ(log[0].updateCode, ImfBufUpdateMessage::SyncRepair);
    EXPECT_EQ(log[0].secondCode, 0);
    EXPECT_EQ(log[0].area, area);
}

}  // namespace

// ---- Synchronous repair: when nothing is done.

TEST(ImfViewLayerRepair, NothingToDoLeavesMissingAloneAndSendsNothing)
{
    // One case for each way to have no work: no image, no damage, and damage that does not meet
    // the wanted area. In the last the damage lies within 32 x 32 and the wanted area starts at
    // (40, 40).
    struct Case {
        char const* name;
        bool bind;
        bool clearDamage;
        IgcRectArea wanted;
    } const cases[] = {
        {"no image", false, false, A(0, 0, 8, 8)},
        {"nothing damaged", true, true, A(0, 0, 8, 8)},
        {"asked-for area outside the damage", true, false, A(40, 40, 50, 50)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ImfTestModule module;
        ImfImage::Ptr const img = PatternImage();
        // The source is at hand at full scale, so an unchanged buffer can't be put down to a
        // missing tile.
        auto const tiles = Compute(*img, {1.0});
        TestView v;
        v.rect(R(0, 0, 32, 32));
        BufUpdateRecorder rec;
        ImfView_Layer& l = v.underLayer();
        if (c.bind)
            l.image(img.get(), nullptr);
        // Binding the image damages the shown rect, so the undamaged case has to empty the area by
        // hand.
        if (c.clearDamage)
            l.damaged = IgcRectArea();
        l.attachReceiver(&rec);
        IgcRectArea const before = l.damaged;
        // Filled beforehand with an unrelated area: with no work to do the call must not even
        // reset it. Once there is work, syncRepair does replace the old contents, as the test at
        // scale 0.3 shows.
        IgcRectArea missing = A(1, 2, 3, 4);
        l.syncRepair(missing, c.wanted, ImfView::LevelEdit);
        EXPECT_EQ(missing, A(1, 2, 3, 4));
        EXPECT_TRUE(rec.log().empty());
        EXPECT_EQ(l.damaged, before);
        EXPECT_FALSE(l.test_hasBuf()) << "nothing was written";
        l.detachAndAwait(&rec);
    }
}

// ---- Synchronous repair: what is found where.

TEST(ImfViewLayerRepair, AnAreaAtTheLayerScaleIsRepairedExactlyAndLeavesTheDamage)
{
    Fixture f;
    auto const tiles = Compute(*f.img, {1.0});
    IgcRectArea missing;
    f.layer().syncRepair(missing, A(4, 4, 20, 12), ImfView::LevelEdit);
    EXPECT_TRUE(missing.isEmpty());
    // What remains is the shown rect less the repaired piece: 1024 - 128 = 896 pixels.
    IgcRectArea left = A(0, 0, 32, 32);
    left -= A(4, 4, 20, 12);
    EXPECT_EQ(f.layer().damaged, left);
    ExpectRepairMessage(f.rec, f.layer(), A(4, 4, 20, 12));
    IrsRas const& buf = f.layer().ras();
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 20; ++x)
            ASSERT_EQ(Colour(buf, x, y), NoAlpha(Bgr(x, y, 1.0))) << x << "," << y;
    // (3, 4) is the left neighbour of the first repaired pixel, and still holds the transparent
    // black the buffer starts with.
    EXPECT_EQ(ImfTestRead(buf, 3, 4), (ImfTestPx{0, 0, 0, 0})) << "nothing outside the area is written";
}

TEST(ImfViewLayerRepair, AnAreaFoundAtHalfTheScaleIsDoubledAndStaysDamaged)
{
    Fixture f;
    // Scale 1 is left out on purpose, so the repair has to fall back to the next coarser one.
    auto const tiles = Compute(*f.img, {0.5});
    IgcRectArea missing;
    f.layer().syncRepair(missing, A(0, 0, 32, 32), ImfView::LevelEdit);
    EXPECT_TRUE(missing.isEmpty());
    // A coarser source counts as found but not as repaired. Keeping the damage lets a later repair
    // replace these pixels with exact ones.
    EXPECT_EQ(f.layer().damaged, A(0, 0, 32, 32));
    ExpectRepairMessage(f.rec, f.layer(), A(0, 0, 32, 32));
    IrsRas const& buf = f.layer().ras();
    // Each source pixel covers 2 x 2 layer pixels: layer pixel (5, 7) shows source pixel (2, 3),
    // whose value is 14 + 39 + 101 = 154.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(Colour(buf, x, y), NoAlpha(Bgr(x / 2, y / 2, 0.5))) << x << "," << y;
}

TEST(ImfViewLayerRepair, AnAreaWithNothingFoundIsMissingAndStaysDamaged)
{
    Fixture f;
    // No tile has been computed at any scale, so the search for a source comes up empty.
    IgcRectArea missing;
    f.layer().syncRepair(missing, A(2, 3, 10, 9), ImfView::LevelEdit);
    EXPECT_EQ(missing, A(2, 3, 10, 9));
    EXPECT_EQ(f.layer().damaged, A(0, 0, 32, 32));
    // A message goes out even though nothing was drawn, with an empty area. That differs from a
    // call with no work to do, which sends none.
    ExpectRepairMessage(f.rec, f.layer(), IgcRectArea());
}

TEST(ImfViewLayerRepair, AQuickRepairAtScaleOneTakesHalfScaleThoughFullScaleIsAtHand)
{
    // The columns are the repair level, the scale the pixels must come from, and whether the
    // damage goes away. LevelNotice takes the coarse source, so its damage must stay for a later
    // exact repair.
    struct Case {
        int level;
        double from;
        bool repaired;
    } const cases[] = {
        {ImfView::LevelNotice, 0.5, false},
        {ImfView::LevelEdit, 1.0, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.level);
        Fixture f;
        auto const tiles = Compute(*f.img, {1.0, 0.5});
        IgcRectArea missing;
        f.layer().syncRepair(missing, A(0, 0, 32, 32), c.level);
        EXPECT_TRUE(missing.isEmpty());
        EXPECT_EQ(f.layer().damaged, c.repaired ? IgcRectArea() : A(0, 0, 32, 32));
        IrsRas const& buf = f.layer().ras();
        // The factor is 2 for the half-scale source and 1 for the full one. Layer pixel (10, 6)
        // thus reads (5, 3) with value 175 at LevelNotice, and (10, 6) itself with value 148 at
        // LevelEdit.
        int const k = static_cast<int>(1.0 / c.from);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                ASSERT_EQ(Colour(buf, x, y), NoAlpha(Bgr(x / k, y / k, c.from))) << x << "," << y;
    }
}

TEST(ImfViewLayerRepair, AtAPowerOfTwoLayerScaleTheLevelMakesNoDifference)
{
    for (double scale : {0.5, 0.25}) {
        for (int level : {int(ImfView::LevelNotice), int(ImfView::LevelEdit)}) {
            SCOPED_TRACE(std::to_string(scale) + " at level " + std::to_string(level));
            // The 32-pixel image measures 16 pixels a side at 0.5 and 8 at 0.25, so the view shows
            // exactly the whole image.
            int const side = static_cast<int>(32 * scale);
            Fixture f(Irs::BGR, scale, R(0, 0, side, side));
            // The next coarser scale is computed as well. If LevelNotice started there, as it does
            // at scale 1, the pattern would be off by 101 and the damage would stay.
            auto const tiles = Compute(*f.img, {scale, scale / 2});
            IgcRectArea missing;
            f.layer().syncRepair(missing, A(0, 0, side, side), level);
            EXPECT_TRUE(missing.isEmpty());
            EXPECT_TRUE(f.layer().damaged.isEmpty());
            ExpectRepairMessage(f.rec, f.layer(), A(0, 0, side, side));
            IrsRas const& buf = f.layer().ras();
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    ASSERT_EQ(Colour(buf, x, y), NoAlpha(Bgr(x, y, scale))) << x << "," << y;
        }
    }
}

// At 0.3 the quick repair's first scale, 0.5, is finer than the layer's: its
// factor 0.6 truncates to 0, so the piece is not written, stays damaged and
// is not reported, though it was found.
TEST(ImfViewLayerRepair, AQuickRepairAtAScaleBelowHalfSkipsPiecesOfFactorZero)
{
    // The image measures 32 x 0.3 = 9.6 pixels at this scale, so a rect of 9 x 9 lies inside it
    // and nothing is missing for being outside.
    Fixture f(Irs::BGR, 0.3, R(0, 0, 9, 9));
    auto const tiles = Compute(*f.img, {0.5});
    // An area that has nothing to do with the call; it must be gone afterwards, because the call
    // had work and sets the result anew.
    IgcRectArea missing = A(50, 50, 51, 51);
    f.layer().syncRepair(missing, A(0, 0, 9, 9), ImfView::LevelNotice);
    EXPECT_TRUE(missing.isEmpty()) << "found, so not missing";
    EXPECT_EQ(f.layer().damaged, A(0, 0, 9, 9));
    ExpectRepairMessage(f.rec, f.layer(), IgcRectArea());
    IrsRas const& buf = f.layer().ras();
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ(ImfTestRead(buf, x, y), (ImfTestPx{0, 0, 0, 0})) << x << "," << y;
}

// A damage reaching past the buffer (more than the view shows) must not
// write past it: at the layer scale and doubled from half of it.
TEST(ImfViewLayerRepair, PiecesReachingPastTheBufferAreWrittenOnlyInsideIt)
{
    for (double from : {1.0, 0.5}) {
        SCOPED_TRACE(from);
        // The image is larger than both the view and the damage set below, so the pieces are
        // bounded by the buffer and not by the image's edge.
        Fixture f(Irs::BGR, 1.0, R(0, 0, 20, 12), nullptr, IgcXY(64, 64));
        auto const tiles = Compute(*f.img, {from});
        // Set by hand, because binding the image damages just the 20 x 12 pixels the view shows.
        f.layer().damaged = A(0, 0, 40, 30);
        IgcRectArea missing;
        f.layer().syncRepair(missing, A(0, 0, 40, 30), ImfView::LevelEdit);
        // The part beyond the buffer is not reported missing: a source was found for the whole
        // area, even where nothing could be written.
        EXPECT_TRUE(missing.isEmpty());
        IrsRas const& buf = f.layer().ras();
        // The buffer must keep the view's size; growing it to the damage would also avoid writing
        // outside, but is not what is expected.
        ASSERT_EQ(buf.rect(), R(0, 0, 20, 12));
        int const k = static_cast<int>(1.0 / from);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(Colour(buf, x, y), NoAlpha(Bgr(x / k, y / k, from))) << x << "," << y;
    }
}

// ---- Synchronous repair of a proxy: drawn into the window.

// Keeps every raster handed to putScaled_.
class CapturingView : public TestView {
public:
    // Records the call and then passes it on to TestView, so the canvas and the log that other
    // checks read are still kept up.
    void putScaled_(IrsRas const& ras, double scale, IgcRect const* clip) override
    {
        drawn.push_back(ras);
        clips.push_back(clip != nullptr);
        TestView::putScaled_(ras, scale, clip);
    }
    std::vector<IrsRas> drawn;
    std::vector<bool> clips;
};

TEST(ImfViewLayerRepair, AProxyShowsAMaskImageAsItsMaskColourWithTheMaskAsAlpha)
{
    // Without attributes the default mask colour, black, is shown.
    for (bool withAttr : {true, false}) {
        SCOPED_TRACE(withAttr ? "attributes" : "none");
        ImfTestModule module;
        ImfImage::Ptr const img = PatternImage(Irs::Matte);
        auto const tiles = Compute(*img, {1.0});
        CapturingView v;
        v.rect(R(0, 0, 32, 32));
        ImfLayerAttr attr;
        // The colour is given red first, while BGR samples are read blue first. That is why the
        // expected colour below is 50, 100, 200.
        attr.maskColor(ImfColor(200, 100, 50, 0, 0, 0, 0, 255));
        v.editLayer().image(img.get(), withAttr ? &attr : nullptr);
        v.editLayer().isProxy(true);
        IgcRectArea missing;
        v.editLayer().syncRepair(missing, A(0, 0, 32, 32), ImfView::LevelEdit);
        EXPECT_TRUE(missing.isEmpty());
        EXPECT_FALSE(v.editLayer().test_hasBuf()) << "a proxy keeps no buffer";
        ASSERT_EQ(v.drawn.size(), 1u);
        EXPECT_FALSE(v.clips[0]) << "at the layer scale there is no clip";
        IrsRas const& d = v.drawn[0];
        ASSERT_EQ(d.bufRawConst()->pixelType().id(), Irs::BGR);
        // The drawn raster may be larger than the piece, so the test asks that it includes the
        // rect, not that it equals it.
        ASSERT_TRUE(d.rect().includes(R(0, 0, 32, 32)));
        // BGR holds premultiplied colours: the mask colour times the mask.
        int const colour[3] = {withAttr ? 50 : 0, withAttr ? 100 : 0, withAttr ? 200 : 0};
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                ImfTestPx const px = ImfTestRead(d, x, y);
                int const m = P(x, y, 1.0);
                // The alpha must be the mask value exactly; the colours below get a tolerance
                // because they are products that have to be rounded.
                ASSERT_EQ(px[3], m) << x << "," << y;
                // With mask 100 and colour 200 the exact product is 78.43, so both 78 and 79 pass.
                for (int k = 0; k < 3; ++k)
                    ASSERT_LE(std::abs(px[k] - colour[k] * m / 255.0), 1.0) << x << "," << y << " component " << k;
            }
    }
}

TEST(ImfViewLayerRepair, AProxyEditLayerWithAPositionDrawsAndReportsInLayerCoordinates)
{
    ImfTestModule module;
    ImfImage::Ptr const img = PatternImage();
    auto const tiles = Compute(*img, {1.0});
    CapturingView v;
    v.rect(R(0, 0, 40, 40));
    ImfLayerAttr attr;
    attr.xy(IgcXY(3, 4));
    ImfView_Layer& l = v.editLayer();
    l.image(img.get(), &attr);
    l.isProxy(true);
    // The layer's own coordinates are the view's less the position: 0 - 3 = -3 and 40 - 3 = 37
    // across, 0 - 4 = -4 and 40 - 4 = 36 down.
    ASSERT_EQ(l.damaged, A(-3, -4, 37, 36)) << "held in layer-offset coordinates";
    IgcRectArea missing;
    l.syncRepair(missing, A(0, 0, 12, 12), ImfView::LevelEdit);

    IgcRectArea expectMissing = A(0, 0, 12, 12);
    // The image starts at (3, 4) in layer coordinates, so the strips of the wanted area to the
    // left of it and above it have no source and are reported missing.
    expectMissing -= A(3, 4, 12, 12);
    EXPECT_EQ(missing, expectMissing);
    IgcRectArea expectDamaged = A(-3, -4, 37, 36);
    // The repaired piece A(3, 4, 12, 12) less the position (3, 4). The strips outside the image
    // stay damaged; clearOutside is what takes such parts out of the damage.
    expectDamaged -= A(0, 0, 9, 8);
    EXPECT_EQ(l.damaged, expectDamaged);
    ASSERT_EQ(v.drawn.size(), 1u);
    EXPECT_EQ(v.drawn[0].rect(), R(3, 4, 12, 12));
    // The loop runs past the wanted 12 x 12 pixels, so it also sees that nothing is drawn to the
    // right of them or below, where the image goes on.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            bool const image = x >= 3 && x < 12 && y >= 4 && y < 12;
            ImfTestPx const want = image ? NoAlpha(Bgr(x - 3, y - 4, 1.0))
                                         : ImfTestPx{TestView::BgA, TestView::BgB, TestView::BgC};
            ASSERT_EQ(Colour(v.canvas(), x, y), want) << x << "," << y;
        }
}

// A coarser source is clipped to its piece, in window pixels (layerRelS 2).
TEST(ImfViewLayerRepair, AProxyDrawsACoarserSourceAtItsOwnScaleClippedToItsPiece)
{
    ImfTestModule module;
    ImfImage::Ptr const img = PatternImage();
    auto const tiles = Compute(*img, {0.5});
    CapturingView v;
    // At view scale 2 the layer stays at scale 1 and one layer pixel covers 2 x 2 window pixels.
    // The 64-pixel window therefore shows 32 layer pixels a side.
    v.scale(2.0);
    v.rect(R(0, 0, 64, 64));
    ASSERT_EQ(v.layerRelS(), 2);
    ImfView_Layer& l = v.editLayer();
    l.image(img.get(), nullptr);
    l.isProxy(true);
    // Drops the calls logged during setup, so that the drawing found below comes from the repair.
    v.clearLog();
    IgcRectArea missing;
    l.syncRepair(missing, A(0, 0, 20, 12), ImfView::LevelEdit);
    EXPECT_TRUE(missing.isEmpty());
    std::ostringstream want;
    // The piece of 20 x 12 layer pixels is 10 x 6 in the half-scale source and 40 x 24 in the
    // window. The source rect is passed in its own pixels, the clip in window pixels.
    want << "putScaled_ " << R(0, 0, 10, 6) << " 0.5 " << R(0, 0, 40, 24);
    std::vector<std::string> drawn;
    // Keeps the entries that begin with putScaled_; other logged calls may come and go without
    // failing the test.
    for (std::string const& e : v.log())
        if (e.rfind("putScaled_", 0) == 0)
            drawn.push_back(e);
    EXPECT_EQ(drawn, std::vector<std::string>{want.str()});
}

// The window shows that source at the layer scale: each source pixel over
// 2 x 2 layer pixels, inside the piece only, background elsewhere.
TEST(ImfViewLayerRepair, AProxysCoarserSourceLandsInTheWindowAtTheLayerScale)
{
    ImfTestModule module;
    ImfImage::Ptr const img = PatternImage();
    auto const tiles = Compute(*img, {0.5});
    TestView v;
    v.scale(2.0);
    v.rect(R(0, 0, 64, 64));
    ImfView_Layer& l = v.editLayer();
    l.image(img.get(), nullptr);
    l.isProxy(true);
    IgcRectArea missing;
    l.syncRepair(missing, A(0, 0, 20, 12), ImfView::LevelEdit);
    ASSERT_TRUE(missing.isEmpty());
    // The canvas is read in layer pixels, 32 x 32 for this window. Layer pixel (7, 5), for
    // example, shows source pixel (3, 2), whose value is 148.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            bool const drawn = x < 20 && y < 12;
            ImfTestPx const want = drawn ? NoAlpha(Bgr(x / 2, y / 2, 0.5))
                                         : ImfTestPx{TestView::BgA, TestView::BgB, TestView::BgC};
            ASSERT_EQ(Colour(v.canvas(), x, y), want) << x << "," << y;
        }
}

// ---- Clearing outside the image.

TEST(ImfViewLayerRepair, ClearOutsideClearsTheDamageOutsideTheImageToTransparentBlack)
{
    // An image with a zero side covers no pixel, so the whole shown rect counts as outside even
    // when its other side is 10.
    struct Case {
        char const* name;
        IgcXY dim;
        IgcRectArea cleared;  // what the layer clears
    } const cases[] = {
        {"zero width", IgcXY(0, 10), A(0, 0, 20, 16)},
        {"zero height", IgcXY(10, 0), A(0, 0, 20, 16)},
        {"10 x 10", IgcXY(10, 10), [] {
             IgcRectArea a = A(0, 0, 20, 16);
             a -= A(0, 0, 10, 10);
             return a;
         }()},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(Irs::BGR, 1.0, R(0, 0, 20, 16), nullptr, c.dim);
        IrsRas const& buf = f.layer().ras();
        // Opaque 9s make both outcomes visible: cleared pixels turn to transparent black, and
        // pixels over the image must keep their values.
        buf.fill(9, 9, 9, 0, 0);
        buf.alphaFill(buf.rect(), 255);
        // Starts with an unrelated area, which must survive: clearOutside adds to the caller's
        // area, where syncRepair replaces its own result.
        IgcRectArea cleared = A(-5, -5, -1, -1);
        f.layer().clearOutside(cleared);
        IgcRectArea want = c.cleared;
        want |= A(-5, -5, -1, -1);
        EXPECT_EQ(cleared, want);
        // Cleared pixels are final and leave the damage. For the 10 x 10 image its own rect stays
        // damaged and waits for a repair; with a zero side nothing is left.
        IgcRectArea left = A(0, 0, 20, 16);
        left -= c.cleared;
        EXPECT_EQ(f.layer().damaged, left);
        // Clearing is announced with the same update code as a repair, and with just the layer's
        // own cleared part, not the area the caller passed in.
        ExpectRepairMessage(f.rec, f.layer(), c.cleared);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 20; ++x) {
                ImfTestPx const px = c.cleared.includes(R(x, y, x + 1, y + 1)) ? ImfTestPx{0, 0, 0, 0}
                                                                               : ImfTestPx{9, 9, 9, 255};
                ASSERT_EQ(ImfTestRead(buf, x, y), px) << x << "," << y;
            }
    }
}

// The view gathers every layer's cleared part into one area in layer
// coordinates: an Edit layer with a position reports there too, while its
// buffer and its damage stay in its own coordinates.
TEST(ImfViewLayerRepair, ClearOutsideOfAnEditLayerWithAPositionReportsInLayerCoordinates)
{
    ImfLayerAttr attr;
    attr.xy(IgcXY(3, 2));
    Fixture f(Irs::BGR, 1.0, R(0, 0, 20, 16), &attr, IgcXY(10, 10));
    ImfView_Layer& l = f.layer();
    ASSERT_EQ(l.damaged, A(-3, -2, 17, 14));
    IrsRas const& buf = l.ras();
    buf.fill(9, 9, 9, 0, 0);
    buf.alphaFill(buf.rect(), 255);
    IgcRectArea cleared;
    l.clearOutside(cleared);
    // The same region is written down twice. Here it is in the layer's own coordinates, with the
    // image at (0, 0), as the damage, the buffer and the message use it.
    IgcRectArea own = A(-3, -2, 17, 14);
    own -= A(0, 0, 10, 10);
    // The region again, moved by the position (3, 2), so that the image lies at (3, 2) to (13,
    // 12). This form goes back to the caller.
    IgcRectArea inLayer = A(0, 0, 20, 16);
    inLayer -= A(3, 2, 13, 12);
    EXPECT_EQ(cleared, inLayer);
    EXPECT_EQ(l.damaged, A(0, 0, 10, 10)) << "the image part is left to the repair";
    ExpectRepairMessage(f.rec, l, own);
    // The bounds are those of the buffer's rect, which starts at (-3, -2) because the buffer is
    // held in the layer's own coordinates.
    for (int y = -2; y < 14; ++y)
        for (int x = -3; x < 17; ++x) {
            bool const image = x >= 0 && x < 10 && y >= 0 && y < 10;
            ImfTestPx const want = image ? ImfTestPx{9, 9, 9, 255} : ImfTestPx{0, 0, 0, 0};
            ASSERT_EQ(ImfTestRead(buf, x, y), want) << x << "," << y;
        }
}

TEST(ImfViewLayerRepair, ClearOutsideOfAProxyReportsInLayerCoordinatesAndMakesNoBuffer)
{
    ImfTestModule module;
    ImfImage::Ptr const img = PatternImage(Irs::BGR, IgcXY(0, 10));
    TestView v;
    v.rect(R(0, 0, 20, 16));
    ImfLayerAttr attr;
    attr.xy(IgcXY(2, 1));
    ImfView_Layer& l = v.editLayer();
    l.image(img.get(), &attr);
    l.isProxy(true);
    IgcRectArea cleared;
    l.clearOutside(cleared);
    // The damage is A(-2, -1, 18, 15) in the layer's own coordinates; adding the position (2, 1)
    // gives the full view rect.
    EXPECT_EQ(cleared, A(0, 0, 20, 16));
    EXPECT_TRUE(l.damaged.isEmpty());
    EXPECT_FALSE(l.test_hasBuf());
}

// ---- Moving the buffer's pixels.

namespace {

// A buffer-sized raster of distinct pixels written into the Edit layer's
// buffer; the copy the test keeps.
IrsRas Scribble(IrsRas const& buf)
{
    IrsRas keep = IrsCreateNormal(IrsSpec(buf.bufRawConst()->pixelType(), buf.rect(), 1.0), true, false, nullptr);
    for (int y = buf.rect().mn().y; y < buf.rect().mx().y; ++y)
        for (int x = buf.rect().mn().x; x < buf.rect().mx().x; ++x) {
            // The second sample alone tells x and the third tells y, since 11 and 17 are odd and
            // so have no repeats modulo 256. Pixel (2, 3) becomes {19, 29, 52, 29}. The alpha
            // differs too, so a move that forgets it is noticed.
            ImfTestPx const px = {(x * 5 + y * 3) & 0xff, (x * 11 + 7) & 0xff, (y * 17 + 1) & 0xff, (x + y * 9) & 0xff};
            SetRaw(buf, x, y, px);
            SetRaw(keep, x, y, px);
        }
    return keep;
}

}  // namespace

TEST(ImfViewLayerRepair, SelfCopyEqualsACopyThroughASeparateRaster)
{
    // Each move is shorter than the buffer, so source and target overlap. Copying in the wrong
    // order for a direction would read pixels that were already overwritten; the four straight
    // moves and the diagonal one cover those orders.
    IgcXY const moves[] = {IgcXY(3, 0), IgcXY(-3, 0), IgcXY(0, 3), IgcXY(0, -3), IgcXY(2, -2)};
    for (IgcXY const d : moves) {
        SCOPED_TRACE(std::to_string(d.x) + "," + std::to_string(d.y));
        Fixture f(Irs::BGR, 1.0, R(0, 0, 12, 10));
        IrsRas const& buf = f.layer().ras();
        IrsRas const before = Scribble(buf);
        // What the move gives, made apart from the buffer.
        IrsRas want = IrsCreateNormal(IrsSpec(before.bufRawConst()->pixelType(), before.rect(), 1.0), true, false,
                                      nullptr);
        // The unmoved pixels go in first, because the strip a move leaves behind must keep its old
        // contents. For (3, 0) columns 0 to 2 stay as they were, and pixel (5, 1) takes the former
        // (2, 1).
        want.copyFrom(before);
        IrsRasConst shifted = before;
        shifted.pos(before.rect().mn() + d);
        want.copyFrom(shifted);

        // The target is given by its top left corner. The part of the moved rect that falls
        // outside the buffer is dropped.
        f.layer().selfCopy(buf.rect(), buf.rect().mn() + d);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x)
                ASSERT_EQ(ImfTestRead(buf, x, y), ImfTestRead(want, x, y)) << x << "," << y;
        auto const log = f.rec.log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].updateCode, ImfBufUpdateMessage::SelfCopy);
        // The message names the whole buffer, including the strip whose pixels did not change.
        EXPECT_EQ(log[0].area, A(0, 0, 12, 10));
    }
}

TEST(ImfViewLayerRepair, SelfCopyOfAnEmptyRectWritesNothingButSendsBothMessages)
{
    Fixture f(Irs::BGR, 1.0, R(0, 0, 12, 10));
    // One recorder listens to both the layer and the view, so a single log shows the order of
    // their messages: the layer's first, then the view's.
    BufUpdateRecorder both;
    f.layer().attachReceiver(&both);
    f.v.attachReceiver(&both);
    IrsRas const& buf = f.layer().ras();
    IrsRas const before = Scribble(buf);
    // The rect has a height of 5 but no width, so it is empty although its corners differ.
    f.layer().selfCopy(R(4, 4, 4, 9), IgcXY(3, 3));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(ImfTestRead(buf, x, y), ImfTestRead(before, x, y)) << x << "," << y;
    auto const log = both.log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].sender, static_cast<IgcSender const*>(&f.layer()));
    EXPECT_EQ(log[1].sender, static_cast<IgcSender const*>(&f.v));
    for (auto const& e : log) {
        EXPECT_EQ(e.updateCode, ImfBufUpdateMessage::SelfCopy);
        EXPECT_EQ(e.secondCode, 0);
        EXPECT_TRUE(e.area.isEmpty());
    }
    // Declared after f, the recorder is destroyed before it, so it must be detached from both
    // senders here.
    f.v.detachAndAwait(&both);
    f.layer().detachAndAwait(&both);
}

// ---- Compositing onto a window raster.

TEST(ImfViewLayerRepair, AMaskLayerCompositesItsColourOnlyWhenShownInverted)
{
    // Mask columns 0, 255 and 100 over a grey destination, 8 and 16 bits:
    // the 8-bit mask meets a 16-bit destination as a 16-bit matte.
    struct Case {
        Irs::PixelTypeId pt;
        bool inverted;
    } const cases[] = {{Irs::BGR, false}, {Irs::BGR, true}, {Irs::BGR16, false}, {Irs::BGR16, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.pt == Irs::BGR ? "8" : "16") + (c.inverted ? " inverted" : " plain"));
        ImfLayerAttr attr;
        attr.maskColor(ImfColor(200, 100, 50, 0, 0, 0, 0, 255));
        attr.viewInverted(c.inverted);
        Fixture f(Irs::Matte, 1.0, R(0, 0, 3, 2), &attr);
        IrsRas const& buf = f.layer().ras();
        ASSERT_EQ(buf.bufRawConst()->pixelType().id(), Irs::Matte);
        // The extremes and one value between them: 0 lets the inverted colour through fully, 255
        // blocks it, and 100 mixes.
        int const mask[3] = {0, 255, 100};
        for (int x = 0; x < 3; ++x)
            buf.fill(R(x, 0, x + 1, 2), mask[x], 0, 0, 0, 0);
        // 257 = 65535 / 255 stretches an 8-bit value over the 16-bit range, so one set of numbers
        // serves both depths.
        int const one = c.pt == Irs::BGR ? 1 : 257;
        IrsRas dst = IrsCreateNormal(IrsSpec(IrsPixelType(c.pt), R(0, 0, 3, 2), 1.0), true, false, nullptr);
        dst.fill(70 * one, 70 * one, 70 * one, 0, 0);
        dst.alphaFill(dst.rect(), 255 * one);
        f.layer().compositeOnto(dst);
        ImfTestPx const grey{70 * one, 70 * one, 70 * one, 255 * one};
        EXPECT_EQ(ImfTestRead(dst, 1, 0), grey) << "a high mask keeps the destination";
        ImfTestPx const colour = c.inverted ? ImfTestPx{50 * one, 100 * one, 200 * one, 255 * one} : grey;
        EXPECT_EQ(ImfTestRead(dst, 0, 1), colour);
        ImfTestPx const mid = ImfTestRead(dst, 2, 0);
        int const want[3] = {50, 100, 200};
        for (int k = 0; k < 3; ++k) {
            // Inverted, the mask weighs the destination and 255 less the mask weighs the colour.
            // For blue that is (70 x 100 + 50 x 155) / 255 = 57.84. Shown plain, the layer leaves
            // the destination at 70.
            double const w = c.inverted ? (70 * 100 + want[k] * 155) / 255.0 : 70.0;
            // Allows one 8-bit step for rounding, which is 257 at 16 bits.
            EXPECT_LE(std::abs(mid[k] - w * one), 1.0 * one) << "component " << k;
        }
    }
}

// The buffer is held in layer-offset coordinates and lands on dst in layer
// coordinates; a mask's colour covers every pixel the layer covers.
TEST(ImfViewLayerRepair, AnEditLayerWithAPositionCompositesAtItsLayerPlace)
{
    for (bool mask : {false, true}) {
        SCOPED_TRACE(mask ? "mask" : "colour");
        ImfLayerAttr attr;
        attr.xy(IgcXY(2, 1));
        attr.viewInverted(true);
        attr.maskColor(ImfColor(200, 100, 50, 0, 0, 0, 0, 255));
        Fixture f(mask ? Irs::Matte : Irs::BGR, 1.0, R(0, 0, 4, 3), &attr);
        IrsRas const& buf = f.layer().ras();
        // The view rect less the position (2, 1); the image's first pixel is (0, 0) in this
        // buffer.
        ASSERT_EQ(buf.rect(), R(-2, -1, 2, 2));
        if (mask) {
            // A mask of 0 shown inverted gives the full colour, so every destination pixel must
            // change, also those to the left of the image and above it.
            buf.fill(0, 0, 0, 0, 0);
        } else {
            buf.fill(10, 20, 30, 0, 0);
            // A single marked pixel at the layer's own (0, 0) must land on (2, 1). Over an even
            // fill a wrong shift could go unnoticed.
            buf.fill(R(0, 0, 1, 1), 1, 2, 3, 0, 0);
            buf.alphaFill(buf.rect(), 255);
        }
        IrsRas dst = IrsCreateNormal(IrsSpec(IrsPixelType(Irs::BGR), R(0, 0, 4, 3), 1.0), true, false, nullptr);
        dst.fill(70, 70, 70, 0, 0);
        dst.alphaFill(dst.rect(), 255);
        f.layer().compositeOnto(dst);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                ImfTestPx const want = mask ? ImfTestPx{50, 100, 200, 255}
                                       : (x == 2 && y == 1) ? ImfTestPx{1, 2, 3, 255}
                                                            : ImfTestPx{10, 20, 30, 255};
                ASSERT_EQ(ImfTestRead(dst, x, y), want) << x << "," << y;
            }
    }
}

TEST(ImfViewLayerRepair, AnOrdinaryLayerLiesOverTheDestinationAtItsOpacity)
{
    // Samples (B, G, R): the layer's, the destination's, and at opacity 128
    // the mix 128 : 127 written out, 8 and 16 bits.
    struct Case {
        char const* name;
        Irs::PixelTypeId pt;
        bool attr;
        int opacity;
        int one;
        ImfTestPx want;
    } const cases[] = {
        {"no attributes", Irs::BGR, false, 255, 255, {255, 0, 90, 255}},
        {"opacity 255", Irs::BGR, true, 255, 255, {255, 0, 90, 255}},
        {"opacity 128", Irs::BGR, true, 128, 255, {128, 127, 90, 255}},
        {"opacity 128, 16 bits", Irs::BGR16, true, 128, 65535, {32896, 32639, 90 * 257, 65535}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ImfTestModule module;
        ImfImage::Ptr const img = PatternImage();
        TestView v;
        // Set before the image is bound and the buffer is made, because the layer's buffer takes
        // its pixel type from the view. The image itself stays 8-bit in the 16-bit case.
        v.pixelType = IrsPixelType(c.pt);
        v.rect(R(0, 0, 4, 3));
        ImfLayerAttr attr;
        attr.opacity(c.opacity);
        v.editLayer().image(img.get(), c.attr ? &attr : nullptr);
        IrsRas const& buf = v.editLayer().ras();
        ASSERT_EQ(buf.bufRawConst()->pixelType().id(), c.pt);
        // 1 at 8 bits and 65535 / 255 = 257 at 16 bits.
        int const scale = c.one / 255;
        buf.fill(255 * scale, 0, 90 * scale, 0, 0);
        buf.alphaFill(buf.rect(), c.one);
        IrsRas dst = IrsCreateNormal(IrsSpec(IrsPixelType(c.pt), R(0, 0, 4, 3), 1.0), true, false, nullptr);
        // Blue and green are swapped against the layer, so each of them shows the share of one
        // side alone.
        dst.fill(0, 255 * scale, 90 * scale, 0, 0);
        dst.alphaFill(dst.rect(), c.one);
        v.editLayer().compositeOnto(dst);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                ASSERT_EQ(ImfTestRead(dst, x, y), c.want) << x << "," << y;
    }
}

// The window's port may be of another depth than the layer buffer (a 16-bit
// preview over 8-bit layers, or back): the layer lands converted.
TEST(ImfViewLayerRepair, AnOrdinaryLayerOfAnotherDepthLandsConverted)
{
    struct Case {
        Irs::PixelTypeId layer, dst;
    } const cases[] = {{Irs::BGR, Irs::BGR16}, {Irs::BGR16, Irs::BGR}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.dst == Irs::BGR16 ? "8 onto 16" : "16 onto 8");
        ImfTestModule module;
        ImfImage::Ptr const img = PatternImage();
        TestView v;
        v.pixelType = IrsPixelType(c.layer);
        v.rect(R(0, 0, 4, 3));
        ImfLayerAttr attr;
        attr.opacity(128);
        v.editLayer().image(img.get(), &attr);
        IrsRas const& buf = v.editLayer().ras();
        ASSERT_EQ(buf.bufRawConst()->pixelType().id(), c.layer);
        // The layer's samples and the destination's are stretched separately, by in and out, since
        // the two depths differ here.
        int const in = c.layer == Irs::BGR16 ? 257 : 1;
        buf.fill(255 * in, 0, 90 * in, 0, 0);
        buf.alphaFill(buf.rect(), 255 * in);
        int const out = c.dst == Irs::BGR16 ? 257 : 1;
        // Wider than the layer: the part it does not cover stays.
        IrsRas dst = IrsCreateNormal(IrsSpec(IrsPixelType(c.dst), R(0, 0, 6, 3), 1.0), true, false, nullptr);
        dst.fill(0, 255 * out, 90 * out, 0, 0);
        dst.alphaFill(dst.rect(), 255 * out);
        v.editLayer().compositeOnto(dst);
        // 128 : 127 of the layer over the destination, as at one depth.
        ImfTestPx const mixed = out == 1 ? ImfTestPx{128, 127, 90, 255} : ImfTestPx{32896, 32639, 90 * 257, 65535};
        ImfTestPx const untouched{0, 255 * out, 90 * out, 255 * out};
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 6; ++x)
                ASSERT_EQ(ImfTestRead(dst, x, y), x < 4 ? mixed : untouched) << x << "," << y;
    }
}
