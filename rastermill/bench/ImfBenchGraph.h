#pragma once
// Shared by the graph benchmarks: every scale-1 tile of a state pulled
// through one waiter.

#include "IgcWork/IgcWaiter.h"
#include "IgcWork/IgcWork.h"
#include "IgcWork/IgcWorkNode.h"
#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfRasSupplier.h"

namespace ImfBenchGraph {

// The one consumer under the waiter: its first run asks the state for its
// scale-1 tiles, one supplier a tile, and attaches them as one batch (one
// run once all are done) or serially (each later run consumes one tile, as
// the state's own waiter and the assemblies do).
class Puller : public IgcWorkNode {
public:
    explicit Puller(ImfImageState const* state, bool serial = false) : state_(state), serial_(serial) {}
    int run_(IgcWorkSupplierList__::Iter b, IgcWorkSupplierList__::Iter e) override
    {
        if (b == e && !attached_) {
            attached_ = true;
            ImfRasSupplierSpec spec;
            spec.singleRaster = 0;
            spec.alignedTiles = 0;
            spec.edgeRepl = 0;
            IgcWorkSupplierList list;
            state_->getRasSuppliers(list, spec);
            if (serial_)
                attachSerialList(list);
            else
                attachBatchList(list);
        }
        return RunDone;
    }
    void cleanup_() override {}
    void catchException(IgcSmartPointer<IgcException>) override { failed_ = true; }
    bool hasPurgeableMem() const override { return false; }
    bool failed() const noexcept { return failed_; }

private:
    ImfImageState const* state_;
    bool const serial_;
    bool attached_ = false;
    bool failed_ = false;
};

// Every scale-1 tile of the state computed, the waiter gone on return;
// false when the wait or a tile failed.
inline bool PullAll(ImfImageState const* state, bool serial = false)
{
    IgcSmartPointer<Puller> const puller(new Puller(state, serial));
    IgcWaiter w(puller.get());
    return w.wait(IgcWork::Make(3, 1000)) && !puller->failed();
}

}  // namespace ImfBenchGraph
