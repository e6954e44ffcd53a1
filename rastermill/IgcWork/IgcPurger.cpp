#include "IgcWork/IgcPurger.h"

#include "Igc/IgcHeap.h"
#include "Igc/IgcMemoryStats.h"
#include "Igc/IgcResourceAccounting.h"
#include "IgcWork/IgcCache.h"
#include "IgcWork/IgcPriRank.h"
#include "IgcWork/IgcWork_Config.h"
#include "IgcWorkLink_.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {
// Set while this thread runs a purging round: the round's own purges report
// completion, and must not start another round under the outer lock.
thread_local bool InRound_ = false;

class RoundFlag {
public:
    RoundFlag() noexcept : was_(InRound_) { InRound_ = true; }
    ~RoundFlag() { InRound_ = was_; }

private:
    bool was_;
};

using Locker = IgcLocker<IgcMutex_Static__>;
}  // namespace

class IgcPurger_Static::AllShards {
public:
    explicit AllShards(IgcPurger_Static const& p) noexcept : p_(p) { lock(); }
    ~AllShards()
    {
        if (held_)
            unlock();
    }
    void lock() noexcept
    {
        for (Shard const& s : p_.shards_)
            s.lock.lock();
        held_ = true;
    }
    void unlock() noexcept
    {
        for (int i = Shards - 1; i >= 0; --i)
            p_.shards_[i].lock.unlock();
        held_ = false;
    }

private:
    IgcPurger_Static const& p_;
    bool held_ = false;
};

int IgcPurger_Static::L_lowestA() const
{
    IgcWorkCmp const cmp;
    int best = -1;
    for (int i = 0; i < Shards; ++i) {
        // Each top's key brought up to a raise made without the lock, until
        // the top holds the key it has: no key below is above its own.
        IgcCacheable* t = shards_[i].pq.topA();
        for (; t != nullptr && t->L_foldRaise_(); t = shards_[i].pq.topA())
            t->NodeA::siftDown(cmp);
        if (t == nullptr)
            continue;
        // Strictly below the best so far: ties go to the lower shard.
        if (best < 0 || !cmp(*static_cast<IgcCacheable::NodeA const*>(shards_[best].pq.topA()),
                             *static_cast<IgcCacheable::NodeA const*>(t)))
            best = i;
    }
    return best;
}

IgcPurger_Static& ThePurger()
{
    // Never destroyed: queued objects and purging threads may outlive main.
    static IgcPurger_Static* const purger = new IgcPurger_Static();
    return *purger;
}

double IgcPurger_Static::CacheLimitKB(int64_t memKB, int giveback) noexcept
{
    // Signed: a small machine must not wrap to a limit that never purges.
    double const limit = static_cast<double>(memKB - giveback / 1024) * 0.5;
    return limit > 8192.0 ? limit : 8192.0;
}

int IgcPurger_Static::FadeStepFor(double fade) noexcept
{
    double const v = std::trunc(268435456.0 / (fade / 1024.0) * 256.0);
    if (std::isnan(v))
        return 0;
    constexpr double Lo = std::numeric_limits<int>::min();
    constexpr double Hi = std::numeric_limits<int>::max();
    return v < Lo ? std::numeric_limits<int>::min() : v > Hi ? std::numeric_limits<int>::max() : static_cast<int>(v);
}

int64_t IgcPurger_Static::CgroupLimitKB(char const* procSelfCgroup, char const* root)
{
    // Unified hierarchy: the line "0::<path>" names the group.
    std::ifstream in(procSelfCgroup);
    std::string line, path;
    while (std::getline(in, line)) {
        if (line.rfind("0::", 0) == 0) {
            path = line.substr(3);
            break;
        }
    }
    if (path.empty())
        return 0;
    // The tightest limit of the group and its ancestors.
    int64_t best = 0;
    for (;;) {
        std::ifstream f(std::string(root) + (path == "/" ? "" : path) + "/memory.max");
        std::string v;
        if (f >> v && v != "max") {
            char* end = nullptr;
            unsigned long long const bytes = std::strtoull(v.c_str(), &end, 10);
            if (end != v.c_str() && *end == '\0') {
                int64_t const kb = static_cast<int64_t>(std::min<unsigned long long>(bytes / 1024, INT64_MAX));
                if (best == 0 || kb < best)
                    best = kb;
            }
        }
        if (path == "/" || path.empty())
            break;
        std::size_t const slash = path.find_last_of('/');
        path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    }
    return best;
}

int64_t IgcPurger_Static::StartupMemoryKB()
{
    int64_t m = 0;
    try {
        m = IgcInitialMemoryStats().memoryKB();
    } catch (IgcException* e) {
        // No figures: the limit falls to its floor.
        IgcAdopt(e);
    }
    int64_t const cg = CgroupLimitKB();
    if (cg > 0 && cg < m)
        m = cg;
    return m;
}

IgcPurger_Static::IgcPurger_Static()
    : appMemGiveback_(IgcWork_AppMemGivebackDefault()),
      kMemMax_(CacheLimitKB(StartupMemoryKB(), IgcWork_AppMemGivebackDefault())),
      priFadePurge_(-274877906944.0),  // -2^38 bytes
      fadeStep_(-256)
{
    for (Shard& sh : shards_)
        sh.lock.initNonStatic();
    outerLock_.initNonStatic();
}

IgcPurger_Static::~IgcPurger_Static() = default;

void IgcPurger_Static::priFadePurge(double fade) noexcept
{
    priFadePurge_.store(fade, std::memory_order_relaxed);
    fadeStep_.store(FadeStepFor(fade), std::memory_order_relaxed);
}

// ---- start and stop

IgcPurger_Static::AllocatorSettings IgcPurger_Static::AllocatorSettingsFor(int workers) noexcept
{
    // The system allocator gives each new thread an arena of its own, and a
    // block freed by another thread goes back to the arena that made it: a
    // pipeline's tiles, made on one worker and purged on another, leave
    // every arena with its own high-water mark of free blocks that the
    // limit does not see (a third of the process at 22 workers). With more
    // workers than the heap has sub-heaps, one arena for each sub-heap keeps
    // what is held near what is counted (with few, sharing costs more than
    // it saves).
    //
    // An arena's heap grows by what each allocation lacks, a tile at a
    // time, and every growth is an mprotect, which holds the address
    // space's lock against the page faults of every other worker: a 5000 x
    // 5000 save at 22 workers made about 1300 of them and its workers
    // waited 250 to 350 ms in them, most of them in the save's first
    // third, while every arena grows to what the pipeline holds (the first
    // tile was written 35 to 150 ms after the save began). The allocator's
    // top pad makes a new heap that much larger at once (address space:
    // pages become resident only when used), so 8 MiB covers such a save's
    // share of an arena in one step. The pad is also what a trimmed heap
    // keeps free at its top, which would hold up to 8 MiB in every arena:
    // it is set back once the workers have made their arenas.
    //
    // Setting the pad also fixes the size from which a block is mapped by
    // itself, which the allocator would otherwise raise to the largest block
    // it has unmapped: left at 128 KiB it would map every tile of four
    // 16-bit channels, and unmap it, for good. 1 MiB keeps every tile and
    // its assemblies in the arenas, as the raised size would.
    //
    // Every arena's free blocks still wander up on their own with two
    // workers and more (a block freed goes back to its arena, and only its
    // threads reuse it): large blocks a worker cannot keep are shared
    // between all the workers.
    if (workers > IgcHeap::MaxHeaps)
        return AllocatorSettings{IgcHeap::MaxHeaps, std::size_t{8} << 20, std::size_t{1} << 20, true};
    AllocatorSettings a;
    a.shareLargeBlocks = workers > 1;
    return a;
}

void IgcPurger_Static::startup(int workers)
{
    // Set before the workers start.
    AllocatorSettings const a = AllocatorSettingsFor(workers);
    IgcHeap::ShareLargeBlocks(a.shareLargeBlocks);
    if (a.arenas > 0)
        mallopt(M_ARENA_MAX, a.arenas);
    if (a.mapFromBytes > 0)
        mallopt(M_MMAP_THRESHOLD, int(a.mapFromBytes));
    if (a.firstHeapBytes > 0) {
        mallopt(M_TOP_PAD, int(a.firstHeapBytes));
        firstHeapWaits_.store(workers, std::memory_order_release);
    }
    workers_ = workers;
    state_.store(Running, std::memory_order_relaxed);
    priority(1);  // BelowNormal
    if (workers != 0 && havePurgerThread() && !threadStarted_.load(std::memory_order_relaxed)) {
        if (start())
            threadStarted_.store(true, std::memory_order_release);
    }
}

intptr_t IgcPurger_Static::start_()
{
    for (;;) {
        sem_.wait();
        if (state_.load(std::memory_order_relaxed) == Stopping)
            return 0;
        maybePurge__();
    }
}

namespace {
constexpr int DefaultTopPad_ = 128 * 1024;  // the allocator's own (mallopt(3))
}  // namespace

void IgcPurger_Static::workerAllocated() noexcept
{
    // A thread takes its arena at its first allocation, and the arenas are
    // all there once every worker has one: new ones, up to the count, were
    // made large. A worker that never started leaves the pad raised until
    // the stop.
    int n = firstHeapWaits_.load(std::memory_order_acquire);
    while (n > 0 && !firstHeapWaits_.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) {
    }
    if (n == 1)
        mallopt(M_TOP_PAD, DefaultTopPad_);
}

void IgcPurger_Static::shutdown()
{
    if (firstHeapWaits_.exchange(0, std::memory_order_acq_rel) > 0)
        mallopt(M_TOP_PAD, DefaultTopPad_);
    state_.store(Stopping, std::memory_order_relaxed);
    if (threadStarted_.load(std::memory_order_acquire)) {
        sem_.post();
        reap();
        threadStarted_.store(false, std::memory_order_release);
    }
    state_.store(Stopped, std::memory_order_relaxed);
    flush();
    // No workers left to share blocks between.
    IgcHeap::ShareLargeBlocks(false);
}

void IgcPurger_Static::flush()
{
    // The queues' references are released, after both locks, so that a
    // stopped module leaks nothing.
    std::vector<IgcCacheable*> held;
    {
        Locker outer(outerLock_);
        for (Shard& sh : shards_) {
            Locker q(sh.lock);
            for (auto* list : {&sh.pq.incomingB_, &sh.pq.sortedB_}) {
                while (IgcCacheable* c = list->removeHead()) {
                    c->L_foldRaise_();
                    c->inIncomingB_.store(0, std::memory_order_relaxed);
                    c->NodeA::parent = nullptr;
                    c->NodeA::left = nullptr;
                    c->NodeA::right = nullptr;
                    c->NodeA::count = 0;
                    c->L_syncMirror_();
                    held.push_back(c);
                }
            }
            sh.pq.heapA_.right = nullptr;
            while (IgcCacheable* const c = sh.onePassHead) {
                L_onePassUnlink_(sh, c);
                c->onePassListed_.store(IgcCacheable::OnePassOff_, std::memory_order_relaxed);
                held.push_back(c);
            }
        }
    }
    onePassBytes_.store(0, std::memory_order_relaxed);
    for (IgcCacheable* c : held)
        c->delSoftRef();
}

// ---- one-pass results

void IgcPurger_Static::L_onePassLink_(Shard& sh, IgcCacheable* c, int64_t bytes) noexcept
{
    c->onePassEntryBytes_ = bytes;
    // Drawn under the shard's lock: each part stays in number order.
    c->onePassSeq_ = onePassSeq_.fetch_add(1, std::memory_order_relaxed);
    c->onePassNext_ = nullptr;
    c->onePassPrev_ = sh.onePassTail;
    (sh.onePassTail != nullptr ? sh.onePassTail->onePassNext_ : sh.onePassHead) = c;
    sh.onePassTail = c;
    c->onePassLinked_.store(1, std::memory_order_relaxed);
    sh.onePassHeadSeq.store(sh.onePassHead->onePassSeq_, std::memory_order_relaxed);
}

void IgcPurger_Static::L_onePassUnlink_(Shard& sh, IgcCacheable* c) noexcept
{
    (c->onePassPrev_ != nullptr ? c->onePassPrev_->onePassNext_ : sh.onePassHead) = c->onePassNext_;
    (c->onePassNext_ != nullptr ? c->onePassNext_->onePassPrev_ : sh.onePassTail) = c->onePassPrev_;
    c->onePassNext_ = nullptr;
    c->onePassPrev_ = nullptr;
    c->onePassLinked_.store(0, std::memory_order_relaxed);
    sh.onePassHeadSeq.store(sh.onePassHead != nullptr ? sh.onePassHead->onePassSeq_ : ~uint64_t{0},
                            std::memory_order_relaxed);
}

bool IgcPurger_Static::L_onePassRemove_(Shard& sh, IgcCacheable* c) noexcept
{
    if (c->onePassLinked_.load(std::memory_order_relaxed) == 0)
        return false;
    L_onePassUnlink_(sh, c);
    c->X_onePassUncount_();
    return true;
}

void IgcPurger_Static::onePassAdd(IgcCacheable* c, int64_t bytes)
{
    bool relinked;
    {
        Shard& sh = shardOf_(c);
        Locker q(sh.lock);
        c->onePassPri_ = c->purgePri();
        // Cheapest of all: below speculative work, for ordinary rounds too.
        c->L_addTouchPurgeQ(IgcPri(), false);
        // Still linked where a take-up left it: the newest now, with the
        // list's reference it holds.
        relinked = c->onePassLinked_.load(std::memory_order_relaxed) != 0;
        if (relinked)
            L_onePassUnlink_(sh, c);
        else
            c->addSoftRef();  // the list's
        L_onePassLink_(sh, c, bytes);
        c->onePassListed_.store(IgcCacheable::OnePassListed_ | static_cast<uint64_t>(bytes) << 8,
                                std::memory_order_release);
    }
    onePassBytes_.fetch_add(bytes, std::memory_order_relaxed);
    onePassTrim();
}

bool IgcPurger_Static::onePassRemove(IgcCacheable* c)
{
    bool found;
    {
        Shard& sh = shardOf_(c);
        Locker q(sh.lock);
        found = L_onePassRemove_(sh, c);
    }
    if (found)
        c->delSoftRef();
    return found;
}

void IgcPurger_Static::onePassTakenUp(IgcCacheable* c)
{
    c->X_onePassTakenUp_();
}

void IgcPurger_Static::onePassTrim()
{
    if (InRound_ || IgcCache::InStateLock())
        return;
    for (;;) {
        // Within the allowance, as nearly every release leaves it (whoever
        // adds bytes past it trims after adding them).
        if (onePassWithin_())
            return;
        // The shard whose head is the oldest, as the heads' numbers read.
        int oldest = -1;
        uint64_t best = ~uint64_t{0};
        for (int i = 0; i < Shards; ++i) {
            uint64_t const q = shards_[i].onePassHeadSeq.load(std::memory_order_relaxed);
            if (q < best) {
                best = q;
                oldest = i;
            }
        }
        if (oldest < 0)
            return;
        IgcCacheable* h = nullptr;
        bool counted = false, released = false, detached = false;
        {
            Shard& sh = shards_[oldest];
            Locker q(sh.lock);
            if (onePassWithin_())
                return;
            // Taken off since it was read: look again.
            if (sh.onePassHead == nullptr)
                continue;
            h = sh.onePassHead;
            int64_t const bytes = h->onePassEntryBytes_;
            L_onePassUnlink_(sh, h);
            counted = h->X_onePassUncount_();
            if (counted) {
                onePassTrimmedBytes_.fetch_add(bytes, std::memory_order_relaxed);
                // A result taken up again (its hard count came back) is
                // someone's again: only a still released one goes.
                released = h->isDead() && h->onePass();
                // A work node's purge is only sent (its message decides), so
                // it needs no round kept out: off the list and the queues in
                // one take of the lock.
                detached = released && h->purgedByMessage_ && onePassFirstLook_(h) && L_detach(h);
            }
        }
        // Taken up since its listing: only the list's reference goes.
        if (!counted) {
            h->delSoftRef();
            continue;
        }
        if (released) {
            Locker outer(outerLock_, !h->purgedByMessage_);
            OnePassOutcome const out = h->purgedByMessage_ ? (detached ? onePassPurgeDetached_(h) : Kept)
                                                           : onePassPurgeReleased_(h);
            if (out == TakenUp)
                h->X_addTouchPurgeQ(h->onePassPri_, true);
            else if (out == Purged) {
                onePassPurges_.fetch_add(1, std::memory_order_relaxed);
                onePassTrimmed_(h->onePassKey());
            }
        } else {
            // Taken up or kept since: its purge priority comes back.
            h->X_addTouchPurgeQ(h->onePassPri_, false);
        }
        h->delSoftRef();  // the list's
    }
}

bool IgcPurger_Static::onePassFirstLook_(IgcCacheable const* c) noexcept
{
    // Stuck or running: it stays on its queue. Taken off, it would stay
    // cached on none, since its unstick does not queue a released result.
    // Read without the state lock, which keeps no lock-free stick out
    // either: the decision is the gated one after, and what is stuck
    // between the two goes back on the queue.
    return c->stickyCount() == 0 && c->X_stateNow() != IgcCacheable::Running;
}

IgcPurger_Static::OnePassOutcome IgcPurger_Static::onePassPurgeReleased_(IgcCacheable* c)
{
    if (!onePassFirstLook_(c))
        return Kept;
    bool queued;
    {
        Locker q(queueLock(c));
        queued = L_detach(c);
    }
    return queued ? onePassPurgeDetached_(c) : Kept;
}

IgcPurger_Static::OnePassOutcome IgcPurger_Static::onePassPurgeDetached_(IgcCacheable* c)
{
    OnePassOutcome out = Kept;
    if (c->purgedByMessage_) {
        // A work node's purge message decides under the node's state lock
        // and a stick gate, in the node's own context, where a run is seen
        // pending: stuck, running or held again since, it balks and comes
        // back on the queues (at its last unstick, its run's end, or with
        // its priority from before the listing). Held again already, it
        // stays now.
        if (!c->isDead()) {
            out = TakenUp;
        } else {
            RoundFlag round;
            purges_.fetch_add(1, std::memory_order_relaxed);
            c->onePassPurge_.store(1, std::memory_order_relaxed);
            c->purgeAsync();
            out = Purged;
        }
    } else {
        RoundFlag round;
        // Checked again with the purge under the state lock: a lookup that
        // revived it since keeps it (its holder sticks it, which the gate
        // orders before or after this, before reading). A work node's purge
        // runs later and checks once more.
        IgcCacheable::StateHold hold(*c);
        IgcCacheable::StickGate gate(*c);
        if (!c->isDead()) {
            out = TakenUp;
        } else if (c->stickyCount() == 0 && !c->L_isRunning()) {
            purges_.fetch_add(1, std::memory_order_relaxed);
            c->onePassPurge_.store(1, std::memory_order_relaxed);
            c->purgeAsync();
            out = Purged;
        } else {
            out = Stranded;
        }
    }
    // Stuck since the test above: back where its unstick finds it.
    if (out == Stranded) {
        c->X_requeueCached(c->purgePri());
        out = Kept;
    }
    c->delSoftRef();  // the queue's reference
    return out;
}

void IgcPurger_Static::onePassTrimmed_(uint64_t key) noexcept
{
    if (key == 0)
        return;
    int const i = TrimmedSlot_(key);
    trimmedMark_[i].store(TrimmedKB_() - onePassMaxKB(), std::memory_order_relaxed);
    trimmedKey_[i].store(key, std::memory_order_relaxed);
    IgcCacheable::OnePassTrimSeen_.store(1, std::memory_order_relaxed);
}

void IgcPurger_Static::forgetTrimmed_() noexcept
{
    for (auto& k : trimmedKey_)
        k.store(0, std::memory_order_relaxed);
}

void IgcPurger_Static::onePassRunning(uint64_t key) noexcept
{
    // Plain loads and stores: a slot torn by a racing trim at worst misses
    // or miscounts one result, which the next ones asked for again mend.
    int const i = TrimmedSlot_(key);
    if (trimmedKey_[i].load(std::memory_order_relaxed) != key)
        return;
    trimmedKey_[i].store(0, std::memory_order_relaxed);
    onePassReasked_.fetch_add(1, std::memory_order_relaxed);
    if (onePassFixed())
        return;
    double const cur = onePassMaxKB_.load(std::memory_order_relaxed);
    // The allowance that would have kept it: the one it was trimmed under
    // and what the trim has taken since, which the list would have held
    // too (it holds its allowance, whatever comes and goes).
    double const need = TrimmedKB_() - trimmedMark_[i].load(std::memory_order_relaxed);
    // Kept by what the allowance has grown to since (its neighbours come
    // back a row late).
    if (need <= cur)
        return;
    // A few results a long way apart come back at any allowance; a step
    // needs a share of what was trimmed since the last one.
    int const again = stepReasked_.load(std::memory_order_relaxed) + 1;
    int const trimmed = onePassPurges() - stepPurges_.load(std::memory_order_relaxed);
    stepNeedKB_[(again - 1) % StepNeeds].store(need, std::memory_order_relaxed);
    // Past the first step, twice as many: at many workers the save's first
    // rows, still being made again after it, came back in a burst that grew
    // the allowance by a fifth or more and kept nothing later.
    double const floor = onePassFloorKB_.load(std::memory_order_relaxed);
    int const atLeast = cur <= floor ? OnePassStepMin : 2 * OnePassStepMin;
    if (again < atLeast || again * OnePassStepShare < trimmed) {
        stepReasked_.store(again, std::memory_order_relaxed);
        return;
    }
    stepReasked_.store(0, std::memory_order_relaxed);
    stepPurges_.store(onePassPurges(), std::memory_order_relaxed);
    // The need that would have kept all but a OnePassStepShare-th of them
    // (the share of remade results a step tolerates): with many workers a
    // few results come back late, out of turn, and the largest need of a
    // step was one of those often enough to grow the allowance by a third
    // more than the working set.
    int const n = std::min(again, StepNeeds);
    double needs[StepNeeds];
    for (int k = 0; k < n; ++k)
        needs[k] = stepNeedKB_[k].load(std::memory_order_relaxed);
    std::nth_element(needs, needs + n / OnePassStepShare, needs + n, std::greater<double>());
    double const most = needs[n / OnePassStepShare];
    // Straight to what they needed: a fixed factor overshoots by up to
    // itself, and each smaller step costs the results made again meanwhile.
    // From the floor an eighth more: that step lands while the save's first
    // rows, trimmed under the floor, are still being made again, each
    // remade result pushing a neighbour out in turn; at exactly their need
    // this goes on for many rows and grows the allowance twice more (30, 35,
    // then 38 MB at 10 000 pixels wide, one worker), and an eighth past it
    // (the share of remade results a step tolerates) ends it at once.
    // A later step goes an eighth further at most: bursts of the save's
    // first rows made again at many workers asked for up to 47 MB where the
    // rest of the save needed 30 (10 000 pixels wide, 22 workers); a need
    // that lasts grows it again.
    double const next = std::min(onePassCapKB(), cur <= floor ? most + most / OnePassStepShare
                                                              : std::min(most, cur + cur / OnePassStepShare));
    if (next > cur)
        onePassMaxKB_.store(next, std::memory_order_relaxed);
}

bool IgcPurger_Static::onePassPurgeAtOnce(IgcCacheable* c)
{
    if (InRound_ || IgcCache::InStateLock())
        return false;  // listed instead: the next release trims it
    // An allowance as large as the cache keeps every result cached.
    if (onePassMaxKB() >= kMemMax())
        return false;
    // Stuck by somebody: off the queue now it would stay cached on none (a
    // released result is not queued again), so it is listed. A first look
    // without the lock: the purge decides behind a gate.
    if (c->stickyCount() > 0 || c->X_stateNow() == IgcCacheable::Running)
        return false;
    c->addSoftRef();
    {
        // A work node's purge is sent, not made: it needs no round kept out.
        Locker outer(outerLock_, !c->purgedByMessage_);
        // Revived since its release: its next release decides again.
        if (c->isDead() && c->onePass()) {
            // A purge that balks (revived again) requeues it as it was.
            c->onePassPri_ = c->purgePri();
            OnePassOutcome const out = onePassPurgeReleased_(c);
            if (out == TakenUp)
                c->X_addTouchPurgeQ(c->onePassPri_, true);
            else if (out == Purged) {
                onePassAtOnce_.fetch_add(1, std::memory_order_relaxed);
                if (c->onePassSingleUse())
                    onePassSingleUsePurges_.fetch_add(1, std::memory_order_relaxed);
            }
        }
    }
    c->delSoftRef();
    return true;
}

// ---- memory

bool IgcPurger_Static::overLimit() const
{
    bool const over = !IgcWorkLink_::KMemFits(0, kMemMax());
    IgcHeap::PauseKeeping(over);
    return over;
}

void IgcPurger_Static::reportAlloc(int64_t bytes)
{
    IgcIntMt::Add<int64_t>(IgcResourceAccounting::PurgeableBytes_, bytes);
    if (bytes > 0)
        clock_.fetch_add(static_cast<unsigned>(static_cast<uint64_t>(bytes) >> 10), std::memory_order_relaxed);
    if (overLimit())
        wakeOrPurge();
}

void IgcPurger_Static::reportFree(int64_t bytes)
{
    IgcIntMt::Add<int64_t>(IgcResourceAccounting::PurgeableBytes_, -bytes);
    if (IgcWork_SchedulerLink* s = IgcWork_SchedulerLink::Current())
        s->linkMemoryFreed();
}

void IgcPurger_Static::wakeOrPurge()
{
    if (threadStarted_.load(std::memory_order_acquire)) {
        sem_.post();
        return;
    }
    if (InRound_)
        return;  // the round in progress goes on while memory is over
    if (IgcCache::InStateLock()) {
        IgcWorkLink_::MarkPurgeWanted();
        return;
    }
    maybePurge__();
}

int IgcPurger_Static::maybePurge()
{
    if (!overLimit())
        return 1;
    if (threadStarted_.load(std::memory_order_acquire)) {
        sem_.post();
        return 0;
    }
    return maybePurge__();
}

int IgcPurger_Static::L_maybePurge()
{
    if (!overLimit())
        return 1;
    if (threadStarted_.load(std::memory_order_acquire)) {
        sem_.post();
        return 0;
    }
    return L_maybePurge__();
}

int IgcPurger_Static::maybePurge__()
{
    Locker outer(outerLock_);
    return L_maybePurge__();
}

int IgcPurger_Static::L_maybePurge__()
{
    RoundFlag round;
    IgcCacheable::L_purgePending.store(0, std::memory_order_relaxed);
    std::vector<IgcCacheable*> held;
    AllShards q(*this);
    while (IgcCacheable::L_purgePending.load(std::memory_order_relaxed) == 0 && overLimit()) {
        int const at = L_lowestA();
        if (at < 0)
            break;
        IgcCacheable* const c = shards_[at].pq.topA();
        L_detach(c);
        if (keepWanted(c)) {
            held.push_back(c);  // keeps the queue's reference until requeued
            continue;
        }
        IgcCacheable::L_purgePending.store(1, std::memory_order_relaxed);
        q.unlock();
        purge_(c);
        c->delSoftRef();  // the queue's reference
        q.lock();
    }
    q.unlock();
    for (IgcCacheable* const c : held) {
        c->X_addTouchPurgeQ(c->purgePri(), true);
        c->delSoftRef();
    }
    return IgcCacheable::L_purgePending.load(std::memory_order_relaxed) == 0 ? MaybePurgeDone : MaybePurgePending;
}

void IgcPurger_Static::purge_(IgcCacheable* c)
{
    RoundFlag round;
    // The state lock and a stick gate stay up over the purge, so no
    // consumer sticks the result between the test and the purge.
    IgcCacheable::StateHold hold(*c);
    IgcCacheable::StickGate gate(*c);
    if (c->stickyCount() > 0 || c->L_isRunning()) {
        // Off the queues already; it comes back when unstuck or done again,
        // marked so (queued here, a round would meet it again at once): a
        // released result's unstick, and the end of a run that returned
        // pending, do not queue it otherwise.
        c->purgeKept_.store(1, std::memory_order_relaxed);
        IgcCacheable::L_purgePending.store(0, std::memory_order_relaxed);
        return;
    }
    purges_.fetch_add(1, std::memory_order_relaxed);
    if (c->wantPri() != IgcPri())
        c->purgedWanted_.store(1, std::memory_order_relaxed);
    c->purgeAsync();
}

// ---- queue B

void IgcPurger_Static::L_mergeB()
{
    IgcWorkCmp const cmp;
    for (Shard& sh : shards_) {
        IgcPurger_Pq& pq = sh.pq;
        if (pq.incomingB_.isEmpty())
            continue;
        // Placed now by the run priorities they have now.
        for (auto it = pq.incomingB_.begin(); !it.isEnd(); ++it) {
            it->queuedRunPri_.store(it->runPri_.raw(), std::memory_order_relaxed);
            it->inIncomingB_.store(0, std::memory_order_relaxed);
        }
        pq.incomingB_.sort(cmp, pq.incomingB_.count());
        IgcDq<IgcCacheable, IgcWorkCmp, IgcCacheableB_d> sorted;
        sorted.takeAll(pq.sortedB_);
        pq.sortedB_.takeMerge(sorted, pq.incomingB_, cmp);
    }
}

bool IgcPurger_Static::keepWanted(IgcCacheable* c) const noexcept
{
    return c->wantPri() != IgcPri() && (holdWanted() || c->purgedWanted_.load(std::memory_order_relaxed) != 0);
}

int IgcPurger_Static::purgeWithRunPri(IgcPri p)
{
    Locker outer(outerLock_);
    AllShards q(*this);
    L_mergeB();
    IgcCacheable* h = nullptr;
    for (Shard const& sh : shards_) {
        IgcCacheable* const f = sh.pq.sortedB_.first();
        if (f != nullptr && (h == nullptr || f->purgeRunPri() < h->purgeRunPri()))
            h = f;
    }
    if (h == nullptr || !(p > h->purgeRunPri()) || keepWanted(h))
        return 0;
    L_detach(h);
    q.unlock();
    {
        RoundFlag round;
        purge_(h);
    }
    h->delSoftRef();
    return 1;
}

bool IgcPurger_Static::purgeAndBlockTest(IgcCacheable* work, IgcWork::StepStatus& status)
{
    IgcPri const w = work->wantPri();
    IgcPri x, y;
    {
        AllShards q(*this);
        int const at = L_lowestA();
        if (at < 0)
            return false;
        IgcCacheable* const top = shards_[at].pq.topA();
        x = top->purgeRunPri();
        y = top->purgePri_;
    }
    if (IgcPriRank::RankOf(w) <= 1) {
        double const threshold = std::trunc(static_cast<double>(w.raw()) * (work->reuseProbability() / 10000.0) *
                                            (1.0 - IgcCacheable::SpecPurgeThrottleFactor_));
        if (static_cast<double>(std::max(x.raw(), y.raw())) < threshold)
            return false;
        status = IgcWork::GraphBlockedMem;
        return true;
    }
    IgcPri const run = work->runPri();
    if (run >= x)
        return false;
    status = purgeWithRunPri(run) != 0 ? IgcWork::GraphNotDone : IgcWork::GraphBlockedMem;
    return true;
}

bool IgcPurger_Static::purgeAndBlockTest(IgcCacheable* work, int& status)
{
    IgcWork::StepStatus st = static_cast<IgcWork::StepStatus>(status);
    bool const blocked = purgeAndBlockTest(work, st);
    status = st;
    return blocked;
}

// ---- membership

bool IgcPurger_Static::L_detach(IgcCacheable* c) const { return c->L_detachPurgeQ(); }

void IgcPurger_Static::detach(IgcCacheable* c) const
{
    bool queued;
    {
        Locker q(queueLock(c));
        queued = L_detach(c);
    }
    if (queued)
        c->delSoftRef();
}

void IgcPurger_Static::M_detach(IgcCacheable* c) const
{
    // Seen off the queues without the lock, it was off at that instant, as
    // a later add would find it (a destroyed result mostly is: its release
    // took it off). Otherwise the test is made under the lock: the links are
    // the queue's, and another thread may be moving them.
    if (c->X_isOnPurgeQ())
        detach(c);
}

void IgcPurger_Static::L_priFadePurge(IgcCacheable& c, unsigned n) const
{
    unsigned const stamp = c.stampPurge_;
    c.L_priFadePurge(n);
    c.stampPurge_ = stamp;  // faded, not restamped
    c.L_syncMirror_();
}

int IgcPurger_Static::Test_countA() const
{
    AllShards q(*this);
    int n = 0;
    for (Shard const& sh : shards_)
        n += sh.pq.sortedB_.count() + sh.pq.incomingB_.count();
    return n;
}

IgcCacheable* IgcPurger_Static::Test_topA() const
{
    AllShards q(*this);
    int const at = L_lowestA();
    return at < 0 ? nullptr : shards_[at].pq.topA();
}
