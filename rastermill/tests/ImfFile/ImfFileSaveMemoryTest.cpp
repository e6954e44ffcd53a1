// What a save keeps in memory: the results only a save wanted (the file's
// tiles, the intermediate tiles and assemblies of a chain of edits) are not
// kept once consumed beyond the purger's one-pass allowance, while a tile a
// view was shown and a tile somebody still holds keep their pixels; the
// saved file is the same byte for byte whatever the allowance.

#include "ImfFileStripKit.h"
#include "../IgcWork/IgcWorkNodeTestKit.h"

#include "Igc/IgcBagItem.h"
#include "Igc/IgcResourceAccounting.h"
#include "Igc/IgcSemaphore.h"
#include "IgcMath/IgcPow2.h"
#include "IgcWork/IgcPurger.h"
#include "IgcWork/IgcWork_Config.h"
#include "ImfCore/ImfImage.h"
#include "ImfFile/ImfAnchor_File.h"
#include "ImfFile/ImfMsg_SaveDone.h"
#include "ImfOp/IgcConvolution3x3.h"
#include "ImfOp/ImfOp_Affine.h"
#include "ImfOp/ImfOp_Convolution3x3.h"
#include "ImfOp/ImfOp_Grab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using namespace ImfFileStripKit;

namespace {

// Hears the save's end.
class DoneWatch : public IgcReceiver {
public:
    void receive(IgcMessage const& msg) override
    {
        if (auto const* d = dynamic_cast<ImfMsg_SaveDone const*>(&msg)) {
            ok = d->succeeded();
            done.post();
        }
    }
    std::atomic<bool> ok{false};
    IgcSemaphore done{0};
};

int64_t Purgeable() { return IgcResourceAccounting::PurgeableBytes_.load(); }

class ImfFileSaveMemoryTest : public IgcFfScratch {
protected:
    static constexpr int W = 1280, H = 1024;

    // The full-scale tile (x, y) of `state` in its render type.
    static ImfTileAddr TileAt(ImfImageState* state, int x, int y)
    {
        return ImfTileAddr(ImfTileAddrSpatial(1.0, IgcUnitSquare(x, y), state->tileDim(1.0)), state,
                           state->renderPixelType(), ImfTileAddr::EncodingNone);
    }

    void SetUp() override
    {
        kMemMax_ = ThePurger().kMemMax();
        IgcFfScratch::SetUp();
        module_.reset(new ImfFileTestModule(2));
        ImfOp::Grab();
        std::string const raw = path("in.raw"), base = path("in.base.tif");
        Bytes const px = Picture(W, H, 3);
        IgcFfTestKit::WriteAll(raw, std::string(px.begin(), px.end()));
        IgcFfTestKit::ImageMagick("-size " + std::to_string(W) + "x" + std::to_string(H) + " -depth 8 rgb:" + raw +
                                  " -compress none " + base);
        IgcFfTestKit::Tool("/usr/bin/tiffcp", "-c none -t -w 64 -l 64 " + base + " " + path("in.tif"));
    }
    // The purger is the process's: its limit and allowance go back to what
    // a new process has (an allowance that follows the working set).
    void TearDown() override
    {
        ThePurger().kMemMax(kMemMax_);
        ThePurger().onePassAdaptive();
        // The grab holds the modules below it: a later test of this process
        // would find them still started.
        ImfOp::Drop();
        module_.reset();
        IgcFfScratch::TearDown();
    }

    // The file cropped, scaled by 0.9 (bilinear) and sharpened.
    ImfImage::Ptr chain()
    {
        ImfImage::Ptr const image = ImfFile::FindCreateImage(path("in.tif").c_str());
        image->apply(ImfOp_Affine::Create(IgcRect(IgcXY(16, 16), IgcXY(W - 16, H - 16))).get(), nullptr);
        ImfOp_AffineSpec s;
        s.mat = IgcMat3x2(0.9, 0, 0, 0.9, 0, 0);
        s.mode = Irs::Bilinear;
        image->apply(ImfOp_Affine::Create(s).get(), nullptr);
        image->apply(ImfOp_Convolution3x3::Create(IgcConvolution3x3{{-1, -1, -1, -1, 16, -1, -1, -1, -1}, 8, 0}).get(),
                     nullptr);
        return image;
    }

    // Saves the image as an uncompressed tiled TIFF; while the save runs,
    // the largest purgeable memory seen above the start goes into *peak.
    void save(ImfImage& image, std::string const& name, int64_t* peak = nullptr, int minScale = 0, int tile = 64)
    {
        IgcXY const dim = image.node()->stateRef()->props().dim();
        IgcSmartPointer<IgcBag> const bag = ImfFileTestKit::CreateBag(dim, IrsPixelType(Irs::RGB));
        bag->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_TiffCompression), 1));
        bag->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_TiffTileDim), IgcXY(tile, tile)));
        bag->set(new IgcBagItem_IgcPow2(IGC_KEY_ID(IgcKey_TiffMinScale), IgcPow2().n(minScale)));
        bag->set(new IgcBagItem_IgcPow2(IGC_KEY_ID(IgcKey_TiffMaxScale), IgcPow2().n(0)));
        bag->freeze();
        ImfFile::Ptr const target = ImfFile::Create(ImfFile::FF_Tiff, bag.get(), IgcFilePath(path(name).c_str()));
        int64_t const start = Purgeable();
        std::atomic<bool> stop{false};
        std::atomic<int64_t> most{0};
        std::thread sampler([&] {
            while (!stop.load()) {
                most.store(std::max(most.load(), Purgeable() - start));
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        DoneWatch w;
        target->saveAsFrom(&image, ImfTestPri(), &w);
        bool const ended = w.done.wait(120000);
        stop.store(true);
        sampler.join();
        ASSERT_TRUE(ended);
        EXPECT_TRUE(w.ok.load());
        if (auto* a = dynamic_cast<ImfAnchor_File*>(image.node().get()))
            a->detachAndAwait(&w);
        if (peak != nullptr)
            *peak = most.load();
    }

    // The purgeable memory once the purges under way have been done, above
    // `start` (waits for it to fall to `bound` or below, at most a minute).
    static int64_t settled(int64_t start, int64_t bound)
    {
        for (int i = 0; i < 600 && Purgeable() - start > bound; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return Purgeable() - start;
    }

    std::unique_ptr<ImfFileTestModule> module_;
    double kMemMax_ = 0;
};

}  // namespace

TEST_F(ImfFileSaveMemoryTest, ASaveKeepsNoneOfTheChainsTilesAndWritesTheSameFile)
{
    int64_t const stateBytes = int64_t{W} * H * 3;
    // The rule out of the way: every consumed result stays cached.
    ThePurger().onePassMaxKB(1e12);
    int64_t const before = Purgeable();
    int64_t peakAll = 0;
    int const purges = ThePurger().onePassPurges();
    {
        ImfImage::Ptr const image = chain();
        save(*image, "all.tif", &peakAll);
        // Held while the save ran: once it has ended the image shows the new
        // file, and the chain's states go with their tiles.
        EXPECT_GT(peakAll, 2 * stateBytes);
        EXPECT_EQ(ThePurger().onePassPurges() - purges, 0);
    }
    ImfTestPurgeAll();
    // The purges run on the workers: until they have.
    settled(before, 256 * 1024);

    // A 256 KiB allowance.
    ThePurger().onePassMaxKB(256);
    int64_t const start = Purgeable();
    ImfImage::Ptr const image = chain();
    int64_t peak = 0;
    int const kept = ThePurger().onePassPurges();
    save(*image, "one.tif", &peak);
    EXPECT_GT(ThePurger().onePassPurges() - kept, 0);
    EXPECT_LE(ThePurger().onePassBytes(), 256 * 1024);
    // What the save leaves is within the allowance, and its peak (the
    // tiles under way and the allowance) a fraction of the kept cache's.
    EXPECT_LE(settled(start, 256 * 1024), 256 * 1024);
    EXPECT_LT(peak, peakAll / 4);
    EXPECT_LT(peak, stateBytes);
    EXPECT_EQ(IgcFfTestKit::ReadAll(path("one.tif")), IgcFfTestKit::ReadAll(path("all.tif")));
    std::string const info = IgcFfTestKit::Tool("/usr/bin/tiffinfo", "-D " + path("one.tif"));
    EXPECT_EQ(std::string::npos, info.find("rror")) << info;
}

TEST_F(ImfFileSaveMemoryTest, TilesAViewWasShownAndTilesStillHeldKeepTheirPixels)
{
    ThePurger().onePassMaxKB(0);
    ImfImage::Ptr const image = chain();
    // A save-as leaves the image on the new file; the chain stays only while
    // somebody keeps it (a history step, another window), and a chain let go
    // takes its tiles with it when the save ends.
    auto const kept = image->node();
    ImfImageState* const last = kept->stateRef();
    auto at = [&](int x, int y) { return TileAt(last, x, y); };
    // Shown and let go: cached for the view to come back to.
    {
        IgcSmartPointer<ImfTile> shown;
        ASSERT_EQ("", ImfFileTestKit::Compute(at(0, 0), &shown));
    }
    // Held, as the list of a batch still to run holds its tiles.
    IgcSmartPointer<ImfTile> const held = at(1, 1).findCreate();
    ASSERT_TRUE(held);
    int const purges = ThePurger().onePassPurges();
    save(*image, "out.tif");
    EXPECT_GT(ThePurger().onePassPurges() - purges, 0);
    EXPECT_TRUE(held->hasRas());
    IgcSmartPointer<ImfTile> const again = at(0, 0).findCreate();
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->hasRas());
    // And a tile only the save wanted was let go: found again, it is new.
    EXPECT_FALSE(at(2, 0).findCreate()->hasRas());
}

// With a large allowance, the file's own tiles (read by the save
// alone) go as soon as they are written, and so do the assemblies of the
// chain (each made for its one consumer); nothing else does: the tiles of
// the chain they are made from (read by neighbours), one a view was shown
// and one somebody holds stay cached.
TEST_F(ImfFileSaveMemoryTest, TilesOnlyTheSaveReadGoOnceWrittenAndNoOthers)
{
    // Far more than the test holds, less than the cache.
    ThePurger().onePassMaxKB(ThePurger().kMemMax() / 2);
    ImfImage::Ptr const image = chain();
    auto const kept = image->node();
    ImfImageState* const last = kept->stateRef();
    auto at = [&](int x, int y) { return TileAt(last, x, y); };
    {
        IgcSmartPointer<ImfTile> shown;
        ASSERT_EQ("", ImfFileTestKit::Compute(at(0, 0), &shown));
    }
    IgcSmartPointer<ImfTile> const held = at(1, 1).findCreate();
    ASSERT_TRUE(held);
    // The purger's counts are the process's: what this save adds.
    int const purges = ThePurger().onePassPurges(), atOnce = ThePurger().onePassAtOnce(),
              singles = ThePurger().onePassSingleUsePurges();
    save(*image, "out.tif");
    EXPECT_EQ(ThePurger().onePassPurges() - purges, 0);
    // One for each tile of the file, 64 x 64 as saved, besides the
    // assemblies.
    IgcXY const dim = last->props().dim();
    int const assemblies = ThePurger().onePassSingleUsePurges() - singles;
    EXPECT_GT(assemblies, 0);
    EXPECT_EQ(ThePurger().onePassAtOnce() - atOnce - assemblies, ((dim.x + 63) / 64) * ((dim.y + 63) / 64));
    EXPECT_TRUE(held->hasRas());
    for (IgcXY const t : {IgcXY(0, 0), IgcXY(2, 0), IgcXY(3, 2)}) {
        IgcSmartPointer<ImfTile> const again = at(t.x, t.y).findCreate();
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->hasRas()) << t.x << "," << t.y;
    }
    std::string const info = IgcFfTestKit::Tool("/usr/bin/tiffinfo", "-D " + path("out.tif"));
    EXPECT_EQ(std::string::npos, info.find("rror")) << info;
}

// Saved in the sharpened state's own tiling, each file tile takes the one
// sharpened tile of its pixels whole: that tile (an edge one with its alpha
// plane too) is spent with it and goes at its release instead of waiting on
// the one-pass list, while the resampled tiles under it (read by
// neighbours), one a view was shown and one somebody holds stay cached; the
// file is the one a save that keeps everything writes.
TEST_F(ImfFileSaveMemoryTest, TheTilesAFileTileTookWholeGoWithIt)
{
    ThePurger().onePassMaxKB(ThePurger().kMemMax());  // every result is kept
    IgcXY tileDim;
    {
        ImfImage::Ptr const image = chain();
        tileDim = image->node()->stateRef()->tileDim(1.0);
        save(*image, "kept.tif", nullptr, 0, tileDim.x);
    }
    ASSERT_EQ(tileDim.x, tileDim.y);
    ImfTestPurgeAll();

    ThePurger().onePassMaxKB(ThePurger().kMemMax() / 2);
    ImfImage::Ptr const image = chain();
    auto const kept = image->node();
    ImfImageState* const last = kept->stateRef();
    ImfImageState* const under = last->predStateRaw();
    ASSERT_NE(nullptr, under);
    IgcXY const dim = last->props().dim();
    IgcXY const n((dim.x + tileDim.x - 1) / tileDim.x, (dim.y + tileDim.y - 1) / tileDim.y);
    ASSERT_GE(n.x, 4);
    ASSERT_GE(n.y, 3);
    {
        IgcSmartPointer<ImfTile> shown;
        ASSERT_EQ("", ImfFileTestKit::Compute(TileAt(last, 0, 0), &shown));
    }
    IgcSmartPointer<ImfTile> const held = TileAt(last, 1, 1).findCreate();
    ASSERT_TRUE(held);
    int const purges = ThePurger().onePassPurges(), atOnce = ThePurger().onePassAtOnce(),
              singles = ThePurger().onePassSingleUsePurges();
    save(*image, "spent.tif", nullptr, 0, tileDim.x);
    EXPECT_EQ(purges, ThePurger().onePassPurges());  // nothing trimmed
    // Besides the assemblies: the file's tiles, and the sharpened ones but
    // the two kept.
    int const assemblies = ThePurger().onePassSingleUsePurges() - singles;
    EXPECT_EQ(2 * n.x * n.y - 2, ThePurger().onePassAtOnce() - atOnce - assemblies);
    EXPECT_TRUE(held->hasRas());
    struct Case {
        ImfImageState* state;
        IgcXY at;
        bool cached;
    } const cases[] = {
        {last, {0, 0}, true},              // shown
        {last, {2, 0}, false},             // inside
        {last, {n.x - 1, 1}, false},       // right edge
        {last, {2, n.y - 1}, false},       // bottom edge
        {last, {n.x - 1, n.y - 1}, false}, // corner
        {under, {2, 0}, true},
        {under, {n.x - 1, n.y - 1}, true},
    };
    for (Case const& c : cases) {
        IgcSmartPointer<ImfTile> const t = TileAt(c.state, c.at.x, c.at.y).findCreate();
        ASSERT_TRUE(t);
        EXPECT_EQ(c.cached, t->hasRas()) << (c.state == last ? "sharpened " : "resampled ") << c.at.x << "," << c.at.y;
    }
    EXPECT_EQ(IgcFfTestKit::ReadAll(path("kept.tif")), IgcFfTestKit::ReadAll(path("spent.tif")));
}

// A file tile whose one supply is the saved state's tile of just its pixels
// takes that tile's store instead of a copy. The bytes are listed once for
// the one-pass trim; and neither a rebuild of the saved state's tiles nor an
// edit of the saved image changes what the file's tiles hold.
TEST_F(ImfFileSaveMemoryTest, FileTilesShareTheStoresOfTheTilesSaved)
{
    int64_t const stateBytes = int64_t{W} * H * 3;
    ThePurger().onePassMaxKB(1e12);
    ImfTestPurgeAll();
    settled(Purgeable(), 0);
    int64_t const listed0 = ThePurger().onePassBytes();
    int const shared0 = ImfAnchor_File::Test_SharedSupplies();
    ImfImage::Ptr const image = ImfFile::FindCreateImage(path("in.tif").c_str());
    auto const source = image->node();
    ImfImageState* const sourceState = source->stateRef();
    save(*image, "out.tif");
    EXPECT_EQ((W / 64) * (H / 64), ImfAnchor_File::Test_SharedSupplies() - shared0);
    // The source's tiles alone: the file's tiles hold the same stores. Beside
    // the pixels each tile lists only what it and its store hold themselves
    // (their objects, well under 2 KiB for a source tile and its file tile);
    // a second count of the pixels would add 12 KiB a tile.
    int64_t const listed = ThePurger().onePassBytes() - listed0;
    EXPECT_GE(listed, stateBytes);
    EXPECT_LE(listed, stateBytes + int64_t{W / 64} * (H / 64) * 2048);

    Bytes const want = Picture(W, H, 3);
    ImfImageState* const fileState = image->node()->stateRef();
    ASSERT_NE(fileState, sourceState);
    ASSERT_EQ(IgcXY(64, 64), fileState->tileDim(1.0));
    std::vector<IgcSmartPointer<ImfTile>> fileTiles;
    for (int y = 0; y < H / 64; ++y)
        for (int x = 0; x < W / 64; ++x) {
            IgcSmartPointer<ImfTile> t = TileAt(fileState, x, y).findCreate();
            ASSERT_TRUE(t);
            fileTiles.push_back(t);
        }
    // The source's tiles purged (the file's are held) and made again, and
    // the saved image edited: its tiles read the file's.
    ImfTestPurgeAll();
    EXPECT_EQ(want, ImfFileTestKit::ReadAll(*sourceState, IgcXY(W, H)));
    image->apply(ImfOp_Convolution3x3::Create(IgcConvolution3x3{{0, 0, 0, 0, 0, 0, 0, 0, 1}, 1, 0}).get(), nullptr);
    Bytes const edited = ImfFileTestKit::ReadAll(*image->node()->stateRef(), IgcXY(W, H));
    // The edit takes each pixel's lower right neighbour.
    EXPECT_EQ(Bytes(want.begin() + (W + 1) * 3, want.begin() + (W + 2) * 3), Bytes(edited.begin(), edited.begin() + 3));
    int held = 0;
    for (IgcSmartPointer<ImfTile> const& t : fileTiles) {
        if (!t->hasRas())
            continue;
        ++held;
        IgcRect const r = t->rasRect();
        Bytes tile;
        for (int y = r.mn().y; y < r.mx().y; ++y)
            tile.insert(tile.end(), want.begin() + (std::ptrdiff_t(y) * W + r.mn().x) * 3,
                        want.begin() + (std::ptrdiff_t(y) * W + r.mx().x) * 3);
        ASSERT_EQ(tile, ImfFileTestKit::Rgb(t->rasRaw())) << r;
    }
    EXPECT_EQ(int(fileTiles.size()), held);
    EXPECT_EQ(want, ImfFileTestKit::ReadAll(*fileState, IgcXY(W, H)));
    EXPECT_EQ(want, IgcFfFormatKit::MagickRgb(path("out.tif")));
    std::string const info = IgcFfTestKit::Tool("/usr/bin/tiffinfo", "-D " + path("out.tif"));
    EXPECT_EQ(std::string::npos, info.find("rror")) << info;
}

// Anything but one opaque supply of just the file tile's pixels is converted
// into a store of the file tile's own; the file holds the pixels all the same.
TEST_F(ImfFileSaveMemoryTest, OtherSuppliesAreConvertedForTheFilesTiles)
{
    struct Case {
        char const* name;
        char const* magick;  // how the source is made from the picture
        int tile;            // of the saved file
        int cropBy;          // the image cut by this at its top left first
    } const cases[] = {
        {"alpha", "-alpha set -channel A -fx 0.5 +channel", 64, 0},
        {"two supplies and more", "", 128, 0},
        {"a store offset and larger", "", 64, 8},
    };
    ThePurger().onePassMaxKB(1e12);
    std::string const rgb = path("pic.rgb");
    Bytes const px = Picture(W, H, 3);
    IgcFfTestKit::WriteAll(rgb, std::string(px.begin(), px.end()));
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const in = path(std::string("in-") + std::to_string(&c - cases) + ".tif");
        IgcFfTestKit::ImageMagick("-size " + std::to_string(W) + "x" + std::to_string(H) + " -depth 8 rgb:" + rgb +
                                  " " + c.magick + " -compress none " + in + ".base.tif");
        IgcFfTestKit::Tool("/usr/bin/tiffcp", "-c none -t -w 64 -l 64 " + in + ".base.tif " + in);
        ImfImage::Ptr const image = ImfFile::FindCreateImage(in.c_str());
        if (c.cropBy != 0)
            image->apply(ImfOp_Affine::Create(IgcRect(IgcXY(c.cropBy, c.cropBy), IgcXY(W, H))).get(), nullptr);
        IgcXY const dim = image->node()->stateRef()->props().dim();
        Bytes const want = ImfFileTestKit::ReadAll(*image->node()->stateRef(), dim);
        int const shared0 = ImfAnchor_File::Test_SharedSupplies();
        std::string const out = in + ".out.tif";
        save(*image, std::string(out.substr(out.rfind('/') + 1)), nullptr, 0, c.tile);
        EXPECT_EQ(0, ImfAnchor_File::Test_SharedSupplies() - shared0);
        EXPECT_EQ(want, IgcFfFormatKit::MagickRgb(out));
    }
}

// An allowance that starts below the chain's working set (neighbours come
// back a row late) grows while trimmed tiles are made again, until a save
// of the chain makes nothing twice; it never passes its share of the cache
// limit, and the file is the same whatever it was.
TEST_F(ImfFileSaveMemoryTest, TheAllowanceGrowsToTheWorkingSetWithinItsCap)
{
    ThePurger().onePassMaxKB(1e12);
    {
        ImfImage::Ptr const image = chain();
        save(*image, "all.tif");
    }
    ImfTestPurgeAll();
    double const defaultLimit = ThePurger().kMemMax();
    {
        ThePurger().onePassAdaptive(32);
        int first = 0, madeAgain = 0, trimmed = 0;
        bool settled = false;
        for (int i = 0; i < 12 && !settled; ++i) {
            int const asked = ThePurger().onePassReasked(), purged = ThePurger().onePassPurges();
            double const allowance = ThePurger().onePassMaxKB();
            {
                ImfImage::Ptr const image = chain();
                save(*image, "grow.tif");
            }
            madeAgain = ThePurger().onePassReasked() - asked;
            trimmed = ThePurger().onePassPurges() - purged;
            if (i == 0)
                first = madeAgain;
            settled = i > 0 && ThePurger().onePassMaxKB() == allowance;
            EXPECT_LE(ThePurger().onePassMaxKB(), ThePurger().onePassCapKB());
            ASSERT_EQ(IgcFfTestKit::ReadAll(path("grow.tif")) == IgcFfTestKit::ReadAll(path("all.tif")), true);
        }
        EXPECT_TRUE(settled);
        EXPECT_GT(first, 0);
        EXPECT_GT(ThePurger().onePassMaxKB(), 32);
        // Grown: what the trim still makes again is a few results far
        // apart, a small share of the first save's.
        EXPECT_LT(madeAgain * IgcPurger_Static::OnePassStepShare, std::max(trimmed, IgcPurger_Static::OnePassStepShare));
        // (Where the jump lands depends on which needs were seen when it
        // fired: a quarter covers every placement seen under load.)
        EXPECT_LT(madeAgain * 4, first);
    }
    // The cap: a share of the cache limit, never below the floor.
    struct Cap {
        double limitKB, floorKB, capKB;
    };
    for (Cap const c : {Cap{4096, 32, 2048}, Cap{4096, 3072, 3072}}) {
        ThePurger().kMemMax(c.limitKB);
        ThePurger().onePassAdaptive(c.floorKB);
        EXPECT_EQ(ThePurger().onePassCapKB(), c.capKB);
    }
    ThePurger().kMemMax(defaultLimit);
}

// A cache limit far below what the engine itself takes keeps memory over it
// all the time: the save still ends, with the same file.
TEST_F(ImfFileSaveMemoryTest, ASaveEndsUnderALimitBelowTheEnginesOwnMemory)
{
    {
        ImfImage::Ptr const image = chain();
        save(*image, "all.tif");
    }
    ImfTestPurgeAll();
    double const defaultLimit = ThePurger().kMemMax();
    ThePurger().kMemMax(1024);
    {
        ImfImage::Ptr const image = chain();
        save(*image, "small.tif");
    }
    ThePurger().kMemMax(defaultLimit);
    EXPECT_EQ(IgcFfTestKit::ReadAll(path("small.tif")), IgcFfTestKit::ReadAll(path("all.tif")));
}

// The same through the configuration, at 777 KiB, under a watchdog: the
// work goes on, more slowly, and the file is the same.
TEST_F(ImfFileSaveMemoryTest, ASaveEndsUnderA777KiBLimitSetByTheConfiguration)
{
    {
        ImfImage::Ptr const image = chain();
        save(*image, "all.tif");
    }
    ImfTestPurgeAll();
    IgcWork_Config c;
    double const defaultLimit = c.kMemMax;
    c.kMemMax = 777;
    c.reconfig();
    {
        IgcWorkNodeTest::Watchdog const dog(30);
        ImfImage::Ptr const image = chain();
        save(*image, "small.tif");
    }
    c.kMemMax = defaultLimit;
    c.reconfig();
    EXPECT_EQ(IgcFfTestKit::ReadAll(path("small.tif")), IgcFfTestKit::ReadAll(path("all.tif")));
}
