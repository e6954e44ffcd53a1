// The TIFF image file: tiles read through file requests or at once by their
// size and level, levels named by scales, the tile order, the save batches,
// saving onto the file that was read, and tiles written through the save's
// tile savers, checked by libtiff's tools and ImageMagick.

#include "ImfFileStripKit.h"

#include "ImfFile/ImfFileTiff.h"
#include "ImfFile/ImfFile_SaveRoot.h"
#include "ImfFile/ImfFile_TileSaver.h"
#include "ImfFile/ImfAnchor_File.h"

#include "Igc/IgcBagItem.h"
#include "IgcMath/IgcMathBagItems.h"
#include "ImfCore/ImfTileAddrSpatialList.h"
#include "ImfCore/ImfTile_AsyncIo.h"
#include "IgcWork/IgcWaiter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <iterator>
#include <cstdlib>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace ImfFileStripKit;
using IgcFfFormatKit::OpenRead;
using IgcFfFormatKit::OpenWrite;

namespace {

// The limit put back after each test that changes it.
struct AsyncLimit {
    explicit AsyncLimit(int bytes) { ImfFile_AsyncTileSizeLimit(bytes); }
    ~AsyncLimit() { ImfFile_AsyncTileSizeLimit(65536); }
};

// A state over a TIFF image file whose tiles run through the file's
// tileRun_: it records for each run its answer and whether the tile then
// held a pending request.
class TiffState : public ImfLeafNode {
public:
    using Ptr = IgcSmartPointer<TiffState>;
    struct Run {
        int answer;
        bool request;
    };

    // dim: the state's image, by default the file's.
    static Ptr Create(ImfFile* file, IgcXY dim = IgcXY(0, 0))
    {
        Ptr p(new TiffState(file));
        IgcRect const r = file->rect(1.0);
        ImfTestSetImage(*p, dim.x > 0 ? dim : r.mx() - r.mn(), file->pixelType());
        p->freeze();
        return p;
    }
    int tileRun(ImfTile& tile, IgcWorkSupplierList__::Iter b, IgcWorkSupplierList__::Iter e) override
    {
        int const r = file_->tileRun_(tile, b, e);
        auto const* a = dynamic_cast<ImfTile_AsyncIo*>(&tile);
        std::lock_guard<std::mutex> hold(m_);
        runs_.push_back({r, a && a->request()});
        return r;
    }
    IgcSmartPointer<ImfTile> tileCreate_(ImfTileAddr const& a) override { return file_->tileCreate_(a); }
    IgcXY tileDim_(double scale) const override { return file_->tileDim(scale); }
    IgcSmartPointer<ImfNode> clone_() const override { return nullptr; }

    ImfTileAddr at(int x, int y, double scale = 1.0) const
    {
        return ImfTileAddr(ImfTileAddrSpatial(scale, IgcUnitSquare(x, y), file_->tileDim(scale)), this,
                           file_->pixelType(), ImfTileAddr::EncodingNone);
    }
    std::vector<Run> runs() const
    {
        std::lock_guard<std::mutex> hold(m_);
        return runs_;
    }

private:
    explicit TiffState(ImfFile* file) : file_(file) {}

    ImfFile::Ptr file_;
    mutable std::mutex m_;
    std::vector<Run> runs_;
};

// The samples of rectangle r of a packed picture w wide with n samples.
Bytes Crop(Bytes const& px, int w, int n, IgcRect const& r)
{
    Bytes out;
    for (int y = r.mn().y; y < r.mx().y; ++y)
        out.insert(out.end(), px.begin() + (std::ptrdiff_t(y) * w + r.mn().x) * n,
                   px.begin() + (std::ptrdiff_t(y) * w + r.mx().x) * n);
    return out;
}

// A save root that collects the savers it hears complete.
class Root : public ImfFile_SaveRoot {
public:
    int run_(IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter) override { return 0; }
    void notifyCompletion(ImfFile_TileSaver* s) override
    {
        std::lock_guard<std::mutex> hold(m);
        completed.push_back(s);
        cv.notify_all();
    }
    bool waitFor(size_t n)
    {
        std::unique_lock<std::mutex> hold(m);
        return cv.wait_for(hold, std::chrono::seconds(30), [&] { return completed.size() >= n; });
    }
    std::mutex m;
    std::condition_variable cv;
    std::vector<ImfFile_TileSaver*> completed;
};

class ImfFileTiffTest : public FileTest {
protected:
    // The samples (map "rgb" or "cmyk", 8 bits) as a TIFF of ImageMagick's,
    // laid out again by tiffcp with the options.
    std::string toolTiff(std::string const& name, Bytes const& px, int w, int h, std::string const& map,
                         std::string const& tiffcp)
    {
        std::string const raw = path(name + ".raw"), base = path(name + ".base.tif"), out = path(name);
        IgcFfTestKit::WriteAll(raw, std::string(px.begin(), px.end()));
        IgcFfTestKit::ImageMagick("-size " + std::to_string(w) + "x" + std::to_string(h) + " -depth 8 " + map + ":" +
                                  raw + " -compress none " + base);
        IgcFfTestKit::Tool("/usr/bin/tiffcp", tiffcp + " " + base + " " + out);
        return out;
    }
    // libtiff reads every tile or strip of the file without complaint, and
    // its uncompressed copy as ImageMagick decodes it, as 8-bit samples.
    Bytes toolDecode(std::string const& file, std::string const& map)
    {
        std::string const info = IgcFfTestKit::Tool("/usr/bin/tiffinfo", "-D " + file);
        EXPECT_EQ(std::string::npos, info.find("rror")) << info;
        std::string const none = file + ".none.tif", raw = file + ".out.raw";
        IgcFfTestKit::Tool("/usr/bin/tiffcp", "-c none " + file + " " + none);
        IgcFfTestKit::ImageMagick(none + "[0] -depth 8 " + map + ":" + raw);
        std::string const s = IgcFfTestKit::ReadAll(raw);
        return Bytes(s.begin(), s.end());
    }
    // A new TIFF of the image with the format options.
    ImfFile::Ptr create(std::string const& name, IgcXY dim, IrsPixelType type, int compression, IgcXY tile,
                        int minScale = 0, int maxScale = 0)
    {
        IgcSmartPointer<IgcBag> const b = ImfFileTestKit::CreateBag(dim, type);
        b->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_TiffCompression), compression));
        b->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_TiffTileDim), tile));
        b->set(new IgcBagItem_IgcPow2(IGC_KEY_ID(IgcKey_TiffMinScale), IgcPow2().n(minScale)));
        b->set(new IgcBagItem_IgcPow2(IGC_KEY_ID(IgcKey_TiffMaxScale), IgcPow2().n(maxScale)));
        return ImfFileTiff::Create(OpenWrite(path(name)).get(), b.get());
    }
};

}  // namespace

// ---- reading ------------------------------------------------------------------

TEST_F(ImfFileTiffTest, SmallTilesOfPlainLevelsAreReadThroughARequest)
{
    struct Case {
        char const* map;
        char const* tiffcp;
        int limit;
        int answer;  // 1: through a request
    };
    // 128 x 128 RGB is 49152 bytes, CMYK 65536.
    Case const cases[] = {
        {"rgb", "-c none -t -w 128 -l 128", 65536, 1},
        {"cmyk", "-c none -t -w 128 -l 128", 65536, 1},
        {"cmyk", "-c none -t -w 128 -l 128", 65535, 0},
        {"rgb", "-c none -t -w 128 -l 128", 49151, 0},
        // LZW tiles are decoded on the worker.
        {"cmyk", "-c lzw -t -w 128 -l 128", 65536, 0},
    };
    int k = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.map) + " " + c.tiffcp + " limit " + std::to_string(c.limit));
        AsyncLimit const limit(c.limit);
        int const n = std::string(c.map) == "rgb" ? 3 : 4;
        Bytes const px = Picture(256, 256, n);
        std::string const file = toolTiff("t" + std::to_string(k++) + ".tif", px, 256, 256, c.map, c.tiffcp);
        ImfFile::Ptr const tiff = ImfFileTiff::Open(OpenRead(file).get());
        ASSERT_EQ(IgcXY(128, 128), tiff->tileDim(1.0));
        TiffState::Ptr const state = TiffState::Create(tiff.get());
        IgcSmartPointer<ImfTile> t;
        ASSERT_EQ("", ImfFileTestKit::Compute(state->at(1, 1), &t));
        ASSERT_EQ(1u, state->runs().size());
        EXPECT_EQ(c.answer, state->runs()[0].answer);
        EXPECT_EQ(c.answer == 1, state->runs()[0].request);
        // The tile holds the stored samples once its run is over.
        EXPECT_EQ(Crop(px, 256, n, IgcRect(IgcXY(128, 128), IgcXY(256, 256))), IgcFfFormatKit::Samples(t->rasRaw()));
    }
}

TEST_F(ImfFileTiffTest, ManyRequestsAtOnceEachCompleteTheirTile)
{
    Bytes const px = Picture(512, 384, 3);
    std::string const file = toolTiff("many.tif", px, 512, 384, "rgb", "-c none -t -w 128 -l 128");
    ImfFile::Ptr const tiff = ImfFileTiff::Open(OpenRead(file).get());
    TiffState::Ptr const state = TiffState::Create(tiff.get());
    EXPECT_EQ(px, ReadRows(*state, IgcRect(IgcXY(0, 0), IgcXY(512, 384))));
    for (TiffState::Run const& r : state->runs())
        EXPECT_EQ(1, r.answer);
}

// Uncompressed data stored in FillOrder 2 read through requests equal
// libtiff's read of the file, tiles and strips alike.
TEST_F(ImfFileTiffTest, RequestsOfFillOrderTwoDataReadAsLibtiffDoes)
{
    Bytes const px = Picture(512, 512, 3);
    int k = 0;
    for (char const* layout : {"-t -w 128 -l 128", "-r 32"}) {
        SCOPED_TRACE(layout);
        std::string const file =
            toolTiff("lsb" + std::to_string(k++) + ".tif", px, 512, 512, "rgb", std::string("-c none -f lsb2msb ") + layout);
        ASSERT_NE(std::string::npos, IgcFfTestKit::Tool("/usr/bin/tiffinfo", file).find("FillOrder: lsb-to-msb"));
        Bytes const libtiff = toolDecode(file, "rgb");
        ASSERT_EQ(px, libtiff);
        ImfFile::Ptr const tiff = ImfFileTiff::Open(OpenRead(file).get());
        TiffState::Ptr const state = TiffState::Create(tiff.get());
        EXPECT_EQ(libtiff, ReadRows(*state, IgcRect(IgcXY(0, 0), IgcXY(512, 512))));
        ASSERT_FALSE(state->runs().empty());
        for (TiffState::Run const& r : state->runs())
            EXPECT_EQ(1, r.answer);
    }
}

TEST_F(ImfFileTiffTest, AReadThatFailsAfterItsRequestWasMadeFailsTheTileOnce)
{
    // An image a row of tiles taller than the file: the file has no tile
    // number for row 2, which the TIFF layer finds once the request is set
    // up.
    Bytes const px = Picture(256, 256, 3);
    std::string const file = toolTiff("fail.tif", px, 256, 256, "rgb", "-c none -t -w 128 -l 128");
    ImfFile::Ptr const tiff = ImfFileTiff::Open(OpenRead(file).get());
    TiffState::Ptr const state = TiffState::Create(tiff.get(), IgcXY(256, 384));
    IgcSmartPointer<ImfTile> bad;
    EXPECT_NE(std::string::npos, ImfFileTestKit::Compute(state->at(0, 2), &bad).find("Tile number"));
    // The failed tile holds no request, and the file still serves the tiles
    // of a state that has not failed.
    EXPECT_FALSE(dynamic_cast<ImfTile_AsyncIo&>(*bad).request());
    TiffState::Ptr const next = TiffState::Create(tiff.get());
    EXPECT_EQ(px, ReadRows(*next, IgcRect(IgcXY(0, 0), IgcXY(256, 256))));
}

TEST_F(ImfFileTiffTest, TheSynchronousReadNeverIssuesARequest)
{
    Bytes const px = Picture(256, 128, 3);
    std::string const file = toolTiff("sync.tif", px, 256, 128, "rgb", "-c none -t -w 128 -l 128");
    auto const tiff = ImfFileTiff::Open(OpenRead(file).get());
    TiffState::Ptr const state = TiffState::Create(tiff.get());
    IgcSmartPointer<ImfTile> const t(tiff->tileCreate_(state->at(1, 0)));
    auto const* a = dynamic_cast<ImfTile_AsyncIo*>(t.get());
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(0, tiff->tileRead__(*t));
    EXPECT_FALSE(a->request());
    EXPECT_EQ(Crop(px, 256, 3, IgcRect(IgcXY(128, 0), IgcXY(256, 128))), IgcFfFormatKit::Samples(t->rasRaw()));
}

// ---- levels -------------------------------------------------------------------

TEST_F(ImfFileTiffTest, OnlyExactPowersOfTwoNameALevel)
{
    // Levels 0, -1 and -2; then a pyramid whose finest level is -1.
    ImfFile::Ptr const full = create("full.tif", IgcXY(512, 512), IrsPixelType(Irs::RGB), 1, IgcXY(128, 128), -2, 0);
    ImfFile::Ptr const half = create("half.tif", IgcXY(512, 512), IrsPixelType(Irs::RGB), 1, IgcXY(128, 128), -3, -1);
    double const inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    struct Case {
        double scale;
        bool full, half, halfAsPrimary;
    };
    Case const cases[] = {
        {1.0, true, false, true},    {0.5, true, true, true},     {0.25, true, true, true},
        {0.125, false, true, false}, {2.0, false, false, false},  {0.75, false, false, false},
        {0.3, false, false, false},  {-0.5, false, false, false}, {0.0, false, false, false},
        {inf, false, false, false},  {nan, false, false, false},  {-inf, false, false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(c.full, full->hasScale(c.scale));
        half->treatFileAsPrimary(false);
        EXPECT_EQ(c.half, half->hasScale(c.scale));
        half->treatFileAsPrimary(true);
        EXPECT_TRUE(half->treatFileAsPrimary());
        EXPECT_EQ(c.halfAsPrimary, half->hasScale(c.scale));
    }
    EXPECT_EQ(1.0, full->maxScale());
    EXPECT_EQ(0.5, half->maxScale());
}

TEST_F(ImfFileTiffTest, TileDimensionsAndTheTreatAsPrimaryShift)
{
    ImfFileTiff::Ptr const half =
        create("half.tif", IgcXY(1024, 512), IrsPixelType(Irs::RGB), 1, IgcXY(128, 128), -3, -1);
    auto& tiff = static_cast<ImfFileTiff&>(*half);
    // The rounding of log2 names the level; the tile side of every level is
    // the one asked for.
    EXPECT_EQ(IgcXY(128, 128), half->tileDim(0.5));
    EXPECT_EQ(IgcXY(128, 128), half->tileDim(0.3));
    // The finest level, -1, is the image's 1024 x 512: 8 x 4 tiles; level
    // -3 is 256 x 128: 2 x 1. A position past the right edge is no tile,
    // though its tile number is that of one of the next row.
    struct Case {
        int x, y, level;
        bool held, heldAsPrimary;  // at the level, and at level + 1 as the primary image
    };
    Case const cases[] = {
        {7, 3, -1, true, true}, {8, 0, -1, false, false}, {0, 4, -1, false, false}, {-1, 0, -1, false, false},
        {1, 0, -3, true, true}, {2, 0, -3, false, false}, {0, 1, -3, false, false}, {0, 0, 0, false, false},
        {0, 0, -4, false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " at " + std::to_string(c.level));
        half->treatFileAsPrimary(false);
        EXPECT_EQ(c.held, tiff.hasTile(IgcUnitSquare(c.x, c.y), IgcPow2().n(c.level)));
        half->treatFileAsPrimary(true);
        EXPECT_EQ(c.heldAsPrimary, tiff.hasTile(IgcUnitSquare(c.x, c.y), IgcPow2().n(c.level + 1)));
    }
}

TEST_F(ImfFileTiffTest, JpegLevelsHandTheirTilesOnEncoded)
{
    struct Case {
        int compression;
        int encoding;
    };
    for (Case const c : {Case{7, 201}, Case{1, 0}, Case{5, 0}, Case{8, 0}}) {
        SCOPED_TRACE(c.compression);
        ImfFile::Ptr const f = create("e" + std::to_string(c.compression) + ".tif", IgcXY(256, 256),
                                      IrsPixelType(Irs::RGB), c.compression, IgcXY(128, 128), -1, 0);
        EXPECT_EQ(c.encoding, f->tileEncoding(1.0));
        EXPECT_EQ(c.encoding, f->tileEncoding(0.5));
        // No level there: nothing stored, nothing encoded.
        EXPECT_EQ(0, f->tileEncoding(0.125));
    }
}

TEST_F(ImfFileTiffTest, SquarePowerOfTwoTilesMakeThePyramidOrder)
{
    struct Case {
        int w, h;
        char const* tiffcp;
        bool pyramid;
    };
    Case const cases[] = {
        {512, 512, "-c none -t -w 256 -l 256", true},
        {1000, 32, "-c none -r 8", false},
        {512, 256, "-c none -t -w 256 -l 128", false},
        {480, 480, "-c none -t -w 240 -l 240", false},
    };
    int k = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.tiffcp);
        std::string const file =
            toolTiff("o" + std::to_string(k++) + ".tif", Picture(c.w, c.h, 3), c.w, c.h, "rgb", c.tiffcp);
        ImfTileAddrSpatialOrder const o = ImfFileTiff::Open(OpenRead(file).get())->order();
        EXPECT_TRUE(o.isHorz());
        EXPECT_EQ(c.pyramid, o.isPyramid());
        EXPECT_TRUE(o.increasingX());
        EXPECT_TRUE(o.increasingY());
        EXPECT_FALSE(o.increasingS());
    }
}

// ---- saving -------------------------------------------------------------------

TEST_F(ImfFileTiffTest, SaveBatchesWaitWhileMoreThanTwiceTheLastIsUnderWay)
{
    struct Case {
        int across;      // tiles a row
        int inProgress;  // after the first batch
        int handed;      // addresses of the second call
    };
    Case const cases[] = {
        // Rows of 2: the first batch is two rows, 4 addresses.
        {2, 9, 0}, {2, 8, 4}, {2, 0, 4}, {2, 1, 4},
        // Rows of 3: two rows, 6 addresses.
        {3, 13, 0}, {3, 12, 6},
        // Rows of 5: one row already holds 4.
        {5, 11, 0}, {5, 10, 5},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.across) + " across, " + std::to_string(c.inProgress) + " under way");
        ImfFile::Ptr const f =
            create("b.tif", IgcXY(128 * c.across, 128 * 6), IrsPixelType(Irs::RGB), 1, IgcXY(128, 128));
        ImfTileAddrSpatialHashList remaining;
        remaining.cmp(f->order());
        remaining.add(IgcRectArea(IgcRect(IgcXY(0, 0), IgcXY(c.across, 6))), IgcXY(128, 128), 1.0);
        remaining.sort();
        ImfTileAddrSpatialHashList first, second;
        f->saveNext(first, remaining, 0);
        int const expectFirst = c.across >= 4 ? c.across : 2 * c.across;
        EXPECT_EQ(expectFirst, first.count());
        EXPECT_EQ(expectFirst, static_cast<ImfFileTiff&>(*f).test_lastBatch());
        f->saveNext(second, remaining, c.inProgress);
        EXPECT_EQ(c.handed, second.count());
        // Whole rows, in order: the second batch starts where the first ended.
        if (c.handed > 0) {
            EXPECT_EQ(expectFirst / c.across, second.first()->spatial().xy().y);
        }
    }
}

TEST_F(ImfFileTiffTest, SavingOntoTheOpenedTiffReopensItForWriting)
{
    int const w = 384, h = 256;
    Bytes const before = Picture(w, h, 3);
    std::string const file = toolTiff("onto.tif", before, w, h, "rgb", "-c none -t -w 128 -l 128");
    ImfFile::Ptr const tiff = ImfFileTiff::Open(OpenRead(file).get());
    ASSERT_FALSE(tiff->fileRaw()->isWriteable());
    ASSERT_NO_THROW(tiff->setWriteable());
    EXPECT_TRUE(tiff->fileRaw()->isWriteable());
    // Another picture over the same tiles.
    Bytes after(before.rbegin(), before.rend());
    SaveThroughTiles(tiff, w, h, after);
    tiff->writeFinalize();
    EXPECT_EQ(after, toolDecode(file, "rgb"));
}

TEST_F(ImfFileTiffTest, TilesWrittenThroughTheSaversReadBackInLibtiff)
{
    struct Case {
        int compression;
        IgcXY tile;
    };
    // Uncompressed tiles go through the savers' requests; LZW tiles are
    // written at once and reported at once.
    for (Case const c : {Case{1, IgcXY(128, 128)}, Case{5, IgcXY(128, 128)}, Case{1, IgcXY(64, 64)}}) {
        SCOPED_TRACE(std::to_string(c.compression) + " " + std::to_string(c.tile.x));
        int const w = 300, h = 200;
        Bytes const px = Picture(w, h, 3);
        std::string const name = "w" + std::to_string(c.compression) + "_" + std::to_string(c.tile.x) + ".tif";
        ImfFile::Ptr const tiff = create(name, IgcXY(w, h), IrsPixelType(Irs::RGB), c.compression, c.tile);
        ImfTestLeafPtr const source = SourceLeaf(w, h, px, IrsPixelType(Irs::RGB), tiff);
        IgcSmartPointer<Root> const root(new Root);
        std::vector<IgcSmartPointer<ImfFile_TileSaver>> savers;
        for (int y = 0; y * c.tile.y < h; ++y)
            for (int x = 0; x * c.tile.x < w; ++x) {
                IgcSmartPointer<ImfTile> t;
                ASSERT_EQ("", ImfFileTestKit::Compute(
                                  ImfTileAddr(ImfTileAddrSpatial(1.0, IgcUnitSquare(x, y), c.tile), source.get(),
                                              IrsPixelType(Irs::RGB), ImfTileAddr::EncodingNone),
                                  &t));
                savers.emplace_back(new ImfFile_TileSaver(root.get(), t.get()));
                tiff->tileWriteAsync_(*t, savers.back().get());
            }
        ASSERT_TRUE(root->waitFor(savers.size()));
        tiff->writeFinalize();
        EXPECT_EQ(px, toolDecode(path(name), "rgb"));
    }
}

TEST_F(ImfFileTiffTest, AFileLetGoWithoutFinalizingStillGetsItsDirectories)
{
    int const w = 200, h = 130;
    Bytes const px = Picture(w, h, 3);
    ImfFile* file = nullptr;
    {
        ImfFile::Ptr const tiff = create("drop.tif", IgcXY(w, h), IrsPixelType(Irs::RGB), 5, IgcXY(64, 64));
        file = tiff.get();
        file->addSoftRef();  // the memory only, to see the last release end
        SaveThroughTiles(tiff, w, h, px);
    }
    // The save's source holds the file, and the graph lets go of its tiles
    // on a worker a little after the last wait returned: the directories
    // are written by that last release, not at the end of the scope.
    bool released = false;
    for (int i = 0; i < 2000 && !(released = file->isDead() && file->softCount() == 1); ++i) {
        ImfTestPurgeAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    file->delSoftRef();
    ASSERT_TRUE(released);
    EXPECT_EQ(px, toolDecode(path("drop.tif"), "rgb"));
}

TEST_F(ImfFileTiffTest, EdgeTilesOfTilesAndStripsHoldJustTheImage)
{
    // 300 x 200: the last column and row of 128-pixel tiles are partial, and
    // so is the last strip of 16 or 7 rows; through requests and at once.
    struct Case {
        char const* tiffcp;
        int limit;
    };
    Case const cases[] = {
        {"-c none -t -w 128 -l 128", 65536}, {"-c none -t -w 128 -l 128", 0}, {"-c none -r 16", 1 << 30},
        {"-c none -r 16", 0},                {"-c none -r 7", 1 << 30},
    };
    int k = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.tiffcp) + " limit " + std::to_string(c.limit));
        AsyncLimit const limit(c.limit);
        int const w = 300, h = 200;
        Bytes const px = Picture(w, h, 3);
        std::string const file = toolTiff("edge" + std::to_string(k++) + ".tif", px, w, h, "rgb", c.tiffcp);
        ImfFile::Ptr const tiff = ImfFileTiff::Open(OpenRead(file).get());
        TiffState::Ptr const state = TiffState::Create(tiff.get());
        EXPECT_EQ(px, ReadRows(*state, IgcRect(IgcXY(0, 0), IgcXY(w, h))));
        for (TiffState::Run const& r : state->runs())
            EXPECT_EQ(c.limit > 0 ? 1 : 0, r.answer);
    }
}

// A TIFF of 2 x 2 tiles of 128 x 128 RGB whose last tile's offset is moved
// to `offset`; the tile's 49152 bytes then lie (partly) past the file's end.
static std::string MoveLastTile(std::string const& file, char const* offset)
{
    std::string s = IgcFfTestKit::ReadAll(file);
    // The last tile starts at 8 + 3 * 49160 = 147464, 0x24008.
    std::string const last("\x08\x40\x02\x00", 4);
    size_t const at = s.rfind(last);
    if (at == std::string::npos)
        return "";
    s.replace(at, 4, std::string(offset, 4));
    IgcFfTestKit::WriteAll(file + ".moved.tif", s);
    return file + ".moved.tif";
}

TEST_F(ImfFileTiffTest, TileDataPastTheFileEndIsAClearError)
{
    Bytes const px = Picture(256, 256, 3);
    std::string const file = toolTiff("past.tif", px, 256, 256, "rgb", "-c none -t -w 128 -l 128");
    int k = 0;
    for (char const* offset : {"\x00\x00\x03\x00", "\x00\x00\xF0\x00"}) {
        std::string const moved = MoveLastTile(file, offset);
        ASSERT_NE("", moved);
        for (int limit : {65536, 0}) {
            SCOPED_TRACE(std::to_string(k) + " limit " + std::to_string(limit));
            AsyncLimit const l(limit);
            ImfFile::Ptr const tiff = ImfFileTiff::Open(OpenRead(moved).get());
            TiffState::Ptr const state = TiffState::Create(tiff.get());
            EXPECT_NE(std::string::npos, ImfFileTestKit::Compute(state->at(1, 1)).find("nexpected end of file"));
            // The other tiles still read, through a state that has not failed.
            TiffState::Ptr const next = TiffState::Create(tiff.get());
            IgcSmartPointer<ImfTile> t;
            ASSERT_EQ("", ImfFileTestKit::Compute(next->at(0, 1), &t));
            EXPECT_EQ(Crop(px, 256, 3, IgcRect(IgcXY(0, 128), IgcXY(128, 256))), IgcFfFormatKit::Samples(t->rasRaw()));
        }
        ++k;
    }
}

// A header changed to claim 16 777 215 rows (tiffset) over strips or tiles
// of a small image: refused at open with the end of the file, at once. A
// new tiled pyramid whose tiles are not written yet still opens: its
// tiles have no place, which only a read of them finds.
TEST_F(ImfFileTiffTest, RowsTheFileCannotHoldAreRefusedAtOpen)
{
    auto const raised = [](auto const& f) -> std::string {
        try {
            f();
        } catch (IgcException* e) {
            IgcSmartPointerConst<IgcException> const own = IgcAdopt(e);
            return e->what();
        }
        return "";
    };
    Bytes const px = Picture(64, 64, 3);
    int k = 0;
    for (char const* layout : {"-c none -r 8", "-c none -r 64", "-c lzw -r 8", "-c packbits -r 64", "-c none -t -w 16 -l 16",
                               "-c zip -t -w 32 -l 32"}) {
        SCOPED_TRACE(layout);
        std::string const file = toolTiff("rows" + std::to_string(k++) + ".tif", px, 64, 64, "rgb", layout);
        IgcFfTestKit::Tool("/usr/bin/tiffset", "-s 257 16777215 " + file);
        auto const start = std::chrono::steady_clock::now();
        std::string const what = raised([&] { ImfFileTiff::Open(OpenRead(file).get()); });
        EXPECT_EQ("Unexpected end of file reading file " + file, what);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    }
    {
        ImfFile::Ptr const fresh = create("fresh.tif", IgcXY(600, 400), IrsPixelType(Irs::RGB), 1, IgcXY(128, 128), -2, 0);
        fresh->writeFinalize();
    }
    ImfTestPurgeAll();
    ImfFile::Ptr tiff;
    EXPECT_EQ("", raised([&] { tiff = ImfFileTiff::Open(OpenRead(path("fresh.tif")).get()); }));
    ASSERT_TRUE(tiff);
    EXPECT_TRUE(tiff->hasScale(0.25));
}

TEST_F(ImfFileTiffTest, ARequestTheFileLayerFailsFailsItsTile)
{
    // The file shrinks after it was opened: the request's read comes up
    // short, and the tile, whose raster was never filled, must fail as the
    // read at once does.
    struct Case {
        int limit;
        char const* error;
    };
    for (Case const c : {Case{65536, "Failure in reading from file"}, Case{0, "nexpected end of file"}}) {
        SCOPED_TRACE(c.limit);
        AsyncLimit const l(c.limit);
        Bytes const px = Picture(256, 256, 3);
        std::string const file =
            toolTiff("shrunk" + std::to_string(c.limit) + ".tif", px, 256, 256, "rgb", "-c none -t -w 128 -l 128");
        ImfFile::Ptr const tiff = ImfFileTiff::Open(OpenRead(file).get());
        ASSERT_EQ(0, ::truncate(file.c_str(), 100000));
        TiffState::Ptr const state = TiffState::Create(tiff.get());
        // With asynchronous reads allowed the read may still be done at once
        // (the file layer decides by what the page cache holds): either way
        // the tile fails with the read's own failure.
        IgcSmartPointer<ImfTile> failed;
        std::string const failure = ImfFileTestKit::Compute(state->at(1, 1), &failed);
        EXPECT_TRUE(failure.find(c.error) != std::string::npos ||
                    (c.limit != 0 && failure.find("nexpected end of file") != std::string::npos))
            << failure;
        // The failed tile lets its raster go (once the waiter has unstuck it,
        // on a worker), though its state lives on.
        ASSERT_TRUE(failed);
        auto const giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (failed->hasPurgeableMem() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        EXPECT_FALSE(failed->hasPurgeableMem()) << "a failed tile kept its raster";
        // A tile still wholly in the file reads, through a state that has not
        // failed.
        TiffState::Ptr const next = TiffState::Create(tiff.get());
        IgcSmartPointer<ImfTile> t;
        ASSERT_EQ("", ImfFileTestKit::Compute(next->at(0, 0), &t));
        EXPECT_EQ(Crop(px, 256, 3, IgcRect(IgcXY(0, 0), IgcXY(128, 128))), IgcFfFormatKit::Samples(t->rasRaw()));
    }
}

// The samples of a binary PGM or PPM written by netpbm.
Bytes PnmSamples(std::string const& text)
{
    std::istringstream is(text);
    std::string magic;
    int w = 0, h = 0, max = 0;
    is >> magic >> w >> h >> max;
    is.get();
    std::string const rest((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
    return Bytes(rest.begin(), rest.end());
}

// ImageMagick writes an RGB image with alpha as photometric RGB, one extra
// sample (unassociated alpha) and four JPEG components, which are no CMYK.
// libtiff's RGBA reading, which tifftopnm uses for JPEG, multiplies the
// colour by the alpha: the colour read here, so multiplied, is tifftopnm's
// within the rounding, the alpha is tifftopnm's exactly, both read at once
// and through a request.
TEST_F(ImfFileTiffTest, ImageMagicksJpegTiffWithAlphaReadsAsItsTagsSay)
{
    int const w = 64, h = 48;
    std::string const file = path("ja.tif");
    IgcFfTestKit::ImageMagick("-size 64x48 plasma:fractal -seed 7 \\( -size 64x48 gradient: \\) -alpha off "
                              "-compose CopyOpacity -composite -compress jpeg -quality 90 " +
                              file);
    // Its messages go to standard error, apart from the picture.
    IgcFfTestKit::Tool("/bin/sh", "-c '/usr/bin/tifftopnm -alphaout=" + path("ja.alpha.pgm") + " " + file + " > " +
                                      path("ja.ppm") + "'");
    Bytes const colour = PnmSamples(IgcFfTestKit::ReadAll(path("ja.ppm")));
    Bytes const alpha = PnmSamples(IgcFfTestKit::ReadAll(path("ja.alpha.pgm")));
    ASSERT_EQ(colour.size(), size_t(w * h * 3));
    ASSERT_EQ(alpha.size(), size_t(w * h));
    for (int limit : {65536, 0}) {
        SCOPED_TRACE(limit);
        AsyncLimit const l(limit);
        ImfFile::Ptr const tiff = ImfFileTiff::Open(OpenRead(file).get());
        ASSERT_TRUE(tiff->hasAlpha());
        TiffState::Ptr const state = TiffState::Create(tiff.get());
        IgcSmartPointer<ImfTile> t;
        ASSERT_EQ("", ImfFileTestKit::Compute(state->at(0, 0), &t));
        IrsRasConst const ras = t->rasRaw();
        ASSERT_EQ(ras.rect(), IgcRect(IgcXY(0, 0), IgcXY(w, h)));
        Bytes const got = IgcFfFormatKit::Samples(ras);
        Bytes const gotAlpha = IgcFfFormatKit::Samples(ras.alphaBuf());
        ASSERT_EQ(got.size(), colour.size());
        EXPECT_EQ(gotAlpha, alpha);
        int wrong = 0;
        for (size_t i = 0; i < got.size() && gotAlpha.size() == alpha.size(); ++i) {
            int const a = alpha[i / 3];
            int const premul = (got[i] * a + 127) / 255;
            wrong += std::abs(premul - int(colour[i])) > 1;
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(ImfFileTiffTest, PaletteTilesReadThroughRequestsAreExpandedBeforeTheyComplete)
{
    // The colour-map expansion hears the request before the tile does: a
    // tile whose run is over holds colours, through requests as at once,
    // as ImageMagick decodes the file.
    int const w = 300, h = 200;
    std::string const base = path("pal.base.tif"), file = path("pal.tif");
    IgcFfTestKit::ImageMagick("-size 300x200 plasma:fractal -seed 3 -colors 200 -type Palette -depth 8 -compress none " +
                              base);
    IgcFfTestKit::Tool("/usr/bin/tiffcp", "-c none -t -w 64 -l 64 " + base + " " + file);
    IgcFfTestKit::ImageMagick(file + " -depth 8 rgb:" + path("pal.raw"));
    std::string const s = IgcFfTestKit::ReadAll(path("pal.raw"));
    Bytes const expected(s.begin(), s.end());
    for (int limit : {65536, 0}) {
        SCOPED_TRACE(limit);
        AsyncLimit const l(limit);
        ImfFile::Ptr const tiff = ImfFileTiff::Open(OpenRead(file).get());
        TiffState::Ptr const state = TiffState::Create(tiff.get());
        EXPECT_EQ(expected, ReadRows(*state, IgcRect(IgcXY(0, 0), IgcXY(w, h))));
        for (TiffState::Run const& r : state->runs())
            EXPECT_EQ(limit > 0 ? 1 : 0, r.answer);
    }
}

// ---- tiles that fail to decode, read on several workers

// A JPEG TIFF of tiffcp's whose every other tile claims a JPEG process no
// decoder has: its tiles read (encoded) and fail where the pixels are
// decoded, at full scale and in the tiles reduced from them. Each round
// opens the file, reads every tile at 1 and 1/2 on four workers and lets
// everything go; a released tile whose run failed stayed in its state's
// hash for good, which the leak check at exit reports.
namespace {
class ImfFileTiffWorkers : public IgcFfScratch {};
}  // namespace

TEST_F(ImfFileTiffWorkers, TilesThatFailToDecodeAreAllLetGo)
{
    ImfFileTestModule const mod(4);
    std::string const base = path("base.tif"), file = path("bad.tif");
    IgcFfTestKit::ImageMagick("-size 64x48 gradient:red-blue -depth 8 -type TrueColor -compress none " + base);
    IgcFfTestKit::Tool("/usr/bin/tiffcp", "-c jpeg -t -w 16 -l 16 " + base + " " + file);
    std::string bytes = IgcFfTestKit::ReadAll(file);
    std::string const sof0("\xFF\xD8\xFF\xC0", 4);
    int marked = 0;
    for (size_t at = bytes.find(sof0); at != std::string::npos; at = bytes.find(sof0, at + 4))
        if (marked++ % 2 == 0)
            bytes[at + 3] = '\xCF';  // lossless arithmetic coding
    ASSERT_EQ(marked, 12);
    IgcFfTestKit::WriteAll(file, bytes);

    std::atomic<int> failed{0};
    for (int round = 0; round < 40; ++round) {
        ImfFile::Ptr tiff = ImfFileTiff::Open(ImfTestOpenRead(file).get());
        ImfAnchor_File::Ptr anchor = ImfAnchor_File::Create(tiff.get());
        tiff = nullptr;
        anchor->doSpeculativeWork(false);
        anchor->freeze();
        for (double const scale : {1.0, 0.5}) {
            IgcRect const r = ImfFile::ScaledRect(anchor->fileRaw()->rect(1.0), scale);
            IgcXY const d = anchor->tileDim(scale);
            ASSERT_GT(d.x, 0);
            std::vector<std::thread> readers;
            for (int ty = 0; ty * d.y < r.mx().y; ++ty)
                readers.emplace_back([&, ty] {
                    for (int tx = 0; tx * d.x < r.mx().x; ++tx) {
                        ImfTileAddr const a(ImfTileAddrSpatial(scale, IgcUnitSquare(tx, ty), d), anchor.get(),
                                            anchor->renderPixelType(),
                                            ImfTileAddr::Encoding(anchor->tileEncoding(scale)));
                        IgcSmartPointer<ImfTile> const t = a.findCreate();
                        ASSERT_TRUE(t);
                        IgcWaiter w(t.get());
                        if (!w.wait(ImfTestPri()))
                            ++failed;
                    }
                });
            for (std::thread& t : readers)
                t.join();
        }
        anchor = nullptr;
    }
    EXPECT_GT(failed.load(), 0);
    IgcException::Flush();
}
