#pragma once
// A wish rather than a need: compute these nodes when there is spare
// capacity. A wanter has no work of its own; it depends serially on its
// suppliers and its priority spreads demand to them. All wanters sit in one
// queue, highest priority first: each new one ages those already queued, and
// the queue is kept under a count and a memory bound.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcDq.h"
#include "Igc/IgcMutex.h"
#include "IgcWork/IgcWorkNode.h"

#include <cstdint>

class IgcWork_Wanter;
struct IgcWork_Wanter_d {};
struct IgcWork_WanterCmp {
    int operator()(IgcDqNode<IgcWork_Wanter, IgcWork_WanterCmp, IgcWork_Wanter_d> const& a,
                   IgcDqNode<IgcWork_Wanter, IgcWork_WanterCmp, IgcWork_Wanter_d> const& b) const;
};

class IgcWork_Wanter : public IgcWorkNode, public IgcDqNode<IgcWork_Wanter, IgcWork_WanterCmp, IgcWork_Wanter_d> {
public:
    using QueueLink = IgcDqNode<IgcWork_Wanter, IgcWork_WanterCmp, IgcWork_Wanter_d>;
    using Queue = IgcDq<IgcWork_Wanter, IgcWork_WanterCmp, IgcWork_Wanter_d>;

    // A new wanter over the list (left empty), queued at pri.
    static IgcSmartPointer<IgcWork_Wanter> Create(IgcWorkSupplierList& list, IgcPri pri);
    explicit IgcWork_Wanter(IgcWorkSupplierList& list);
    ~IgcWork_Wanter() override;

    // Queues the wanter at a priority; whether speculation is wanted at all
    // is the creator's decision.
    void go(IgcPri pri);

    int run_(IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end) override;
    void destroy() override;
    bool hasPurgeableMem() const override { return false; }
    int worstCaseSize() const override { return 0; }
    void cleanup_() override {}
    void catchException(IgcSmartPointer<IgcException>) override {}  // a wish reports nothing

    int64_t totalMem() const noexcept { return totalMem_; }
    bool isQueued() const;

    // The memory bound in bytes: the cache limit x 100 / the percentage.
    static double MemBound();
    static int Count();
    static int64_t QueuedMem();

    static IgcMutex_Static__ Lock_;  // "IgcWork_Wanter  WanterLock"
    static Queue L_q;
    static int L_wanters;
    static int64_t WanterMem_;
    static int MaxWanters_;
    static double Bump_;

private:
    // Lock_ held.
    static void L_remove_(IgcWork_Wanter* w, bool reset);

    IgcWorkSupplierList suppliers_;
    int64_t totalMem_ = 0;
};
