// A view's synchronous repair of a 2048 x 1536 window from tiles already
// computed: a plain image drawn by its proxy Edit layer straight into the
// window, and a group of one translucent layer rendered into the Edit
// layer's buffer and flushed through write-only ports (background, then the
// layer composited). The window is a BGR canvas in memory.
//
// An edit until the window is complete: an Invert and a blur of sigma 10
// applied to a 4096 x 4096 image inside a suspension of level 1000, timed
// until the layers' asynchronous repair on 8 workers has flushed its last
// tile (a 2048 x 1536 window at scale 1 and at 0.5), with the layer-root
// tiles written per second and the process's peak memory; the layer roots
// alone over tiles already computed; a memcpy of the window's bytes is the
// limit.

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
#include "ImfFilter1/ImfOp_GaussianBlur.h"
#include "ImfFilter1/ImfOp_Invert.h"

#include <sys/resource.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace {

constexpr int W = 2048, H = 1536;

IrsRas Striped(int w = W, int h = H)
{
    IrsRas r = IrsCreateNormal(IrsSpec(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(w, h)), 1.0), false,
                               false, nullptr);
    for (int s = 0; s < 48; ++s)
        r.fill(IgcRect(IgcXY(0, s * h / 48), IgcXY(w, (s + 1) * h / 48)),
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
    ImfWindowPort* windowPortWriteOnly_(IgcRect const& r, double s) override
    {
        ports.fetch_add(1, std::memory_order_relaxed);
        return new Port(canvas_, r, s);
    }

    // Write-only ports handed out: one per tile of a proxy's asynchronous repair.
    std::atomic<long> ports{0};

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

long PeakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

// range(0): 100 x the view scale.
void BM_EditUntilWindowComplete(benchmark::State& st)
{
    double const scale = st.range(0) / 100.0;
    IgcWork__::SchedulerSafe().numWorkers(8);
    ImfCore::Grab();
    {
        IrsRas const pixels = Striped(4096, 4096);
        long tiles = 0;
        for (auto _ : st) {
            st.PauseTiming();
            ImfImage::Ptr const img = ImfImage::Create(pixels);
            CanvasView v;
            v.view(IgcRect(IgcXY(0, 0), IgcXY(W, H)), scale);
            v.image(img, nullptr);
            v.repairOn();
            v.test_wait();
            long const before = v.ports.load();
            IgcRectArea const whole(IgcRect(IgcXY(0, 0), IgcXY(4096, 4096)));
            st.ResumeTiming();
            {
                ImfViewRepairSuspend const s(&v, ImfView::LevelEdit);
                img->apply(ImfOp_Invert::Create(whole).get(), nullptr);
                img->apply(ImfOp_GaussianBlur::Create(whole, 10.0).get(), nullptr);
            }
            v.test_wait();
            st.PauseTiming();
            if (!v.X_delta().isEmpty())
                st.SkipWithError("the window is not complete");
            tiles += v.ports.load() - before;
            st.ResumeTiming();
        }
        st.counters["tiles/s"] = benchmark::Counter(double(tiles), benchmark::Counter::kIsRate);
        st.counters["peakRSS_MB"] = double(PeakRssMb());
    }
    ImfCore::Drop();
}

// The layer roots alone: a 2048 x 1536 window repaired wholly by the
// asynchronous repair (level -1, so the synchronous pass renders nothing)
// from tiles already computed, on 8 workers.
void BM_RootTilesFromMemory(benchmark::State& st)
{
    IgcWork__::SchedulerSafe().numWorkers(8);
    ImfCore::Grab();
    {
        ImfImage::Ptr const img = ImfImage::Create(Striped());
        // A state of 128 x 128 tiles (the raster anchor hands out its
        // raster whole), all computed.
        img->apply(ImfOp_Invert::Create(IgcRectArea(IgcRect(IgcXY(0, 0), IgcXY(W, H)))).get(), nullptr);
        CanvasView v;
        v.view(IgcRect(IgcXY(0, 0), IgcXY(W, H)), 1.0);
        v.image(img, nullptr);
        ImfBenchGraph::PullAll(img->stateRef());
        IgcRectArea const whole(v.layerRect());
        long tiles = 0;
        for (auto _ : st) {
            v.repairOff();
            v.deltasSet(whole);
            v.clearRepairLevel();
            long const before = v.ports.load();
            v.repairOn();
            v.test_wait();
            tiles += v.ports.load() - before;
            if (!v.X_delta().isEmpty())
                st.SkipWithError("the window is not complete");
        }
        st.counters["tiles/s"] = benchmark::Counter(double(tiles), benchmark::Counter::kIsRate);
        st.counters["Mpx/s"] = benchmark::Counter(double(W) * H * st.iterations() / 1e6, benchmark::Counter::kIsRate);
    }
    ImfCore::Drop();
}

// The limit: the window's bytes copied once.
void BM_MemcpyWindow(benchmark::State& st)
{
    std::vector<char> a(std::size_t(W) * H * 3, 1), b(a.size());
    for (auto _ : st) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    st.counters["GB/s"] = benchmark::Counter(double(a.size()) * st.iterations() / 1e9, benchmark::Counter::kIsRate);
}

void BM_SyncRepairProxy(benchmark::State& st) { SyncRepair(st, false); }
void BM_SyncRepairLayer(benchmark::State& st) { SyncRepair(st, true); }

}  // namespace

BENCHMARK(BM_SyncRepairProxy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SyncRepairLayer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditUntilWindowComplete)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RootTilesFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyWindow)->Unit(benchmark::kMillisecond)->UseRealTime();
