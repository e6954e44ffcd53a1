// Nodes per second through the work graph against the minimal pool of the
// scheduling benchmark running the same number of empty jobs: a wide batch
// graph (4096 empty suppliers under one consumer) and a serial chain of 4096
// suppliers, each waited for by a waiter, at 1, 2, 4, 8 and the default
// number of workers; and a waiter's round trip for one done supplier.

#include "IgcWorkBenchPool.h"

#include <benchmark/benchmark.h>

#include "IgcWork/IgcWaiter.h"
#include "IgcWork/IgcWorkNode.h"
#include "IgcWork/IgcWorkScheduler.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Each graph iteration makes Width empty leaves and a Root over them, then blocks in an IgcWaiter
// until the Root is done. The Root attaches the leaves as its suppliers on its first run, in one
// batch or serially, so the scheduler has to run them before the wait can end. The pool benchmark
// posts the same number of empty jobs for comparison. An Engine or pool lives for a whole
// benchmark, which keeps starting the workers out of the loop.
constexpr int Width = 4096;


class Leaf : public IgcWorkNode {
public:
    int run_(IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter) override { return RunDone; }
    void cleanup_() override {}
    void catchException(IgcSmartPointer<IgcException>) override {}
    bool hasPurgeableMem() const override { return false; }
};

// Attaches its leaves on the first run; consumes them after.
class Root : public Leaf {
public:
    Root(std::vector<IgcSmartPointer<Leaf>> const& leaves, bool serial) : leaves_(leaves), serial_(serial) {}
    int run_(IgcWorkSupplierList__::Iter b, IgcWorkSupplierList__::Iter e) override
    {
        // first_ keeps a later run that also gets an empty range from attaching the leaves again.
        if (b == e && first_) {
            first_ = false;
            IgcWorkSupplierList l;
            for (auto const& x : leaves_)
                l.add(x.get());
            if (serial_)
                attachSerialList(l);
            else
                attachBatchList(l);
        }
        return RunDone;
    }

private:
    // A reference, not a copy: the caller's vector must outlive the Root's first run. Graph clears
    // it only after the wait has returned.
    std::vector<IgcSmartPointer<Leaf>> const& leaves_;
    bool const serial_;
    bool first_ = true;
};

int WorkersOf(benchmark::State const& state)
{
    int const n = static_cast<int>(state.range(0));
    // An argument of 0 selects the scheduler's own default for this machine's processors.
    return n > 0 ? n : IgcWorkScheduler_Static::InitialWorkerCount(IgcWorkScheduler_Static::ProcessorCount());
}

class Engine {
public:
    explicit Engine(int workers)
    {
        IgcWork__::SchedulerSafe().numWorkers(workers);
        IgcWork_Grab();
    }
    ~Engine() { IgcWork_Drop(); }
};

void Graph(benchmark::State& state, bool serial)
{
    Engine const engine(WorkersOf(state));
    for (auto _ : state) {
        std::vector<IgcSmartPointer<Leaf>> leaves;
        leaves.reserve(Width);
        for (int i = 0; i < Width; ++i)
            leaves.emplace_back(new Leaf);
        IgcSmartPointer<Root> root(new Root(leaves, serial));
        // Declared after root and leaves, so it is destroyed before them at the end of the
        // iteration.
        IgcWaiter w(root.get());
        if (!w.wait(IgcWork::Make(3, 1000)))
            state.SkipWithError("wait failed");
        // Releasing the leaves and the root is not timed, whereas creating them is.
        state.PauseTiming();
        leaves.clear();
        root = nullptr;
        state.ResumeTiming();
    }
    // The Root counts as a node too, giving 4097 items an iteration; BM_Pool_Jobs4096 posts one
    // extra job to match.
    state.SetItemsProcessed(state.iterations() * (Width + 1));
    state.counters["workers"] = WorkersOf(state);
}

void BM_Graph_Batch(benchmark::State& state)
{
    Graph(state, false);
}

void BM_Graph_Serial(benchmark::State& state)
{
    Graph(state, true);
}

void BM_Pool_Jobs4096(benchmark::State& state)
{
    MinimalPool pool(WorkersOf(state));
    std::atomic<int> ran{0};
    for (auto _ : state) {
        ran.store(0, std::memory_order_relaxed);
        for (int i = 0; i < Width + 1; ++i)
            pool.post([&ran] { ran.fetch_add(1, std::memory_order_relaxed); });
        // The counter only tells when all jobs have run and guards no other data, so relaxed order
        // is enough. Waiting here also keeps jobs of one iteration from counting in the next.
        while (ran.load(std::memory_order_relaxed) < Width + 1)
            std::this_thread::yield();
    }
    state.SetItemsProcessed(state.iterations() * (Width + 1));
    state.counters["workers"] = WorkersOf(state);
}

// A waiter made, waited for and released over one done supplier.
void BM_Graph_WaiterRoundTrip(benchmark::State& state)
{
    Engine const engine(WorkersOf(state));
    IgcSmartPointer<Leaf> done(new Leaf);
    done->preDone();
    for (auto _ : state) {
        // The waiter goes out of scope in each iteration, so its destruction is part of the
        // measured time.
        IgcWaiter w(done.get());
        if (!w.wait(IgcWork::Make(3, 1000)))
            state.SkipWithError("wait failed");
    }
}

struct Register {
    // Runs while the static Register_ is initialised, before main starts. Batch, pool and serial
    // follow one another at each worker count, so that they are measured under similar load.
    Register()
    {
        for (int n : {1, 2, 4, 8, 0}) {
            for (auto [name, fn] : {std::pair{"BM_Graph_Batch", &BM_Graph_Batch},
                                    std::pair{"BM_Pool_Jobs4096", &BM_Pool_Jobs4096},
                                    std::pair{"BM_Graph_Serial", &BM_Graph_Serial}})
                benchmark::RegisterBenchmark(name, fn)->Arg(n)->UseRealTime()->Unit(benchmark::kMillisecond);
        }
        for (int n : {1, 8, 0})
            benchmark::RegisterBenchmark("BM_Graph_WaiterRoundTrip", &BM_Graph_WaiterRoundTrip)
                ->Arg(n)
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
    }
} const Register_;

}  // namespace
