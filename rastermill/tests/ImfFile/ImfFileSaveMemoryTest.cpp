// What a save keeps in memory: the results only a save wanted (the file's
// tiles, the intermediate tiles and assemblies of a chain of edits) are not
// kept once consumed beyond the purger's one-pass allowance, while a tile a
// view was shown and a tile somebody still holds keep their pixels; the
// saved file is the same byte for byte whatever the allowance.

#include "ImfFileStripKit.h"

#include "Igc/IgcBagItem.h"
#include "Igc/IgcResourceAccounting.h"
#include "Igc/IgcSemaphore.h"
#include "IgcMath/IgcPow2.h"
#include "IgcWork/IgcPurger.h"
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

    void SetUp() override
    {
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
    void TearDown() override
    {
        ThePurger().onePassMaxKB(IgcPurger_Static::OnePassMaxKBDefault);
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
    void save(ImfImage& image, std::string const& name, int64_t* peak = nullptr, int minScale = 0)
    {
        IgcXY const dim = image.node()->stateRef()->props().dim();
        IgcSmartPointer<IgcBag> const bag = ImfFileTestKit::CreateBag(dim, IrsPixelType(Irs::RGB));
        bag->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_TiffCompression), 1));
        bag->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_TiffTileDim), IgcXY(64, 64)));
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
            a->detachReceiver(&w);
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
};

}  // namespace

TEST_F(ImfFileSaveMemoryTest, ASaveKeepsNoneOfTheChainsTilesAndWritesTheSameFile)
{
    int64_t const stateBytes = int64_t{W} * H * 3;
    // The rule out of the way: every consumed result stays cached.
    ThePurger().onePassMaxKB(1e12);
    int64_t const before = Purgeable();
    int64_t peakAll = 0;
    {
        ImfImage::Ptr const image = chain();
        save(*image, "all.tif", &peakAll);
        int64_t const keptAll = Purgeable() - before;
        EXPECT_GT(keptAll, 2 * stateBytes);
        EXPECT_EQ(ThePurger().onePassPurges(), 0);
    }
    ImfTestPurgeAll();
    // The purges run on the workers: until they have.
    settled(before, 256 * 1024);

    // A 256 KiB allowance.
    ThePurger().onePassMaxKB(256);
    int64_t const start = Purgeable();
    ImfImage::Ptr const image = chain();
    int64_t peak = 0;
    save(*image, "one.tif", &peak);
    EXPECT_GT(ThePurger().onePassPurges(), 0);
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
    IgcXY const d = last->tileDim(1.0);
    auto at = [&](int x, int y) {
        return ImfTileAddr(ImfTileAddrSpatial(1.0, IgcUnitSquare(x, y), d), last, last->renderPixelType(),
                           ImfTileAddr::EncodingNone);
    };
    // Shown and let go: cached for the view to come back to.
    {
        IgcSmartPointer<ImfTile> shown;
        ASSERT_EQ("", ImfFileTestKit::Compute(at(0, 0), &shown));
    }
    // Held, as the list of a batch still to run holds its tiles.
    IgcSmartPointer<ImfTile> const held = at(1, 1).findCreate();
    ASSERT_TRUE(held);
    save(*image, "out.tif");
    EXPECT_GT(ThePurger().onePassPurges(), 0);
    EXPECT_TRUE(held->hasRas());
    IgcSmartPointer<ImfTile> const again = at(0, 0).findCreate();
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->hasRas());
    // And a tile only the save wanted was let go: found again, it is new.
    EXPECT_FALSE(at(2, 0).findCreate()->hasRas());
}

// With a large allowance, the file's own tiles (read by the save
// alone) go as soon as they are written, and nothing else does: the tiles
// of the chain they are made from (read by neighbours), one a view was
// shown and one somebody holds stay cached.
TEST_F(ImfFileSaveMemoryTest, TilesOnlyTheSaveReadGoOnceWrittenAndNoOthers)
{
    // Far more than the test holds, less than the cache.
    ThePurger().onePassMaxKB(ThePurger().kMemMax() / 2);
    ImfImage::Ptr const image = chain();
    auto const kept = image->node();
    ImfImageState* const last = kept->stateRef();
    IgcXY const d = last->tileDim(1.0);
    auto at = [&](int x, int y) {
        return ImfTileAddr(ImfTileAddrSpatial(1.0, IgcUnitSquare(x, y), d), last, last->renderPixelType(),
                           ImfTileAddr::EncodingNone);
    };
    {
        IgcSmartPointer<ImfTile> shown;
        ASSERT_EQ("", ImfFileTestKit::Compute(at(0, 0), &shown));
    }
    IgcSmartPointer<ImfTile> const held = at(1, 1).findCreate();
    ASSERT_TRUE(held);
    int const atOnce = ThePurger().onePassAtOnce();
    save(*image, "out.tif");
    EXPECT_EQ(ThePurger().onePassPurges(), 0);
    // One for each tile of the file, 64 x 64 as saved.
    IgcXY const dim = last->props().dim();
    EXPECT_EQ(ThePurger().onePassAtOnce() - atOnce, ((dim.x + 63) / 64) * ((dim.y + 63) / 64));
    EXPECT_TRUE(held->hasRas());
    for (IgcXY const t : {IgcXY(0, 0), IgcXY(2, 0), IgcXY(3, 2)}) {
        IgcSmartPointer<ImfTile> const again = at(t.x, t.y).findCreate();
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->hasRas()) << t.x << "," << t.y;
    }
    std::string const info = IgcFfTestKit::Tool("/usr/bin/tiffinfo", "-D " + path("out.tif"));
    EXPECT_EQ(std::string::npos, info.find("rror")) << info;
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
        EXPECT_LT(madeAgain * 8, first);
    }
    // The cap: a share of the cache limit, never below the floor.
    struct Cap {
        double limitKB, floorKB, capKB;
    };
    for (Cap const c : {Cap{4096, 32, 1024}, Cap{4096, 2048, 2048}}) {
        ThePurger().kMemMax(c.limitKB);
        ThePurger().onePassAdaptive(c.floorKB);
        EXPECT_EQ(ThePurger().onePassCapKB(), c.capKB);
    }
    ThePurger().kMemMax(defaultLimit);
}
