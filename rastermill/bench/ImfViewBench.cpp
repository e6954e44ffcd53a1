// A view's synchronous repair of a 2048 x 1536 window from tiles already
// computed: a plain image drawn by its proxy Edit layer straight into the
// window, and a group of one translucent layer rendered into the Edit
// layer's buffer and flushed through write-only ports (background, then the
// layer composited). The window is a BGR canvas in memory.

#include "ImfBenchGraph.h"

#include <benchmark/benchmark.h>

#include "IgcWork/IgcWorkScheduler.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfGroupNode.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfLayer.h"
#include "ImfView/ImfView.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsPixelValue.h"

namespace {

constexpr int W = 2048, H = 1536;

IrsRas Striped()
{
    IrsRas r = IrsCreateNormal(IrsSpec(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(W, H)), 1.0), false,
                               false, nullptr);
    for (int s = 0; s < 48; ++s)
        r.fill(IgcRect(IgcXY(0, s * H / 48), IgcXY(W, (s + 1) * H / 48)),
               IrsPixelValue(IrsPixelType(Irs::RGB), (s * 37) % 256, (s * 11) % 256, (s * 83) % 256, 0, 0));
    return r;
}

class CanvasView : public ImfView {
public:
    CanvasView() : canvas_(IrsCreateStandard(IrsSpec(pt_, IgcRect(IgcXY(0, 0), IgcXY(W, H)), 1.0), nullptr)) {}
    void put_(IrsRas const& ras) override { canvas_.copyFrom(ras); }
    void putScaled_(IrsRas const& ras, double, IgcRect const*) override { canvas_.copyFrom(ras); }
    void drawBackground_(IgcRectArea const& area) override
    {
        for (IgcRect const& r : area)
            canvas_.fill(r, 40, 80, 120, 0, 0);
    }
    IrsPixelType const& pixelType_() override { return pt_; }
    IrsRas background_(IgcRect const& r, IrsPixelType const& pt) override
    {
        IrsPixelValue v(IrsPixelType(Irs::RGB), 120, 80, 40, 0, 0);
        v.pixelType(pt);
        return IrsCreateSolid(v, r, 1.0);
    }
    ImfWindowPort* windowPort_(IgcRect const& r, double s) override { return new Port(canvas_, r, s); }
    ImfWindowPort* windowPortWriteOnly_(IgcRect const& r, double s) override { return new Port(canvas_, r, s); }

private:
    // Straight onto the canvas: the flush has nothing to copy.
    class Port : public ImfWindowPort {
    public:
        Port(IrsRas const& canvas, IgcRect const& r, double s) : scale_(s)
        {
            IrsRas c = canvas;
            c.rect(r);
            ras(c);
        }
        void flush() override {}
        double scale() const override { return scale_; }

    private:
        double scale_;
    };

    IrsPixelType pt_ = IrsPixelType(Irs::BGR);
    IrsRas canvas_;
};

void SyncRepair(benchmark::State& st, bool layered)
{
    IgcWork__::SchedulerSafe().numWorkers(8);
    ImfCore::Grab();
    {
        ImfImage::Ptr const plain = ImfImage::Create(Striped());
        ImfImage::Ptr shown = plain;
        if (layered) {
            ImfGroupNode::Ptr const g = new ImfGroupNode;
            ImfLayerAttr a;
            a.opacity(200);
            g->addFront(IgcSmartPointer<ImfLayer>(new ImfLayer(plain, a)));
            g->freeze();
            shown = ImfImage::Create(g.get());
        }
        CanvasView v;
        v.rect(IgcRect(IgcXY(0, 0), IgcXY(W, H)));
        v.image(shown, nullptr);
        if (layered) {
            ImfLayerKey k;
            k.addTail(0);
            v.groupEditLayer(k);
        }
        ImfImage::Ptr const edit = v.editImage();
        ImfBenchGraph::PullAll(edit->stateRef());
        IgcRectArea const whole(v.layerRect());
        for (auto _ : st) {
            v.deltasSet(whole);
            v.syncRepair(ImfView::LevelEdit);
            if (!v.X_delta().isEmpty())
                st.SkipWithError("tiles missing");
        }
        st.counters["Mpx/s"] = benchmark::Counter(double(W) * H * st.iterations() / 1e6, benchmark::Counter::kIsRate);
    }
    ImfCore::Drop();
}

void BM_SyncRepairProxy(benchmark::State& st) { SyncRepair(st, false); }
void BM_SyncRepairLayer(benchmark::State& st) { SyncRepair(st, true); }

}  // namespace

BENCHMARK(BM_SyncRepairProxy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SyncRepairLayer)->Unit(benchmark::kMillisecond)->UseRealTime();
