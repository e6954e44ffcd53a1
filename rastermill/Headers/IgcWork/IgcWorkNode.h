#pragma once
// A node of the demand-driven work graph: it consumes the results of its
// suppliers and its own result is consumed by its consumers. Demand (the want
// priority) flows from consumers to suppliers through the finalize steps;
// supply notices flow back as messages. A node kind does its work in run_(),
// which may attach further suppliers (serially, one run per supplier, or as a
// batch, one run over all of them).
//
// Lists and counters change only in the node's own handlers, which never run
// concurrently, so they take no lock; the graph locker only lets the
// diagnostic snapshot copy the lists safely. The done state changes under the
// state lock, because other threads read it.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcDq.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcShardedCount.h"
#include "IgcWork/IgcWork__.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>

class IgcWorkNode;
class IgcWorkSupplierNode;
class IgcWorkConsumerNode;

struct IgcWorkSupplierNode_d {};
struct IgcWorkConsumerNode_d {};
struct IgcWorkSupplierNode_d_cmp {
    template <class N>
    int operator()(N const&, N const&) const noexcept { return 0; }
};
struct IgcWorkConsumerNode_d_cmp {
    template <class N>
    int operator()(N const&, N const&) const noexcept { return 0; }
};

// An entry of a supplier list: a hard reference to the supplier.
class IgcWorkSupplierNode : public IgcDqNode<IgcWorkSupplierNode, IgcWorkSupplierNode_d_cmp, IgcWorkSupplierNode_d> {
public:
    IGC_ALLOC_POOL_DECLARE

    // reuse: probability in 1/10000 that the consumer uses the result again;
    // negative takes the consumer's default when attached. A dead supplier
    // is not held (obj_ stays null).
    IgcWorkSupplierNode(IgcWorkNode* supplier, int reuse = -1);
    ~IgcWorkSupplierNode() override;
    IgcWorkSupplierNode(IgcWorkSupplierNode const&) = delete;
    IgcWorkSupplierNode& operator=(IgcWorkSupplierNode const&) = delete;

    IgcWorkNode* obj_ = nullptr;
    int reuseProbability_;
};

class IgcWorkSupplierList__ : public IgcDq<IgcWorkSupplierNode, IgcWorkSupplierNode_d_cmp, IgcWorkSupplierNode_d> {
public:
    using Iter = IgcDqIter<IgcWorkSupplierNode, IgcWorkSupplierNode_d_cmp, IgcWorkSupplierNode_d>;
    // Deletes every entry.
    void flush() noexcept;
    // Appends a new entry for a supplier.
    void add(IgcWorkNode* supplier, int reuse = -1);
};

class IgcWorkSupplierList : public IgcWorkSupplierList__ {
public:
    IgcWorkSupplierList() noexcept = default;
    ~IgcWorkSupplierList() { flush(); }
};

// An entry of a consumer list: the consumer (a soft reference, taken by the
// consumer when it attached), how far below it the supplier runs, and the
// consumer's batch generation at attach time.
class IgcWorkConsumerNode : public IgcDqNode<IgcWorkConsumerNode, IgcWorkConsumerNode_d_cmp, IgcWorkConsumerNode_d> {
public:
    IGC_ALLOC_POOL_DECLARE

    IgcWorkConsumerNode(IgcWorkNode* consumer, IgcPri bump, int generation) noexcept
        : obj_(consumer), bump_(bump), supplierSetId_(generation) {}
    ~IgcWorkConsumerNode() override { remove(); }

    IgcWorkNode* obj_;
    IgcPri bump_;
    int supplierSetId_;
};

class IgcWorkConsumerList : public IgcDq<IgcWorkConsumerNode, IgcWorkConsumerNode_d_cmp, IgcWorkConsumerNode_d> {
public:
    using Iter = IgcDqIter<IgcWorkConsumerNode, IgcWorkConsumerNode_d_cmp, IgcWorkConsumerNode_d>;
    IgcWorkConsumerList() noexcept = default;
    // Deletes the entries, releasing their soft references.
    ~IgcWorkConsumerList();
};

// Around every change of a supplier or consumer list: takes the graph lock
// while a snapshot is being made, else counts the change in progress (no
// lock: see test_getSuppliersConsumers).
class IgcWorkGraphLocker__ {
public:
    IgcWorkGraphLocker__() noexcept;
    ~IgcWorkGraphLocker__();
    IgcWorkGraphLocker__(IgcWorkGraphLocker__ const&) = delete;
    IgcWorkGraphLocker__& operator=(IgcWorkGraphLocker__ const&) = delete;

private:
    int slot_;  // the count's slot; -1 holding the graph lock
};

// The diagnostic snapshot: the node and its lists, each entry a soft reference.
struct IgcWorkNodeListNode_d {};
struct IgcWorkNodeListNode_d_cmp {
    template <class N>
    int operator()(N const&, N const&) const noexcept { return 0; }
};
class IgcWorkNodeListNode_ : public IgcDqNode<IgcWorkNodeListNode_, IgcWorkNodeListNode_d_cmp, IgcWorkNodeListNode_d> {
public:
    explicit IgcWorkNodeListNode_(IgcWorkNode* n) noexcept;
    ~IgcWorkNodeListNode_() override;
    IgcWorkNode* node;
};
class IgcWorkNodeList_ : public IgcDq<IgcWorkNodeListNode_, IgcWorkNodeListNode_d_cmp, IgcWorkNodeListNode_d> {
public:
    using Iter = IgcDqIter<IgcWorkNodeListNode_, IgcWorkNodeListNode_d_cmp, IgcWorkNodeListNode_d>;
    IgcWorkNodeList_() noexcept = default;
    ~IgcWorkNodeList_();
};
class IgcWorkNodeInfo_ {
public:
    explicit IgcWorkNodeInfo_(IgcWorkNode* n) noexcept;
    ~IgcWorkNodeInfo_();
    IgcWorkNodeInfo_(IgcWorkNodeInfo_ const&) = delete;
    IgcWorkNodeInfo_& operator=(IgcWorkNodeInfo_ const&) = delete;

    IgcWorkNode* node;
    IgcWorkNodeList_ suppliers;
    IgcWorkNodeList_ consumers;
};

// The entries of one run of M_tryRun: those stuck for it (the rest stays on
// the node's list). Those its end still holds, when a run is left by an
// unwinding, go back in front of the node's list, ahead of anything run_()
// attached meanwhile.
class IgcWorkStickySuppliers {
public:
    explicit IgcWorkStickySuppliers(IgcWorkNode* n) noexcept : node(n) {}
    ~IgcWorkStickySuppliers();
    IgcWorkStickySuppliers(IgcWorkStickySuppliers const&) = delete;
    IgcWorkStickySuppliers& operator=(IgcWorkStickySuppliers const&) = delete;

    IgcWorkSupplierList stuck;
    IgcWorkSupplierList rest;
    IgcWorkNode* node;
};

class IgcWorkNode : public IgcWork__, public IgcAllocPool {
public:
    enum RunMode_ : int { Batch = 0, Serial = 1 };
    enum RunResult_ : int { RunDone = 0, RunPending = 1 };

    IgcWorkNode();
    ~IgcWorkNode() override;

    using IgcAllocPool::operator new;
    using IgcAllocPool::operator delete;

    // ---- called by node kinds, usually from their own run_()
    void attachSerialList(IgcWorkSupplierList& l);
    void attachBatchList(IgcWorkSupplierList& l);
    void setMode(RunMode_ m) noexcept { mode_ = m == Serial ? 1 : 0; }
    bool modeIsSerial() const noexcept { return mode_ == 1; }
    bool modeIsBatch() const noexcept { return mode_ == 0; }
    int32_t runsRemaining() const noexcept { return runsRemaining_; }
    int32_t runsPending() const noexcept { return runsPending_; }
    int32_t supplyNotDone() const noexcept { return supplyNotDoneCount; }
    int supplierSetId() const noexcept { return supplierSetId_; }
    // A run that returned non-zero has ended.
    void postRunCompleted();
    void deliverResult(IgcWorkResultHolder const* h);
    void reset();
    bool tryToSteal(IgcWorkNode* victim);
    // Victim side of a theft, on the thief's thread.
    bool X_attemptTheft(IgcWorkNode* thief);

    // ---- cache hooks
    void purgeSync_() override;
    void purgeAsync_() override;
    void purgeAsync() override;

    // ---- handlers
    void M_attach(IgcWorkNode* consumer, IgcPri bump, int generation) override;
    void M_catchException(IgcWorkException* e) override;
    // Sends e to every consumer; false when there is none. A failure already
    // seen here is not sent again (true).
    bool M_forwardException(IgcWorkException* e);
    void M_deliverResult(IgcWorkResultHolder* h) override;
    void M_detach(IgcWorkNode* consumer) override;
    void M_dropSuppliers() override;
    void M_dropSuppliers(IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end);
    void M_runCompleted() override;
    void M_supplyIsDone(int generation) override;
    void M_supplyIsNotDone(int generation) override;
    void M_supplyStolen(IgcWorkNode* thief) override;
    void M_tryRun() override;
    void M_maybePushRunQ() override;
    void M_finalizePri(IgcPri newWant, IgcPri oldWant, IgcPri newRun) override;
    void calcPri(IgcPri& want, IgcPri& run) const override;
    int M_purge() override;
    void M_destroy() override;
    void M_setDone();
    // A destroyed node no longer counts: its M_destroy took it out.
    bool etaCounts_(DoneState state) const override { return state != Done && !isDead(); }

    // ---- the node kind's operations
    virtual int run_(IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end) = 0;
    virtual void notifyDone() {}
    virtual void stealFrom(IgcWorkNode* victim);
    virtual void deliverResult_(IgcWorkResultHolder* h);

    // ---- diagnostics
    void test_getSuppliersConsumers(IgcWorkNodeInfo_& info);
    // Tests: the lists as they are (own context, or the graph quiet).
    IgcWorkSupplierList const& test_suppliers() const noexcept { return suppliers; }
    IgcWorkConsumerList const& test_consumers() const noexcept { return consumers; }

    static IgcPri const ChildBump_;
    static IgcPri const SerialBump_;
    static IgcMutexNestable_Static GraphLock_;
    static std::atomic<int> GraphDoLock_;
    static IgcShardedInFlight GraphRaceCounter_;

protected:
    friend class IgcWorkStickySuppliers;
    friend std::ostream& operator<<(std::ostream& os, IgcWorkNodeInfo_ const& info);

    IgcWorkSupplierList suppliers;
    IgcWorkConsumerList consumers;

private:
    void attachSupplierList_(IgcWorkSupplierList& l);
    void refinalize_();
    void onePassFromConsumers_() noexcept;
    void setSelfPtr_(bool on) noexcept;
    static void ReleaseCounted_(IgcWorkSupplierNode* e) noexcept;

    void forgetWalk_() noexcept;

    bool selfPtr_ = false;  // holds a soft reference to the node itself
    // Set by M_destroy. Released is not destroyed: a node kept in a hash is
    // taken up again by a lookup with the suppliers and counts it had, so it
    // must go on hearing its suppliers' notices, and telling its consumers
    // that it is done, until it is destroyed.
    bool destroyed_ = false;
    // The serial walk's memory, so that a consumer that outruns its suppliers
    // does not ask every one of them again after each run: the entries before
    // walkFrom_ (all of them when it is null) were asked and found not ready,
    // and doneSinceWalk_ notices of done suppliers have come since. Entries
    // are only ever appended or consumed, so the ones not yet asked are a
    // tail of the list. walkKnown_ false: nothing is known.
    IgcWorkSupplierNode* walkFrom_ = nullptr;
    int32_t doneSinceWalk_ = 0;
    bool walkKnown_ = false;
    // 32 bits: a serial list of a large image's tiles exceeds 16 bits.
    int32_t supplyNotDoneCount = 0;
    int32_t curSupplier_ = 0;
    int32_t runsRemaining_ = 0;
    int32_t runsPending_ = 0;
    uint8_t supplierSetId_ = 0;
    uint8_t mode_ = 0;
};

std::ostream& operator<<(std::ostream& os, IgcWorkNodeInfo_ const& info);
std::ostream& operator<<(std::ostream& os, IgcWorkNode const& n);
