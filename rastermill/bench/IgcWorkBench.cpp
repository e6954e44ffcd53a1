// The scheduler against a minimal pool (std::threads over one mutex, one
// condition variable and a deque) running the same empty jobs: how many
// one-shot work objects run per second, and how long one message takes from
// its post to its handler, at 1, 2, 4, 8 and the default number of workers.
//
// A work object's road is longer than a pool job's: its priority goes through
// the finalize queue, it waits in a run queue, a TryRun message runs it, and
// its release posts a Destroy message. The figures say what that costs.

#include "IgcWorkBenchPool.h"

#include <benchmark/benchmark.h>

#include "IgcWork/IgcWork__.h"
#include "IgcWork/IgcWorkScheduler.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int Batch = 2000;

// ---- the engine -------------------------------------------------------------------

std::atomic<int> Ran_{0};

class EmptyJob : public XxxWorkSingleton {
public:
    void run_() override { Ran_.fetch_add(1, std::memory_order_relaxed); }
    void catchException(IgcSmartPointer<IgcException>) override {}
};

int64_t NowNs();

// Answers one message by raising a flag.
class Echo : public IgcWork__ {
public:
    void purgeSync_() override {}
    void cleanup_() override {}
    void catchException(IgcSmartPointer<IgcException>) override {}
    void M_tryRun() override {}
    void M_supplyIsDone(int) override
    {
        at.store(NowNs(), std::memory_order_relaxed);
        seen.store(true, std::memory_order_release);
    }
    std::atomic<bool> seen{false};
    std::atomic<int64_t> at{0};
};

int WorkersOf(benchmark::State const& state)
{
    int const n = static_cast<int>(state.range(0));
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

void BM_Work_Singletons(benchmark::State& state)
{
    Engine const engine(WorkersOf(state));
    std::vector<IgcSmartPointer<EmptyJob>> jobs(Batch);
    for (auto _ : state) {
        Ran_.store(0, std::memory_order_relaxed);
        for (auto& j : jobs) {
            j = new EmptyJob;
            j->pri(IgcWork::Make(3, 1000));
        }
        while (Ran_.load(std::memory_order_relaxed) < Batch)
            std::this_thread::yield();
        for (auto& j : jobs)
            j = nullptr;
    }
    state.SetItemsProcessed(state.iterations() * Batch);
    state.counters["workers"] = WorkersOf(state);
}

void BM_Pool_Jobs(benchmark::State& state)
{
    MinimalPool pool(WorkersOf(state));
    std::atomic<int> ran{0};
    for (auto _ : state) {
        ran.store(0, std::memory_order_relaxed);
        for (int i = 0; i < Batch; ++i)
            pool.post([&ran] { ran.fetch_add(1, std::memory_order_relaxed); });
        while (ran.load(std::memory_order_relaxed) < Batch)
            std::this_thread::yield();
    }
    state.SetItemsProcessed(state.iterations() * Batch);
    state.counters["workers"] = WorkersOf(state);
}

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One message to an idle object: the time from its post to its handler,
// taken on the handler's thread. The workers are asleep between messages, as
// between a client's requests; the pause between is not timed.
void BM_Work_MessageLatency(benchmark::State& state)
{
    int const n = WorkersOf(state);
    Engine const engine(n);
    IgcSmartPointer<Echo> echo(new Echo);
    for (auto _ : state) {
        echo->seen.store(false, std::memory_order_relaxed);
        int64_t const t0 = NowNs();
        echo->msg_SupplyIsDone(0);
        while (!echo->seen.load(std::memory_order_acquire)) {
        }
        state.SetIterationTime(static_cast<double>(echo->at.load(std::memory_order_relaxed) - t0) * 1e-9);
        while (IgcWork__::SchedulerSafe().idleCount() < n)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void BM_Pool_MessageLatency(benchmark::State& state)
{
    int const n = WorkersOf(state);
    MinimalPool pool(n);
    std::atomic<bool> seen{false};
    std::atomic<int64_t> at{0};
    for (auto _ : state) {
        seen.store(false, std::memory_order_relaxed);
        int64_t const t0 = NowNs();
        pool.post([&] {
            at.store(NowNs(), std::memory_order_relaxed);
            seen.store(true, std::memory_order_release);
        });
        while (!seen.load(std::memory_order_acquire)) {
        }
        state.SetIterationTime(static_cast<double>(at.load(std::memory_order_relaxed) - t0) * 1e-9);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// 0 stands for the default worker count of this machine. Engine and pool
// alternate at each count, so that both see the same load.
struct Register {
    Register()
    {
        for (int n : {1, 2, 4, 8, 0}) {
            for (auto [name, fn] : {std::pair{"BM_Work_Singletons", &BM_Work_Singletons},
                                    std::pair{"BM_Pool_Jobs", &BM_Pool_Jobs}})
                benchmark::RegisterBenchmark(name, fn)->Arg(n)->UseRealTime()->Unit(benchmark::kMicrosecond);
        }
        for (int n : {1, 2, 4, 8, 0}) {
            for (auto [name, fn] : {std::pair{"BM_Work_MessageLatency", &BM_Work_MessageLatency},
                                    std::pair{"BM_Pool_MessageLatency", &BM_Pool_MessageLatency}})
                benchmark::RegisterBenchmark(name, fn)->Arg(n)->UseManualTime()->Unit(benchmark::kMicrosecond);
        }
    }
} const Register_;

}  // namespace
