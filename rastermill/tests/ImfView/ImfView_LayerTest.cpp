// The view's layers: which is which, proxy and buffer life, geometry and
// layer offsets, binding images and attributes, and change notices.

#include "ImfView/ImfView_Layer.h"

#include "BufUpdateRecorder.h"
#include "ImfGroupTestKit.h"
#include "ImfLayerCompositeKit.h"
#include "TestView.h"

#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfLayer.h"
#include "ImfView/ImfView.h"
#include "Irs/IrsPixelValue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace ImfGroupTest;

namespace {

// Corners are half-open: the first is inside, the second just past the last pixel, so R(0, 0, 8,
// 6) is 8 wide and 6 high and its last pixel is (7, 5).
IgcRect R(int x0, int y0, int x1, int y1)
{
    return IgcRect::FromCorners(IgcXY(x0, y0), IgcXY(x1, y1));
}

IgcRectArea A(int x0, int y0, int x1, int y1)
{
    return IgcRectArea(R(x0, y0, x1, y1));
}

// The numbers match whichLayer. Whatever is neither 1 nor 2 falls through to the Over layer, so a
// mistyped number is not reported here.
ImfView_Layer& LayerOf(TestView& v, int which)
{
    return which == 1 ? v.underLayer() : which == 2 ? v.editLayer() : v.overLayer();
}

}  // namespace

// ---- Layers.

TEST(ImfViewLayer, ANewViewsLayersKnowWhichTheyAreAndHoldNothing)
{
    TestView v;
    struct Case {
        int which;
        char const* name;
    } const cases[] = {{1, "Under"}, {2, "Edit"}, {3, "Over"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ImfView_Layer& l = LayerOf(v, c.which);
        EXPECT_EQ(l.whichLayer, c.which);
        EXPECT_STREQ(l.layerName(), c.name);
        EXPECT_EQ(l.isUnder(), c.which == 1);
        EXPECT_EQ(l.isEdit(), c.which == 2);
        EXPECT_EQ(l.isOver(), c.which == 3);
        EXPECT_EQ(l.view(), &v);
        EXPECT_TRUE(l.image().isNull());
        EXPECT_EQ(l.attr(), nullptr);
        EXPECT_FALSE(l.wantsBuf());
        EXPECT_FALSE(l.isUsed());
        EXPECT_FALSE(l.isProxy());
        EXPECT_FALSE(l.test_hasBuf());
        EXPECT_TRUE(l.damaged.isEmpty());
        // With no image bound the layer reports no pixel type at all, rather than falling back to
        // the window's.
        EXPECT_EQ(l.pixelType().id(), Irs::NoPixelTypeId);
    }
}

TEST(ImfViewLayer, ProxyDropsTheBufferAndOnlyTheNextRasMakesOne)
{
    TestView v;
    v.rect(R(0, 0, 8, 6));
    ImfImage::Ptr const img = Img(IgcXY(20, 20));
    v.editLayer().image(img.get(), nullptr);
    ImfView_Layer& l = v.editLayer();
    ASSERT_TRUE(l.wantsBuf());
    // A copy, not a reference: it holds its own count on the buffer, which makes 2 with the
    // layer's. It also keeps the old buffer alive to the end, so a later buffer cannot reuse its
    // address and the pointer comparison below means something.
    IrsRas const before = l.ras();
    ASSERT_TRUE(before.hasBuf());
    ASSERT_EQ(before.bufRawConst()->refCount(), 2);

    l.isProxy(true);
    EXPECT_EQ(before.bufRawConst()->refCount(), 1) << "the layer let its buffer go";
    EXPECT_TRUE(l.isProxy());
    EXPECT_FALSE(l.wantsBuf());
    // Setting the same state twice must be harmless; there is no buffer left to drop the second
    // time.
    l.isProxy(true);
    EXPECT_TRUE(l.isProxy());

    l.isProxy(false);
    EXPECT_TRUE(l.wantsBuf());
    // This has to be asked before ras(), because ras() itself would make the buffer and hide
    // whether isProxy(false) had already done so.
    EXPECT_FALSE(l.test_hasBuf()) << "only the next ras() makes a buffer";
    IrsRas const& after = l.ras();
    EXPECT_TRUE(after.hasBuf());
    EXPECT_NE(after.bufRawConst(), before.bufRawConst()) << "the proxy dropped the old buffer";
    EXPECT_EQ(after.rect(), R(0, 0, 8, 6));
    EXPECT_EQ(after.scale(), 1.0);
}

TEST(ImfViewLayer, TheBufferIsMadeOverThePaddedRectAndStartsTransparentBlack)
{
    // Above scale 1 the window rect is divided by the scale and rounded outwards, then padded by
    // one column and one row. At scale 3, (1, 1)-(10, 8) gives 0.33 and 0.33 down to 0, 3.33 up to
    // 4 and 2.67 up to 3, so (0, 0)-(4, 3), padded to (5, 4). At scale 1 and below, layer rect and
    // pad both equal the window rect.
    struct Case {
        double scale;
        IgcRect rect;
        IgcRect layerRect;
        IgcRect pad;
    } const cases[] = {
        {1.0, R(1, 2, 9, 7), R(1, 2, 9, 7), R(1, 2, 9, 7)},
        {2.0, R(1, 2, 9, 7), R(0, 1, 5, 4), R(0, 1, 6, 5)},
        {3.0, R(1, 1, 10, 8), R(0, 0, 4, 3), R(0, 0, 5, 4)},
        {0.25, R(-4, -2, 4, 2), R(-4, -2, 4, 2), R(-4, -2, 4, 2)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.scale);
        TestView v;
        v.scale(c.scale);
        v.rect(c.rect);
        ImfImage::Ptr const img = Img(IgcXY(30, 30));
        v.overLayer().image(img.get(), nullptr);
        ImfView_Layer& l = v.overLayer();
        EXPECT_EQ(l.layerRect(), c.layerRect);
        EXPECT_EQ(l.layerRectPad(), c.pad);
        EXPECT_EQ(l.layerPos(), c.layerRect.mn());
        IrsRas const& r = l.ras();
        EXPECT_EQ(r.rect(), c.pad);
        // The offset takes layer coordinates to buffer coordinates: with a pad starting at (0, 1)
        // it is (0, -1), so layer pixel (0, 1) sits at buffer position (0, 0).
        EXPECT_EQ(r.offset(), IgcXY(0, 0) - c.pad.mn());
        EXPECT_EQ(r.scale(), v.layerScale());
        EXPECT_EQ(r.bufRawConst()->pixelType().id(), Irs::BGR);
        IrsPixelValue black(IrsPixelType(Irs::BGR), 0, 0, 0, 0, 0);
        black.alpha(0);
        // The first and the last pixel of the padded rect. The far corner is exclusive, hence the
        // step back by one; above scale 1 that last pixel lies in the added row and column.
        for (IgcXY p : {c.pad.mn(), c.pad.mx() - IgcXY(1, 1)})
            EXPECT_TRUE(r.pixelValue(IgcUnitSquare(p)) == black) << r.pixelValue(IgcUnitSquare(p)) << black;
    }
}

TEST(ImfViewLayer, LayerOffsetsRoundHalvesDownAndApplyOnlyToTheEditLayer)
{
    // The offset is position times scale, with an exact half going towards minus infinity. 2.5
    // becomes 2 and -2.5 becomes -3, which rules out rounding away from zero; 1.5 becomes 1, which
    // rules out rounding halves to even.
    struct Case {
        IgcXY position;
        double scale;
        IgcXY offset;
    } const cases[] = {
        {IgcXY(10, 7), 0.25, IgcXY(2, 2)},     // 2.5 and 1.75
        {IgcXY(-10, -6), 0.25, IgcXY(-3, -2)}, // -2.5 and -1.5
        {IgcXY(3, 5), 0.5, IgcXY(1, 2)},       // 1.5 and 2.5
        {IgcXY(3, -4), 1.0, IgcXY(3, -4)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.scale);
        TestView v;
        v.scale(c.scale);
        v.rect(R(0, 0, 20, 10));
        ImfImage::Ptr const img = Img(IgcXY(40, 40));
        ImfLayerAttr const at = At(c.position);
        v.editLayer().image(img.get(), &at);
        v.underLayer().image(img.get(), nullptr);
        IgcXY const p(5, 5);
        // The two mappings must undo each other exactly. With offset (2, 2), layer point (5, 5)
        // becomes (3, 3) and comes back as (5, 5).
        EXPECT_EQ(v.editLayer().layerToLayerOff(p), p - c.offset);
        EXPECT_EQ(v.editLayer().layerOffToLayer(p - c.offset), p);
        EXPECT_EQ(v.underLayer().layerToLayerOff(p), p);
        EXPECT_EQ(v.underLayer().layerOffToLayer(p), p);
        // Both corners move by the same rounded offset, so a rect keeps its size; it is not scaled
        // or rounded again.
        EXPECT_EQ(v.editLayer().layerToLayerOff(R(5, 5, 7, 8)),
                  IgcRect::FromCorners(IgcXY(5, 5) - c.offset, IgcXY(7, 8) - c.offset));
        // Subtracting a point from an area shifts it, unlike subtracting a rect, which cuts that
        // rect out.
        IgcRectArea shifted = A(5, 5, 7, 8);
        shifted -= c.offset;
        EXPECT_TRUE(v.editLayer().layerToLayerOff(A(5, 5, 7, 8)) == shifted);
        EXPECT_TRUE(v.editLayer().layerOffToLayer(shifted) == A(5, 5, 7, 8));
        // The Edit layer's rect is the view's layer rect seen in offset coordinates. For the first
        // case (0, 0)-(20, 10) becomes (-2, -2)-(18, 8), so negative corners are normal here.
        EXPECT_EQ(v.editLayer().layerRect(),
                  IgcRect::FromCorners(v.layerRect().mn() - c.offset, v.layerRect().mx() - c.offset));
        EXPECT_EQ(v.underLayer().layerRect(), v.layerRect());
        // attrXY gives the position as it was set, before any scaling or rounding.
        EXPECT_EQ(v.editLayer().attrXY(), c.position);
        EXPECT_EQ(v.underLayer().attrXY(), IgcXY(0, 0));
    }
}

TEST(ImfViewLayer, TheWorkedOffsetOfTheEditLayer)
{
    TestView v;
    v.scale(0.25);
    ImfImage::Ptr const img = Img(IgcXY(40, 40));
    ImfLayerAttr const at = At(IgcXY(10, 7));
    v.editLayer().image(img.get(), &at);
    v.underLayer().image(img.get(), nullptr);
    // 10 x 0.25 = 2.5 goes down to 2 and 7 x 0.25 = 1.75 goes to 2, so the point moves by (2, 2).
    EXPECT_EQ(v.editLayer().layerToLayerOff(IgcXY(5, 5)), IgcXY(3, 3));
    EXPECT_EQ(v.underLayer().layerToLayerOff(IgcXY(5, 5)), IgcXY(5, 5));
}

TEST(ImfViewLayer, ResetKeepsAPadSizedBufferAndMovesIt)
{
    TestView v;
    v.scale(2.0);
    v.rect(R(0, 0, 10, 8));
    ImfImage::Ptr const img = Img(IgcXY(40, 40));
    v.editLayer().image(img.get(), nullptr);
    ImfView_Layer& l = v.editLayer();
    IrsRas const before = l.ras();
    // (0, 0)-(10, 8) halved is (0, 0)-(5, 4), and the pad makes it 6 x 5. This size decides below
    // whether the buffer can stay.
    ASSERT_EQ(before.rect(), R(0, 0, 6, 5));
    IrsPixelValue const red(IrsPixelType(Irs::BGR), 0, 0, 255, 0, 0);
    // Written through the copy, but into the buffer the layer shares, so the red pixel can be
    // looked for after the move.
    before.fill(R(0, 0, 1, 1), red);

    v.rect(R(6, 4, 16, 12));  // layer rect (3, 2)-(8, 6)
    // L_resetBuf is called with bufLock already held and leaves it held, so the caller unlocks it.
    // The plain resetBuf further down is called without the lock.
    l.bufLock.lock();
    l.L_resetBuf();
    l.bufLock.unlock();
    IrsRas const& after = l.ras();
    EXPECT_EQ(after.bufRawConst(), before.bufRawConst());
    EXPECT_EQ(after.rect(), R(3, 2, 9, 7));
    // The same memory, now addressed at the new place.
    EXPECT_TRUE(after.pixelValue(IgcUnitSquare(IgcXY(3, 2))) == red);

    // Halved and padded this is 11 x 5 instead of 6 x 5, so the old memory no longer fits.
    v.rect(R(0, 0, 20, 8));  // another size: a new buffer
    l.resetBuf();
    EXPECT_NE(l.ras().bufRawConst(), before.bufRawConst());
    EXPECT_EQ(l.ras().rect(), R(0, 0, 11, 5));
}

TEST(ImfViewLayer, AKeptBufferTakesTheNewScaleAndAnotherPixelTypeRemakesIt)
{
    TestView v;
    v.scale(0.5);
    v.rect(R(0, 0, 10, 8));
    ImfImage::Ptr const img = Img(IgcXY(40, 40));
    v.underLayer().image(img.get(), nullptr);
    // At scale 0.5 no pad is added, so the buffer is 10 x 8 and a change of scale to 0.25 asks for
    // the same size again.
    IrsBuf const* const first = v.underLayer().ras().bufRawConst();
    EXPECT_EQ(v.underLayer().ras().scale(), 0.5);

    // A zoom keeps the size: the buffer stays, its pixels are now at 0.25.
    v.scale(0.25);
    v.underLayer().resetBuf();
    EXPECT_EQ(v.underLayer().ras().bufRawConst(), first);
    EXPECT_EQ(v.underLayer().ras().scale(), 0.25);

    // The window wants another type: a buffer of the old one may not stay.
    v.pixelType = IrsPixelType(Irs::xBGR);
    v.underLayer().resetBuf();
    EXPECT_NE(v.underLayer().ras().bufRawConst(), first);
    EXPECT_EQ(v.underLayer().ras().bufRawConst()->pixelType().id(), Irs::xBGR);
    // The size is unchanged, so the pixel type alone caused the new buffer.
    EXPECT_EQ(v.underLayer().ras().rect(), R(0, 0, 10, 8));
}

TEST(ImfViewLayer, RepositionMovesTheBufferWithoutCopying)
{
    TestView v;
    v.rect(R(0, 0, 6, 4));
    ImfImage::Ptr const img = Img(IgcXY(40, 40));
    v.underLayer().image(img.get(), nullptr);
    IrsRas const before = v.underLayer().ras();
    IrsPixelValue const green(IrsPixelType(Irs::BGR), 0, 255, 0, 0, 0);
    // The last pixel of the 6 x 4 buffer. The window then moves by (10, 20) at the same size, so
    // the same memory must be read at (15, 23).
    before.fill(R(5, 3, 6, 4), green);
    v.rect(R(10, 20, 16, 24));
    v.underLayer().repositionBuf();
    IrsRas const& after = v.underLayer().ras();
    EXPECT_EQ(after.bufRawConst(), before.bufRawConst());
    EXPECT_EQ(after.rect(), R(10, 20, 16, 24));
    EXPECT_TRUE(after.pixelValue(IgcUnitSquare(IgcXY(15, 23))) == green);

    TestView empty;  // a layer without an image wants no buffer
    empty.underLayer().repositionBuf();
    EXPECT_FALSE(empty.underLayer().isUsed());
}

TEST(ImfViewLayer, ResizeKeepsPixelsAtTheirPlacesAndTellsLayerThenView)
{
    TestView v;
    v.rect(R(0, 0, 6, 4));
    ImfImage::Ptr const img = Img(IgcXY(40, 40));
    v.editLayer().image(img.get(), nullptr);
    ImfView_Layer& l = v.editLayer();
    IrsRas const old = l.ras();
    IrsPixelValue const blue(IrsPixelType(Irs::BGR), 255, 0, 0, 0, 0);
    // This is exactly the overlap of the old rect (0, 0)-(6, 4) and the new one (4, 2)-(10, 10),
    // the only pixels a resize can carry over.
    old.fill(R(4, 2, 6, 4), blue);
    ASSERT_TRUE(old.bufRawConst()->hasContents());

    BufUpdateRecorder rec;
    // One recorder listens to both senders, so its single log shows the order between the layer's
    // notice and the view's.
    l.attachReceiver(&rec);
    v.attachReceiver(&rec);
    v.rect(R(4, 2, 10, 10));
    l.resizeBuf();
    // The recorder is declared after the view and so is destroyed before it. Detaching first keeps
    // the view and its layers from sending their closing notices to a dead receiver.
    l.detachAndAwait(&rec);
    v.detachAndAwait(&rec);

    IrsRas const& now = l.ras();
    EXPECT_NE(now.bufRawConst(), old.bufRawConst());
    EXPECT_EQ(now.rect(), R(4, 2, 10, 10));
    // The pixel keeps its layer coordinates, not its place in memory: (5, 3) was at (5, 3) in the
    // old buffer and is at (1, 1) in the new one.
    EXPECT_TRUE(now.pixelValue(IgcUnitSquare(IgcXY(5, 3))) == blue);
    IrsPixelValue black(IrsPixelType(Irs::BGR), 0, 0, 0, 0, 0);
    black.alpha(0);
    EXPECT_TRUE(now.pixelValue(IgcUnitSquare(IgcXY(9, 9))) == black);

    std::vector<BufUpdateRecorder::Entry> const log = rec.log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].sender, static_cast<IgcSender const*>(&l));
    EXPECT_EQ(log[1].sender, static_cast<IgcSender const*>(&v));
    for (BufUpdateRecorder::Entry const& e : log) {
        // The area reported is the rect from before the resize, not the new (4, 2)-(10, 10).
        EXPECT_TRUE(e.area == A(0, 0, 6, 4));
        EXPECT_EQ(e.updateCode, 1);
        EXPECT_EQ(e.secondCode, 0);
    }
}

// The window went from 8 to 16 bits (or back) before the view resized: the
// new buffer takes the new type and the old pixels, converted.
TEST(ImfViewLayer, ResizeAcrossADepthChangeConvertsThePixels)
{
    struct Case {
        Irs::PixelTypeId from, to;
        int one;  // a full sample of `to`
    } const cases[] = {{Irs::BGR, Irs::BGR16, 257}, {Irs::BGR16, Irs::BGR, 1}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.to);
        TestView v;
        v.pixelType = IrsPixelType(c.from);
        v.rect(R(0, 0, 6, 4));
        ImfImage::Ptr const img = Img(IgcXY(40, 40));
        v.underLayer().image(img.get(), nullptr);
        IrsRas const old = v.underLayer().ras();
        // Scales the 8-bit sample values to the source type. 257 is 65535 / 255, so 10 is stored
        // as 2570 in 16 bits and must convert to 10 in 8 bits, and the other way round.
        int const k = c.from == Irs::BGR16 ? 257 : 1;
        old.fill(10 * k, 20 * k, 30 * k, 0, 0);
        old.alphaFill(old.rect(), 255 * k);
        v.pixelType = IrsPixelType(c.to);
        v.rect(R(0, 0, 8, 8));
        v.underLayer().resizeBuf();
        IrsRas const& now = v.underLayer().ras();
        ASSERT_EQ(now.bufRawConst()->pixelType().id(), c.to);
        EXPECT_EQ(now.rect(), R(0, 0, 8, 8));
        // (5, 3) is the last pixel of the old 6 x 4 rect, so it was converted; (7, 7) below lies
        // outside it.
        EXPECT_EQ(ImfTestRead(now, 5, 3), (ImfTestPx{10 * c.one, 20 * c.one, 30 * c.one, 255 * c.one}));
        EXPECT_EQ(ImfTestRead(now, 7, 7), (ImfTestPx{0, 0, 0, 0})) << "newly exposed: transparent black";
    }
}

TEST(ImfViewLayer, ResizeWithoutABufferMakesOneQuietly)
{
    TestView v;
    v.rect(R(0, 0, 6, 4));
    ImfImage::Ptr const img = Img(IgcXY(40, 40));
    // An image is bound but ras() has not been called, so the resize finds no old pixels to carry
    // over and has no change to announce.
    v.editLayer().image(img.get(), nullptr);
    BufUpdateRecorder rec;
    v.editLayer().attachReceiver(&rec);
    v.attachReceiver(&rec);
    v.editLayer().resizeBuf();
    v.editLayer().detachAndAwait(&rec);
    v.detachAndAwait(&rec);
    EXPECT_TRUE(rec.log().empty());
    EXPECT_EQ(v.editLayer().ras().rect(), R(0, 0, 6, 4));
}

TEST(ImfViewLayer, EffectiveOpacityAndOpaqueness)
{
    // The product is rounded to the nearest: 200 x 100 = 20000, plus 127 is 20127, divided by 255
    // gives 78. The literal results are checked beside the formula so that the formula does not
    // merely confirm itself.
    struct Case {
        int opacity;
        int viewOpacity;
        int effective;
    } const cases[] = {{128, 128, 64}, {255, 255, 255}, {0, 255, 0}, {255, 1, 1}, {200, 100, 78}};
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.opacity) + " x " + std::to_string(c.viewOpacity));
        TestView v;
        ImfImage::Ptr const img = Img(IgcXY(4, 4));
        ImfLayerAttr a = At(IgcXY(0, 0), c.opacity);
        a.viewOpacity(c.viewOpacity);
        v.editLayer().image(img.get(), &a);
        EXPECT_EQ(v.editLayer().attrEffectiveOpacity(), (c.opacity * c.viewOpacity + 127) / 255);
        EXPECT_EQ(v.editLayer().attrEffectiveOpacity(), c.effective);
        EXPECT_EQ(v.editLayer().attrIsOpaque(), c.effective == 255);
    }
    // Nothing is bound here: a layer without attributes counts as fully opaque.
    TestView v;
    EXPECT_EQ(v.editLayer().attrEffectiveOpacity(), 255);
    EXPECT_TRUE(v.editLayer().attrIsOpaque());
}

TEST(ImfViewLayer, AMatteEditLayerKeepsItsPixelTypeTheOthersTakeTheWindows)
{
    TestView v;
    v.rect(R(0, 0, 4, 4));
    ImfImage::Ptr const matte = Img(IgcXY(8, 8), Irs::Matte);
    ImfImage::Ptr const rgb = Img(IgcXY(8, 8), Irs::RGB);
    v.underLayer().image(matte.get(), nullptr);
    v.editLayer().image(matte.get(), nullptr);
    v.overLayer().image(matte.get(), nullptr);
    EXPECT_EQ(v.editLayer().pixelType().id(), Irs::Matte);
    EXPECT_EQ(v.editLayer().ras().bufRawConst()->pixelType().id(), Irs::Matte);
    EXPECT_EQ(v.underLayer().pixelType().id(), Irs::BGR);
    EXPECT_EQ(v.overLayer().pixelType().id(), Irs::BGR);
    // The type follows the image now bound: an RGB image gives the window's BGR, neither its own
    // RGB nor the earlier Matte.
    v.editLayer().image(rgb.get(), nullptr);
    EXPECT_EQ(v.editLayer().pixelType().id(), Irs::BGR);
}

TEST(ImfViewLayer, TwoThreadsAskingForTheBufferMakeOne)
{
    // A view makes its first buffer only once, so each round needs a fresh view to give the two
    // threads another chance to collide.
    for (int round = 0; round < 20; ++round) {
        TestView v;
        v.rect(R(0, 0, 64, 64));
        ImfImage::Ptr const img = Img(IgcXY(64, 64));
        v.editLayer().image(img.get(), nullptr);
        IrsBuf const* seen[2] = {nullptr, nullptr};
        // Each thread writes its own element and both are joined before the elements are read, so
        // the only thing shared without order is the layer's ras().
        std::thread a([&] { seen[0] = v.editLayer().ras().bufRawConst(); });
        std::thread b([&] { seen[1] = v.editLayer().ras().bufRawConst(); });
        a.join();
        b.join();
        ASSERT_NE(seen[0], nullptr);
        EXPECT_EQ(seen[0], seen[1]);
        EXPECT_EQ(v.editLayer().ras().bufRawConst(), seen[0]);
    }
}

// ---- Destruction.

TEST(ImfViewLayer, ALayerDetachesAndSaysGoodbyeWhenItsViewGoes)
{
    // Image and recorder are declared outside the inner scope because both must outlive the view:
    // its destruction detaches from the one and sends to the other.
    ImfImage::Ptr const img = Img(IgcXY(10, 10));
    BufUpdateRecorder rec;
    IgcSender const* senders[4];
    {
        TestView v;
        v.underLayer().image(img.get(), nullptr);
        v.editLayer().image(img.get(), nullptr);
        // Listed in the order the goodbyes are expected: the view first, then Over, Edit and
        // Under. The addresses are only compared once the view is gone, never followed.
        senders[0] = &v;
        senders[1] = &v.overLayer();
        senders[2] = &v.editLayer();
        senders[3] = &v.underLayer();
        for (IgcSender const* s : senders)
            const_cast<IgcSender*>(s)->attachReceiver(&rec);
        // Shows that the layer really was attached, so that the count of 0 afterwards proves a
        // detach.
        ASSERT_TRUE(img->test_includes(&v.editLayer()));
    }
    EXPECT_EQ(img->receiverCount(), 0);
    std::vector<BufUpdateRecorder::Entry> const log = rec.log();
    ASSERT_EQ(log.size(), 4u);
    for (size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].sender, senders[i]);
        // A goodbye carries an empty area and the codes 0 and 1, the reverse of the 1 and 0 a
        // resize sends, so a receiver can tell them apart.
        EXPECT_TRUE(log[i].area.isEmpty());
        EXPECT_EQ(log[i].updateCode, 0);
        EXPECT_EQ(log[i].secondCode, 1);
    }
}
