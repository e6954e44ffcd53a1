// Copy and matte over a rectangle set. Solid sources make every per-
// rectangle call one fill of the destination, which the test store records.

#include "IrsMatteTestPixels.h"
#include "IrsRasTestStore.h"

#include "Irs/IrsCreate.h"
#include "Irs/IrsMatte.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace IrsMatteTest;
using IrsRasTest::TestStore;

// Records every colour fill.
class Recorder : public TestStore {
public:
    // The recorder is an RGB store, so component 0 of a recorded fill is red.
    Recorder() : TestStore(Irs::RGB, IgcXY(20, 20), IgcXY(3, 60)) { alphaOn = false; }
    // Both lists grow by one entry per fill, so equal indexes belong to the same call.
    std::vector<IgcRect> rects;
    std::vector<int> firstSample;

private:
    // The fill is noted and no sample is written, so the tests judge the calls made and not the
    // pixels left behind.
    void fill_(IgcRect const& r, IrsBufSolid const& v) override
    {
        rects.push_back(r);
        firstSample.push_back(v.c(0));
    }
};

// Red alone tells one source from another; green and blue are 0. The alpha is one value over the
// whole rectangle, which lets the matte tests choose a fully clear or fully opaque b.
IrsRas Solid(int red, int alpha, IgcRect const& r)
{
    IrsPixelValue v(IrsPixelType(Irs::RGB), red, 0, 0, 0, 0);
    IrsRas const s = IrsCreateSolid(v, r, 1.0);
    s.alphaFill(r, alpha);
    return s;
}

IgcRect R(int x0, int y0, int x1, int y1) { return IgcRect(IgcXY(x0, y0), IgcXY(x1, y1)); }

TEST(IrsMatteArea, OneSourceCopiesEachRectangleCutToEveryHandle)
{
    // The source is 10 wide, narrower than the areas asked for, so its right edge does the
    // cutting: x from 8 to 14 becomes 8 to 10, and a rectangle starting at 12 yields no call.
    IrsRas const src = Solid(9, 255, R(0, 0, 10, 20));
    struct Case {
        char const* name;
        std::vector<IgcRect> area;
        std::vector<IgcRect> calls;
    } const cases[] = {
        {"empty area", {}, {}},
        {"outside the source", {R(12, 0, 15, 3)}, {}},
        {"inside every handle: one call", {R(1, 1, 4, 3)}, {R(1, 1, 4, 3)}},
        {"larger than the destination", {R(-5, -5, 30, 2)}, {R(0, 0, 10, 2)}},
        {"two rectangles across the source's edge", {R(2, 0, 4, 2), R(8, 5, 14, 6)}, {R(2, 0, 4, 2), R(8, 5, 10, 6)}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The handle owns the store; the raw pointer serves to read the records and is valid while
        // d lives.
        auto* rec = new Recorder();
        IrsRas const d{IgcSmartPointer<IrsBuf>(rec)};
        IgcRectArea area;
        for (IgcRect const& r : c.area)
            area |= r;
        // Cutting the area in place would show up here, either in the argument or through the
        // shared body.
        IgcRectArea const shared = area;  // another holder of the same body
        IgcRectArea const was = area;
        d.copyFrom(area, src);
        EXPECT_EQ(rec->rects, c.calls);
        EXPECT_TRUE(area == was);
        EXPECT_TRUE(shared == was);
    }
}

TEST(IrsMatteArea, MatteFormsPutTheSourcesInTheirPlaces)
{
    // The rectangle lies inside every source, so each form must produce exactly one fill of r,
    // uncut.
    IgcRect const r = R(2, 2, 6, 5);
    IgcRectArea const area(r);
    IrsRas const a = Solid(10, 255, R(0, 0, 20, 20));
    IrsRas const bClear = Solid(20, 0, R(0, 0, 20, 20));
    IrsRas const bOpaque = Solid(30, 255, R(0, 0, 20, 20));
    // A matte of 255 takes b out and a matte of 0 lets it through.
    IrsRas const hide = IrsCreateSolid(IrsPixelValue(Irs::Matte, 255, 0, 0, 0, 0), R(0, 0, 20, 20), 1.0);
    IrsRas const open = IrsCreateSolid(IrsPixelValue(Irs::Matte, 0, 0, 0, 0, 0), R(0, 0, 20, 20), 1.0);
    // Each call gets a fresh recorder, and the red of its first fill names the source that was
    // used; -1 means nothing was filled.
    auto run = [&](auto&& call) {
        auto* rec = new Recorder();
        IrsRas const d{IgcSmartPointer<IrsBuf>(rec)};
        call(d);
        EXPECT_EQ(rec->rects, std::vector<IgcRect>{r});
        return rec->firstSample.empty() ? -1 : rec->firstSample[0];
    };
    // Adding the sources would give 10 + 20 = 30, but a b whose alpha is Zero is dropped
    // altogether, so the fill must be a's 10.
    EXPECT_EQ(run([&](IrsRas const& d) { d.copyFrom(area, a, bClear); }), 10) << "b alpha Zero copies a";
    EXPECT_EQ(run([&](IrsRas const& d) { d.copyFrom(area, a, bOpaque); }), 30) << "b alpha One copies b";
    EXPECT_EQ(run([&](IrsRas const& d) { d.copyFrom(area, a, hide, bOpaque); }), 10) << "m1 hides b";
    // One hiding matte is enough, even when the other one is open.
    EXPECT_EQ(run([&](IrsRas const& d) { d.copyFrom(area, a, open, hide, bOpaque); }), 10) << "m2 hides b";
    EXPECT_EQ(run([&](IrsRas const& d) { d.copyFrom(area, a, open, open, bOpaque); }), 30) << "open mattes";
}

}  // namespace
