// Tiles per second through the image graph against the minimal pool of the
// scheduling benchmark: every scale-1 tile of an 8192 x 8192 8-bit RGB solid
// anchor (4096 tiles of 128 x 128) pulled through one waiter, beside the same
// 4096 fills (the tile's raster made as a tile makes it, then filled from the
// solid raster as the anchor fills it) posted straight to the pool. The
// graph's cost per tile is the difference.
//
// BM_Tiles4096 alternates the two contenders inside one timing loop, so that
// both see the same load, and reports each one's tiles per second, the
// ratio and the parallel efficiency (tiles/s over n workers against n times
// the one-worker rate of the same run). BM_Tiles4096_Graph and
// BM_Tiles4096_Pool run one contender alone, for /usr/bin/time -v.

#include "IgcWorkBenchPool.h"

#include <benchmark/benchmark.h>

#include "IgcWork/IgcWaiter.h"
#include "IgcWork/IgcWorkScheduler.h"
#include "ImfCore/ImfAnchor_Solid.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfRasSupplier.h"
#include "ImfCore/ImfTile.h"
#include "Irs/IrsBuf_Standard.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsPixelValue.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

namespace {

constexpr int Side = 8192;
constexpr int Tile = 128;
constexpr int Tiles = (Side / Tile) * (Side / Tile);

IrsPixelValue const& Value()
{
    static IrsPixelValue const v(IrsPixelType(Irs::RGB), 10, 20, 30, 0, 0);
    return v;
}

int WorkersOf(int n)
{
    return n > 0 ? n : IgcWorkScheduler_Static::InitialWorkerCount(IgcWorkScheduler_Static::ProcessorCount());
}

// The module up with n workers for one benchmark.
class Engine {
public:
    explicit Engine(int workers)
    {
        IgcWork__::SchedulerSafe().numWorkers(workers);
        ImfCore::Grab();
    }
    ~Engine() { ImfCore::Drop(); }
};

// The one consumer under the waiter: its first run asks the state for its
// scale-1 tiles, one supplier a tile, and attaches them serially; each later
// run consumes one tile.
class Puller : public IgcWorkNode {
public:
    explicit Puller(ImfImageState const* state) : state_(state) {}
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
            attachSerialList(list);
        }
        return RunDone;
    }
    void cleanup_() override {}
    void catchException(IgcSmartPointer<IgcException>) override { failed_ = true; }
    bool hasPurgeableMem() const override { return false; }
    bool failed() const noexcept { return failed_; }

private:
    ImfImageState const* state_;
    bool attached_ = false;
    bool failed_ = false;
};

IgcSmartPointer<ImfAnchor_Solid> NewAnchor()
{
    IgcSmartPointer<ImfAnchor_Solid> a = ImfAnchor_Solid::Create(IgcRect(IgcXY(0, 0), IgcXY(Side, Side)), Value());
    a->freeze();
    return a;
}

// One whole image through the graph: a fresh anchor (untimed), every tile
// computed through one waiter, then the anchor and its tiles let go
// (untimed), so that no iteration finds the last one's cached tiles.
double GraphOnce(benchmark::State* state)
{
    IgcSmartPointer<ImfAnchor_Solid> anchor = NewAnchor();
    auto const t0 = std::chrono::steady_clock::now();
    {
        IgcSmartPointer<Puller> puller(new Puller(anchor.get()));
        IgcWaiter w(puller.get());
        if (!w.wait(IgcWork::Make(3, 1000)) || puller->failed()) {
            if (state != nullptr)
                state->SkipWithError("wait failed");
        }
    }
    double const s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    anchor = nullptr;
    return s;
}

// A raster as a tile allocates its own: a standard store over the rect,
// zero colour, full alpha.
IrsRas TileLikeRaster(IrsSpec const& s)
{
    IrsRas r = IrsCreateStandard(s, {});
    IrsBufSolid zero;
    zero.setZero(s.pixelType().map());
    r.fill(r.rect(), zero);
    IrsBufSolid1 one;
    one.setOne(s.pixelType().alphaMap());
    IgcRect const& rr = r.rect();
    r.buf()->alphaFill(IgcRect::FromCorners(rr.mn() + r.offset(), rr.mx() + r.offset()), one);
    return r;
}

// The same fills on the pool: each job makes a tile's raster as the tile
// does (a standard buffer over its rectangle, zero colour, full alpha) and
// fills it from the solid raster as the anchor does. The rasters are kept
// until all are done, as the graph's tiles stay cached.
double PoolOnce(MinimalPool& pool)
{
    std::vector<IrsRas> rasters(Tiles);
    std::atomic<int> done{0};
    auto const t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < Tiles; ++i) {
        pool.post([i, &rasters, &done] {
            IgcXY const mn((i % (Side / Tile)) * Tile, (i / (Side / Tile)) * Tile);
            IgcRect const r(mn, IgcXY(mn.x + Tile, mn.y + Tile));
            IrsRas& ras = rasters[size_t(i)];
            ras = TileLikeRaster(IrsSpec(IrsPixelType(Irs::RGB), r, 1.0));
            ras.copyFrom(IrsCreateSolid(Value(), r, 1.0));
            done.fetch_add(1, std::memory_order_release);
        });
    }
    while (done.load(std::memory_order_acquire) < Tiles)
        std::this_thread::yield();
    double const s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rasters.clear();
    return s;
}

// The one-worker rates of this process's BM_Tiles4096 run, for the
// efficiency of the later ones.
std::map<bool, double>& OneWorkerRate()
{
    static std::map<bool, double> r;
    return r;
}

void BM_Tiles4096(benchmark::State& state)
{
    int const workers = WorkersOf(int(state.range(0)));
    Engine const engine(workers);
    MinimalPool pool(workers);
    double graph = 0, peer = 0;
    for (auto _ : state) {
        graph += GraphOnce(&state);
        peer += PoolOnce(pool);
    }
    double const it = double(state.iterations());
    double const graphRate = Tiles * it / graph, poolRate = Tiles * it / peer;
    if (workers == 1) {
        OneWorkerRate()[true] = graphRate;
        OneWorkerRate()[false] = poolRate;
    }
    state.counters["workers"] = workers;
    state.counters["graph_tiles/s"] = graphRate;
    state.counters["pool_tiles/s"] = poolRate;
    state.counters["graph/pool"] = graphRate / poolRate;
    // The graph's own cost per tile: the difference of the two times.
    state.counters["graph_us/tile"] = 1e6 * graph / (it * Tiles);
    state.counters["pool_us/tile"] = 1e6 * peer / (it * Tiles);
    if (OneWorkerRate().count(true) != 0) {
        state.counters["graph_eff"] = graphRate / (workers * OneWorkerRate()[true]);
        state.counters["pool_eff"] = poolRate / (workers * OneWorkerRate()[false]);
    }
    // The time Google Benchmark reports is both contenders together.
    state.SetItemsProcessed(state.iterations() * Tiles);
}

void BM_Tiles4096_Graph(benchmark::State& state)
{
    int const workers = WorkersOf(int(state.range(0)));
    Engine const engine(workers);
    for (auto _ : state)
        state.SetIterationTime(GraphOnce(&state));
    state.counters["workers"] = workers;
    state.SetItemsProcessed(state.iterations() * Tiles);
}

void BM_Tiles4096_Pool(benchmark::State& state)
{
    int const workers = WorkersOf(int(state.range(0)));
    Engine const engine(workers);  // the same allocator and accounting as the graph's run
    MinimalPool pool(workers);
    for (auto _ : state)
        state.SetIterationTime(PoolOnce(pool));
    state.counters["workers"] = workers;
    state.SetItemsProcessed(state.iterations() * Tiles);
}

struct Register {
    Register()
    {
        for (int n : {1, 2, 4, 8, 0})
            benchmark::RegisterBenchmark("BM_Tiles4096", &BM_Tiles4096)
                ->Arg(n)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        for (int n : {1, 2, 4, 8, 0}) {
            benchmark::RegisterBenchmark("BM_Tiles4096_Graph", &BM_Tiles4096_Graph)
                ->Arg(n)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("BM_Tiles4096_Pool", &BM_Tiles4096_Pool)
                ->Arg(n)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
} const Register_;

}  // namespace
