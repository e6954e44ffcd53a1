#pragma once
// Shared by the core benchmarks: the thread counts, and a per-thread clock
// that tells the main thread (the heap's fast path) from the others.

#include <benchmark/benchmark.h>

#include <chrono>

// 15 is the core count of the reference machine.
inline void IgcBenchThreads(benchmark::internal::Benchmark* b)
{
    for (int n : {1, 2, 4, 8, 15})
        b->Threads(n);
    b->UseRealTime();
}

// Times one thread's own iterations, from its first to its last, so that the
// start and stop barriers of the other threads are not counted.
class IgcBenchThreadClock {
public:
    explicit IgcBenchThreadClock(benchmark::State const& state) noexcept : left_(state.max_iterations) {}

    void tick() noexcept
    {
        if (first_) {
            first_ = false;
            start_ = Clock::now();
        }
        if (--left_ == 0)
            end_ = Clock::now();
    }

    // main_ns: ns per iteration on the main thread; worker_ns: the mean of
    // the other threads. Counters are summed over threads, hence the division.
    void report(benchmark::State& state) const
    {
        double const ns = std::chrono::duration<double, std::nano>(end_ - start_).count() /
                          static_cast<double>(state.iterations());
        if (state.thread_index() == 0)
            state.counters["main_ns"] = ns;
        else
            state.counters["worker_ns"] = ns / (state.threads() - 1);
    }

private:
    using Clock = std::chrono::steady_clock;
    benchmark::IterationCount left_;
    bool first_ = true;
    Clock::time_point start_{}, end_{};
};
