// The raster hash of a state against an oracle computed here: the exclusive
// or of the test hash of every tile raster of the hashed levels. Tiles hold
// pseudo-random pixels, so that tiles do not cancel one another out.

#include "ImfCore/ImfImageState.h"

#include "Igc/IgcException.h"
#include "Igc/Iqa.h"
#include "IgcWork/IgcWork__.h"
#include "ImfCore/ImfCore.h"
#include "ImfEndToEndKit.h"
#include "ImfStateTestKit.h"
#include "ImfTileTestKit.h"
#include "Irs/IrsTest.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr int Edge = 16;

// The module with a chosen number of worker threads (0: the waiting thread
// runs the work).
class RasterHash : public testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        IgcWork__::SchedulerSafe().numWorkers(GetParam());
        ImfCore::Grab();
    }
    void TearDown() override
    {
        ImfTestPurgeAll();
        ImfCore::Drop();
    }
};

// A 64 x 48 image in 16-pixel tiles: 4 x 3 tiles at scale 1, 2 x 2 at a half
// and 1 at a quarter. Each tile's pixels come from a generator seeded by the
// tile's level and index (and the salt), so two leaves of one salt give the
// same pixels.
ImfTestLeafPtr RandomLeaf(unsigned salt = 0)
{
    ImfTestLeafPtr a = new ImfTestLeaf(IgcXY(64, 48));
    a->tileDimAt = [](double) { return IgcXY(Edge, Edge); };
    a->onRun = [salt](ImfTile& t, IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter) {
        IrsRas& r = t.ras(t.rasSpec());
        std::mt19937 g(salt * 100003u + static_cast<unsigned>(1000 * t.scale()) * 977u + t.xy().x * 31u + t.xy().y);
        for (int y = r.rect().mn().y; y < r.rect().mx().y; ++y)
            for (int x = r.rect().mn().x; x < r.rect().mx().x; ++x)
                r.fill(IgcRect(IgcXY(x, y), IgcXY(x + 1, y + 1)),
                       IrsPixelValue(IrsPixelType(Irs::RGB), 255, g() & 255, g() & 255, g() & 255, 0));
        return 0;
    };
    a->freeze();
    return a;
}

struct Level {
    double scale;
    int nx, ny;
};
std::vector<Level> const Levels = {{1.0, 4, 3}, {0.5, 2, 2}, {0.25, 1, 1}};

// The tiles of the first `count` levels, as the hash leaves them cached.
std::vector<IgcSmartPointer<ImfTile>> Tiles(ImfImageState const* s, int count)
{
    std::vector<IgcSmartPointer<ImfTile>> out;
    for (int l = 0; l < count; ++l)
        for (int y = 0; y < Levels[l].ny; ++y)
            for (int x = 0; x < Levels[l].nx; ++x) {
                IgcSmartPointer<ImfTile> t = ImfTestAddr(s, Levels[l].scale, x, y, Edge).find();
                EXPECT_TRUE(t && t->hasRas()) << Levels[l].scale << " " << x << "," << y;
                if (t && t->hasRas())
                    out.push_back(t);
            }
    return out;
}

int XorOf(std::vector<IgcSmartPointer<ImfTile>> const& tiles)
{
    int h = 0;
    for (IgcSmartPointer<ImfTile> const& t : tiles)
        h ^= t->rasRaw().test_hash();
    return h;
}

TEST_P(RasterHash, IsTheExclusiveOrOfTheTileHashesOfTheLevelsAskedFor)
{
    ImfTestLeafPtr const a = RandomLeaf();
    ImfTestLeafPtr const b = RandomLeaf();
    struct Case {
        int exponent;
        int levels;
    };
    for (Case c : {Case{0, 1}, Case{-2, 3}}) {
        SCOPED_TRACE(c.exponent);
        int const h = a->rasterHash(IgcPow2().n(c.exponent));
        std::vector<IgcSmartPointer<ImfTile>> const tiles = Tiles(a.get(), c.levels);
        ASSERT_EQ(tiles.size(), c.levels == 1 ? 12u : 17u);
        EXPECT_EQ(h, XorOf(tiles));
        EXPECT_NE(h, 0);
        // Equal pixels, whatever order the tiles arrive in.
        EXPECT_EQ(h, b->rasterHash(IgcPow2().n(c.exponent)));
    }
    // Scale 1 and a half: the hashed levels are exactly these.
    EXPECT_EQ(a->rasterHash(IgcPow2().n(-1)), XorOf(Tiles(a.get(), 2)));
    EXPECT_TRUE(IgcException::QueueIsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Workers, RasterHash, testing::Values(0, 1, 8),
                         [](testing::TestParamInfo<int> const& i) { return std::to_string(i.param); });

// Tiles whose rasters are stored encoded contribute their decoded pixels,
// not what the store holds undecoded.
TEST_P(RasterHash, EncodedTilesContributeTheirDecodedPixels)
{
    ImfTestLeafPtr const a = RandomLeaf();
    ImfTestLeafPtr const other = RandomLeaf(1);
    int const own = a->rasterHash(IgcPow2().n(0));
    other->rasterHash(IgcPow2().n(0));
    std::vector<IgcSmartPointer<ImfTile>> const tiles = Tiles(a.get(), 1);
    std::vector<IgcSmartPointer<ImfTile>> const others = Tiles(other.get(), 1);
    ASSERT_EQ(tiles.size(), others.size());
    // Each tile's store becomes an encoded one whose decoding gives the
    // other leaf's tile of the same index.
    int want = 0;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        IrsRas const decoded = others[i]->rasRaw();
        tiles[i]->ras(ImfTileTest::Encoded(decoded));
        ASSERT_TRUE(tiles[i]->rasRaw().bufRawConst()->isEncoded());
        want ^= decoded.test_hash();
    }
    ASSERT_NE(want, own);
    EXPECT_EQ(a->rasterHash(IgcPow2().n(0)), want);
    EXPECT_TRUE(IgcException::QueueIsEmpty());
}

// A failing tile: the failure line, the exception posted, and the hash of
// the tiles delivered before it.
TEST(RasterHashFailure, AFailingTileReportsPostsAndReturnsTheHashOfTheTilesSeen)
{
    IgcWork__::SchedulerSafe().numWorkers(0);
    ImfCore::Grab();
    {
        ImfTestLeafPtr const ok = RandomLeaf();
        ImfTestLeafPtr const a = RandomLeaf();
        auto const fill = a->onRun;
        // The last tile of scale 1 in production order fails.
        a->onRun = [fill](ImfTile& t, IgcWorkSupplierList__::Iter b, IgcWorkSupplierList__::Iter e) {
            if (t.xy().x == 3 && t.xy().y == 2)
                IgcThrow(new IgcEx_LogicError("tile refused", IGC_WHERE));
            return fill(t, b, e);
        };
        ok->rasterHash(IgcPow2().n(0));
        std::vector<IgcSmartPointer<ImfTile>> seen = Tiles(ok.get(), 1);
        ASSERT_EQ(seen.size(), 12u);
        seen.pop_back();

        int const failures = IqaFailureCount();
        testing::internal::CaptureStderr();
        int const h = a->rasterHash(IgcPow2().n(0));
        std::string const out = testing::internal::GetCapturedStderr();
        EXPECT_NE(out.find("IQA Failure at "), std::string::npos) << out;
        EXPECT_NE(out.find(": waiter.isDone()"), std::string::npos) << out;
        EXPECT_EQ(IqaFailureCount(), failures + 1);
        EXPECT_EQ(h, XorOf(seen));
        EXPECT_FALSE(IgcException::QueueIsEmpty());
        bool sawRefusal = false;
        while (!IgcException::QueueIsEmpty()) {
            IgcSmartPointerConst<IgcException> const e = IgcException::Poll();
            for (IgcSmartPointerConst<IgcException> c = e; c; c = c->cause())
                sawRefusal = sawRefusal || std::string(c->what()).find("tile refused") != std::string::npos;
        }
        EXPECT_TRUE(sawRefusal);
    }
    ImfTestPurgeAll();
    ImfCore::Drop();
}

}  // namespace

namespace {

// Asked of a state that was never frozen, the hash fails like a failing
// tile: reported and posted, never thrown.
TEST(RasterHashFailure, AnUnfrozenStateReportsAndPostsItsRefusal)
{
    IgcWork__::SchedulerSafe().numWorkers(0);
    ImfCore::Grab();
    {
        ImfTestLeafPtr const a = new ImfTestLeaf(IgcXY(64, 48));
        testing::internal::CaptureStderr();
        int const h = a->rasterHash(IgcPow2().n(0));
        std::string const out = testing::internal::GetCapturedStderr();
        EXPECT_EQ(h, 0);
        EXPECT_NE(out.find(": waiter.isDone()"), std::string::npos) << out;
        ASSERT_FALSE(IgcException::QueueIsEmpty());
        std::string all;
        while (!IgcException::QueueIsEmpty())
            for (IgcSmartPointerConst<IgcException> c = IgcException::Poll(); c; c = c->cause())
                all += std::string(c->what()) + "\n";
        EXPECT_NE(all.find("ImageState not frozen"), std::string::npos) << all;
    }
    ImfTestPurgeAll();
    ImfCore::Drop();
}

}  // namespace
