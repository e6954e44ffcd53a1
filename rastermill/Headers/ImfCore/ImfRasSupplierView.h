#pragma once
// A raster supplier that shows another supplier's raster moved by a whole
// offset: the same store under a moved rectangle, not a copy of it. A state
// whose pixels are its predecessor's moved by whole pixels (a crop) answers
// a request for one raster with a view of the predecessor's answer instead
// of assembling copies of its own tiles.
//
// The view holds its source, so the source can be wanted again after a
// purge, and its handle keeps the store's pixels; the handle is read-only
// and the source's stores are frozen once done, so nothing written through
// the view reaches the source.

#include "Igc/IgcSoftPointer.h"
#include "IgcMath/IgcXY.h"
#include "ImfCore/ImfRasSupplier.h"
#include "Irs/IrsRas.h"

#include <atomic>

class ImfImageState;

class ImfRasSupplierView : public ImfRasSupplier {
public:
    // Shows source's raster moved by d; failures go to state.
    ImfRasSupplierView(ImfRasSupplier* source, IgcXY d, ImfImageState const* state);
    ~ImfRasSupplierView() override;
    ImfRasSupplierView(ImfRasSupplierView const&) = delete;
    ImfRasSupplierView& operator=(ImfRasSupplierView const&) = delete;

    ImfRasSupplier* source() const noexcept { return source_.get(); }
    IgcXY shift() const noexcept { return d_; }
    // The views made so far in the process, for the tests of who makes them.
    static long Test_Made() noexcept { return made_.load(std::memory_order_relaxed); }

    bool hasPurgeableMem() const override { return hasRas_.load(std::memory_order_relaxed); }
    double defaultReuseProbability() const override { return 0.0; }
    // The pixels belong to the source: the view costs nothing of its own.
    int worstCaseSize() const override { return 0; }
    void cleanup_() override;
    void catchException(IgcSmartPointer<IgcException> e) override;
    void notifyException_(IgcSmartPointer<IgcException> e, FailType type) override;
    int run_(IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end) override;

protected:
    IrsRasConst ras_() const override { return ras__; }

private:
    IgcSmartPointer<ImfRasSupplier> source_;
    IgcXY d_;
    IgcSoftPointer<ImfImageState> state_;
    IrsRasConst ras__;
    std::atomic<bool> hasRas_{false};
    // A line of its own: every view made writes it.
    alignas(64) static std::atomic<long> made_;
};
