// Tiles per second through the image graph against the minimal pool of the
// scheduling benchmark: every scale-1 tile of an 8192 x 8192 8-bit RGB solid
// anchor (4096 tiles of 128 x 128) pulled through one waiter, beside the same
// 4096 fills (the tile's raster made as a tile makes it, then filled from the
// solid raster as the anchor fills it) posted straight to the pool. The
// graph's cost per tile is the difference. The consumer under the waiter
// takes the tiles as a serial list (as the state's own all-tiles waiter and
// the assemblies do) or as one batch.
//
// BM_Tiles4096 alternates the three contenders inside one timing loop, so
// that all see the same load, and reports each one's tiles per second, its
// ratio to the pool and its parallel efficiency (tiles/s on n workers
// against n times the one-worker rate of the same run).
// BM_Tiles4096_Graph (second argument 1 serial, 0 batch) and
// BM_Tiles4096_Pool run one contender alone, for /usr/bin/time -v.
//
// ImfGraphLockBench is the same program with every pthread mutex
// acquisition counted and timed (acquisition with any wait, and release):
// its BM_Tiles4096_Graph and BM_Tiles4096_Pool report, per tile, the
// acquisitions and the time of the lite locks' one shared mutex, of the
// process-wide count lock and of all other mutexes. Its times are inflated
// by the timing itself; the plain program's are the figures.

#include "IgcWorkBenchPool.h"
#include "ImfBenchGraph.h"

#include <benchmark/benchmark.h>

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
#include <string>
#include <thread>
#include <vector>

#ifdef RM_COUNT_LOCKS
#include "Igc/IgcCommonLockLite.h"
#include "Igc/IgcMutex.h"

#include <dlfcn.h>
#include <pthread.h>
#include <x86intrin.h>

#include <mutex>

// Every pthread_mutex_lock of this program comes here: the engine's locks
// are inline calls compiled into this executable, and the shared libraries'
// calls bind to the executable's definition. Counts and cycles go to
// per-thread blocks, summed when asked.
namespace LockCount {
enum Kind { Lite = 0, Count = 1, Other = 2, Kinds = 3 };
struct Block {
    uint64_t n[Kinds] = {};
    uint64_t cycles[Kinds] = {};
    Block* next = nullptr;
};
using LockFn = int (*)(pthread_mutex_t*);
LockFn RealLock = nullptr;
LockFn RealUnlock = nullptr;
std::atomic<Block*> Blocks{nullptr};
void const* LiteMutex = nullptr;
thread_local Block* Mine = nullptr;
thread_local bool Probing = false;
thread_local void const* Probed = nullptr;

Block* Self()
{
    if (Mine == nullptr) {
        Mine = new Block;
        Block* head = Blocks.load(std::memory_order_relaxed);
        do
            Mine->next = head;
        while (!Blocks.compare_exchange_weak(head, Mine, std::memory_order_release, std::memory_order_relaxed));
    }
    return Mine;
}

struct Sum {
    uint64_t n[Kinds] = {};
    uint64_t cycles[Kinds] = {};
};
// Not exact while threads count, which is good enough between iterations.
Sum Total()
{
    Sum s;
    for (Block* b = Blocks.load(std::memory_order_acquire); b != nullptr; b = b->next)
        for (int k = 0; k < Kinds; ++k) {
            s.n[k] += b->n[k];
            s.cycles[k] += b->cycles[k];
        }
    return s;
}

// The lite locks' mutex: the one a lite lock takes.
void FindLiteMutex()
{
    IgcCommonLockLite_ probe;
    Probing = true;
    probe.rLock();
    probe.rUnlock();
    Probing = false;
    LiteMutex = Probed;
}

// Cycles per nanosecond of the time-stamp counter, measured once.
double CyclesPerNs()
{
    static double const v = [] {
        auto const t0 = std::chrono::steady_clock::now();
        uint64_t const c0 = __rdtsc();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        uint64_t const c1 = __rdtsc();
        auto const t1 = std::chrono::steady_clock::now();
        return double(c1 - c0) / std::chrono::duration<double, std::nano>(t1 - t0).count();
    }();
    return v;
}
}  // namespace LockCount

extern "C" int pthread_mutex_lock(pthread_mutex_t* m)
{
    using namespace LockCount;
    if (RealLock == nullptr)
        RealLock = reinterpret_cast<LockFn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    if (Probing)
        Probed = m;
    uint64_t const t0 = __rdtsc();
    int const r = RealLock(m);
    uint64_t const t1 = __rdtsc();
    Kind const k = m == LiteMutex ? Lite : static_cast<void const*>(m) == static_cast<void const*>(&IgcIntMt_Lock_) ? Count : Other;
    Block* const b = Self();
    ++b->n[k];
    b->cycles[k] += t1 - t0;
    return r;
}

// The release, timed into the same kind: under contention it wakes a waiter
// through the kernel.
extern "C" int pthread_mutex_unlock(pthread_mutex_t* m)
{
    using namespace LockCount;
    if (RealUnlock == nullptr)
        RealUnlock = reinterpret_cast<LockFn>(dlsym(RTLD_NEXT, "pthread_mutex_unlock"));
    uint64_t const t0 = __rdtsc();
    int const r = RealUnlock(m);
    uint64_t const t1 = __rdtsc();
    Kind const k = m == LiteMutex ? Lite : static_cast<void const*>(m) == static_cast<void const*>(&IgcIntMt_Lock_) ? Count : Other;
    Self()->cycles[k] += t1 - t0;
    return r;
}
#endif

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

IgcSmartPointer<ImfAnchor_Solid> NewAnchor()
{
    IgcSmartPointer<ImfAnchor_Solid> a = ImfAnchor_Solid::Create(IgcRect(IgcXY(0, 0), IgcXY(Side, Side)), Value());
    a->freeze();
    return a;
}

// One whole image through the graph: a fresh anchor (untimed), every tile
// computed through one waiter, then the anchor and its tiles let go
// (untimed), so that no iteration finds the last one's cached tiles.
double GraphOnce(benchmark::State* state, bool serial)
{
    IgcSmartPointer<ImfAnchor_Solid> anchor = NewAnchor();
    auto const t0 = std::chrono::steady_clock::now();
    if (!ImfBenchGraph::PullAll(anchor.get(), serial) && state != nullptr)
        state->SkipWithError("wait failed");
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
std::map<int, double>& OneWorkerRate()
{
    static std::map<int, double> r;
    return r;
}

void BM_Tiles4096(benchmark::State& state)
{
    int const workers = WorkersOf(int(state.range(0)));
    Engine const engine(workers);
    MinimalPool pool(workers);
    double serial = 0, batch = 0, peer = 0;
    for (auto _ : state) {
        serial += GraphOnce(&state, true);
        peer += PoolOnce(pool);
        batch += GraphOnce(&state, false);
    }
    double const it = double(state.iterations());
    double const rates[] = {Tiles * it / serial, Tiles * it / batch, Tiles * it / peer};
    char const* const names[] = {"serial", "batch", "pool"};
    if (workers == 1)
        for (int k = 0; k < 3; ++k)
            OneWorkerRate()[k] = rates[k];
    state.counters["workers"] = workers;
    for (int k = 0; k < 3; ++k) {
        std::string const n = names[k];
        state.counters[n + "_tiles/s"] = rates[k];
        // The graph's own cost per tile: the difference of the times.
        state.counters[n + "_us/tile"] = 1e6 / rates[k];
        if (k < 2)
            state.counters[n + "/pool"] = rates[k] / rates[2];
        if (OneWorkerRate().count(k) != 0)
            state.counters[n + "_eff"] = rates[k] / (workers * OneWorkerRate()[k]);
    }
    // The time Google Benchmark reports is both contenders together.
    state.SetItemsProcessed(state.iterations() * Tiles);
}

// The timing loop of the one-contender runs: once(), timed by itself, per
// iteration; in the counting build also the mutex acquisitions per tile.
template <class Once>
void Counted(benchmark::State& state, int workers, Once const& once)
{
#ifdef RM_COUNT_LOCKS
    LockCount::FindLiteMutex();
    LockCount::Sum const before = LockCount::Total();
#endif
    double total = 0;
    for (auto _ : state) {
        double const s = once();
        total += s;
        state.SetIterationTime(s);
    }
    double const tiles = double(state.iterations()) * Tiles;
    state.counters["workers"] = workers;
    state.counters["us/tile"] = 1e6 * total / tiles;
    // Worker time a tile takes: the wall time on all workers.
    state.counters["worker_us/tile"] = 1e6 * total * workers / tiles;
#ifdef RM_COUNT_LOCKS
    // Includes the untimed parts of each iteration (the graph's anchor made
    // and let go, the pool's rasters freed).
    LockCount::Sum const after = LockCount::Total();
    char const* const names[] = {"lite", "count", "other"};
    for (int k = 0; k < LockCount::Kinds; ++k) {
        double const n = double(after.n[k] - before.n[k]);
        double const ns = double(after.cycles[k] - before.cycles[k]) / LockCount::CyclesPerNs();
        state.counters[std::string(names[k]) + "_locks/tile"] = n / tiles;
        state.counters[std::string(names[k]) + "_lock_us/tile"] = ns / 1e3 / tiles;
    }
#endif
    state.SetItemsProcessed(state.iterations() * Tiles);
}

void BM_Tiles4096_Graph(benchmark::State& state)
{
    int const workers = WorkersOf(int(state.range(0)));
    Engine const engine(workers);
    Counted(state, workers, [&] { return GraphOnce(&state, state.range(1) != 0); });
}

void BM_Tiles4096_Pool(benchmark::State& state)
{
    int const workers = WorkersOf(int(state.range(0)));
    Engine const engine(workers);  // the same allocator and accounting as the graph's run
    MinimalPool pool(workers);
    Counted(state, workers, [&] { return PoolOnce(pool); });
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
            // Second argument 1: serial list, 0: batch.
            for (int serial : {1, 0})
                benchmark::RegisterBenchmark("BM_Tiles4096_Graph", &BM_Tiles4096_Graph)
                    ->Args({n, serial})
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
