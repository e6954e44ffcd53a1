#include "IgcWork/IgcWork_Wanter.h"

#include "IgcWork/IgcPurger.h"

constinit IgcMutex_Static__ IgcWork_Wanter::Lock_;
IgcWork_Wanter::Queue IgcWork_Wanter::L_q;
int IgcWork_Wanter::L_wanters = 0;
int64_t IgcWork_Wanter::WanterMem_ = 0;
int IgcWork_Wanter::MaxWanters_ = 1000;
double IgcWork_Wanter::Bump_ = 0.05;

int IgcWork_WanterCmp::operator()(IgcDqNode<IgcWork_Wanter, IgcWork_WanterCmp, IgcWork_Wanter_d> const& a,
                                  IgcDqNode<IgcWork_Wanter, IgcWork_WanterCmp, IgcWork_Wanter_d> const& b) const
{
    return a.element().pri() > b.element().pri() ? 1 : 0;
}

IgcSmartPointer<IgcWork_Wanter> IgcWork_Wanter::Create(IgcWorkSupplierList& list, IgcPri pri)
{
    IgcSmartPointer<IgcWork_Wanter> w(new IgcWork_Wanter(list));
    w->go(pri);
    return w;
}

IgcWork_Wanter::IgcWork_Wanter(IgcWorkSupplierList& list)
{
    for (auto it = list.begin(); !it.isEnd(); ++it)
        if (it->obj_ != nullptr)
            totalMem_ += it->obj_->worstCaseSize();
    suppliers_.takeAll(list);
}

IgcWork_Wanter::~IgcWork_Wanter() = default;

double IgcWork_Wanter::MemBound()
{
    return ThePurger().kMemMax() * 1024.0 * 100.0 / static_cast<double>(IgcWork_SpeculativeMemPercentDefault());
}

bool IgcWork_Wanter::isQueued() const
{
    IgcMutexLocker hold(Lock_);
    return QueueLink::isLinked();
}

int IgcWork_Wanter::Count()
{
    IgcMutexLocker hold(Lock_);
    return L_wanters;
}

int64_t IgcWork_Wanter::QueuedMem()
{
    IgcMutexLocker hold(Lock_);
    return WanterMem_;
}

void IgcWork_Wanter::L_remove_(IgcWork_Wanter* w, bool reset)
{
    w->QueueLink::remove();
    --L_wanters;
    WanterMem_ -= w->totalMem_;
    if (reset)
        w->reset();
    w->delSoftRef();
}

void IgcWork_Wanter::go(IgcPri p)
{
    double const bound = MemBound();
    IgcWork_WanterCmp const cmp;
    IgcMutexLocker hold(Lock_);
    if (QueueLink::isLinked())
        L_remove_(this, false);  // queued again at the new priority
    // Ageing: each newer wish lowers the older ones, never out of their rank.
    for (auto* n = L_q.firstNode(); n != L_q.root();) {
        auto* const next = n->nextNode();
        IgcWork_Wanter* const w = &n->element();
        if (RankOf(w->pri()) < 1)
            L_remove_(w, true);
        else
            w->priBumpDown(Bump_);
        n = next;
    }
    L_q.sort(cmp, L_wanters);
    pri(p);
    L_q.addHead(this);
    QueueLink::siftDown(cmp);
    addSoftRef();
    ++L_wanters;
    WanterMem_ += totalMem_;
    while ((L_wanters > MaxWanters_ || static_cast<double>(WanterMem_) > bound) && !L_q.isEmpty())
        L_remove_(L_q.last(), true);
}

int IgcWork_Wanter::run_(IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter)
{
    if (!suppliers_.isEmpty())
        attachSerialList(suppliers_);
    return RunDone;
}

void IgcWork_Wanter::destroy()
{
    IgcWorkNode::destroy();
    IgcMutexLocker hold(Lock_);
    if (QueueLink::isLinked())
        L_remove_(this, false);
}
