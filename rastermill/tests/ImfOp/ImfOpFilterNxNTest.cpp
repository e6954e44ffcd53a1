// The neighbourhood base through a probe subclass and the recording
// predecessor: the request a tile makes, the edge columns it is given, the
// bad-cast refusal, the alpha routine, and reduced scales built from this
// node's own finer tiles.

#include "ImfOpTestKit.h"

#include "ImfCore/ImfException.h"
#include "ImfCore/ImfTileAddr.h"
#include "ImfOp/ImfOp_FilterNxN.h"
#include "Irs/IrsCreate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <mutex>
#include <typeinfo>
#include <vector>

namespace {

using namespace ImfOpTest;

// Writes into each destination pixel its source's right-hand neighbour
// (component by component, through the store) and copies the source alpha;
// remembers each call's rectangles, scale and a copy of its source.
class Shift : public ImfOp_FilterNxN {
public:
    // source stays an empty raster unless keepSources is set; the rectangles and the scale are
    // stored in either case.
    struct Call {
        IgcRect dst, src;
        double scale;
        IrsRas source;
    };

    explicit Shift(IgcRectArea const& area = IgcRectArea()) { deltaArea(area); }

    // The call is recorded under the lock, the pixels are copied outside it. The source must reach
    // one column beyond the destination on the right, or the read at x + 1 falls outside it.
    void filter_(IrsRas const& dst, IrsRas const& src) const override
    {
        {
            std::lock_guard<std::mutex> hold(m_);
            calls_.push_back({dst.rect(), src.rect(), dst.scale(), keepSources ? Copy(src) : IrsRas()});
        }
        IrsBufSolid v;
        for (int y = dst.rect().mn().y; y < dst.rect().mx().y; ++y)
            for (int x = dst.rect().mn().x; x < dst.rect().mx().x; ++x) {
                // Adding a raster's offset turns its image coordinates into positions in its
                // buffer. Source and destination have separate offsets because the source
                // rectangle is larger. For the tile at the origin, x = 127 reads column 128, which
                // belongs to the next tile.
                src.bufRawConst()->get(IgcUnitSquare(x + 1 + src.offset().x, y + src.offset().y), v);
                dst.buf()->set(IgcUnitSquare(x + dst.offset().x, y + dst.offset().y), v);
            }
    }
    // The base routine may run filter_ on the alpha planes, and such a run adds an entry to calls_
    // like a colour run. copyAlpha_ adds none, so by default the entries are colour calls.
    void filterAlpha_(IrsRas const& dst, IrsRas const& src) const override
    {
        if (baseAlpha)
            ImfOp_FilterNxN::filterAlpha_(dst, src);
        else
            copyAlpha_(dst, src);
    }
    IgcSmartPointer<ImfNode> clone_() const override { return nullptr; }

    std::vector<Call> calls() const
    {
        std::lock_guard<std::mutex> hold(m_);
        return calls_;
    }

    // Must be set before rendering, since the copy is made while the filter runs.
    bool keepSources = false;
    bool baseAlpha = false;

private:
    mutable std::mutex m_;
    mutable std::vector<Call> calls_;
};

// Claims to write every sample, writes its destination's first row and
// fails.
class FailsMidway : public Shift {
public:
    using Shift::Shift;
    bool filterWritesAll_() const override { return true; }
    void filter_(IrsRas const& dst, IrsRas const& src) const override
    {
        // Narrowing the second handle to one row limits the loops in Shift::filter_, which take
        // their bounds from the destination's rectangle. In a tile 128 rows high, 127 rows are
        // still unwritten when the exception leaves.
        IrsRas row = dst;
        IgcRect const r = dst.rect();
        row.rect(IgcRect(r.mn(), IgcXY(r.mx().x, r.mn().y + 1)));
        Shift::filter_(row, src);
        IgcThrow(new ImfOpEx_Unsupported("midway", IGC_WHERE));
    }
};

// x and y count tiles, not pixels: (1, 1) at full scale is the square from (128, 128) to (256,
// 256).
ImfTileAddr TileAt(ImfImageState const* s, int x, int y, double scale = 1.0)
{
    return ImfTileAddr(ImfTileAddrSpatial(scale, IgcUnitSquare(x, y), IgcXY(128, 128)), s, s->renderPixelType(),
                       ImfTileAddr::EncodingNone);
}

// A node of the graph that supplies no raster.
class PlainNode : public IgcWorkNode {
public:
    int run_(IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter) override { return 0; }
    void cleanup_() override {}
    void catchException(IgcSmartPointer<IgcException>) override {}
};

// src is declared before op, so op's pointer is released first and the predecessor outlives that
// release.
struct Chain {
    explicit Chain(IgcXY dim, char const* fixture = "RGB")
        : src(Recorder::Create(MakeFixture(fixture, IgcRect(IgcXY(0, 0), dim)))),
          op(new Shift(IgcRectArea(IgcRect(IgcXY(0, 0), dim))))
    {
        src->freeze();
        op->attach(src.get());
    }
    Recorder::Ptr src;
    IgcSmartPointer<Shift> op;
};

}  // namespace

TEST(ImfOpFilterNxN, AnInnerTileAsksOnceForItsSquareGrownByOneAsOneReplicatedRaster)
{
    // Declared before the chain, so it is destroyed after the nodes and tiles of the test.
    Module const m(0);
    Chain c(IgcXY(400, 300));
    IgcSmartPointer<ImfTile> const t(new ImfTile(TileAt(c.op.get(), 1, 1)));
    // An empty supplier list stands for the tile's first run, in which it asks for its source and
    // attaches the supplier.
    IgcWorkSupplierList none;
    EXPECT_EQ(c.op->tileRun(*t, none.begin(), none.end()), 0);

    std::vector<ImfRasSupplierSpec> const specs = c.src->specs();
    ASSERT_EQ(specs.size(), 1u);
    ImfRasSupplierSpec const& s = specs[0];
    // The tile's square runs from 128 to 256 both ways; one pixel more on each side gives 127 to
    // 257.
    EXPECT_EQ(s.area, IgcRectArea(IgcRect(IgcXY(127, 127), IgcXY(257, 257))));
    EXPECT_EQ(s.pixelType, int(Irs::RGB));
    EXPECT_EQ(s.scale, 1.0);
    EXPECT_EQ(s.edgeRepl, 1);
    EXPECT_EQ(s.singleRaster, 1);
    EXPECT_EQ(s.alignedTiles, 0);
    EXPECT_TRUE(t->modeIsSerial());
    EXPECT_FALSE(t->test_suppliers().isEmpty());
    EXPECT_TRUE(c.op->calls().empty());  // the first run only attaches
}

// The square is first cut at the image's end and then grown, and the growth is not clipped. In the
// image 200 wide, tile 1 covers 128 to 200 and asks for 127 to 201; tile row 2 covers 256 to 300
// and asks for 255 to 301. Edge replication has to fill what lies outside.
TEST(ImfOpFilterNxN, EdgeTilesAskOutsideTheImageAndTheCutTileGrownByOne)
{
    struct Case {
        int x, y;
        IgcRect want;
    } const cases[] = {
        {0, 0, IgcRect(IgcXY(-1, -1), IgcXY(129, 129))},
        {1, 0, IgcRect(IgcXY(127, -1), IgcXY(201, 129))},  // the last of a 200-wide image
        {0, 2, IgcRect(IgcXY(-1, 255), IgcXY(129, 301))},  // cut at 300 rows
    };
    Module const m(0);
    Chain c(IgcXY(200, 300));
    for (Case const& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.x << "," << k.y);
        // The chain is shared by the cases, so earlier requests must go for the count of one to
        // hold.
        c.src->clearSpecs();
        IgcSmartPointer<ImfTile> const t(new ImfTile(TileAt(c.op.get(), k.x, k.y)));
        IgcWorkSupplierList none;
        c.op->tileRun(*t, none.begin(), none.end());
        std::vector<ImfRasSupplierSpec> const specs = c.src->specs();
        ASSERT_EQ(specs.size(), 1u);
        EXPECT_EQ(specs[0].area, IgcRectArea(k.want));
    }
}

TEST(ImfOpFilterNxN, ASupplierThatIsNoRasterSupplierIsABadCast)
{
    Module const m(0);
    Chain c(IgcXY(200, 200));
    IgcSmartPointer<ImfTile> const t(new ImfTile(TileAt(c.op.get(), 0, 0)));
    IgcSmartPointer<PlainNode> const n(new PlainNode);
    IgcWorkSupplierList l;
    // A non-empty list takes the tile past the attaching step to the one that uses its suppliers,
    // where the cast has to fail with an exception rather than yield null.
    l.add(n.get());
    EXPECT_THROW(c.op->tileRun(*t, l.begin(), l.end()), std::bad_cast);
}

// A tile whose run fails midway shows none of the rows the run left
// unwritten: its raster goes when the failure is recorded.
TEST(ImfOpFilterNxN, ATileThatFailsMidwayLetsGoOfItsRaster)
{
    Module const m(0);
    IgcRect const image(IgcXY(0, 0), IgcXY(200, 200));
    Recorder::Ptr const src = Recorder::Create(MakeFixture("RGB", image));
    src->freeze();
    IgcSmartPointer<FailsMidway> const op(new FailsMidway(IgcRectArea(image)));
    op->attach(src.get());
    std::string failure;
    RenderTile(*op, 0, 0, 1.0, &failure);
    // Shows that the run got as far as the throw after the first row; without this check a missing
    // raster could have another cause.
    EXPECT_NE(failure.find("midway"), std::string::npos) << failure;
    IgcSmartPointer<ImfTile> const t = op->tile(IgcUnitSquare(0, 0), 1.0);
    EXPECT_FALSE(t->hasRas());
}

TEST(ImfOpFilterNxN, ScaleHandlingReducesBelowFullScaleOnly)
{
    Shift const s;
    // NaN compares false with every number, so a test written as scale < 1.0 would give 0 for it.
    // The expected 1 needs a form such as !(scale >= 1.0).
    struct Case {
        double scale;
        int want;
    } const cases[] = {{1.0, 0}, {0.5, 1}, {0.999, 1}, {0.25, 1}, {std::numeric_limits<double>::quiet_NaN(), 1}};
    for (Case const& c : cases)
        EXPECT_EQ(s.scaleHandling_(c.scale), c.want) << c.scale;
}

TEST(ImfOpFilterNxN, AConstantSourceAlphaIsCopiedAndAnyOtherFiltered)
{
    IgcRect const r(IgcXY(0, 0), IgcXY(6, 4));
    // One pixel more than the destination on each side, the shape a tile requests from its
    // predecessor.
    IgcRect const grown(IgcXY(-1, -1), IgcXY(7, 5));
    IrsRas const solidAlpha = IrsCreateSolid(IrsPixelValue(IrsPixelType(Irs::Matte), 128, 0, 0, 0, 0), grown, 1.0);
    IrsRas const withSolid = MakeFixture(FixtureType{"RGBU", Irs::RGBU, false}, grown);
    withSolid.alphaBuf(solidAlpha);
    // Attaching the plane must keep it constant; were it expanded into a plain raster, the first
    // case would take the filtering path.
    ASSERT_EQ(withSolid.alphaBuf().bufRawConst()->valueCase(), Irs::Solid);
    IrsRas const withVarying = MakeFixture("RGBUAlpha", grown);

    struct Case {
        char const* what;
        IrsRas src;
        std::size_t calls;  // colour, and the alpha when it is filtered
    } const cases[] = {{"solid", withSolid, 1}, {"varying", withVarying, 2}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        IrsRas const dst = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGBU), r, 1.0), nullptr);
        (void)dst.alphaBuf();
        Shift s;
        // Sends the alpha through the base routine, which chooses between copying and filtering.
        s.baseAlpha = true;
        s.filter(dst, c.src);
        // The colour gives one call; a varying alpha gives the second, through filter_.
        EXPECT_EQ(s.calls().size(), c.calls);
        // The loop body runs for the solid case alone, where the copied alpha has to be 128 in
        // each of the 6 by 4 pixels.
        for (int y = 0; y < 4 && c.calls == 1; ++y)
            for (int x = 0; x < 6; ++x)
                EXPECT_EQ(AlphaSample(dst, x, y), 128);
    }
}

class ImfOpFilterNxNGraph : public GraphTest {};

TEST_P(ImfOpFilterNxNGraph, TheLeftColumnOutsideRepeatsTheFirstAndTheTileReadsItsRightNeighbours)
{
    IgcXY const dim(200, 150);
    Chain c(dim);
    c.op->keepSources = true;
    IrsRas const out = RenderAll(*c.op);
    IrsRasConst const& in = c.src->source();
    for (Shift::Call const& call : c.op->calls()) {
        // A source that starts at -1 belongs to a tile in the leftmost column; the others have a
        // real neighbour on the left.
        if (call.src.mn().x != -1)
            continue;
        SCOPED_TRACE(::testing::Message() << call.src);
        // The rows include the ones grown above and below the tile, so the corners are compared as
        // well.
        for (int y = call.src.mn().y; y < call.src.mx().y; ++y)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(Sample(call.source, -1, y, k), Sample(call.source, 0, y, k));
    }
    // Pixel (x, y) is the source's (x + 1, y), the last column its own.
    EXPECT_TRUE(EverySample(out, [&](int x, int y, int k, double v) {
        // Column 127 takes its value from column 128 across the tile border. Column 199 reads
        // column 200, which lies outside and repeats 199, hence the std::min.
        return v == Sample(in, std::min(x + 1, dim.x - 1), y, k);
    }));
}

TEST_P(ImfOpFilterNxNGraph, ReducedScalesAreReductionsOfThisNodesFinerTiles)
{
    // Both sides divide by 4, giving 150 by 130 and then 75 by 65, so no partial block arises at
    // the edges.
    IgcXY const dim(300, 260);
    Chain c(dim);
    IrsRas const full = RenderAll(*c.op);
    IrsRas const half = Render(*c.op, IgcRect(IgcXY(0, 0), IgcXY(150, 130)), 0.5);
    IrsRas const quarter = Render(*c.op, IgcRect(IgcXY(0, 0), IgcXY(75, 65)), 0.25);
    // Written from the rule: the rounded mean of each 2 x 2 block.
    IrsRas const halfWant = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), half.rect(), 1.0), nullptr);
    halfWant.scaleDownFrom(full, 2);
    IrsRas const quarterWant = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), quarter.rect(), 1.0), nullptr);
    // Reduced from half, not from full: each step rounds, so two steps can differ from a single
    // mean over 4 by 4 pixels.
    quarterWant.scaleDownFrom(half, 2);
    EXPECT_TRUE(SameSamples(half, halfWant));
    EXPECT_TRUE(SameSamples(quarter, quarterWant));
    // The filter itself ran at full scale alone; a call at 0.5 or 0.25 would mean a reduced tile
    // had been filtered from a reduced source.
    for (Shift::Call const& call : c.op->calls())
        EXPECT_EQ(call.scale, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Workers, ImfOpFilterNxNGraph, WorkerCounts());
