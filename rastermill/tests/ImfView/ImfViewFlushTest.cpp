// Bringing the layers to the window: flushing areas through write-only
// ports under the compositing switches, the ports handed out for drawing
// into the Edit layer, the 16-bit switch and the preview port.

#include "ImfView/ImfView.h"

#include "BufUpdateRecorder.h"
#include "ImfGroupTestKit.h"
#include "ImfLayerCompositeKit.h"
#include "TestView.h"

#include "Irs/IrsCreate.h"
#include "Irs/IrsPixelValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ImfGroupTest;

namespace {

// The min corner is inside and the max corner outside: R(2, 2, 6, 6) holds pixels 2 to 5 each way,
// so a test that reads (6, 6) reads the first pixel beyond it.
IgcRect R(int x0, int y0, int x1, int y1) { return IgcRect::FromCorners(IgcXY(x0, y0), IgcXY(x1, y1)); }
IgcRectArea A(int x0, int y0, int x1, int y1) { return IgcRectArea(R(x0, y0, x1, y1)); }

// Builds the text TestView's log is compared with: the name, then each argument after one blank.
// The tests compare whole strings, so the number and order of arguments must match the logged call
// exactly. With no arguments the fold does nothing and the bare name is left.
template <class... T>
std::string Entry(char const* name, T const&... args)
{
    std::ostringstream os;
    os << name;
    ((os << ' ' << args), ...);
    return os.str();
}

// Sets the switches for one scope; all on again afterwards.
struct Switches {
    // The switches are program-wide, so an instance has to be a named local that outlives the
    // flush under test. The destructor stores 1 rather than the earlier values, so an inner
    // instance would not bring back an outer one's settings.
    Switches(int u, int e, int o)
    {
        Imf_CompositeUnder.store(u);
        Imf_CompositeEdit.store(e);
        Imf_CompositeOver.store(o);
    }
    ~Switches()
    {
        Imf_CompositeUnder.store(1);
        Imf_CompositeEdit.store(1);
        Imf_CompositeOver.store(1);
    }
};

// The colour samples of a canvas pixel, in the window's BGR order.
ImfTestPx Bgr(IrsRasConst const& r, int x, int y)
{
    ImfTestPx v = ImfTestRead(r, x, y);
    // Samples after the third are dropped so that the result compares equal to three-element
    // literals.
    v.resize(3);
    return v;
}

ImfTestPx const Background{TestView::BgA, TestView::BgB, TestView::BgC};

// Fills a layer's whole buffer with an opaque RGB colour.
void Paint(ImfView_Layer& l, int r, int g, int b)
{
    // The colour is built as RGB and then converted to the buffer's own pixel type, so callers can
    // name colours in RGB whatever the layer stores.
    IrsRas const& buf = l.ras();
    IrsPixelValue c(IrsPixelType(Irs::RGB), r, g, b, 0, 0);
    c.alpha(255);
    c.pixelType(buf.bufRawConst()->pixelType());
    buf.fill(c);
    buf.alphaFill(buf.rect(), 255);
}

// A 20 x 10 view whose layers are bound straight to images (no split), the
// Under and Over only when asked, each layer's buffer one opaque colour;
// one recorder hears the view and the three layers.
struct Bound {
    explicit Bound(bool under, bool over, bool edit = true, ImfLayerAttr const* attr = nullptr)
        : v(R(0, 0, 20, 10))
    {
        v.rect(R(0, 0, 20, 10));
        if (under) {
            v.underLayer().image(img[0].get(), nullptr);
            Paint(v.underLayer(), 200, 0, 0);
        }
        if (edit) {
            v.editLayer().image(img[1].get(), attr);
            Paint(v.editLayer(), 0, 200, 0);
        }
        if (over) {
            v.overLayer().image(img[2].get(), nullptr);
            Paint(v.overLayer(), 0, 0, 200);
        }
        // The recorder is attached only after binding and painting, and the view's log is cleared
        // last, so both hold just what the test itself sets off.
        v.attachReceiver(&rec);
        for (ImfView_Layer* l : {&v.underLayer(), &v.editLayer(), &v.overLayer()})
            l->attachReceiver(&rec);
        v.clearLog();
    }
    ~Bound()
    {
        // Every sender is detached here, in the destructor body, while the view, its layers and
        // the recorder all still exist; the members are destroyed only afterwards.
        v.detachAndAwait(&rec);
        for (ImfView_Layer* l : {&v.underLayer(), &v.editLayer(), &v.overLayer()})
            l->detachAndAwait(&rec);
    }
    // These return the base pointer because recorded senders are compared by address as IgcSender
    // pointers.
    IgcSender const* sU() const { return &v.underLayer(); }
    IgcSender const* sE() const { return &v.editLayer(); }
    IgcSender const* sO() const { return &v.overLayer(); }
    IgcSender const* sV() const { return &v; }

    // Checks that every recorded update carries this area and kind, then returns the senders in
    // the order they were heard. A mismatch is reported but doesn't stop the walk, so the order
    // can still be compared. An empty log passes the checks and gives an empty list.
    std::vector<IgcSender const*> senders(IgcRectArea const& area, int kind) const
    {
        std::vector<IgcSender const*> out;
        for (BufUpdateRecorder::Entry const& e : rec.log()) {
            EXPECT_EQ(e.area, area);
            EXPECT_EQ(e.updateCode, kind);
            out.push_back(e.sender);
        }
        return out;
    }

    // The order of these members matters: they are destroyed in reverse, so the view goes first,
    // then the images, the recorder and last the module they all ran under.
    ImfTestModule module;
    BufUpdateRecorder rec;
    ImfImage::Ptr img[3] = {Img(IgcXY(20, 10)), Img(IgcXY(20, 10)), Img(IgcXY(20, 10))};
    TestView v;
};

}  // namespace

// ---- Flushing an area.

TEST(ImfViewFlush, TheSwitchesChooseWhatIsCompositedAndAnnounced)
{
    enum Who { U, E, O, V };
    // Each composited layer announces itself and is followed by the view, from Under up to Over.
    // Under and Over need both their switch and an image, while Edit announces on its switch
    // alone, as the last row shows. The paints are opaque, so the topmost composited layer gives
    // the colour.
    struct Row {
        char const* what;
        bool under, over, edit;
        int su, se, so;
        ImfTestPx shown;
        std::vector<Who> senders;
    } const rows[] = {
        {"all on", true, true, true, 1, 1, 1, {0, 0, 200}, {U, V, E, V, O, V}},
        {"all off", true, true, true, 0, 0, 0, Background, {}},
        {"under on without an image", false, false, true, 1, 0, 0, Background, {}},
        {"edit only", true, true, true, 0, 1, 0, {0, 200, 0}, {E, V}},
        {"under and edit", true, true, true, 1, 1, 0, {0, 200, 0}, {U, V, E, V}},
        {"under only", true, true, true, 1, 0, 0, {200, 0, 0}, {U, V}},
        {"edit on without an image", true, false, false, 1, 1, 1, {200, 0, 0}, {U, V, E, V}},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.what);
        Bound b(r.under, r.over, r.edit);
        // The whole view is made pending so that the flush has something to take away: 200 pixels
        // before, 184 after the 4 x 4 area is done.
        b.v.deltasSet(A(0, 0, 20, 10));
        Switches const s(r.su, r.se, r.so);
        b.v.flushLayersToWindow(A(2, 2, 6, 6), 3);
        // The rows give RGB; the window is BGR.
        ImfTestPx shown = r.shown;
        std::swap(shown[0], shown[2]);
        // Background is already in window order, so the swap must not apply to it.
        if (r.shown == Background)
            shown = Background;
        // (2, 2) and (5, 5) are the first and last pixels of the flushed area; (6, 6) lies just
        // past it and must keep the background.
        EXPECT_EQ(Bgr(b.v.canvas(), 2, 2), shown);
        EXPECT_EQ(Bgr(b.v.canvas(), 5, 5), shown);
        EXPECT_EQ(Bgr(b.v.canvas(), 6, 6), Background);
        std::vector<IgcSender const*> want;
        for (Who w : r.senders)
            want.push_back(w == U ? b.sU() : w == E ? b.sE() : w == O ? b.sO() : b.sV());
        EXPECT_EQ(b.senders(A(2, 2, 6, 6), 3), want);
        // The flushed area leaves the pending area in every row, even with all switches off, where
        // no layer is composited or announced.
        IgcRectArea left = A(0, 0, 20, 10);
        left -= R(2, 2, 6, 6);
        EXPECT_EQ(b.v.X_delta(), left);
    }
}

TEST(ImfViewFlush, AnEmptyAreaWritesNothingButIsAnnouncedAndLeavesThePendingArea)
{
    Bound b(true, true);
    b.v.deltasSet(A(0, 0, 20, 10));
    b.v.flushLayersToWindow(IgcRectArea(), 2);
    EXPECT_EQ(b.v.calls("windowPortWriteOnly_"), 0);
    EXPECT_EQ(b.v.calls("background_"), 0);
    // The announcements come in the same order as for a real area, but carry an empty one.
    EXPECT_EQ(b.senders(IgcRectArea(), 2),
              (std::vector<IgcSender const*>{b.sU(), b.sV(), b.sE(), b.sV(), b.sO(), b.sV()}));
    EXPECT_EQ(b.v.X_delta(), A(0, 0, 20, 10));
}

TEST(ImfViewFlush, EachRectangleGetsItsOwnPortAndThePixelsBetweenAreLeftAlone)
{
    Bound b(false, true);
    // The canvas gets a colour that is neither the background nor a layer's, so a pixel written by
    // mistake shows up.
    b.v.canvas().fill(1, 2, 3, 0, 0);
    IgcRectArea area = A(1, 1, 3, 3);
    area |= R(6, 1, 8, 3);
    b.v.flushLayersToWindow(area, 3);
    EXPECT_EQ(b.v.calls("windowPortWriteOnly_"), 2);
    EXPECT_EQ(b.v.calls("flush"), 2);
    auto const log = b.v.log();
    // The log is searched rather than compared in order, so the test doesn't fix which rectangle
    // comes first. The trailing 1 is the scale.
    EXPECT_NE(std::find(log.begin(), log.end(), Entry("windowPortWriteOnly_", R(1, 1, 3, 3), 1)), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), Entry("windowPortWriteOnly_", R(6, 1, 8, 3), 1)), log.end());
    // Over's blue, in BGR.
    EXPECT_EQ(Bgr(b.v.canvas(), 2, 2), (ImfTestPx{200, 0, 0}));
    EXPECT_EQ(Bgr(b.v.canvas(), 7, 2), (ImfTestPx{200, 0, 0}));
    // Columns 3 to 5 are the gap between the rectangles, 0 lies left of the first, and 8 is the
    // first column right of the second.
    for (int x : {0, 3, 4, 5, 8})
        EXPECT_EQ(Bgr(b.v.canvas(), x, 2), (ImfTestPx{1, 2, 3})) << x;
}

namespace {

// A view whose second write-only port fails in its flush; every port
// counts its deletion.
class FailingView : public TestView {
public:
    using TestView::TestView;
    int made = 0;
    int deleted = 0;

    ImfWindowPort* windowPortWriteOnly_(IgcRect const& r, double scale) override
    {
        // The count goes up before the port is built, so the first port gets false and the second
        // true. The caller owns the returned port.
        return new Port(*this, r, scale, ++made == 2);
    }

private:
    class Port : public ImfWindowPort {
    public:
        Port(FailingView& v, IgcRect const& r, double scale, bool fail) : v_(v), scale_(scale), fail_(fail)
        {
            // The port draws into a buffer of its own, so this view's canvas plays no part in the
            // test.
            ras(IrsCreateStandard(IrsSpec(IrsPixelType(Irs::BGR), r, scale), nullptr));
        }
        ~Port() override { ++v_.deleted; }
        void flush() override
        {
            if (fail_)
                throw std::runtime_error("window gone");
        }
        double scale() const override { return scale_; }

    private:
        FailingView& v_;
        double scale_;
        bool fail_;
    };
};

}  // namespace

TEST(ImfViewFlush, APortFailingMidFlushLeavesThePendingAreaSendsNothingAndIsDeleted)
{
    ImfTestModule module;
    BufUpdateRecorder rec;
    ImfImage::Ptr const img = Img(IgcXY(20, 10));
    FailingView v(R(0, 0, 20, 10));
    v.rect(R(0, 0, 20, 10));
    v.editLayer().image(img.get(), nullptr);
    v.deltasSet(A(0, 0, 20, 10));
    v.attachReceiver(&rec);
    v.editLayer().attachReceiver(&rec);
    IgcRectArea area = A(1, 1, 3, 3);
    area |= R(6, 1, 8, 3);
    // Two rectangles mean two ports: the first flushes normally and the second throws. The checks
    // below show that the pending area shrinks and updates go out only once all ports have
    // succeeded; even the first rectangle stays pending.
    EXPECT_THROW(v.flushLayersToWindow(area, 3), std::runtime_error);
    EXPECT_EQ(v.made, 2);
    // The count includes the port that threw, so neither leaks when the exception passes through.
    EXPECT_EQ(v.deleted, 2);
    EXPECT_TRUE(rec.log().empty());
    EXPECT_EQ(v.X_delta(), A(0, 0, 20, 10));
    // Bound isn't used here, so the recorder has to be detached by hand from the two senders it
    // was attached to.
    v.detachAndAwait(&rec);
    v.editLayer().detachAndAwait(&rec);
}

// ---- Edit ports.

TEST(ImfViewFlush, TheEditPortDependsOnProxyOpacityAndTheOverLayer)
{
    // Client is a port of neither special class, handed out for a proxy layer. Otherwise the port
    // is Direct only if the layer is fully opaque with no Over image; opacity 254 or an Over image
    // is enough to require compositing, hence a Layer port.
    enum Kind { Client, Layer, Direct };
    struct Row {
        char const* what;
        bool proxy;
        int opacity;
        bool over;
        Kind kind;
    } const rows[] = {
        {"proxy", true, 255, false, Client},
        {"effective 254", false, 254, false, Layer},
        {"opaque, nothing over", false, 255, false, Direct},
        {"opaque, an Over image", false, 255, true, Layer},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.what);
        ImfLayerAttr const attr = At(IgcXY(0, 0), r.opacity);
        Bound b(false, r.over, true, &attr);
        b.v.editLayer().isProxy(r.proxy);
        b.v.clearLog();
        std::unique_ptr<ImfWindowPort> const p(b.v.editPort(R(1, 1, 4, 4)));
        ASSERT_NE(p, nullptr);
        bool const layer = dynamic_cast<ImfLayerPort*>(p.get()) != nullptr;
        bool const direct = dynamic_cast<ImfEditDirectPort*>(p.get()) != nullptr;
        EXPECT_EQ(layer, r.kind == Layer);
        EXPECT_EQ(direct, r.kind == Direct);
        // Client and Direct ports ask the view for a window port at once; a Layer port asks for
        // none when it is made.
        EXPECT_EQ(b.v.calls("windowPort_"), r.kind == Layer ? 0 : 1);
        EXPECT_EQ(p->ras().rect(), R(1, 1, 4, 4));
    }
}

TEST(ImfViewFlush, ADirectPortDrawsAtTheLayerPlaceAndDamagesTheEditLayerInOffsetCoordinates)
{
    ImfLayerAttr const attr = At(IgcXY(10, 0));
    Bound b(false, false, true, &attr);
    // Binding and painting may have left damage, so it is emptied to let the later check see the
    // flush alone.
    b.v.editLayer().damaged = IgcRectArea();
    std::unique_ptr<ImfWindowPort> const p(b.v.editPort(R(0, 0, 5, 5)));
    ASSERT_NE(dynamic_cast<ImfEditDirectPort*>(p.get()), nullptr);
    // The caller asks in layer coordinates. With the layer at (10, 0), (0, 0)-(5, 5) becomes (10,
    // 0)-(15, 5) in the window, while the port's raster keeps the caller's rectangle; the fill at
    // (0, 0) therefore appears at canvas pixel (10, 0).
    EXPECT_EQ(b.v.log(), (std::vector<std::string>{Entry("windowPort_", R(10, 0, 15, 5), 1)}));
    EXPECT_EQ(p->ras().rect(), R(0, 0, 5, 5));
    EXPECT_DOUBLE_EQ(p->scale(), 1.0);
    p->ras().fill(R(0, 0, 1, 1), 7, 8, 9, 0, 0);
    p->flush();
    EXPECT_EQ(Bgr(b.v.canvas(), 10, 0), (ImfTestPx{7, 8, 9}));
    EXPECT_EQ(Bgr(b.v.canvas(), 0, 0), Background);
    EXPECT_EQ(b.v.editLayer().damaged, A(0, 0, 5, 5));
    EXPECT_EQ(p->ras().rect(), R(0, 0, 5, 5));
    // A second flush marks the same rectangle, not its window place.
    b.v.editLayer().damaged = IgcRectArea();
    p->flush();
    EXPECT_EQ(b.v.editLayer().damaged, A(0, 0, 5, 5));
    EXPECT_TRUE(b.v.X_delta().isEmpty());
}

TEST(ImfViewFlush, ADirectPortFlushAddsToTheEditLayerDamage)
{
    struct Row {
        char const* what;
        IgcRectArea before;
        IgcRectArea after;
    };
    IgcRectArea joined = A(20, 20, 30, 30);
    joined |= R(0, 0, 5, 5);
    Row const rows[] = {
        {"empty", IgcRectArea(), A(0, 0, 5, 5)},
        {"already covered", A(0, 0, 8, 8), A(0, 0, 8, 8)},
        {"apart", A(20, 20, 30, 30), joined},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.what);
        Bound b(false, false);
        std::unique_ptr<ImfWindowPort> const p(b.v.editPort(R(0, 0, 5, 5)));
        // The damage is set after the port exists, so the result shows what the flush adds: the
        // union of the old area and the port's rectangle.
        b.v.editLayer().damaged = r.before;
        p->flush();
        EXPECT_EQ(b.v.editLayer().damaged, r.after);
    }
}

TEST(ImfViewFlush, ALayerPortWritesTheEditBufferAndItsFlushCompositesInLayerCoordinates)
{
    ImfLayerAttr const attr = At(IgcXY(3, 0), 254);
    Bound b(true, false, true, &attr);
    b.v.deltasSet(A(0, 0, 20, 10));
    // senders() checks every recorded entry, so anything heard during the setup has to be cleared
    // first.
    b.rec.clear();
    std::unique_ptr<ImfWindowPort> const p(b.v.editPort(R(0, 0, 4, 4)));
    ASSERT_NE(dynamic_cast<ImfLayerPort*>(p.get()), nullptr);
    // Drawing goes straight into the layer's own buffer; the window is reached only by the flush,
    // which composites from there.
    EXPECT_EQ(p->ras().bufRawConst(), b.v.editLayer().ras().bufRawConst());
    EXPECT_EQ(b.v.calls("windowPort_"), 0);
    p->flush();
    // The layer sits at (3, 0), so the port's (0, 0)-(4, 4) is flushed as (3, 0)-(7, 4). The
    // background is laid inside the write-only port before that port is flushed.
    EXPECT_EQ(b.v.log(), (std::vector<std::string>{Entry("windowPortWriteOnly_", R(3, 0, 7, 4), 1),
                                                   Entry("background_", R(3, 0, 7, 4)),
                                                   Entry("flush", R(3, 0, 7, 4))}));
    EXPECT_EQ(b.senders(A(3, 0, 7, 4), 0), (std::vector<IgcSender const*>{b.sU(), b.sV(), b.sE(), b.sV()}));
    IgcRectArea left = A(0, 0, 20, 10);
    left -= R(3, 0, 7, 4);
    EXPECT_EQ(b.v.X_delta(), left);
}

TEST(ImfViewFlush, ALayerPortOfAnEmptyRectangleOnlyAnnounces)
{
    ImfLayerAttr const attr = At(IgcXY(0, 0), 254);
    Bound b(false, false, true, &attr);
    b.v.deltasSet(A(0, 0, 20, 10));
    b.rec.clear();
    // Both x bounds are 3, so the rectangle has height but no width and counts as empty.
    std::unique_ptr<ImfWindowPort> const p(b.v.editPort(R(3, 3, 3, 6)));
    p->flush();
    EXPECT_EQ(b.v.calls("windowPortWriteOnly_"), 0);
    EXPECT_EQ(b.senders(IgcRectArea(), 0), (std::vector<IgcSender const*>{b.sE(), b.sV()}));
    EXPECT_EQ(b.v.X_delta(), A(0, 0, 20, 10));
}

// ---- 16 bits and the preview port.

TEST(ImfViewFlush, TurningSixteenBitOnDamagesTheEditLayerRectangleOnce)
{
    ImfTestModule module;
    ImfImage::Ptr const img = Img(IgcXY(40, 20));
    ImfLayerAttr const attr = At(IgcXY(3, 4));
    TestView v;
    v.rect(R(0, 0, 20, 10));
    v.scale(0.5);
    v.editLayer().image(img.get(), &attr);
    v.editLayer().damaged = IgcRectArea();

    v.is16Bit_(true);
    EXPECT_TRUE(v.is16Bit());
    // 3 x 0.5 = 1.5 rounds down to 1; 4 x 0.5 = 2.
    EXPECT_EQ(v.editLayer().damaged, A(-1, -2, 19, 8));
    v.editLayer().damaged = IgcRectArea();
    v.is16Bit_(true);
    // Only the change from off to on damages the layer; setting it on again, or turning it off,
    // leaves the damage empty.
    EXPECT_TRUE(v.editLayer().damaged.isEmpty());
    v.is16Bit_(false);
    EXPECT_FALSE(v.is16Bit());
    EXPECT_TRUE(v.editLayer().damaged.isEmpty());
    EXPECT_TRUE(v.X_delta().isEmpty());
}

TEST(ImfViewFlush, ThePreviewPortSuggestsCmykSixteenBeforeSwitchingTheDepth)
{
    struct Row {
        char const* what;
        Irs::PixelTypeId type;
        int depth;
        std::vector<std::string> want;
    } const rows[] = {
        {"CMYK at 16", Irs::CMYK, 16,
         {Entry("suggestPixelType_", int(IrsPixelType(Irs::CMYK16).id())), Entry("is16Bit_", 1)}},
        {"RGB at 16", Irs::RGB, 16, {Entry("is16Bit_", 1)}},
        {"CMYK at 8", Irs::CMYK, 8, {Entry("is16Bit_", 0)}},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.what);
        ImfTestModule module;
        TestView v(R(0, 0, 20, 10));
        v.rect(R(0, 0, 20, 10));
        v.image(Img(IgcXY(20, 10), r.type), nullptr);
        // Setting the image may log calls of its own, so the log is cleared to leave only those
        // the preview port makes.
        v.clearLog();
        ImfPreviewRenderPort const p(&v, R(0, 0, 4, 4), r.depth);
        // The raw port handed out by the preview object is owned here, and so is deleted at the
        // end of each row.
        std::unique_ptr<ImfWindowPort> const port(p.port);
        ASSERT_NE(port, nullptr);
        std::vector<std::string> got;
        // Only entries beginning with these two names are kept, in their logged order, so that the
        // suggestion is proved to come before the depth switch.
        for (std::string const& e : v.log())
            if (e.rfind("suggestPixelType_", 0) == 0 || e.rfind("is16Bit_", 0) == 0)
                got.push_back(e);
        EXPECT_EQ(got, r.want);
        // The window port is requested last, after the depth has been set.
        EXPECT_EQ(v.log().back(), Entry("windowPort_", R(0, 0, 4, 4), 1));
    }
}
