// The per-pixel base through a probe subclass: which raster its routines
// get, when the alpha routine runs, the clone and conversion of a changed
// working type, and which tiles of an image it computes.

#include "ImfOpTestKit.h"

#include "ImfOp/ImfOp_Filter1x1.h"
#include "Irs/IrsCreate.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

using namespace ImfOpTest;

// Inverts the colour it is given and remembers each call: the buffer, its pixel
// type and the handle's rectangle. `work` is the working type it asks for
// (none: the raster's own); `baseAlpha` keeps the base alpha routine.
class Probe : public ImfOp_Filter1x1 {
public:
    // The entry is taken before the colour is inverted. buf is a plain pointer without ownership,
    // good for comparing addresses; the buffer of a converted clone may be gone by the time a test
    // looks, which is why its type, rectangle and offset are stored beside it.
    struct Call {
        IrsBuf const* buf;
        Irs::PixelTypeId type;
        IgcRect rect;
        IgcXY offset;
        bool alpha;
    };

    explicit Probe(IgcRectArea const& area = IgcRectArea()) { deltaArea(area); }

    void filter_(IrsRas const& r) const override { record_(r, false); }
    // With baseAlpha set, the qualified call reaches the base routine without recursing. When that
    // routine decides to filter the plane it comes back through filter_, so the call is recorded
    // with alpha false.
    void filterAlpha_(IrsRas const& a) const override
    {
        if (baseAlpha)
            ImfOp_Filter1x1::filterAlpha_(a);
        else
            record_(a, true);
    }
    // Leaving t untouched when work is NoPixelTypeId keeps the working type equal to the raster's
    // own, which is the in-place case.
    void constrainDst(IrsPixelType& t) const override
    {
        if (work != Irs::NoPixelTypeId)
            t = IrsPixelType(work);
    }
    IgcSmartPointer<ImfNode> clone_() const override { return nullptr; }

    // Returns a copy made under the lock, since worker threads may append to calls_ in the graph
    // tests.
    std::vector<Call> calls() const
    {
        std::lock_guard<std::mutex> hold(m_);
        return calls_;
    }
    // Must not hold m_ itself: calls() locks it, and std::mutex is not recursive.
    std::vector<Call> colourCalls() const
    {
        std::vector<Call> out;
        for (Call const& c : calls())
            if (!c.alpha)
                out.push_back(c);
        return out;
    }

    Irs::PixelTypeId work = Irs::NoPixelTypeId;
    bool baseAlpha = false;

private:
    // The lock covers the recording and is released before the pixels are inverted, so tiles on
    // different workers don't wait for each other's pixel work. An alpha plane is recorded but
    // left as it was.
    void record_(IrsRas const& r, bool alpha) const
    {
        {
            std::lock_guard<std::mutex> hold(m_);
            calls_.push_back({r.bufRawConst(), r.bufRawConst()->pixelType().id(), r.rect(), r.offset(), alpha});
        }
        if (!alpha)
            r.invert(r.rect());
    }

    // Mutable because the filter routines that record into calls_ are const.
    mutable std::mutex m_;
    mutable std::vector<Call> calls_;
};

// 8 by 4 pixels placed off the origin, so a rectangle that lost its position on the way would not
// compare equal.
IgcRect const R(IgcXY(3, 5), IgcXY(11, 9));

}  // namespace

TEST(ImfOpFilter1x1, AnUnchangedTypeIsFilteredInPlaceInTheRasterItself)
{
    IrsRas const r = MakeFixture("RGB", R);
    // The filter writes into r's own buffer, so the expected values have to come from a copy taken
    // first.
    IrsRas const before = Copy(r);
    Probe p;
    p.filter(r);
    std::vector<Probe::Call> const calls = p.colourCalls();
    ASSERT_EQ(calls.size(), 1u);
    // The same buffer address shows that no intermediate raster was made.
    EXPECT_EQ(calls[0].buf, r.bufRawConst());
    EXPECT_EQ(calls[0].rect, r.rect());
    EXPECT_EQ(calls[0].offset, r.offset());
    // An 8-bit sample of 40, for example, has to come out as 215.
    EXPECT_TRUE(EverySample(r, [&](int x, int y, int k, double v) { return v == 255 - Sample(before, x, y, k); }));
}

TEST(ImfOpFilter1x1, AChangedWorkingTypeFiltersAConvertedCloneAndConvertsItBack)
{
    IrsRas const r = MakeFixture("RGB", R);
    IrsRas const before = Copy(r);
    Probe p;
    // A sample of 40 becomes 10280 in 16 bits, its complement is 65535 - 10280 = 55255, and 55255
    // / 257 = 215, the same result as 255 - 40. The round trip thus adds no rounding error.
    p.work = Irs::RGB16;
    p.filter(r);
    std::vector<Probe::Call> const calls = p.colourCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].buf, r.bufRawConst());
    EXPECT_EQ(calls[0].type, Irs::RGB16);
    EXPECT_EQ(calls[0].rect, r.rect());
    // v widens to 257 v, is complemented and narrows back exactly.
    EXPECT_TRUE(EverySample(r, [&](int x, int y, int k, double v) { return v == 255 - Sample(before, x, y, k); }));
}

TEST(ImfOpFilter1x1, TheAlphaRoutineRunsOnlyForAnEnabledAlphaOfANonMatteType)
{
    struct Case {
        char const* what;
        IrsRas ras;
        bool wantAlpha;
    };
    // A matte has its alpha flag switched on here, so the pixel type alone must be what keeps the
    // alpha routine from running.
    IrsRas matte = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::Matte), R, 1.0), nullptr);
    matte.mutateAlphaEnabled(true);
    IrsRas plain = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), R, 1.0), nullptr);
    plain.mutateAlphaEnabled(false);
    Case const cases[] = {
        {"matte with alpha", matte, false},
        {"alpha disabled", plain, false},
        {"RGB over alpha", MakeFixture("RGBAlpha", R), true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases are what they say.
        bool const enabled = c.ras.bufRawConst()->alphaEnabled();
        // The expected flag is derived from the case's name, so renaming the "alpha disabled" case
        // means changing this string too.
        ASSERT_EQ(enabled, std::string(c.what) != "alpha disabled");
        Probe p;
        p.filter(c.ras);
        std::vector<Probe::Call> const calls = p.calls();
        // With one call, front() and back() are the same entry, and both checks below then say
        // that it was the colour call.
        ASSERT_EQ(calls.size(), c.wantAlpha ? 2u : 1u);
        // Alpha first, then colour.
        EXPECT_EQ(calls.front().alpha, c.wantAlpha);
        EXPECT_FALSE(calls.back().alpha);
    }
}

TEST(ImfOpFilter1x1, TheBaseAlphaRoutineLeavesAConstantPlaneAlone)
{
    struct Case {
        char const* what;
        IrsRas alpha;
        Irs::ValueCase vc;
        bool filtered;
    };
    IrsRas const varying = MakeFixture("Matte", R);
    Case const cases[] = {
        {"solid", IrsCreateSolid(IrsPixelValue(IrsPixelType(Irs::Matte), 128, 0, 0, 0, 0), R, 1.0), Irs::Solid, false},
        {"zero", IrsCreateSolid(IrsPixelValue(IrsPixelType(Irs::Matte), 0, 0, 0, 0, 0), R, 1.0), Irs::Zero, false},
        {"one", IrsCreateSolid(IrsPixelValue(IrsPixelType(Irs::Matte), 255, 0, 0, 0, 0), R, 1.0), Irs::One, false},
        {"varying", varying, Irs::Raster, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // The solid rasters made from 0 and 255 have to be classed as Zero and One rather than
        // Solid; otherwise the constant cases would not cover three different value cases.
        ASSERT_EQ(c.alpha.bufRawConst()->valueCase(), c.vc);
        Probe p;
        // Without this the probe would record the call itself and the count would be 1 for the
        // constant planes too.
        p.baseAlpha = true;
        p.filterAlpha_(c.alpha);
        EXPECT_EQ(p.calls().size(), c.filtered ? 1u : 0u);
    }
}

class ImfOpFilter1x1Graph : public GraphTest {};

TEST_P(ImfOpFilter1x1Graph, TilesOutsideTheAreaAreThePredecessorsAndTouchingTilesAreFilteredWhole)
{
    // With tiles of 128 this makes three columns and three rows, the last row being 300 - 256 = 44
    // pixels high.
    IgcRect const all(IgcXY(0, 0), IgcXY(384, 300));
    Recorder::Ptr const src = Recorder::Create(MakeFixture("RGB", all));
    src->freeze();
    // One pixel of each of the four tiles around (128, 128).
    IgcSmartPointer<Probe> const p(new Probe(IgcRectArea(IgcRect(IgcXY(127, 127), IgcXY(129, 129)))));
    p->attach(src.get());
    IrsRas const out = RenderAll(*p);

    std::vector<IgcRect> filtered;
    for (Probe::Call const& c : p->colourCalls())
        filtered.push_back(c.rect);
    // Workers may finish tiles in differing order, so the rectangles are sorted by row and then
    // column before they are compared.
    std::sort(filtered.begin(), filtered.end(), [](IgcRect const& a, IgcRect const& b) {
        return std::pair(a.mn().y, a.mn().x) < std::pair(b.mn().y, b.mn().x);
    });
    // Comparing whole vectors also catches a tile that was filtered twice.
    EXPECT_EQ(filtered, (std::vector<IgcRect>{IgcRect(IgcXY(0, 0), IgcXY(128, 128)),
                                              IgcRect(IgcXY(128, 0), IgcXY(256, 128)),
                                              IgcRect(IgcXY(0, 128), IgcXY(128, 256)),
                                              IgcRect(IgcXY(128, 128), IgcXY(256, 256))}));
    IrsRasConst const& in = src->source();
    EXPECT_TRUE(EverySample(out, [&](int x, int y, int k, double v) {
        // The area is just 2 by 2 pixels, yet the whole 256 by 256 square of the four tiles it
        // touches is inverted; the remaining five tiles keep the predecessor's values.
        bool const inside = x < 256 && y < 256;
        return v == (inside ? 255 - Sample(in, x, y, k) : Sample(in, x, y, k));
    }));
}

INSTANTIATE_TEST_SUITE_P(Workers, ImfOpFilter1x1Graph, WorkerCounts());
