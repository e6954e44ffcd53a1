/*
 * Keeps the failure a raster supplier inherits from the suppliers it ran on, and decides whether a
 * request over an image's tiles needs a multi supplier. A mark is a flag plus an exception, both
 * changed under one lock shared by all suppliers; it passes from supplier to consumer through
 * failedFromSuppliers and stays until clearFailedFrom.
 */
#include "ImfCore/ImfRasSupplier.h"

#include "Igc/IgcException.h"
#include "Igc/IgcMutex.h"
#include "IgcWork/IgcCacheable.h"

IgcSmartPointer<IgcAllocator> const& ImfRasSupplier::Allocator()
{
    static IgcSmartPointer<IgcAllocator> const base;
    return base;
}

IgcSmartPointer<IgcAllocator> ImfRasSupplier::rasAllocator() const
{
    // The cacheable makes its allocator once under its state lock; that is
    // all that changes here.
    return const_cast<ImfRasSupplier*>(this)->allocator(Allocator().get());
}

namespace {
// The marks change rarely (only where a state failed): one lock for all.
constinit IgcMutex_Static__ FailedFromLock_;
}  // namespace

IgcSmartPointer<IgcException> ImfRasSupplier::failedFrom() const
{
    if (!isFailedFrom())
        return nullptr;
    IgcLocker<IgcMutex_Static__> hold(FailedFromLock_);
    return failedFrom_;
}

void ImfRasSupplier::failedFrom(IgcSmartPointer<IgcException> const& e)
{
    if (!e)
        return;
    IgcLocker<IgcMutex_Static__> hold(FailedFromLock_);
    // The first failure stays; later ones are ignored until the mark is cleared.
    if (failedFrom_)
        return;
    failedFrom_ = e;
    // Changed only under the lock, together with the pointer. A getter that saw the flag may still
    // return null if a clear got the lock first.
    failedFromSet_.store(true, std::memory_order_release);
}

void ImfRasSupplier::failedFromSuppliers(IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end)
{
    for (IgcWorkSupplierList__::Iter i = begin; i != end; ++i) {
        auto const* const r = dynamic_cast<ImfRasSupplier const*>(i->obj_);
        if (r != nullptr && r->isFailedFrom()) {
            // The getter has released the shared lock before the setter takes it, so the two never
            // nest.
            failedFrom(r->failedFrom());
            return;
        }
    }
}

void ImfRasSupplier::clearFailedFrom() noexcept
{
    if (!isFailedFrom())
        return;
    // Declared outside the locked block, so the exception's reference is released after the lock.
    IgcSmartPointer<IgcException> drop;
    {
        IgcLocker<IgcMutex_Static__> hold(FailedFromLock_);
        drop = std::move(failedFrom_);
        failedFrom_ = nullptr;
        failedFromSet_.store(false, std::memory_order_release);
    }
}

ImfRasSupplierSpec::ImfRasSupplierSpec() : fillValue(IrsPixelValue::Clear) {}

namespace {

bool WithinX(IgcRect const& inner, IgcRect const& outer)
{
    return outer.mn().x <= inner.mn().x && inner.mx().x <= outer.mx().x;
}

bool WithinY(IgcRect const& inner, IgcRect const& outer)
{
    return outer.mn().y <= inner.mn().y && inner.mx().y <= outer.mx().y;
}

}  // namespace

bool ImfRasSupplierSpec::needSupplierMulti_(IgcXY const& step, IgcRect const& image, IgcRectArea const& area,
                                            IgcRectArea const& cells) const
{
    if (singleRaster && cells.area() > 1)
        return true;

    IgcRect const bounds = area.rect();
    if (alignedTiles) {
        IgcRect tiles = cells.rect();
        // With step 512x64 and a 1000x100 image, cells (0,0)-(2,2) give 1024x128, cut to 1000x100;
        // the area's bounds must equal that.
        tiles.scale(step);
        tiles.intersect1D(image, IgcCoordIndex_X).intersect1D(image, IgcCoordIndex_Y);
        if (!(bounds == tiles))
            return true;
    }

    if (!image.includes(bounds)) {
        // The wanted area reaches into the part of an edge tile beyond the
        // image.
        IgcRect cover = image;
        cover.scaleInv(step).scale(step);
        IgcRect const strips[2] = {IgcRect(IgcXY(image.mx().x, 0), cover.mx()),
                                   IgcRect(IgcXY(0, image.mx().y), cover.mx())};
        for (IgcRect const& strip : strips)
            if (!area.isEmpty() && !strip.isEmpty() && strip.overlaps(bounds) && area.overlaps(strip))
                return true;
    }

    if (!halving)
        return false;
    // An odd step passes only as a single tile spanning the image: width 301 with step 301 does,
    // step 75 does not.
    if (step.x % 2 != 0 && (step.x != image.mx().x || !WithinX(bounds, image)))
        return true;
    if (step.y % 2 != 0 && (step.y != image.mx().y || !WithinY(bounds, image)))
        return true;
    return false;
}
