// Secondary tile entries and their process-wide LRU; the tile kinds of the
// file layer (JPEG, asynchronous reads); tiles in their state's hash:
// caching, revival and teardown.

#include "ImfTileTestKit.h"

#include "IgcIo/IgcIoException.h"
#include "IgcWork/IgcPurger.h"
#include "ImfCore/ImfTile_AsyncIo.h"
#include "ImfCore/ImfTile_Jpeg.h"

#include <thread>

namespace ImfTileTest {
namespace {

using Locker = IgcRWLockerTemplate<IgcRWLock_Static__>;

ImfTileAddr Key(ImfImageState const* s, int i)
{
    return Addr(s, 1.0, i % 100, i / 100);
}

// Hooks a new entry under key i of s's hash and tells it it was found, as
// registering a borrowed tile does.
ImfTile_Secondary* Hook(ImfImageState* s, int i)
{
    ImageStateImp__* const rec = s->imp_();
    auto* const e = new ImfTile_Secondary(nullptr, Key(s, i));
    Locker l(&rec->tileLockOf(Key(s, i)), rec);
    l.write();
    rec->tilesOf(Key(s, i)).hashIn_(e);
    e->X_lru(l);
    return e;
}

// A lookup finding the entry under key i.
void Find(ImfImageState* s, int i)
{
    ImageStateImp__* const rec = s->imp_();
    Locker l(&rec->tileLockOf(Key(s, i)), rec);
    l.write();
    ImfTile_* const e = rec->tilesOf(Key(s, i)).find(Key(s, i));
    ASSERT_NE(e, nullptr);
    e->X_lru(l);
}

bool Hooked(ImfImageState* s, int i)
{
    ImageStateImp__* const rec = s->imp_();
    Locker l(&rec->tileLockOf(Key(s, i)), rec);
    l.write();
    return rec->tilesOf(Key(s, i)).find(Key(s, i)) != nullptr;
}

TEST(ImfTile_Secondary, TheEntryPastTheLimitEvictsTheLeastRecentlyFound)
{
    Module mod;
    ASSERT_EQ(ImfTile_Secondary::L_lruMax, 8000);
    IgcSmartPointer<TState> s = Frozen(IgcXY(12800, 12800));
    std::vector<ImfTile_Secondary*> e;
    for (int i = 0; i < 8000; ++i)
        e.push_back(Hook(s.get(), i));
    EXPECT_EQ(ImfTile_Secondary::Test_LruCount(), 8000);
    EXPECT_EQ(ImfTile_Secondary::Test_LruFirst(), e.back());
    // Found again: the oldest moves to the front.
    Find(s.get(), 0);
    EXPECT_EQ(ImfTile_Secondary::Test_LruFirst(), e[0]);
    // The 8001st: entry 1 is now the least recently found and goes.
    ImfTile_Secondary* const n = Hook(s.get(), 8000);
    EXPECT_EQ(ImfTile_Secondary::Test_LruCount(), 8000);
    EXPECT_EQ(ImfTile_Secondary::Test_LruFirst(), n);
    EXPECT_FALSE(Hooked(s.get(), 1));
    EXPECT_TRUE(Hooked(s.get(), 0));
    EXPECT_TRUE(Hooked(s.get(), 2));
    // The next goes in order of last use.
    Hook(s.get(), 8001);
    EXPECT_FALSE(Hooked(s.get(), 2));
    EXPECT_TRUE(Hooked(s.get(), 3));
    // Teardown of the state retires the rest.
    s = nullptr;
    EXPECT_EQ(ImfTile_Secondary::Test_LruCount(), 0);
    EXPECT_EQ(ImfTile_Secondary::Test_LruFirst(), nullptr);
}

// An entry evicted by one state's lookup while its own state is torn down
// is unhooked and deleted once (the sanitizer sees a second delete or a use
// after the delete).
TEST(ImfTile_Secondary, EvictionRacingTeardownRetiresEachEntryOnce)
{
    Module mod;
    ImfTile_Secondary::Test_LruMax(3);
    auto churn = [](int seed) {
        for (int round = 0; round < 300; ++round) {
            IgcSmartPointer<TState> s = Frozen(IgcXY(1280, 1280));
            for (int i = 0; i < 5; ++i)
                Hook(s.get(), (seed + round + i) % 100);
            s = nullptr;
        }
    };
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back(churn, k * 7);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(ImfTile_Secondary::Test_LruCount(), 0);
    ImfTile_Secondary::Test_LruMax(8000);
}

TEST(ImfTile_Secondary, AnEntryStandsForItsPrimaryAndLetsItGo)
{
    Module mod;
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    IgcSmartPointer<ImfTile> t(new ImfTile(Addr(s.get(), 1.0, 0, 0)));
    int32_t const soft = t->softCount();
    {
        ImfTile_Secondary e(t.get(), Key(s.get(), 1));
        EXPECT_EQ(e.tile_().get(), t.get());
        EXPECT_FALSE(e.isOnLruQ());
        EXPECT_EQ(t->softCount(), soft + 1);
    }
    EXPECT_EQ(t->softCount(), soft);
    // A tile's own entry is the tile.
    EXPECT_EQ(static_cast<ImfTile_&>(*t).tile_().get(), t.get());
}

// ---- tiles in their state's hash

TEST(ImfTileHash, AReleasedTileWithARasterStaysCachedAndIsRevivedWithoutARun)
{
    Module mod;
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    s->onRun = [](ImfTile& t, Iter, Iter) {
        t.ras(t.rasSpec()).fill(IrsPixelValue(IrsPixelType(Irs::RGB), 5, 6, 7, 0, 0));
        return 0;
    };
    ImfTileAddr const a = Addr(s.get(), 1.0, 1, 0);
    ImfTile* raw;
    {
        IgcSmartPointer<ImfTile> t = a.findCreate();
        raw = t.get();
        ASSERT_TRUE(RunToDone(t.get()));
    }
    StepAll();
    // Released: a zombie still hooked, its raster kept.
    EXPECT_TRUE(raw->isDead());
    EXPECT_TRUE(raw->hasRas());
    IgcSmartPointer<ImfTile> again = a.find();
    ASSERT_EQ(again.get(), raw);
    EXPECT_EQ(again->hardCount(), 1);
    ASSERT_TRUE(RunToDone(again.get()));
    EXPECT_EQ(s->runs.load(), 1);
    EXPECT_TRUE(At(again->ras(), 200, 100) == IrsPixelValue(IrsPixelType(Irs::RGB), 5, 6, 7, 0, 0));
}

TEST(ImfTileHash, AReleasedTileWithoutRasterIsDestroyedAndUnhooked)
{
    Module mod;
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    ImfTileAddr const a = Addr(s.get(), 1.0, 1, 0);
    a.findCreate();
    StepAll();
    EXPECT_TRUE(a.find().isNull());
    IgcSmartPointer<ImfTile> t = a.findCreate();
    EXPECT_FALSE(t.isNull());
    EXPECT_FALSE(t->destroyed());
}

TEST(ImfTileHash, APurgedZombieIsDestroyedAndANewTileMadeNextTime)
{
    Module mod;
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    s->onRun = [](ImfTile& t, Iter, Iter) {
        t.ras(t.rasSpec());
        return 0;
    };
    ImfTileAddr const a = Addr(s.get(), 1.0, 0, 0);
    IgcSoftPointer<ImfTile> soft;
    {
        IgcSmartPointer<ImfTile> t = a.findCreate();
        soft = t.get();
        ASSERT_TRUE(RunToDone(t.get()));
    }
    StepAll();
    ASSERT_TRUE(soft->hasRas());
    soft->purgeAsync();
    StepAll();
    EXPECT_FALSE(soft->hasRas());
    EXPECT_TRUE(soft->destroyed());
    EXPECT_TRUE(a.find().isNull());
    IgcSmartPointer<ImfTile> t = a.findCreate();
    EXPECT_NE(t.get(), soft.get());
}

TEST(ImfTileHash, TeardownCleansTheStatesTiles)
{
    Module mod;
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    IgcSmartPointer<ImfTile> t = Addr(s.get(), 1.0, 0, 0).findCreate();
    t->ras(t->rasSpec());
    s = nullptr;
    // Unhooked, its raster dropped; the live tile itself stays.
    EXPECT_FALSE(t->hasRas());
    EXPECT_FALSE(t->destroyed());
    EXPECT_EQ(t->IgcHashTNode_::table, nullptr);
}

// Lookups reviving and releasing cached tiles while the purger throws
// rasters away and workers run the tiles: every wait sees its tile's pixels
// (the sanitizer sees a tile destroyed twice or used after its end).
TEST(ImfTileHash, RevivalReleaseAndPurgeFromManyThreads)
{
    Module mod(4);
    IgcSmartPointer<TState> s = Frozen(IgcXY(512, 512));
    s->onRun = [](ImfTile& t, Iter, Iter) {
        t.ras(t.rasSpec()).fill(IrsPixelValue(IrsPixelType(Irs::RGB), t.xy().x, t.xy().y, 7, 0, 0));
        return 0;
    };
    std::atomic<bool> stop{false};
    std::thread purger([&] {
        IgcPurger_Static& p = ThePurger();
        while (!stop.load()) {
            double const old = p.kMemMax();
            p.kMemMax(-1.0);
            p.maybePurge();
            p.kMemMax(old);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::atomic<int> bad{0};
    std::vector<std::thread> users;
    for (int k = 0; k < 4; ++k)
        users.emplace_back([&, k] {
            for (int i = 0; i < 150; ++i) {
                int const x = (i + k) % 4;
                int const y = (i / 4 + k) % 4;
                IgcSmartPointer<ImfTile> t = Addr(s.get(), 1.0, x, y).findCreate();
                IgcWaiter w(t.get());
                if (!w.wait(Pri()) || !(At(t->ras(), x * 128 + 5, y * 128 + 5) ==
                                        IrsPixelValue(IrsPixelType(Irs::RGB), x, y, 7, 0, 0)))
                    bad.fetch_add(1);
            }
        });
    for (std::thread& u : users)
        u.join();
    stop.store(true);
    purger.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(s->runs.load(), 0);
}

// ---- non-primary tiles over the state's own tiles

// The state's own tiles hold a formula of the position.
void FormulaRun(TState& s)
{
    s.onRun = [](ImfTile& t, Iter, Iter) {
        IgcRect const r = t.rasRect();
        IrsRas const& d = t.ras(t.rasSpec());
        for (int y = r.mn().y; y < r.mx().y; ++y)
            for (int x = r.mn().x; x < r.mx().x; ++x) {
                int const v = (x * 7 + y * 13) & 0xff;
                d.fill(IgcRect(IgcXY(x, y), IgcXY(x + 1, y + 1)),
                       IrsPixelValue(IrsPixelType(Irs::RGB), v, 255 - v, v / 2, 0, 0));
            }
        return 0;
    };
}

TEST(ImfTileGraph, ANonPrimaryTileConvertsTheStatesTilesUnderIt)
{
    Module mod;
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    FormulaRun(*s);
    // Twice the state's size in another type: four tiles of the state.
    IgcSmartPointer<ImfTile> t = Addr(s.get(), 1.0, 0, 0, IgcXY(256, 256), Irs::RGB16).findCreate();
    ASSERT_FALSE(t->isPrimary());
    ASSERT_TRUE(RunToDone(t.get()));
    EXPECT_EQ(s->runs.load(), 4);
    EXPECT_FALSE(t->isConverting());
    IrsRasConst const r = t->ras();
    EXPECT_EQ(r.rect(), IgcRect(IgcXY(0, 0), IgcXY(256, 200)));
    for (IgcXY p : {IgcXY(0, 0), IgcXY(127, 127), IgcXY(128, 0), IgcXY(0, 128), IgcXY(255, 199)}) {
        int const v = (p.x * 7 + p.y * 13) & 0xff;
        EXPECT_TRUE(At(r, p.x, p.y) ==
                    IrsPixelValue(IrsPixelType(Irs::RGB16), v * 257, (255 - v) * 257, (v / 2) * 257, 0, 0))
            << p;
    }
}

TEST(ImfTileGraph, APlainTileOfAStateWithEncodedTilesDecodesTheEncodedTile)
{
    Module mod;
    FakeJpegCodec codec;
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    s->encoding = ImfTileAddr::EncodingJpeg_Quality_50;
    FormulaRun(*s);
    IgcSmartPointer<ImfTile> t = Addr(s.get(), 1.0, 1, 0).findCreate();
    ASSERT_FALSE(t->isPrimary());
    ASSERT_TRUE(RunToDone(t.get()));
    EXPECT_EQ(s->runs.load(), 1);
    // The state's own tile was encoded at quality 50 and is shared by it.
    EXPECT_EQ(codec.qualities, std::vector<int>{50});
    IgcSmartPointer<ImfTile> own = Addr(s.get(), 1.0, 1, 0, IgcXY(128, 128), Irs::RGB, 150).find();
    ASSERT_FALSE(own.isNull());
    EXPECT_TRUE(own->rasRaw().bufRawConst()->isEncoded());
    IrsRasConst const r = t->ras();
    EXPECT_FALSE(r.bufRawConst()->isEncoded());
    EXPECT_EQ(r.rect(), IgcRect(IgcXY(128, 0), IgcXY(256, 128)));
    int const v = (200 * 7 + 100 * 13) & 0xff;
    EXPECT_TRUE(At(r, 200, 100) == IrsPixelValue(IrsPixelType(Irs::RGB), v, 255 - v, v / 2, 0, 0));
}

// ---- tile kinds of the file layer

TEST(ImfTile_Jpeg, CleanupReleasesTheSharedDecompressor)
{
    Module mod;
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    IgcSmartPointer<IgcRefCount> dec(new IgcRefCount);
    IgcSmartPointer<ImfTile_Jpeg> t(new ImfTile_Jpeg(Addr(s.get(), 1.0, 0, 0), dec));
    EXPECT_EQ(dec->refCount(), 2);
    t->ras(t->rasSpec());
    t->cleanup_();
    EXPECT_EQ(dec->refCount(), 1);
    EXPECT_TRUE(t->decompressor().isNull());
    EXPECT_FALSE(t->hasRas());
}

// A tile whose state's run issues a read and returns pending.
struct AsyncFixture {
    Module mod;
    IgcSmartPointer<TState> s = Frozen(IgcXY(300, 200));
    IgcSmartPointer<IgcFileRequest> req = IgcFileRequest::Create();
    IgcSmartPointer<ImfTile_AsyncIo> t{new ImfTile_AsyncIo(Addr(s.get(), 1.0, 0, 0))};
    AsyncFixture()
    {
        s->onRun = [this](ImfTile& tile, Iter, Iter) {
            static_cast<ImfTile_AsyncIo&>(tile).request(req);
            return 1;
        };
    }
};

TEST(ImfTile_AsyncIo, AFinalRequestCompletesTheRun)
{
    for (int state = IgcIoRequest::CompletedSuccess; state <= IgcIoRequest::CanceledCompleted; ++state) {
        SCOPED_TRACE(state);
        AsyncFixture f;
        IgcWaiter w(f.t.get());
        std::thread done([&] {
            while (f.s->runs.load() == 0)
                std::this_thread::yield();
            f.req->state(static_cast<IgcIoRequest::IoReqState>(state));
            f.t->notifyDone_(f.req.get());
        });
        EXPECT_TRUE(w.wait(Pri()));
        done.join();
        EXPECT_TRUE(IgcException::QueueIsEmpty());
    }
}

TEST(ImfTile_AsyncIo, ARequestNotFinalIsABadEnumAndTheTileKeepsRunning)
{
    for (int state : {IgcIoRequest::Created, IgcIoRequest::Pending, IgcIoRequest::Issued}) {
        SCOPED_TRACE(state);
        AsyncFixture f;
        f.req->state(static_cast<IgcIoRequest::IoReqState>(state));
        f.t->notifyDone_(f.req.get());
        IgcSmartPointerConst<IgcException> const e = IgcException::Poll();
        ASSERT_FALSE(e.isNull());
        EXPECT_NE(dynamic_cast<IgcIoEx_BadEnum const*>(e.get()), nullptr);
        EXPECT_EQ(std::string(e->where()->file()), "ImfTile_AsyncIo");
        EXPECT_EQ(e->where()->line(), 129);
        EXPECT_NE(f.t->X_state(), IgcCacheable::Done);
    }
}

TEST(ImfTile_AsyncIo, ThePendingRequestFollowsThePriorityAndIsCancelledOnCleanup)
{
    AsyncFixture f;
    f.t->request(f.req);
    f.t->workPriChanged(Pri(2));
    EXPECT_EQ(f.req->priority(), Pri(2));
    f.t->cleanup_();
    EXPECT_EQ(f.req->state(), IgcIoRequest::Canceled);
    EXPECT_TRUE(f.t->request().isNull());
}

TEST(ImfTile_AsyncIo, TheReceiverHoldsTheTileUnlessItIsAZombie)
{
    AsyncFixture f;
    int32_t const hard = f.t->hardCount();
    f.t->ioReceiverGrab_();
    EXPECT_EQ(f.t->hardCount(), hard + 1);
    f.t->ioReceiverDrop_();
    EXPECT_EQ(f.t->hardCount(), hard);
    // Released without raster: destroyed, a zombie.
    IgcSoftPointer<ImfTile_AsyncIo> const soft(f.t.get());
    f.t = nullptr;
    ASSERT_TRUE(soft->isDead());
    int32_t const dead = soft->hardCount();
    soft->ioReceiverGrab_();
    EXPECT_EQ(soft->hardCount(), dead);
}

}  // namespace
}  // namespace ImfTileTest
