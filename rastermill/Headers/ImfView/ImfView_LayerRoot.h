#pragma once
// The work node of one layer's asynchronous repair. Its first run asks the
// layer image's state for the tiles covering the layer's damaged area, as a
// serial list; every later run delivers one finished tile to the layer.
//
// A root never reaches its layer directly: it goes through a gate shared
// with the layer, which the layer closes (and waits on) before it stops
// repairing or goes away. A run that finds the gate closed does nothing, so
// no worker reads a layer or view that is being torn down.

#include "Igc/IgcMutex.h"
#include "Igc/IgcSemaphore.h"
#include "Igc/IgcSoftPointer.h"
#include "IgcMath/IgcRectArea.h"
#include "IgcWork/IgcWorkNode.h"
#include "Irs/IrsPixelType.h"

#include <atomic>
#include <cstdint>
#include <memory>

class ImfImage;
class ImfImageState;
class ImfView_Layer;

// Root runs pass through it to reach the layer; closing it waits until no
// run is inside and keeps every later run out.
class ImfView_LayerGate {
public:
    explicit ImfView_LayerGate(ImfView_Layer* layer) noexcept;
    ~ImfView_LayerGate();
    ImfView_LayerGate(ImfView_LayerGate const&) = delete;
    ImfView_LayerGate& operator=(ImfView_LayerGate const&) = delete;

    // The layer, counted as a run inside; null when the gate is closed.
    ImfView_Layer* enter() noexcept;
    void leave() noexcept;
    // Never from a run inside this gate.
    void close();
    bool isOpen() const noexcept;

    // One run's stay inside.
    class Pass {
    public:
        explicit Pass(ImfView_LayerGate& g) noexcept : gate_(g), layer_(g.enter()) {}
        ~Pass()
        {
            if (layer_ != nullptr)
                gate_.leave();
        }
        Pass(Pass const&) = delete;
        Pass& operator=(Pass const&) = delete;
        ImfView_Layer* layer() const noexcept { return layer_; }

    private:
        ImfView_LayerGate& gate_;
        ImfView_Layer* layer_;
    };

private:
    mutable IgcMutex_Static__ lock_;
    IgcSemaphore left_{0};
    ImfView_Layer* layer_;
    int32_t inside_ = 0;
    int32_t waiters_ = 0;
};

class ImfView_LayerRoot : public IgcWorkNode {
public:
    IGC_ALLOC_POOL_DECLARE

    // With the layer's state, damaged area, pixel type and layer scale of
    // this moment; `gate` is the layer's gate for this root.
    ImfView_LayerRoot(ImfView_Layer* layer, std::shared_ptr<ImfView_LayerGate> gate);
    ~ImfView_LayerRoot() override;

    void destroy() override;
    bool hasPurgeableMem() const override { return false; }
    void cleanup_() override {}
    void catchException(IgcSmartPointer<IgcException> e) override;
    int run_(IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end) override;

    // The view's image when the root was made, held so that a tile's clip
    // reads a live image.
    IgcSmartPointer<ImfImage> const& viewImage() const noexcept { return viewImage_; }

    // Not counted; null after destroy.
    std::atomic<ImfView_Layer*> layer;
    IgcSoftPointer<ImfImageState> state;
    IgcRectArea area;
    IrsPixelType pixelType;
    double scale;
    std::atomic<int32_t> destroyed{0};
    std::atomic<int32_t> exceptionPosted{0};

    // Tests: called in every tile repair after its pixels are written and
    // before its bookkeeping ends, on the worker thread.
    static void (*test_midRepairHook)(ImfView_Layer&);

private:
    std::shared_ptr<ImfView_LayerGate> gate_;
    IgcSmartPointer<ImfImage> viewImage_;
};
