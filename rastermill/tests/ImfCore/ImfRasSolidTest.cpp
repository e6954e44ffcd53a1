// Shared cached solid rasters and the solid supplier.

#include "ImfCore/ImfRasSolid.h"

#include "ImfCore/ImfCore.h"

#include "Igc/IgcException.h"
#include "Igc/IgcResourceAccounting.h"
#include "IgcWork/IgcPurger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

namespace {

// Checks the cache of one-value rasters and the supplier that hands them out.
// ImfRasSolidAddr::findCreate() returns the raster hooked in R_RasSolidCache for its key or makes
// one, and the purger takes entries out again; RasSolidLock guards the hash. The tests tell
// sharing from the buffer pointers and caching from Hooked(). That count covers the whole global
// cache, so a test that expects an exact number needs the cache empty when it starts.
IrsPixelValue Rgb(int r, int g, int b) { return IrsPixelValue(IrsPixelType(Irs::RGB), r, g, b, 0, 0); }

int Hooked()
{
    IgcLocker<IgcMutex_Static__> hold(RasSolidLock);
    return R_RasSolidCache.entries;
}

// Purges everything purgeable now, then puts the limit back.
void PurgeAll()
{
    IgcPurger_Static& p = ThePurger();
    double const old = p.kMemMax();
    // A negative limit lies below any possible use, even zero, so the purger has a reason to go on
    // until nothing purgeable is left.
    p.kMemMax(-1.0);
    p.maybePurge();
    p.kMemMax(old);
}

// Reads the four corners and the middle. The far corner of a rect is exclusive, hence the - 1:
// (10,20)-(110,70) is probed at x 10, 109 and 60 and at y 20, 69 and 45. The rect must not be
// empty, or the probes fall outside it. The middle is summed in 64 bits because two int32 corners
// can overflow.
void ExpectReads(IrsRasConst const& r, IrsPixelValue const& v)
{
    IgcRect const b = r.rect();
    IgcUnitSquare const probes[] = {{b.mn().x, b.mn().y},
                                    {b.mx().x - 1, b.mn().y},
                                    {b.mn().x, b.mx().y - 1},
                                    {b.mx().x - 1, b.mx().y - 1},
                                    {int32_t((int64_t(b.mn().x) + b.mx().x) / 2), int32_t((int64_t(b.mn().y) + b.mx().y) / 2)}};
    for (IgcUnitSquare const& sq : probes)
        EXPECT_TRUE(r.pixelValue(sq) == v) << sq.x << "," << sq.y;
}

TEST(ImfRasSolid, EqualKeysShareOneBufferOtherRectOrScaleMakeAnother)
{
    IgcRect const rect(IgcXY(10, 20), IgcXY(110, 70));
    ImfRasSolidAddr const key(Rgb(1, 2, 3), 0.5, rect);
    IrsRasConst const a = key.findCreate();
    IrsRasConst const b = ImfRasSolidAddr(Rgb(1, 2, 3), 0.5, rect).findCreate();
    // Without this, two handles with no buffer would compare equal below and pass as shared.
    ASSERT_TRUE(a.hasBuf());
    EXPECT_EQ(a.bufRawConst(), b.bufRawConst());
    EXPECT_EQ(a.rect(), rect);
    EXPECT_EQ(a.scale(), 0.5);
    ExpectReads(a, Rgb(1, 2, 3));
    EXPECT_EQ(Hooked(), 1);

    IrsRasConst const otherRect = ImfRasSolidAddr(Rgb(1, 2, 3), 0.5, IgcRect(IgcXY(0, 0), IgcXY(5, 5))).findCreate();
    IrsRasConst const otherScale = ImfRasSolidAddr(Rgb(1, 2, 3), 0.25, rect).findCreate();
    IrsRasConst const otherValue = ImfRasSolidAddr(Rgb(1, 2, 4), 0.5, rect).findCreate();
    EXPECT_NE(otherRect.bufRawConst(), a.bufRawConst());
    EXPECT_NE(otherScale.bufRawConst(), a.bufRawConst());
    EXPECT_NE(otherValue.bufRawConst(), a.bufRawConst());
    EXPECT_EQ(otherScale.scale(), 0.25);
    ExpectReads(otherValue, Rgb(1, 2, 4));
    // One entry for the first key, found twice, and one for each of the three keys that differ in
    // rect, scale or value.
    EXPECT_EQ(Hooked(), 4);
}

TEST(ImfRasSolid, EachEntryIsAccountedAs220Bytes)
{
    int64_t const before = IgcResourceAccounting::PurgeableBytes_.load();
    IrsRasConst const a = ImfRasSolidAddr(Rgb(9, 9, 9), 1.0, IgcRect(IgcXY(0, 0), IgcXY(4000, 4000))).findCreate();
    // The 16 million pixels are not stored: the charge is for the entry alone, whatever the size
    // of its rect.
    EXPECT_EQ(IgcResourceAccounting::PurgeableBytes_.load() - before, 220);
    IrsRasConst const again = ImfRasSolidAddr(Rgb(9, 9, 9), 1.0, IgcRect(IgcXY(0, 0), IgcXY(4000, 4000))).findCreate();
    EXPECT_EQ(IgcResourceAccounting::PurgeableBytes_.load() - before, 220);
    PurgeAll();
    // Both handles are still alive here, so the charge belongs to the cached entry and not to
    // those who read it.
    EXPECT_EQ(IgcResourceAccounting::PurgeableBytes_.load(), before);
}

TEST(ImfRasSolid, APurgedEntryLeavesOldHandlesReadingAndIsMadeAnew)
{
    ImfRasSolidAddr const key(Rgb(200, 100, 50), 1.0, IgcRect(IgcXY(-3, -3), IgcXY(3, 3)));
    IrsRasConst const before = key.findCreate();
    IrsBuf const* const oldBuf = before.bufRawConst();
    PurgeAll();
    EXPECT_EQ(Hooked(), 0);
    ExpectReads(before, Rgb(200, 100, 50));

    IrsRasConst const after = key.findCreate();
    // The old handle still holds its buffer, so that address cannot have been reused and a
    // different pointer does mean a new entry.
    EXPECT_NE(after.bufRawConst(), oldBuf);
    ExpectReads(after, Rgb(200, 100, 50));
    EXPECT_EQ(Hooked(), 1);
}

TEST(ImfRasSolid, ThreadsRacingForOneNewKeyLeaveOneEntryHooked)
{
    constexpr int N = 16;
    ImfRasSolidAddr const key(Rgb(7, 8, 9), 1.0, IgcRect(IgcXY(0, 0), IgcXY(64, 64)));
    std::barrier sync(N);
    std::vector<IrsRasConst> got(N);
    std::vector<std::thread> threads;
    for (int i = 0; i < N; ++i)
        threads.emplace_back([&, i] {
            // Lets the 16 threads go together, so that their lookups overlap while the key is
            // still missing.
            sync.arrive_and_wait();
            // Each thread writes only its own slot of a vector sized beforehand, so no lock is
            // needed; the slots are read after the joins.
            got[i] = key.findCreate();
        });
    for (std::thread& t : threads)
        t.join();
    for (IrsRasConst const& r : got)
        EXPECT_EQ(r.bufRawConst(), got[0].bufRawConst());
    EXPECT_EQ(Hooked(), 1);
    ExpectReads(got[5], Rgb(7, 8, 9));
}

TEST(ImfRasSolid, ALosingCandidateDropsItselfAndDies)
{
    // The candidate path of findCreate by hand: the loser lets go of its
    // self-hold and goes with the last reference.
    ImfRasSolidAddr const key(Rgb(1, 1, 1), 1.0, IgcRect(IgcXY(0, 0), IgcXY(2, 2)));
    ImfRasSolid* const c = new ImfRasSolid(key);
    EXPECT_EQ(c->hardCount(), 1);
    // The soft reference keeps the object's memory readable after the last hard one goes, so
    // isDead() can still be asked. The hard count runs from 1, the self-hold, to 2 with the smart
    // pointer, to 1 after drop() and to 0 at the end of the block.
    c->addSoftRef();
    {
        IgcSmartPointer<ImfRasSolid> const held(c);
        EXPECT_EQ(c->hardCount(), 2);
        c->drop();
        EXPECT_EQ(c->hardCount(), 1);
    }
    EXPECT_TRUE(c->isDead());
    c->delSoftRef();
}

TEST(ImfRasSolid, DestroyingACacheUnhooksItsEntriesAndLeavesThemAlive)
{
    ImfRasSolid* const e = new ImfRasSolid(ImfRasSolidAddr(Rgb(3, 3, 3), 1.0, IgcRect(IgcXY(0, 0), IgcXY(1, 1))));
    {
        ImfRasSolidCache cache;
        {
            IgcLocker<IgcMutex_Static__> hold(RasSolidLock);
            cache.hashIn_(e);
        }
        EXPECT_EQ(cache.entries, 1);
    }
    // The cache's destructor unhooks the entry but does not take its self-hold, so the test has to
    // drop it at the end.
    EXPECT_EQ(e->hardCount(), 1);
    {
        IgcLocker<IgcMutex_Static__> hold(RasSolidLock);
        EXPECT_FALSE(e->L_isHooked());
    }
    e->drop();
}

TEST(ImfRasSupplierSolid, DoneAtOnceReadsItsValueAndSharesOneEntryPerValue)
{
    IrsPixelValue const v = Rgb(40, 50, 60);
    IgcRect const r1(IgcXY(-1000, -1000), IgcXY(1000, 1000));
    IgcRect const r2(IgcXY(5, 6), IgcXY(7, 8));
    IgcSmartPointer<ImfRasSupplierSolid> const a = ImfRasSupplierSolid::Addr(v, 0.5, r1).findCreate();
    IgcSmartPointer<ImfRasSupplierSolid> const b = ImfRasSupplierSolid::Addr(v, 2.0, r2).findCreate();
    ASSERT_FALSE(a.isNull());
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->X_state(), IgcCacheable::Done);
    EXPECT_FALSE(a->hasPurgeableMem());
    EXPECT_EQ(a->defaultReuseProbability(), 0.0);

    IrsRasConst const ra = a->ras();
    IrsRasConst const rb = b->ras();
    EXPECT_EQ(ra.rect(), r1);
    EXPECT_EQ(ra.scale(), 0.5);
    EXPECT_EQ(rb.rect(), r2);
    EXPECT_EQ(rb.scale(), 2.0);
    // Unlike entries asked for by ImfRasSolidAddr, which differ by rect and scale, the two
    // suppliers read one buffer; rect and scale belong to the raster handles.
    EXPECT_EQ(ra.bufRawConst(), rb.bufRawConst());
    ExpectReads(ra, v);
    ExpectReads(rb, v);
    EXPECT_EQ(Hooked(), 1);
    EXPECT_EQ(a->addr().rect(), r1);
}

TEST(ImfRasSupplierSolid, TheSharedSolidSpansFarBeyond32BitAreas)
{
    IgcRect const shared = ImfRasSupplierSolid::SharedRect();
    // At this width three rows already pass 2^31 pixels (3 x 1073741822 = 3221225466), so a pixel
    // count in 32 bits would overflow.
    EXPECT_EQ(shared.width(), int64_t{0x3ffffffe});
    IgcSmartPointer<ImfRasSupplierSolid> const s = ImfRasSupplierSolid::Addr(Rgb(1, 2, 3), 1.0, shared).findCreate();
    ExpectReads(s->ras(), Rgb(1, 2, 3));
}

TEST(ImfRasSupplierSolid, FailuresArePostedUnchanged)
{
    // Empties the queue first, so that the exception polled below can only be the one posted here.
    IgcException::Flush();
    IgcSmartPointer<ImfRasSupplierSolid> const s =
        ImfRasSupplierSolid::Addr(Rgb(1, 2, 3), 1.0, IgcRect(IgcXY(0, 0), IgcXY(1, 1))).findCreate();
    IgcSmartPointer<IgcException> const e(new IgcEx_Unknown(IGC_WHERE));
    s->catchException(e);
    EXPECT_EQ(IgcException::Poll().get(), e.get());
}

TEST(ImfRasSupplierSolidDeathTest, RunningIsABrokenInvariant)
{
    IgcSmartPointer<ImfRasSupplierSolid> const s =
        ImfRasSupplierSolid::Addr(Rgb(1, 2, 3), 1.0, IgcRect(IgcXY(0, 0), IgcXY(1, 1))).findCreate();
    // The supplier is Done from the start and has no sources, so an empty range is all there is to
    // pass. EXPECT_DEATH makes the call in a child process, and the test program survives the
    // stop.
    IgcWorkSupplierList list;
    // The stop reports its place on the standard output.
    EXPECT_DEATH(s->run_(list.begin(), list.end()), "");
}

}  // namespace

// After the core's last drop has purged the cache, a straggling request (a
// worker finishing an assembly) is served uncached: nothing is left hooked
// to outlive the modules. The next start caches again.
TEST(ImfRasSolid, AfterTheLastDropEntriesAreServedUncachedUntilTheNextStart)
{
    // A full start and stop brings the core to the state after its last drop, whether or not it
    // had run before.
    ImfCore::Grab();
    ImfCore::Drop();
    ImfRasSolidAddr const key(Rgb(7, 8, 9), 1.0, IgcRect(IgcXY(0, 0), IgcXY(4, 4)));
    IrsRasConst const late = key.findCreate();
    ExpectReads(late, Rgb(7, 8, 9));
    EXPECT_EQ(Hooked(), 0);

    ImfCore::Grab();
    IrsRasConst const cached = key.findCreate();
    ExpectReads(cached, Rgb(7, 8, 9));
    EXPECT_EQ(Hooked(), 1);
    ImfCore::Drop();
    // The drop empties the cache although the handle above still holds its raster.
    EXPECT_EQ(Hooked(), 0);
}
