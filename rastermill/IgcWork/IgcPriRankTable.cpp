// The rank table's work on ranked objects.

#include "IgcWork/IgcPriRank.h"
#include "IgcWork/IgcWork__.h"

using Locker = IgcLocker<IgcMutex_Static__>;

namespace {
constexpr int32_t FractionMask = 0x0FFFFFFF;
// Below this quarter of the fraction range maybeRenormalize moves the counter back to one half:
// once at 0, each further advance would return 0 again and the order would be lost.
constexpr int32_t Quarter = 0x04000000;
}  // namespace

int IgcPriRank_Cmp::operator()(IgcDqNode<IgcPriRank_Node, IgcPriRank_Cmp, IgcPriRank_d> const& a,
                               IgcDqNode<IgcPriRank_Node, IgcPriRank_Cmp, IgcPriRank_d> const& b) const
{
    return a.element().obj()->pri() > b.element().obj()->pri();
}

IgcPriRank_Node::IgcPriRank_Node(IgcWork__* obj) : obj_(obj)
{
    obj->addSoftRef();
    obj->L_priRank = this;
    IgcPriRank::NodeCount_.n.fetch_add(1, std::memory_order_relaxed);
}

// The soft reference is released by whoever deleted the node, once the rank
// lock is let go (the release may end the object).
IgcPriRank_Node::~IgcPriRank_Node()
{
    remove();
    IgcPriRank::NodeCount_.n.fetch_sub(1, std::memory_order_relaxed);
    obj_->L_priRank = nullptr;
}

// Lock_ must be held by the caller, since the list links and the heap order change here.
void IgcPriRank::L_pushBottom(IgcPriRank_Node* node, IgcPri p)
{
    IgcWork__* const w = node->obj();
    if (w->X_finalizePri.load(std::memory_order_acquire) == 0) {
        if (p != w->pri()) {
            w->intrinsicPri_ = p;
            // The exchange lets just one caller queue the object. While the flag stays set, later
            // changes only overwrite the priority.
            if (w->X_finalizePri.exchange(1, std::memory_order_acq_rel) == 0)
                w->pushFinalizeQ();
        }
    } else {
        w->intrinsicPri_ = p;
    }
    // The node may already be linked, so it comes off before it is added at the tail; siftUp then
    // moves it up by its new priority.
    node->remove();
    list_.addTail(node);
    node->siftUp(IgcPriRank_Cmp());
}

void IgcPriRank::priRank(IgcWork__* work, int rank)
{
    if (work->isDead())
        return;
    Locker hold(Lock_);
    IgcPriRank_Node* node = work->L_priRank;
    if (node == nullptr)
        node = new IgcPriRank_Node(work);
    L_pushBottom(node, Join(rank, L_advance()));
}

void IgcPriRank::L_handleDone(IgcWork__* work)
{
    // Same rank, next lower fraction, so the object falls behind its peers. The counter advances
    // even when the object has no node.
    IgcPri const p = Join(RankOf(work->pri()), L_advance());
    if (IgcPriRank_Node* const node = work->L_priRank)
        L_pushBottom(node, p);
}

void IgcPriRank::maybeRenormalize()
{
    // Read without the lock to decide; checked again under it.
    if ((counter_.load(std::memory_order_relaxed) & FractionMask) >= Quarter)
        return;
    Locker hold(Lock_);
    int32_t const c = counter_.load(std::memory_order_relaxed);
    if ((c & FractionMask) >= Quarter)
        return;
    // Sorted first because the walk below gives out falling fractions in list order, which keeps
    // the old order within a rank.
    list_.sort(IgcPriRank_Cmp(), list_.count());
    // The bits above the fraction are kept: a fraction of 0x03FFFFFF becomes 0x08000000, and the
    // first node then gets 0x07FFFFFF.
    counter_.store((c & ~FractionMask) | 0x08000000, std::memory_order_relaxed);
    for (auto it = list_.begin(); !it.isEnd(); ++it) {
        IgcWork__* const w = it->obj();
        w->intrinsicPri_ = Join(RankOf(w->pri()), L_advance());
        if (w->X_finalizePri.exchange(1, std::memory_order_acq_rel) == 0)
            w->pushFinalizeQ();
    }
}

void IgcPriRank::L_remove(IgcWork__* work)
{
    IgcPriRank_Node* const node = work->L_priRank;
    if (node == nullptr)
        return;
    // The caller's object is alive (it asks for itself), so this is not its
    // last soft reference.
    delete node;
    work->delSoftRef();
}

void IgcPriRank::remove(IgcWork__* work)
{
    bool had;
    {
        Locker hold(Lock_);
        IgcPriRank_Node* const node = work->L_priRank;
        // Noted here because the node is gone by the time the soft reference is dropped outside
        // the lock.
        had = node != nullptr;
        delete node;
    }
    if (had)
        work->delSoftRef();
}

void IgcPriRank::priReset()
{
    // The whole list is moved here under one lock; the lock is then retaken for each delete, so
    // that every delSoftRef runs without it.
    List gone;
    {
        Locker hold(Lock_);
        gone.takeAll(list_);
        counter_.store(0x08000000, std::memory_order_relaxed);
    }
    while (IgcPriRank_Node* n = gone.removeHead()) {
        // Read before the delete, as the node is the only way to the object whose reference is
        // still to be released.
        IgcWork__* const w = n->obj();
        {
            Locker hold(Lock_);
            delete n;
        }
        w->delSoftRef();
    }
}
