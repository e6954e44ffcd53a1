// The records of saves and file anchors: tile-save requests and their
// receivers, the disk tile cache kept alive by the requests that write into
// it, the save notices, and the objects made when the library is loaded.

#include "ImfFile/ImfAnchor_File.h"
#include "ImfFile/ImfFileSecondary.h"
#include "ImfFile/ImfFile_SaveRoot.h"
#include "ImfFile/ImfFile_TileSaver.h"
#include "ImfFile/ImfFile_TileToDisk.h"
#include "ImfFile/ImfMsg_SaveDone.h"
#include "ImfFile/ImfMsg_SaveProgress.h"

#include "Igc/IgcException.h"
#include "Igc/IgcKey.h"
#include "Igc/IgcSoftPointer.h"
#include "IgcMath/IgcMathBagItems.h"
#include "IgcWork/IgcWorkScheduler.h"
#include "IgcWork/IgcWork__.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfImageProps.h"
#include "ImfCore/ImfTile.h"
#include "ImfCore/ImfTileAddr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// A save root of the test: it only counts what it hears.
class Root : public ImfFile_SaveRoot {
public:
    int run_(IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter) override { return 0; }
    void notifyDone_(IgcIoRequest* r) override
    {
        // The state is noted before the base handler runs. Forwarding to the base matters: the
        // tests below expect a success to reach notifyCompletion and a failure not to, and this
        // override would otherwise cut the base out.
        states.push_back(r->state());
        ImfFile_SaveRoot::notifyDone_(r);
    }
    void notifyCompletion(ImfFile_TileSaver* s) override { completed.push_back(s); }
    std::vector<int> states;
    // Raw pointers, kept only to compare identities; they hold no reference on the savers.
    std::vector<ImfFile_TileSaver*> completed;
};

// A receiver that counts its grabs and drops.
class Counting : public IgcIoReceiver {
public:
    void notifyDone_(IgcIoRequest*) override { ++told; }
    // Grab and drop only count here, so a Counting can live on the stack: a drop to zero deletes
    // nothing.
    void ioReceiverGrab_() override { ++grabs; }
    void ioReceiverDrop_() override { ++drops; }
    int told = 0, grabs = 0, drops = 0;
};

// A file anchor of the test over a tiny image.
class Anchor : public ImfAnchor_File {
public:
    Anchor()
    {
        ImfNode::props().bag()->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), IgcXY(4, 4)));
        ImfNode::props().bag()->set(
            new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), IrsPixelType(Irs::RGB)));
    }
    int tileRun(ImfTile& t, IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter) override
    {
        // Gives the tile a raster of exactly the spec it asks for and sets no pixel values.
        t.ras(t.rasSpec());
        return 0;
    }
    IgcSmartPointer<ImfNode> clone_() const override { return nullptr; }
};

TEST(ImfFile_TileSaver, TheRootIsAReceiverAndAFourthReceiverIsRefused)
{
    IgcSmartPointer<Root> const root = new Root;
    IgcSmartPointer<Anchor> const anchor = new Anchor;
    anchor->freeze();
    IgcSmartPointer<ImfTile> const tile =
        ImfTileAddr(ImfTileAddrSpatial(1.0, IgcUnitSquare(0, 0), IgcXY(128, 128)), anchor.get(),
                    IrsPixelType(Irs::RGB), ImfTileAddr::EncodingNone)
            .findCreate();
    ASSERT_TRUE(tile);
    // Baselines are taken once the tile exists, because the anchor, tile and smart pointers
    // already hold references. The checks below compare differences, not absolute counts.
    int32_t const rootHard = root->hardCount();
    int32_t const rootSoft = root->softCount();
    int32_t const tileSoft = tile->softCount();
    // Declared outside the inner block so that they outlive the saver, which still tells and drops
    // its receivers while it is being destroyed.
    Counting two, three, four;
    {
        IgcSmartPointer<ImfFile_TileSaver> const saver = new ImfFile_TileSaver(root.get(), tile.get());
        EXPECT_EQ(saver->root(), root.get());
        EXPECT_EQ(saver->tile(), tile.get());
        // The root fills the first receiver place by construction, so two and three are the last
        // that fit and four is one too many. The saver adds one hard and one soft reference to the
        // root, and one soft reference to the tile.
        EXPECT_TRUE(saver->test_hasReceiver(root.get()));
        EXPECT_EQ(root->hardCount(), rootHard + 1);
        EXPECT_EQ(root->softCount(), rootSoft + 1);
        EXPECT_EQ(tile->softCount(), tileSoft + 1);

        saver->addReceiver(&two);
        saver->addReceiver(&three);
        try {
            saver->addReceiver(&four);
            ADD_FAILURE() << "a fourth receiver was taken";
        } catch (IgcEx_LogicError* e) {
            // The exception is thrown as a pointer, so the catch has to adopt its reference; hold
            // releases it at the end of the block, after what() has been read.
            IgcSmartPointerConst<IgcException> const hold = IgcAdopt(e);
            EXPECT_STREQ(e->what(), "Internal Logic Error: too many receivers for IgcIoRequest");
        }
        // The refusal happens before any bookkeeping: four is neither listed nor grabbed, and so
        // must not be told or dropped later either.
        EXPECT_FALSE(saver->test_hasReceiver(&four));
        EXPECT_EQ(four.grabs, 0);
        EXPECT_EQ(two.grabs, 1);
    }
    // Never finished: every receiver hears a failure once and is let go.
    EXPECT_EQ(root->states, std::vector<int>({IgcIoRequest::CompletedFailure}));
    EXPECT_TRUE(root->completed.empty());
    EXPECT_EQ(two.told + three.told, 2);
    EXPECT_EQ(two.drops + three.drops, 2);
    EXPECT_EQ(four.told + four.drops, 0);
    EXPECT_EQ(root->hardCount(), rootHard);
    EXPECT_EQ(root->softCount(), rootSoft);
    EXPECT_EQ(tile->softCount(), tileSoft);
}

TEST(ImfFile_TileSaver, AWriteThatSucceededReachesTheRootsCompletion)
{
    IgcSmartPointer<Root> const root = new Root;
    IgcSmartPointer<ImfFile_TileSaver> const saver = new ImfFile_TileSaver(root.get(), nullptr);
    // notifyDone settles the final state from the current one: Issued becomes CompletedSuccess,
    // whereas the saver in the test above, destroyed without being issued, reported
    // CompletedFailure. The tile may be null because only the notice path is exercised.
    saver->state(IgcIoRequest::Issued);
    saver->notifyDone();
    EXPECT_EQ(root->states, std::vector<int>({IgcIoRequest::CompletedSuccess}));
    EXPECT_EQ(root->completed, std::vector<ImfFile_TileSaver*>({saver.get()}));
}

TEST(ImfFile_TileSaver, ADestroyedRootIsNeitherGrabbedNorReleased)
{
    // The soft pointer keeps the object's memory after its last hard reference goes, which is why
    // its counts and recorded states can still be read below.
    IgcSoftPointer<Root> zombie;
    {
        IgcSmartPointer<Root> const root = new Root;
        zombie = root.get();
    }
    ASSERT_TRUE(zombie.isZombie());
    int32_t const hard = zombie->hardCount();
    {
        IgcSmartPointer<ImfFile_TileSaver> const saver = new ImfFile_TileSaver(zombie.get(), nullptr);
        // No hard reference is added to a root that is already destroyed, so none may be given
        // back at the end. The root is told of the failure all the same.
        EXPECT_EQ(zombie->hardCount(), hard);
    }
    EXPECT_EQ(zombie->hardCount(), hard);
    EXPECT_EQ(zombie->states, std::vector<int>({IgcIoRequest::CompletedFailure}));
}

// The saver's soft reference may be all that keeps a root destroyed before
// the saver was made: the root still hears the request's end, and goes
// after it.
TEST(ImfFile_TileSaver, ADestroyedRootHeldOnlyByTheSaverHearsTheEndBeforeItGoes)
{
    // No workers, so that the scheduler takes the node apart only when the
    // test steps it; the count is the process's, and goes back for the tests
    // after this one (a save run later in the process would wait for ever).
    struct Module {
        // The initialiser reads the old worker count before the body sets it to zero; swapping the
        // two would save zero and restore nothing.
        Module() : workersBefore(IgcWork__::SchedulerSafe().numWorkers())
        {
            IgcWork__::SchedulerSafe().numWorkers(0);
            ImfCore::Grab();
        }
        // As module is the first local of the test, it is destroyed last, after the saver and the
        // soft pointer. The count is restored even when an ASSERT leaves the test early.
        ~Module()
        {
            IgcWork__::SchedulerSafe().numWorkers(workersBefore);
            ImfCore::Drop();
        }
        int const workersBefore;
    } const module;
    // The results live outside the root so that they can be read after it has gone.
    struct Seen {
        std::vector<int> states;
        bool gone = false;
    } seen;
    class Mortal : public Root {
    public:
        explicit Mortal(Seen& s) : seen_(s) {}
        ~Mortal() override { seen_.gone = true; }
        void notifyDone_(IgcIoRequest* r) override
        {
            // Catches the wrong order: had the saver released its soft reference before telling
            // the root, gone would already be true here.
            EXPECT_FALSE(seen_.gone);
            seen_.states.push_back(r->state());
        }

    private:
        Seen& seen_;
    };
    IgcSmartPointer<ImfFile_TileSaver> saver;
    {
        IgcSmartPointer<Mortal> root = new Mortal(seen);
        // The soft reference must exist before the hard one is cleared on the next line, or
        // nothing would keep the object for the saver to be built on.
        IgcSoftPointer<Mortal> const soft = root.get();
        root = nullptr;
        // The scheduler takes the destroyed node apart and lets go of it.
        while (IgcWork__::SchedulerSafe().maybeMessage() != 0) {
        }
        ASSERT_TRUE(soft.isZombie());
        // One means that soft is the sole holder once the scheduler has let go. The saver then
        // adds its own reference, and when soft leaves at the end of this block the saver's is the
        // last.
        ASSERT_EQ(soft->softCount(), 1);
        saver = new ImfFile_TileSaver(soft.get(), nullptr);
    }
    EXPECT_FALSE(seen.gone);
    // Dropping the unfinished saver first reports the failure and then releases the last soft
    // reference, which runs the root's destructor.
    saver = nullptr;
    EXPECT_TRUE(seen.gone);
    EXPECT_EQ(seen.states, std::vector<int>({IgcIoRequest::CompletedFailure}));
}

// A disk cache that says when it goes.
class Cache : public ImfFile_TileToDisk {
public:
    // The flag belongs to the test and must outlive the cache, since the destructor writes to it.
    Cache(double minScale, bool alpha, bool& gone) : ImfFile_TileToDisk(minScale, alpha), gone_(gone) {}
    ~Cache() override { gone_ = true; }

private:
    bool& gone_;
};

TEST(ImfFile_TileToDisk, ConstructedEmptyWithTheEngineTileSize)
{
    struct Case {
        double minScale;
        bool alpha;
    };
    for (Case c : {Case{0.25, true}, Case{1.0, false}}) {
        ImfFile_TileToDisk::Ptr const t = new ImfFile_TileToDisk(c.minScale, c.alpha);
        EXPECT_EQ(t->tileDim(), IgcXY(ImfCore::TileSize_.load(), ImfCore::TileSize_.load()));
        EXPECT_EQ(t->tileScale(), 1.0);
        EXPECT_EQ(t->cacheMinScale(), c.minScale);
        EXPECT_EQ(t->doAlpha(), c.alpha);
        EXPECT_EQ(t->test_entries(), 0);
        EXPECT_FALSE(t->test_hasSideFile());
    }
}

TEST(ImfFile_TileToDisk, HeldByTwoPendingRequestsItGoesAfterTheSecondEnds)
{
    bool gone = false;
    auto* const cache = new Cache(0.5, false, gone);
    // A new cache starts as Floating, not as one owned reference. The first addReceiver takes it
    // over, so two requests make a count of 2, not 3, and the raw pointer has nothing to release.
    EXPECT_EQ(cache->refCount(), IgcRefCount::Floating);
    IgcSmartPointer<IgcFileRequest> const a = IgcFileRequest::Create();
    IgcSmartPointer<IgcFileRequest> const b = IgcFileRequest::Create();
    a->addReceiver(cache);
    b->addReceiver(cache);
    EXPECT_EQ(cache->refCount(), 2);
    a->state(IgcIoRequest::Issued);
    a->notifyDone();
    EXPECT_FALSE(gone);
    EXPECT_EQ(cache->refCount(), 1);
    // The second request ends from Pending instead of Issued, showing that the receiver is let go
    // from either state. After this notifyDone the cache pointer dangles, so only gone may be
    // read.
    b->state(IgcIoRequest::Pending);
    b->notifyDone();
    EXPECT_TRUE(gone);
}

TEST(ImfFile_TileToDisk, AnOwnerAndARequestShareIt)
{
    bool gone = false;
    {
        ImfFile_TileToDisk::Ptr const owner = new Cache(0.5, true, gone);
        IgcSmartPointer<IgcFileRequest> const r = IgcFileRequest::Create();
        r->addReceiver(owner.get());
        // Two holders: the owner pointer and the request. Finishing the request gives back its
        // share only, and the cache goes when owner leaves the block.
        EXPECT_EQ(owner->refCount(), 2);
        r->state(IgcIoRequest::Issued);
        r->notifyDone();
        EXPECT_EQ(owner->refCount(), 1);
        EXPECT_FALSE(gone);
    }
    EXPECT_TRUE(gone);
}

TEST(ImfMsg_SaveProgress, FractionDoneIsSavedOverToSaveWithinZeroAndOne)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double toSave, thisSave, saved, fraction;
    };
    // Columns are toSave, thisSave, saved and the expected fraction. 100 / 400 gives 0.25, 500 /
    // 400 is held to 1.0 and -10 / 400 to 0.0. A total that is zero, negative or NaN gives 0.0, as
    // does a NaN saved count. The fourth row has thisSave 100 yet expects 1.0, so thisSave plays
    // no part.
    Case const cases[] = {
        {400, 100, 100, 0.25}, {400, 400, 400, 1.0}, {400, 0, 0, 0.0},  {400, 100, 500, 1.0},
        {400, 0, -10, 0.0},    {0, 0, 10, 0.0},      {-5, 0, 10, 0.0},  {nan, 0, 10, 0.0},
        {400, 0, nan, 0.0},
    };
    IgcSmartPointer<Anchor> const anchor = new Anchor;
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.toSave) + " " + std::to_string(c.saved));
        ImfMsg_SaveProgress const m(anchor.get(), c.toSave, c.thisSave, c.saved);
        EXPECT_EQ(m.anchor(), anchor.get());
        EXPECT_EQ(m.pixelsThisSave(), c.thisSave);
        EXPECT_EQ(m.fractionDone(), c.fraction);
    }
}

TEST(ImfMsg_Save, NoticesHoldTheirAnchorAndFailureWhileTheyLive)
{
    IgcSmartPointer<Anchor> const anchor = new Anchor;
    int32_t const hard = anchor->hardCount();
    IgcSmartPointer<IgcException> const ex(new IgcEx_LogicError("save refused", IGC_WHERE));
    {
        ImfMsg_SaveDone const failed(anchor.get(), ex);
        ImfMsg_SaveDone const ok(anchor.get(), nullptr);
        ImfMsg_SaveProgress const p(anchor.get(), 10, 5, 2);
        // Each of the three notices holds the anchor by one hard reference. The exception counts
        // 2, for ex and failed; the notice built with a null exception is the one that reports
        // success.
        EXPECT_EQ(anchor->hardCount(), hard + 3);
        EXPECT_EQ(ex->refCount(), 2);
        EXPECT_FALSE(failed.succeeded());
        EXPECT_EQ(failed.exception().get(), ex.get());
        EXPECT_TRUE(ok.succeeded());
        EXPECT_EQ(ok.anchor(), anchor.get());
    }
    EXPECT_EQ(anchor->hardCount(), hard);
    EXPECT_EQ(ex->refCount(), 1);
}

TEST(ImfFileLoad, SettingsAndLocksMadeAtLoad)
{
    EXPECT_EQ(ImfAnchor_File::TileToDiskThreshold_, 8388608);
    // The getter reads the live setting, so this check needs a process in which the setter has not
    // run yet.
    EXPECT_EQ(ImfFile_TileToDiskThreshold(), 8388608);
    EXPECT_FALSE(ImfAnchor_File::NeedRandomAccess_);
    EXPECT_FALSE(ImfFile_NeedRandomAccess());
    // A later setting changes the getter, not the copy taken at load.
    ImfFile_TileToDiskThreshold(1000);
    ImfFile_NeedRandomAccess(true);
    EXPECT_EQ(ImfFile_TileToDiskThreshold(), 1000);
    EXPECT_TRUE(ImfFile_NeedRandomAccess());
    EXPECT_EQ(ImfAnchor_File::TileToDiskThreshold_, 8388608);
    EXPECT_FALSE(ImfAnchor_File::NeedRandomAccess_);

    for (IgcMutex_Static__* m : {&ImfAnchor_File::TnMutex__}) {
        EXPECT_FALSE(m->isNestable());
        m->lock();
        // A mutex that does not nest refuses even the thread that holds it. The later tryLock
        // succeeds and therefore needs an unlock of its own.
        EXPECT_FALSE(m->tryLock());
        m->unlock();
        EXPECT_TRUE(m->tryLock());
        m->unlock();
    }
    // The secondary cache's class lock nests: a queue step may run inside
    // another on one thread.
    IgcMutex_Static__& q = ImfFileSecondary::Lock_;
    EXPECT_TRUE(q.isNestable());
    q.lock();
    // On a nesting lock the same thread gets in again and the depth rises to 2, so it takes two
    // unlocks before heldBySelf is false.
    EXPECT_TRUE(q.tryLock());
    EXPECT_EQ(2, q.depth());
    q.unlock();
    q.unlock();
    EXPECT_FALSE(q.heldBySelf());
    EXPECT_TRUE(ImfFileSecondary::L_Q.isEmpty());
    EXPECT_EQ(20, ImfFileSecondary::Test_SecondaryLimitFiles());
    EXPECT_EQ(50 * 1024 * 1024, ImfFileSecondary::Test_SecondaryLimitBytes());
}

}  // namespace
