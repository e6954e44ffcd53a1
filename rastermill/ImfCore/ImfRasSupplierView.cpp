/*
 * Republishes one source's raster shifted by d_. A run with no suppliers queues the source, the
 * next takes its raster, and cleanup drops it. Exceptions go to the image state, or nowhere when
 * that is null.
 */
#include "ImfCore/ImfRasSupplierView.h"

#include "ImfCore/ImfImageState.h"

#include <typeinfo>

alignas(64) constinit std::atomic<long> ImfRasSupplierView::made_{0};

ImfRasSupplierView::ImfRasSupplierView(ImfRasSupplier* source, IgcXY d, ImfImageState const* state)
    : source_(source), d_(d), state_(const_cast<ImfImageState*>(state))
{
    made_.fetch_add(1, std::memory_order_relaxed);
}

ImfRasSupplierView::~ImfRasSupplierView() = default;

int ImfRasSupplierView::run_(IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end)
{
    if (begin == end) {
        // First run, and again after a purge: the source is asked anew.
        IgcWorkSupplierList list;
        list.add(source_.get());
        attachBatchList(list);
        return 0;
    }
    failedFromSuppliers(begin, end);
    // A null obj_ also casts to null, so it ends in bad_cast like a wrong type.
    auto* const s = dynamic_cast<ImfRasSupplier*>(begin->obj_);
    if (s == nullptr)
        throw std::bad_cast();
    // Only this local handle moves: with d_ (5, -3), a rect starting at (10, 20) is placed at (15,
    // 17).
    IrsRasConst r = s->ras();
    if (r.hasBuf())
        r.pos(r.rect().mn() + d_);
    ras__ = r;
    // Relaxed, so seeing the flag set does not by itself make ras__ visible to another thread.
    hasRas_.store(r.hasBuf(), std::memory_order_relaxed);
    return 0;
}

void ImfRasSupplierView::cleanup_()
{
    ras__ = IrsRasConst();
    hasRas_.store(false, std::memory_order_relaxed);
    // Otherwise a failure taken from the source would outlast the raster it came with.
    clearFailedFrom();
}

void ImfRasSupplierView::catchException(IgcSmartPointer<IgcException> e)
{
    if (ImfImageState* const s = state_.get())
        s->catchException(e);
}

void ImfRasSupplierView::notifyException_(IgcSmartPointer<IgcException> e, FailType)
{
    if (ImfImageState* const s = state_.get())
        s->notifyException(e);
}
