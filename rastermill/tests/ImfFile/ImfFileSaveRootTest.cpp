// The save root over a file of the test that holds its tile writes on a
// latch and fails on demand: the tiles it lists, its runs and progress
// notices, the anchor's tiles while the save runs, and the one end of every
// save, however it ends.

#include "ImfFileTestKit.h"
#include "../IgcWork/IgcWorkTestKit.h"

#include "Igc/IgcBag.h"
#include "Igc/IgcKey.h"
#include "IgcIo/IgcIoException.h"
#include "IgcMath/IgcMathBagItems.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfException.h"
#include "ImfFile/ImfAnchor_File.h"
#include "ImfFile/ImfFile_SaveRoot.h"
#include "ImfFile/ImfFile_TileSaver.h"
#include "ImfFile/ImfMsg_SaveDone.h"
#include "ImfFile/ImfMsg_SaveProgress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace ImfFileTestKit;
using namespace std::chrono_literals;

constexpr int T = 128;
char const* const FilePath = "/tmp/saveroot-test.img";

// What the file gives for a tile read back: no pixel of the picture has it.
constexpr uint8_t ReadBack[3] = {1, 2, 3};

struct Where {
    double scale;
    int x, y;
    friend auto operator<=>(Where const&, Where const&) = default;
};

// The target of the save: 8-bit RGB in T x T tiles at every scale it has.
// Its writes wait on a latch the test opens tile by tile; a write, an
// asynchronous write or the finishing raises on demand; an asynchronous
// write is kept for the test to end as the I/O layer would.
class HeldFile : public ImfFile {
public:
    HeldFile(IgcXY dim, std::set<double> scales = {1.0}) : ImfFile(IgcFilePath(FilePath), false), dim_(dim), scales_(std::move(scales))
    {
        bag_ = IgcBag::Create();
        bag_->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), dim));
        bag_->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), IrsPixelType(Irs::RGB)));
    }

    IgcSmartPointer<IgcBag> props_() override { return bag_; }
    IrsPixelType pixelType_() const override { return IrsPixelType(Irs::RGB); }
    IgcRect rect_(double scale) const override { return ScaledRect(IgcRect(IgcXY(0, 0), dim_), scale); }
    void setWriteable_() override {}
    IgcXY tileDim_(double) const override { return IgcXY(T, T); }
    bool hasScale_(double scale) const override { return scales_.count(scale) != 0; }
    bool saveScale_(double scale) const override
    {
        std::lock_guard<std::mutex> hold(m_);
        asked_.push_back(scale);
        return hasScale_(scale);
    }

    void tileWrite_(ImfTile& tile) override
    {
        std::unique_lock<std::mutex> hold(m_);
        cv_.wait(hold, [&] { return int(written_.size()) < allowed_; });
        if (failAt_ == int(written_.size()) + 1)
            IgcThrow(new IgcIoEx_WriteFailure("written on demand", IGC_WHERE));
        written_.push_back({tile.scale(), tile.xy().x, tile.xy().y});
        cv_.notify_all();
    }
    void tileWriteAsync_(ImfTile& tile, ImfFile_TileSaver* saver) override
    {
        if (!keepAsync) {
            ImfFile::tileWriteAsync_(tile, saver);
            return;
        }
        std::lock_guard<std::mutex> hold(m_);
        saver->state(IgcIoRequest::Issued);
        savers_.push_back(IgcSmartPointer<ImfFile_TileSaver>(saver));
        cv_.notify_all();
    }
    void saveNext_(ImfTileAddrSpatialHashList& batch, ImfTileAddrSpatialHashList& remaining,
                   int runsRemaining) override
    {
        if (!oneTilePerRun) {
            ImfFile::saveNext_(batch, remaining, runsRemaining);
            return;
        }
        if (runsRemaining == 0)
            getNextOne(batch, remaining);
    }
    int tileRead_(ImfTile& tile) override
    {
        {
            std::lock_guard<std::mutex> hold(m_);
            reads_.push_back({tile.scale(), tile.xy().x, tile.xy().y});
        }
        IrsRas& r = tile.ras(tile.rasSpec());
        r.fill(r.rect(), ReadBack[0], ReadBack[1], ReadBack[2], 0, 0);
        return 0;
    }
    void writeFinalize_() override
    {
        if (finalizeThrows)
            IgcThrow(new IgcEx_LogicError("finishing on demand", IGC_WHERE));
    }

    // From now on only n writes in all get through, until allow() opens more.
    void limit(int n)
    {
        std::lock_guard<std::mutex> hold(m_);
        allowed_ = n;
        cv_.notify_all();
    }
    // Opens the latch for n more writes.
    void allow(int n)
    {
        std::lock_guard<std::mutex> hold(m_);
        allowed_ += n;
        cv_.notify_all();
    }
    void failAt(int n)
    {
        std::lock_guard<std::mutex> hold(m_);
        failAt_ = n;
    }
    // Waits until n tiles have been written (or n savers kept).
    bool waitWritten(size_t n)
    {
        std::unique_lock<std::mutex> hold(m_);
        return cv_.wait_for(hold, 30s, [&] { return written_.size() >= n; });
    }
    bool waitSavers(size_t n)
    {
        std::unique_lock<std::mutex> hold(m_);
        return cv_.wait_for(hold, 30s, [&] { return savers_.size() >= n; });
    }
    std::vector<Where> written() const
    {
        std::lock_guard<std::mutex> hold(m_);
        return written_;
    }
    std::vector<Where> reads() const
    {
        std::lock_guard<std::mutex> hold(m_);
        return reads_;
    }
    std::vector<double> asked() const
    {
        std::lock_guard<std::mutex> hold(m_);
        return asked_;
    }
    IgcSmartPointer<ImfFile_TileSaver> saver(size_t k) const
    {
        std::lock_guard<std::mutex> hold(m_);
        return savers_.at(k);
    }
    // Lets go of the kept requests (an unfinished one reports a failure).
    void dropSavers()
    {
        std::vector<IgcSmartPointer<ImfFile_TileSaver>> gone;
        {
            std::lock_guard<std::mutex> hold(m_);
            gone.swap(savers_);
        }
    }

    bool keepAsync = false;
    // Each run writes one tile, so a written tile's run has ended (and let
    // go of it) while a later write is held back.
    bool oneTilePerRun = false;
    bool finalizeThrows = false;

private:
    IgcSmartPointer<IgcBag> bag_;
    IgcXY dim_;
    std::set<double> scales_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    int allowed_ = 1 << 30;
    int failAt_ = 0;
    std::vector<Where> written_;
    std::vector<Where> reads_;
    mutable std::vector<double> asked_;
    std::vector<IgcSmartPointer<ImfFile_TileSaver>> savers_;
};

// Hears the anchor's notices: the progress triples, the written count at
// each, and every end with its exception's text ("" for a success).
class Listener : public IgcReceiver {
public:
    explicit Listener(HeldFile const* file = nullptr) : file_(file) {}

    void receive(IgcMessage const& msg) override
    {
        if (auto const* p = dynamic_cast<ImfMsg_SaveProgress const*>(&msg)) {
            std::lock_guard<std::mutex> hold(m_);
            progress.emplace_back(p->pixelsToSave(), p->pixelsThisSave(), p->pixelsSaved());
            writtenAtProgress.push_back(file_ ? int(file_->written().size()) : -1);
            return;
        }
        if (auto const* d = dynamic_cast<ImfMsg_SaveDone const*>(&msg)) {
            if (d->anchor() != nullptr && checkSemaphore) {
                // Posted before this notice: the wait ends at once.
                IgcSmartPointer<ImfAnchor_File> const a(d->anchor());
                semaphore = std::async(std::launch::async, [a] { a->test_saveWait(); });
            }
            std::lock_guard<std::mutex> hold(m_);
            ends.push_back(d->exception() ? std::string(d->exception()->what()) : std::string());
            cv_.notify_all();
        }
    }

    bool waitEnds(size_t n)
    {
        std::unique_lock<std::mutex> hold(m_);
        return cv_.wait_for(hold, 30s, [&] { return ends.size() >= n; });
    }
    std::vector<std::string> endsNow()
    {
        std::lock_guard<std::mutex> hold(m_);
        return ends;
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::tuple<double, double, double>> progress;
    std::vector<int> writtenAtProgress;
    std::vector<std::string> ends;
    bool checkSemaphore = false;
    std::future<void> semaphore;

private:
    HeldFile const* file_;
};

// One save of a picture into a HeldFile, set up as the anchor's save does:
// the new anchor frozen over the file, the root listing its tiles, the
// anchor's save fields set, then the root started (by go()).
struct SaveRun {
    SaveRun(IgcXY dim, std::set<double> scales = {1.0})
        : file(new HeldFile(dim, std::move(scales))), listener(file.get())
    {
        anchor = ImfAnchor_File::Create(file.get());
        anchor->freeze();
        source = PictureLeaf(dim, *file);
        anchor->attachReceiver(&listener);
        root = new ImfFile_SaveRoot(*anchor);
        anchor->saveBegin_(root, IgcSmartPointer<ImfImageState>(source.get()));
    }
    ~SaveRun()
    {
        file->allow(1 << 20);
        // Nothing may hear this save once the test is over.
        if (root)
            root->saveCancel();
        file->dropSavers();
        anchor->detachAndAwait(&listener);
    }
    void go() { root->go(ImfTestPri()); }

    ImfTileAddrSpatial at(double scale, int x, int y) const { return ImfTileAddrSpatial(scale, IgcUnitSquare(x, y), IgcXY(T, T)); }
    ImfTileAddr tileAddr(int x, int y) const
    {
        return ImfTileAddr(at(1.0, x, y), anchor.get(), anchor->renderPixelType(), ImfTileAddr::EncodingNone);
    }

    IgcSmartPointer<HeldFile> file;
    Listener listener;
    ImfAnchor_File::Ptr anchor;
    ImfTestLeafPtr source;
    IgcSmartPointer<ImfFile_SaveRoot> root;
};

// Polls until the condition holds, up to 30 seconds.
bool Eventually(std::function<bool()> const& c)
{
    auto const until = std::chrono::steady_clock::now() + 30s;
    while (!c()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The positive sign that nothing more is coming, before a check that nothing
// more came: the scheduler has processed every message posted so far.
bool Quiet()
{
    return IgcWorkTest::WaitFor(IgcWorkTest::Settled, 30);
}

// The tiles of a dim-sized image at one scale, T x T each.
double TilesAt(IgcXY dim, double scale)
{
    double const w = std::ceil(dim.x * scale), h = std::ceil(dim.y * scale);
    return std::ceil(w / T) * std::ceil(h / T);
}

class ImfFileSaveRootTest : public ::testing::Test {
protected:
    ImfFileSaveRootTest()
    {
        IgcException::Flush();
        IgcException::FlushWarnings();
    }
    ~ImfFileSaveRootTest() override
    {
        ImfFileSave_AsyncWriteEnable.store(0);
        IgcException::Flush();
        IgcException::FlushWarnings();
    }
    ImfFileTestModule m;
};

// ---- the tile list ----------------------------------------------------------------

TEST_F(ImfFileSaveRootTest, AOnePixelImageListsOneWholeTile)
{
    SaveRun s(IgcXY(1, 1));
    EXPECT_EQ(s.root->pixelsTotal(), double(T * T));
    EXPECT_FALSE(s.root->isTileCompleted(s.at(1.0, 0, 0)));
    EXPECT_TRUE(s.root->isTileCompleted(s.at(1.0, 1, 0)));
    EXPECT_TRUE(s.root->isTileCompleted(s.at(0.5, 0, 0)));
    s.go();
    ASSERT_TRUE(s.listener.waitEnds(1));
    EXPECT_EQ(s.file->written(), (std::vector<Where>{{1.0, 0, 0}}));
    EXPECT_EQ(s.listener.endsNow(), std::vector<std::string>{""});
}

TEST_F(ImfFileSaveRootTest, AnImageWithoutAreaListsNothingAndEndsAtOnceAsASuccess)
{
    SaveRun s(IgcXY(0, 0));
    EXPECT_EQ(s.root->pixelsTotal(), 0.0);
    EXPECT_TRUE(s.root->isTileCompleted(s.at(1.0, 0, 0)));
    s.go();
    ASSERT_TRUE(s.listener.waitEnds(1));
    EXPECT_EQ(s.listener.endsNow(), std::vector<std::string>{""});
    EXPECT_TRUE(s.file->written().empty());
    EXPECT_TRUE(s.listener.progress.empty());
}

TEST_F(ImfFileSaveRootTest, AMultiResolutionFileListsEveryScaleItSavesDownToTheLastTileLevel)
{
    ASSERT_EQ(ImfCore::TileLevels_.load(), 20);
    std::set<double> every;
    for (int k = 0; k <= 25; ++k)
        every.insert(std::ldexp(1.0, -k));
    std::set<double> some = {1.0, 0.25, 1.0 / 64};
    IgcXY const dim(1000, 700);
    struct Case {
        char const* what;
        std::set<double> scales;
    } const cases[] = {{"every level", every}, {"some levels", some}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        SaveRun s(dim, c.scales);
        // Asked for 1 down to 2^-19, each once, largest first.
        std::vector<double> asked;
        for (int k = 0; k <= 19; ++k)
            asked.push_back(std::ldexp(1.0, -k));
        EXPECT_EQ(s.file->asked(), asked);
        double tiles = 0;
        for (double scale : asked)
            if (c.scales.count(scale))
                tiles += TilesAt(dim, scale);
        EXPECT_EQ(s.root->pixelsTotal(), tiles * T * T);
        for (int k = 0; k <= 20; ++k) {
            double const scale = std::ldexp(1.0, -k);
            bool const listed = k <= 19 && c.scales.count(scale) != 0;
            SCOPED_TRACE(k);
            EXPECT_EQ(s.root->isTileCompleted(s.at(scale, 0, 0)), !listed);
        }
        // The last tile of scale 1 is listed, the next one is not.
        EXPECT_FALSE(s.root->isTileCompleted(s.at(1.0, 7, 5)));
        EXPECT_TRUE(s.root->isTileCompleted(s.at(1.0, 8, 5)));
        EXPECT_TRUE(s.root->isTileCompleted(s.at(1.0, 7, 6)));
    }
}

TEST_F(ImfFileSaveRootTest, ACompleteMultiResolutionSaveWritesEveryListedTileOnceInTheFileOrder)
{
    IgcXY const dim(300, 200);
    SaveRun s(dim, {1.0, 0.5, 0.25});
    s.go();
    ASSERT_TRUE(s.listener.waitEnds(1));
    EXPECT_EQ(s.listener.endsNow(), std::vector<std::string>{""});
    // Row after row in the file's order, scale 1 first; the tiles of one
    // row as they are delivered. Each listed tile once.
    std::vector<Where> got = s.file->written();
    std::vector<std::pair<double, int>> rows;
    for (Where const& w : got)
        rows.emplace_back(w.scale, w.y);
    std::vector<std::pair<double, int>> const expectRows = {{1.0, 0}, {1.0, 0}, {1.0, 0}, {1.0, 1}, {1.0, 1},
                                                            {1.0, 1}, {0.5, 0}, {0.5, 0}, {0.25, 0}};
    EXPECT_EQ(rows, expectRows);
    std::sort(got.begin(), got.end());
    std::vector<Where> const expect = {{0.25, 0, 0}, {0.5, 0, 0}, {0.5, 1, 0}, {1.0, 0, 0}, {1.0, 0, 1},
                                       {1.0, 1, 0}, {1.0, 1, 1}, {1.0, 2, 0}, {1.0, 2, 1}};
    EXPECT_EQ(got, expect);
    // Every step of progress adds up to the total.
    double sum = 0;
    for (auto const& p : s.listener.progress) {
        EXPECT_EQ(std::get<0>(p), 9.0 * T * T);
        sum += std::get<1>(p);
    }
    EXPECT_EQ(sum, 9.0 * T * T);
    EXPECT_EQ(s.root->pixelsDone(), 9.0 * T * T);
}

// ---- progress ---------------------------------------------------------------------

TEST_F(ImfFileSaveRootTest, ThreeTilesWrittenOneRunAfterAnotherGiveThreeNotices)
{
    // One worker computes the tiles one after another, in the listed order,
    // so each reaches the root in a run of its own; with more, a tile that
    // finishes early waits for its turn and is written in the same run as
    // the tile before it.
    IgcWork__::SchedulerSafe().numWorkers(1);
    SaveRun s(IgcXY(3 * T, T));
    s.go();
    ASSERT_TRUE(s.listener.waitEnds(1));
    std::vector<std::tuple<double, double, double>> const expect = {
        {49152, 16384, 16384}, {49152, 16384, 32768}, {49152, 16384, 49152}};
    EXPECT_EQ(s.listener.progress, expect);
    // The first notice came after the first tile, each after its own.
    EXPECT_EQ(s.listener.writtenAtProgress, (std::vector<int>{1, 2, 3}));
}

// The first tile of a row is computed last: the two after it, delivered
// first, wait for it and the file gets the row in its order, in one run.
// Also through asynchronous writes, where that run issues three writes and
// still ends once.
TEST_F(ImfFileSaveRootTest, TilesDeliveredEarlyAreHeldAndWrittenInTheListedOrder)
{
    for (int async : {0, 1}) {
        SCOPED_TRACE(async);
        ImfFileSave_AsyncWriteEnable.store(async);
        SaveRun s(IgcXY(3 * T, T));
        std::promise<void> open;
        std::shared_future<void> const latch = open.get_future().share();
        auto const paint = s.source->onRun;
        s.source->onRun = [paint, latch](ImfTile& t, IgcWorkSupplierList__::Iter b, IgcWorkSupplierList__::Iter e) {
            if (t.xy().x == 0)
                latch.wait_for(30s);
            return paint(t, b, e);
        };
        s.go();
        // Tiles 1 and 2 delivered: each stays stuck, held for its turn.
        IgcSmartPointer<ImfTile> const t1 = s.tileAddr(1, 0).findCreate();
        IgcSmartPointer<ImfTile> const t2 = s.tileAddr(2, 0).findCreate();
        ASSERT_TRUE(Eventually([&] { return t1->test_isSticky() && t2->test_isSticky(); }));
        EXPECT_TRUE(s.file->written().empty());
        EXPECT_FALSE(s.root->isTileCompleted(s.at(1.0, 1, 0)));
        EXPECT_FALSE(s.root->isTileCompleted(s.at(1.0, 2, 0)));
        EXPECT_TRUE(s.listener.progress.empty());
        open.set_value();
        ASSERT_TRUE(s.listener.waitEnds(1));
        EXPECT_EQ(s.listener.endsNow(), std::vector<std::string>{""});
        EXPECT_EQ(s.file->written(), (std::vector<Where>{{1.0, 0, 0}, {1.0, 1, 0}, {1.0, 2, 0}}));
        std::vector<std::tuple<double, double, double>> const expect = {{49152, 49152, 49152}};
        EXPECT_EQ(s.listener.progress, expect);
        // Written and let go.
        EXPECT_FALSE(t1->test_isSticky());
        EXPECT_FALSE(t2->test_isSticky());
    }
}

TEST_F(ImfFileSaveRootTest, IsTileCompletedFollowsTheWritesWhileTheSaveRuns)
{
    SaveRun s(IgcXY(3 * T, T));
    s.file->limit(1);
    s.go();
    // The tiles of a batch are written in the listed order.
    for (size_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(s.file->waitWritten(n));
        std::vector<Where> const w = s.file->written();
        ASSERT_TRUE(Eventually([&] { return s.root->isTileCompleted(s.at(1.0, w.back().x, 0)); }));
        for (int x = 0; x < 3; ++x) {
            bool const done = std::find_if(w.begin(), w.end(), [&](Where const& e) { return e.x == x; }) != w.end();
            EXPECT_EQ(s.root->isTileCompleted(s.at(1.0, x, 0)), done) << x;
        }
        EXPECT_TRUE(s.root->isTileCompleted(s.at(1.0, 3, 0)));
        if (n < 3) {
            EXPECT_TRUE(s.listener.endsNow().empty());
        }
        s.file->allow(1);
    }
    ASSERT_TRUE(s.listener.waitEnds(1));
    for (int x = 0; x < 3; ++x)
        EXPECT_TRUE(s.root->isTileCompleted(s.at(1.0, x, 0)));
}

TEST_F(ImfFileSaveRootTest, WhileTheSaveRunsAWrittenTileIsReadBackAndAnUnwrittenOneComputed)
{
    SaveRun s(IgcXY(3 * T, T));
    s.file->oneTilePerRun = true;
    s.file->limit(1);
    s.go();
    ASSERT_TRUE(s.file->waitWritten(1));
    int const w = s.file->written()[0].x;
    ASSERT_TRUE(Eventually([&] { return s.root->isTileCompleted(s.at(1.0, w, 0)); }));
    int u = 0;
    while (u == w)
        ++u;
    ASSERT_FALSE(s.root->isTileCompleted(s.at(1.0, u, 0)));

    // The written tile, once the cache has let it go, comes from the file.
    {
        IgcSmartPointer<ImfTile> const t = s.tileAddr(w, 0).findCreate();
        ASSERT_TRUE(t);
        ASSERT_TRUE(PurgedWithin(*t));
    }
    IgcSmartPointer<ImfTile> written;
    ASSERT_EQ("", Compute(s.tileAddr(w, 0), &written));
    EXPECT_EQ(s.file->reads(), (std::vector<Where>{{1.0, w, 0}}));
    Bytes const got = Rgb(written->ras());
    ASSERT_EQ(got.size(), size_t(T * T * 3));
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 3), Bytes(ReadBack, ReadBack + 3));

    // An unwritten one has the picture's pixels, whether or not it was
    // already in the cache: one purge pass, which the save may hold it
    // through (waiting for a purge that may never come took 20 s).
    {
        IgcSmartPointer<ImfTile> const t = s.tileAddr(u, 0).findCreate();
        ASSERT_TRUE(t);
        ImfTestPurgeAll();
    }
    IgcSmartPointer<ImfTile> unwritten;
    ASSERT_EQ("", Compute(s.tileAddr(u, 0), &unwritten));
    EXPECT_EQ(s.file->reads().size(), 1u);
    Bytes const px = Rgb(unwritten->ras());
    ASSERT_EQ(px.size(), size_t(T * T * 3));
    uint8_t rgb[3];
    Pixel(u * T + 5, 7, rgb);
    EXPECT_EQ(Bytes(px.begin() + (7 * T + 5) * 3, px.begin() + (7 * T + 5) * 3 + 3), Bytes(rgb, rgb + 3));

    s.file->allow(2);
    ASSERT_TRUE(s.listener.waitEnds(1));
    EXPECT_EQ(s.listener.endsNow(), std::vector<std::string>{""});
}

// A save whose state has gone (or that ends while the tile decides) leaves
// its tiles nothing to be computed from: they are read from the file, not
// computed over the anchor itself, which is the tile waiting on itself.
TEST_F(ImfFileSaveRootTest, AFileTileOfASaveWhoseStateHasGoneIsReadFromTheFile)
{
    SaveRun s(IgcXY(2 * T, T));
    s.anchor->saveBegin_(s.root, nullptr);
    s.source = nullptr;
    ASSERT_TRUE(s.anchor->saveRoot());
    ASSERT_FALSE(s.anchor->savingState());
    ASSERT_FALSE(s.root->isTileCompleted(s.at(1.0, 1, 0)));
    IgcSmartPointer<ImfTile> t;
    ASSERT_EQ("", Compute(s.tileAddr(1, 0), &t));
    EXPECT_EQ(s.file->reads(), (std::vector<Where>{{1.0, 1, 0}}));
    s.root = nullptr;
    s.anchor->saveDone();
    s.anchor->test_saveWait();
}

// ---- the ends -----------------------------------------------------------------------

TEST_F(ImfFileSaveRootTest, ACancelRacingTheLastTileEndsTheSaveOnce)
{
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        SaveRun s(IgcXY(2 * T, T));
        s.file->limit(1);
        s.go();
        ASSERT_TRUE(s.file->waitWritten(1));
        // The cancel and the last write go at once.
        std::thread cancel([&] { s.root->saveCancel(); });
        s.file->allow(1);
        cancel.join();
        ASSERT_TRUE(s.listener.waitEnds(1));
        ASSERT_TRUE(Eventually([&] { return s.root->isDone(); }));
        ASSERT_TRUE(Quiet());
        std::vector<std::string> const ends = s.listener.endsNow();
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_TRUE(ends[0] == "" || ends[0] == "Save cancelled.") << ends[0];
        // Nothing is written after the cancel has returned.
        size_t const n = s.file->written().size();
        ASSERT_TRUE(Quiet());
        EXPECT_EQ(s.file->written().size(), n);
    }
}

TEST_F(ImfFileSaveRootTest, ASecondFailureOrCancelAfterTheFirstIsDropped)
{
    SaveRun s(IgcXY(T, T));
    s.root->catchException(IgcSmartPointer<IgcException>(new IgcEx_LogicError("first", IGC_WHERE)));
    s.root->catchException(IgcSmartPointer<IgcException>(new IgcEx_LogicError("second", IGC_WHERE)));
    s.root->saveCancel();
    s.root->saveCancel();
    s.root->notifyDone();
    ASSERT_TRUE(s.listener.waitEnds(1));
    ASSERT_TRUE(Quiet());
    ASSERT_EQ(s.listener.endsNow().size(), 1u);
    EXPECT_NE(s.listener.endsNow()[0].find("first"), std::string::npos) << s.listener.endsNow()[0];
    EXPECT_FALSE(s.anchor->saveRoot());
}

TEST_F(ImfFileSaveRootTest, CancellingTwiceSendsOneCancellationAndNothingIsWrittenAfter)
{
    SaveRun s(IgcXY(2 * T, T));
    s.root->saveCancel();
    s.root->saveCancel();
    ASSERT_TRUE(s.listener.waitEnds(1));
    EXPECT_TRUE(s.root->isDone());
    EXPECT_FALSE(s.anchor->saveRoot());
    // Started after its end, the root requests and writes nothing.
    s.go();
    ASSERT_TRUE(Quiet());
    EXPECT_EQ(s.listener.endsNow(), std::vector<std::string>{"Save cancelled."});
    EXPECT_TRUE(s.file->written().empty());
    EXPECT_TRUE(s.listener.progress.empty());
}

TEST_F(ImfFileSaveRootTest, AFailedTileWriteEndsTheSaveWithThatFailure)
{
    SaveRun s(IgcXY(3 * T, T));
    s.file->failAt(2);
    s.go();
    ASSERT_TRUE(s.listener.waitEnds(1));
    ASSERT_TRUE(Quiet());
    EXPECT_EQ(s.listener.endsNow(), std::vector<std::string>{"Failure in writing to file written on demand"});
    EXPECT_EQ(s.file->written().size(), 1u);
}

TEST_F(ImfFileSaveRootTest, AFinishThatRaisesIsTheSavesFailure)
{
    SaveRun s(IgcXY(T, T));
    s.file->finalizeThrows = true;
    s.go();
    ASSERT_TRUE(s.listener.waitEnds(1));
    std::vector<std::string> const ends = s.listener.endsNow();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_NE(ends[0].find("finishing on demand"), std::string::npos) << ends[0];
}

TEST_F(ImfFileSaveRootTest, TheSemaphoreIsPostedBeforeTheNotice)
{
    SaveRun s(IgcXY(T, T));
    s.listener.checkSemaphore = true;
    s.go();
    ASSERT_TRUE(s.listener.waitEnds(1));
    ASSERT_TRUE(s.listener.semaphore.valid());
    EXPECT_EQ(s.listener.semaphore.wait_for(5s), std::future_status::ready);
}

TEST_F(ImfFileSaveRootTest, UnheardEndsArePostedCancellationsAsWarnings)
{
    {
        SaveRun s(IgcXY(T, T));
        s.anchor->detachAndAwait(&s.listener);
        s.root->saveCancel();
        IgcSmartPointerConst<IgcException> const w = IgcException::PollWarnings();
        ASSERT_TRUE(w);
        EXPECT_STREQ(const_cast<IgcException*>(w.get())->what(), "Save cancelled.");
        EXPECT_TRUE(IgcException::QueueIsEmpty());
    }
    {
        SaveRun s(IgcXY(T, T));
        s.anchor->detachAndAwait(&s.listener);
        s.root->catchException(IgcSmartPointer<IgcException>(new IgcEx_LogicError("unheard", IGC_WHERE)));
        IgcSmartPointerConst<IgcException> const e = IgcException::Poll();
        ASSERT_TRUE(e);
        EXPECT_NE(std::string(const_cast<IgcException*>(e.get())->what()).find("unheard"), std::string::npos);
        EXPECT_TRUE(IgcException::WarningQueueIsEmpty());
    }
}

// ---- asynchronous writes -------------------------------------------------------------

TEST_F(ImfFileSaveRootTest, AsynchronousWritesThatTheFileMakesAtOnceCompleteTheSave)
{
    ImfFileSave_AsyncWriteEnable.store(1);
    SaveRun s(IgcXY(3 * T, 2 * T));
    s.go();
    ASSERT_TRUE(s.listener.waitEnds(1));
    ASSERT_TRUE(Quiet());
    EXPECT_EQ(s.listener.endsNow(), std::vector<std::string>{""});
    EXPECT_EQ(s.file->written().size(), 6u);
}

TEST_F(ImfFileSaveRootTest, AsynchronousWritesEndedByTheIoLayerCompleteTheSave)
{
    ImfFileSave_AsyncWriteEnable.store(1);
    SaveRun s(IgcXY(2 * T, T));
    s.file->keepAsync = true;
    s.go();
    for (size_t k = 0; k < 2; ++k) {
        ASSERT_TRUE(s.file->waitSavers(k + 1));
        IgcSmartPointer<ImfFile_TileSaver> const r = s.file->saver(k);
        ImfTileAddrSpatial const a = r->tile()->spatial();
        EXPECT_FALSE(s.root->isTileCompleted(a));
        // On a thread of its own, as an I/O completion.
        std::thread([r] { r->notifyDone(); }).join();
        EXPECT_TRUE(s.root->isTileCompleted(a));
    }
    ASSERT_TRUE(s.listener.waitEnds(1));
    ASSERT_TRUE(Quiet());
    EXPECT_EQ(s.listener.endsNow(), std::vector<std::string>{""});
}

TEST_F(ImfFileSaveRootTest, AFailedOrCancelledAsynchronousWriteEndsTheSaveNamingTheFile)
{
    ImfFileSave_AsyncWriteEnable.store(1);
    for (int state = IgcIoRequest::CompletedFailure; state <= IgcIoRequest::CanceledCompleted; ++state) {
        SCOPED_TRACE(state);
        SaveRun s(IgcXY(2 * T, T));
        s.file->keepAsync = true;
        s.go();
        ASSERT_TRUE(s.file->waitSavers(1));
        IgcSmartPointer<ImfFile_TileSaver> const r = s.file->saver(0);
        r->state(IgcIoRequest::IoReqState(state));
        std::thread([r] { r->notifyDone(); }).join();
        ASSERT_TRUE(s.listener.waitEnds(1));
        ASSERT_TRUE(Eventually([&] { return s.root->isDone(); }));
        // The other tile, if it comes, is not written; no second end.
        ASSERT_TRUE(Quiet());
        EXPECT_EQ(s.listener.endsNow(), std::vector<std::string>{std::string("Failure in writing to file ") + FilePath});
    }
}

TEST_F(ImfFileSaveRootTest, AnAsynchronousWriteThatRaisesEndsTheSaveOnce)
{
    ImfFileSave_AsyncWriteEnable.store(1);
    SaveRun s(IgcXY(3 * T, T));
    s.file->failAt(2);
    s.go();
    ASSERT_TRUE(s.listener.waitEnds(1));
    ASSERT_TRUE(Eventually([&] { return s.root->isDone(); }));
    ASSERT_TRUE(Quiet());
    std::vector<std::string> const ends = s.listener.endsNow();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_NE(ends[0], "");
    EXPECT_EQ(s.file->written().size(), 1u);
}

TEST_F(ImfFileSaveRootTest, ARequestInAnUnknownStateIsReportedAndTheSaveGoesOn)
{
    ImfFileSave_AsyncWriteEnable.store(1);
    SaveRun s(IgcXY(T, T));
    s.file->keepAsync = true;
    s.go();
    ASSERT_TRUE(s.file->waitSavers(1));
    IgcSmartPointer<ImfFile_TileSaver> const r = s.file->saver(0);
    r->state(IgcIoRequest::Pending);
    s.root->notifyDone_(r.get());
    IgcSmartPointerConst<IgcException> const e = IgcException::Poll();
    ASSERT_TRUE(e);
    EXPECT_STREQ(const_cast<IgcException*>(e.get())->what(), "Internal Error - Bad Enum Value");
    EXPECT_TRUE(s.listener.endsNow().empty());
    r->state(IgcIoRequest::Issued);
    r->notifyDone();
    ASSERT_TRUE(s.listener.waitEnds(1));
    EXPECT_EQ(s.listener.endsNow(), std::vector<std::string>{""});
}

}  // namespace
