// Invert beside libvips's invert and a memcpy of the same bytes.
//
// BM_InvertFilter: one 4096 x 4096 8-bit RGB raster inverted in place by
// ImfOp_Invert::filter on this thread; vips_invert of the same bytes at
// concurrency 1, computed into memory; memcpy of the raster's bytes.
//
// BM_InvertGraph/n: every scale-1 tile (4096 of 128 x 128) of a new invert
// node over an 8192 x 8192 small-raster image, pulled through one waiter on
// n workers (the tile copies the anchor's pixels in, then inverts them);
// vips_invert of the same bytes at concurrency n; memcpy of the image's bytes
// in n bands on n threads. n is 1 and all the workers the machine gets.
//
// The three contenders alternate inside one iteration so that all see the
// same load; the iteration's time is ours, and the counters give each one's
// mean milliseconds and the ratios vips/ours and memcpy/ours (above 1: ours
// is faster).

#include "ImfBenchGraph.h"

#include <benchmark/benchmark.h>

#include "IgcWork/IgcWorkScheduler.h"
#include "IgcWork/IgcWork__.h"
#include "ImfCore/ImfAnchor_SmallRas.h"
#include "ImfCore/ImfRasSupplier.h"
#include "ImfFilter1/ImfOp_Invert.h"
#include "ImfOp/ImfOp_Grab.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsRas.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#ifdef RM_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A standard RGB raster of side x side with varied bytes.
IrsRas Source(int side)
{
    IrsRas const r = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(side, side)), 1.0),
                                       nullptr);
    IrsTAccessR<IgcDtBit8Id> a;
    a.access(r.bufRawConst(), r.rect(), IgcXY(0, 0));
    for (int y = 0; y < side; ++y) {
        IgcUChar* p = a.ptr() + int64_t(y) * a.incs().y;
        for (int x = 0; x < side * 3; ++x)
            p[x] = IgcUChar((x * 7 + y * 13) & 255);
    }
    a.unaccess();
    r.buf()->setHasContents();
    return r;
}

// The raster's bytes, packed.
std::vector<IgcUChar> Bytes(IrsRasConst const& r)
{
    int const side = r.rect().width();
    std::vector<IgcUChar> v(std::size_t(side) * side * 3);
    IrsTAccessConst<IgcDtBit8Id> a;
    a.access(r.bufRawConst(), r.rect(), IgcXY(0, 0));
    for (int y = 0; y < side; ++y)
        std::memcpy(v.data() + std::size_t(y) * side * 3, a.ptr() + int64_t(y) * a.incs().y, std::size_t(side) * 3);
    a.unaccess();
    return v;
}

// memcpy of n bytes in `threads` bands, one thread each.
void Memcpy(IgcUChar* dst, IgcUChar const* src, std::size_t n, int threads)
{
    if (threads <= 1) {
        std::memcpy(dst, src, n);
        benchmark::DoNotOptimize(dst[n / 2]);
        return;
    }
    std::vector<std::thread> ts;
    std::size_t const band = (n + threads - 1) / threads;
    for (int i = 0; i < threads; ++i) {
        std::size_t const at = std::min(n, band * i), end = std::min(n, band * (i + 1));
        ts.emplace_back([=] { std::memcpy(dst + at, src + at, end - at); });
    }
    for (std::thread& t : ts)
        t.join();
    benchmark::DoNotOptimize(dst[n / 2]);
}

#ifdef RM_HAVE_VIPS
// vips_invert of the bytes into memory at the concurrency; false on failure.
bool VipsInvert(std::vector<IgcUChar> const& bytes, int side, int concurrency)
{
    static bool const init = VIPS_INIT("ImfOpBench") == 0;
    if (!init)
        return false;
    vips_concurrency_set(concurrency);
    vips_cache_set_max(0);
    VipsImage* in = vips_image_new_from_memory(bytes.data(), bytes.size(), side, side, 3, VIPS_FORMAT_UCHAR);
    VipsImage* out = nullptr;
    bool ok = vips_invert(in, &out, NULL) == 0;
    if (ok) {
        size_t size = 0;
        void* mem = vips_image_write_to_memory(out, &size);
        ok = mem != nullptr && size == bytes.size();
        g_free(mem);
        g_object_unref(out);
    }
    g_object_unref(in);
    return ok;
}
#endif

struct Times {
    double ours = 0, vips = 0, copy = 0;
    void report(benchmark::State& state) const
    {
        double const n = double(state.iterations());
        state.counters["ours_ms"] = ours / n;
        state.counters["memcpy_ms"] = copy / n;
        state.counters["memcpy_over_ours"] = copy / ours;
#ifdef RM_HAVE_VIPS
        state.counters["vips_ms"] = vips / n;
        state.counters["vips_over_ours"] = vips / ours;
#endif
    }
};

class Engine {
public:
    explicit Engine(int workers)
    {
        IgcWork__::SchedulerSafe().numWorkers(workers);
        ImfOp::Grab();
    }
    ~Engine() { ImfOp::Drop(); }
};

void BM_InvertFilter(benchmark::State& state)
{
    Engine const e(1);
    int const side = 4096;
    IrsRas const r = Source(side);
    std::vector<IgcUChar> const bytes = Bytes(r);
    std::vector<IgcUChar> copy(bytes.size());
    ImfOp_Invert const op(IgcRectArea(r.rect()));
    Times t;
    for (auto _ : state) {
        auto const t0 = Clock::now();
        op.filter(r);
        auto const t1 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        t.ours += Ms(t1 - t0);
#ifdef RM_HAVE_VIPS
        auto const v0 = Clock::now();
        if (!VipsInvert(bytes, side, 1))
            state.SkipWithError("vips_invert failed");
        t.vips += Ms(Clock::now() - v0);
#endif
        auto const c0 = Clock::now();
        Memcpy(copy.data(), bytes.data(), bytes.size(), 1);
        t.copy += Ms(Clock::now() - c0);
    }
    t.report(state);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_InvertFilter)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

void BM_InvertGraph(benchmark::State& state)
{
    int const workers = int(state.range(0)) > 0 ? int(state.range(0)) : IgcWorkScheduler_Static::ProcessorCount();
    Engine const e(workers);
    int const side = 8192;
    IrsRas const r = Source(side);
    std::vector<IgcUChar> const bytes = Bytes(r);
    std::vector<IgcUChar> copy(bytes.size());
    ImfAnchor_SmallRas::Ptr const anchor = ImfAnchor_SmallRas::Create(r);
    anchor->freeze();
    Times t;
    for (auto _ : state) {
        auto const t0 = Clock::now();
        {
            ImfOp_Invert::Ptr const op = ImfOp_Invert::Create(IgcRectArea(r.rect()));
            op->attach(anchor.get());
            if (!ImfBenchGraph::PullAll(op.get()))
                state.SkipWithError("the tiles failed");
        }
        auto const t1 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        t.ours += Ms(t1 - t0);
#ifdef RM_HAVE_VIPS
        auto const v0 = Clock::now();
        if (!VipsInvert(bytes, side, workers))
            state.SkipWithError("vips_invert failed");
        t.vips += Ms(Clock::now() - v0);
#endif
        auto const c0 = Clock::now();
        Memcpy(copy.data(), bytes.data(), bytes.size(), workers);
        t.copy += Ms(Clock::now() - c0);
    }
    t.report(state);
    state.counters["workers"] = workers;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_InvertGraph)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
