#pragma once
// First come, first served within a priority class: a process-wide counter
// hands out ever lower fractions, so work that asked earlier outranks work
// that asked later, and finished work drops to the bottom of its class. The
// ranked objects are kept in one list, highest priority first, so that all
// of them can be renumbered in order when the fractions run low.
//
// The rank table sets a work object's own priority and its rank-node link
// directly: IgcWork__ names IgcPriRank a friend and keeps
// `IgcPriRank_Node* L_priRank` and `IgcPri intrinsicPri_`.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcDq.h"
#include "Igc/IgcMutex.h"
#include "IgcMath/IgcPri.h"

#include <atomic>
#include <cstdint>

class IgcWork__;
class IgcPriRank_Node;

struct IgcPriRank_d {};
struct IgcPriRank_Cmp {
    // Strictly higher priority first.
    int operator()(IgcDqNode<IgcPriRank_Node, IgcPriRank_Cmp, IgcPriRank_d> const& a,
                   IgcDqNode<IgcPriRank_Node, IgcPriRank_Cmp, IgcPriRank_d> const& b) const;
};

// One ranked work object; holds a soft reference on it.
class IgcPriRank_Node : public IgcDqNode<IgcPriRank_Node, IgcPriRank_Cmp, IgcPriRank_d> {
public:
    IGC_ALLOC_POOL_DECLARE

    explicit IgcPriRank_Node(IgcWork__* obj);
    ~IgcPriRank_Node() override;
    IgcPriRank_Node(IgcPriRank_Node const&) = delete;
    IgcPriRank_Node& operator=(IgcPriRank_Node const&) = delete;

    IgcWork__* obj() const noexcept { return obj_; }

private:
    IgcWork__* obj_;
};

class IgcPriRank {
public:
    using List = IgcDq<IgcPriRank_Node, IgcPriRank_Cmp, IgcPriRank_d>;

    // The one table; made on first use and never destroyed (threads may
    // still rank objects while the process ends).
    static IgcPriRank& PriRank_();

    // The fraction bits (0 to 2^28 - 1) of a fraction f: negative gives 0,
    // 1 or more gives the largest fraction, and a non-zero f never gives 0.
    static int32_t FractionBits(double f) noexcept;
    // p's class joined to FractionBits(fraction of p + d), computed in
    // 64 bits: the class never changes.
    static IgcPri Bumped(IgcPri p, double d) noexcept;
    // Rank of a priority: the value shifted right by 28, with sign.
    static int RankOf(IgcPri p) noexcept { return p.raw() >> 28; }
    // rank x 2^28 + fraction, clamped to the priority range.
    static IgcPri Join(int64_t rank, int32_t fraction) noexcept;

    // Gives a work object the next fraction in a rank (not a dead one).
    void priRank(IgcWork__* work, int rank);
    // A finished object drops to the bottom of its rank (lock held).
    void L_handleDone(IgcWork__* work);
    void L_pushBottom(IgcPriRank_Node* node, IgcPri p);
    void maybeRenormalize();
    void remove(IgcWork__* work);
    void L_remove(IgcWork__* work);
    // Back to the first state: no nodes, counter at 0.5.
    void priReset();

    // The static hand-outs: renormalize when due, then the next fraction in
    // the rank, ranking no object.
    IgcPri handOut(int rank);
    // The rank joined to the current fraction, not advancing it.
    IgcPri last(int rank) const noexcept;

    IgcPri counter() const noexcept { return IgcPri(IgcFixedPoint<28>::Raw(counter_.load(std::memory_order_relaxed))); }
    double step() const noexcept { return step_; }
    // Test hook: puts the counter's fraction where a test wants it.
    void Test_counter(IgcPri p) noexcept { counter_.store(p.raw(), std::memory_order_relaxed); }
    int Test_nodeCount() const noexcept { return NodeCount_.n.load(std::memory_order_relaxed); }
    // The ranked objects from highest to lowest, for tests.
    template <class F>
    void Test_forEach(F&& f)
    {
        IgcLocker<IgcMutex_Static__> hold(Lock_);
        for (auto it = list_.begin(); !it.isEnd(); ++it)
            f(it->obj());
    }

    // "IgcPriRank::Lock": the list, the counter and the node links.
    static IgcMutex_Static__ Lock_;
    // A line of its own: every rank node made or dropped writes it, and the
    // table's words beside it are read by every rank operation.
    struct alignas(64) NodeCountLine_ {
        std::atomic<int> n{0};
    };
    static NodeCountLine_ NodeCount_;

private:
    IgcPriRank() noexcept;
    ~IgcPriRank() = delete;

    // Advances the counter one step and returns its new fraction.
    int32_t L_advance() noexcept;

    List list_;
    std::atomic<int32_t> counter_{0x08000000};
    double step_;
};
