#pragma once
// Shared by the benchmarks.
//
// Contention benchmarks (locks, reference counts, the heap) run one small
// operation per thread again and again: Google Benchmark's own threads, with
// IgcBenchThreads and a per-thread clock.
//
// Whole-image benchmarks must not do that: a thread that re-runs its own band
// finds it in cache and reports a speed no memory can deliver. They run one
// whole image per iteration on IgcBenchPool, the threads started once per
// process and released together at the start of each iteration, the
// iteration ending when the last band is done; the time is the wall time of
// the whole image. IgcBenchWhole does that, and between iterations (untimed)
// moves the same bytes with memcpy on the same threads and bands: the
// physical limit, printed beside every figure.

#include <benchmark/benchmark.h>

#include "IgcMath/IgcRect.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

// ---- Whole images on a pool of threads

// One thread per hardware thread, the caller being thread 0; made on first
// use and kept until the process ends.
class IgcBenchPool {
public:
    static IgcBenchPool& Get()
    {
        static IgcBenchPool pool;
        return pool;
    }

    // The "all threads" of the whole-image benchmarks.
    static int All() { return std::max(1, int(std::thread::hardware_concurrency())); }

    // Calls f(i, n) for every i < n, i = 0 on the caller and the others on
    // pool threads, and returns when every call has returned.
    template <class F>
    void run(int n, F const& f)
    {
        n = std::clamp(n, 1, int(workers_.size()) + 1);
        if (n == 1) {
            f(0, 1);
            return;
        }
        call_ = [](void const* ctx, int i, int n) { (*static_cast<F const*>(ctx))(i, n); };
        ctx_ = &f;
        n_ = n;
        left_.store(n - 1, std::memory_order_relaxed);
        for (int k = 1; k < n; ++k) {
            slots_[k].go.fetch_add(1, std::memory_order_release);
            slots_[k].go.notify_one();
        }
        f(0, n);
        for (int s = 0; left_.load(std::memory_order_acquire) != 0 && s < kSpins; ++s)
            Pause();
        for (int l; (l = left_.load(std::memory_order_acquire)) != 0;)
            left_.wait(l, std::memory_order_acquire);
    }

    IgcBenchPool(IgcBenchPool const&) = delete;
    IgcBenchPool& operator=(IgcBenchPool const&) = delete;

private:
    // Spins of a waiting thread before it sleeps: iterations follow each other
    // closely, and a sleeping thread wakes tens of microseconds late.
    static constexpr int kSpins = 1 << 10;

    struct alignas(64) Slot {
        std::atomic<uint32_t> go{0};
    };

    IgcBenchPool() : slots_(std::make_unique<Slot[]>(std::size_t(All())))
    {
        for (int k = 1; k < All(); ++k)
            workers_.emplace_back([this, k] { work(k); });
    }

    ~IgcBenchPool()
    {
        quit_.store(true, std::memory_order_relaxed);
        for (std::size_t k = 1; k <= workers_.size(); ++k) {
            slots_[k].go.fetch_add(1, std::memory_order_release);
            slots_[k].go.notify_one();
        }
        for (std::thread& t : workers_)
            t.join();
    }

    static void Pause() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    void work(int k)
    {
        std::atomic<uint32_t>& go = slots_[k].go;
        for (uint32_t seen = 0;;) {
            for (int s = 0; go.load(std::memory_order_acquire) == seen && s < kSpins; ++s)
                Pause();
            for (uint32_t g; (g = go.load(std::memory_order_acquire)) == seen;)
                go.wait(g, std::memory_order_acquire);
            seen = go.load(std::memory_order_acquire);
            if (quit_.load(std::memory_order_relaxed))
                return;
            call_(ctx_, k, n_);
            if (left_.fetch_sub(1, std::memory_order_acq_rel) == 1)
                left_.notify_one();
        }
    }

    std::unique_ptr<Slot[]> slots_;
    std::vector<std::thread> workers_;
    // Written by run() before it releases the workers.
    void (*call_)(void const*, int, int) = nullptr;
    void const* ctx_ = nullptr;
    int n_ = 0;
    alignas(64) std::atomic<int> left_{0};
    std::atomic<bool> quit_{false};
};

// Band i of n of the rows of r: every thread of a whole-image benchmark takes
// one, so that the threads share the memory traffic evenly.
inline IgcRect IgcBenchBand(IgcRect const& r, int i, int n)
{
    int64_t const h = int64_t(r.mx().y) - r.mn().y;
    return IgcRect(IgcXY(r.mn().x, int32_t(r.mn().y + h * i / n)), IgcXY(r.mx().x, int32_t(r.mn().y + h * (i + 1) / n)));
}

// The physical limit of an operation that reads `src` bytes and writes `dst`
// bytes: memcpy of the common part, then a read (src > dst) or a memset
// (dst > src) of the rest, banded like the operation. The buffers are the
// process's, grown as needed and written once, so no page is faulted in while
// timing.
class IgcBenchMemLimit {
public:
    IgcBenchMemLimit(int64_t src, int64_t dst) : src_(src), dst_(dst)
    {
        Grow(Src(), src);
        Grow(Dst(), dst);
    }

    void band(int i, int n) const
    {
        int64_t const s0 = Cut(src_, i, n), s1 = Cut(src_, i + 1, n);
        int64_t const d0 = Cut(dst_, i, n), d1 = Cut(dst_, i + 1, n);
        int64_t const common = std::min(s1 - s0, d1 - d0);
        unsigned char const* s = Src().data() + s0;
        unsigned char* d = Dst().data() + d0;
        std::memcpy(d, s, std::size_t(common));
        if (d1 - d0 > common)
            std::memset(d + common, 0x5A, std::size_t(d1 - d0 - common));
        if (s1 - s0 > common) {
            // Words, so that the compiler can read them with vector loads.
            uint64_t const* w = reinterpret_cast<uint64_t const*>(s + common);
            uint64_t x = 0;
            for (int64_t k = 0, e = (s1 - s0 - common) / 8; k < e; ++k)
                x += w[k];
            benchmark::DoNotOptimize(x);
        }
    }

    int64_t bytes() const noexcept { return src_ + dst_; }

private:
    // Multiples of 64 bytes: whole cache lines and aligned word reads.
    static int64_t Cut(int64_t total, int i, int n) { return total * i / n / 64 * 64; }

    static std::vector<unsigned char>& Src()
    {
        static std::vector<unsigned char> b;
        return b;
    }
    static std::vector<unsigned char>& Dst()
    {
        static std::vector<unsigned char> b;
        return b;
    }
    static void Grow(std::vector<unsigned char>& b, int64_t size)
    {
        if (int64_t(b.size()) < size)
            b.assign(std::size_t(size), 1);
    }

    int64_t src_, dst_;
};

// What one whole-image iteration moves: its pixels, and the bytes it must
// read and write (the sizes of its sources and destinations).
struct IgcBenchSize {
    int64_t pixels, srcBytes, dstBytes;
};

// Mean wall times per whole image: the operation's, each other
// contender's (in the order given) and memcpy's.
struct IgcBenchTimes {
    double op = 0;
    std::vector<double> others;
    double memcpy = 0;
};

// The timing loop of a whole-image benchmark: op(i, n) does band i of n.
// Time is wall time per whole image (register with UseRealTime). Between
// iterations, untimed, each of `others` (such as a peer library's run of the
// same operation on the same pixels) and then the memcpy limit run, so that
// the contenders alternate through the same load. Reports items (pixels) and
// bytes (read + written) per second, the threads, memcpy's bytes per second
// on the same threads and "of_memcpy", the operation's speed as a fraction
// of memcpy's.
template <class Op>
IgcBenchTimes IgcBenchWhole(benchmark::State& state, int threads, IgcBenchSize const& size, Op const& op,
                            std::vector<std::function<void()>> const& others = {})
{
    using Clock = std::chrono::steady_clock;
    IgcBenchPool& pool = IgcBenchPool::Get();
    IgcBenchMemLimit const limit(size.srcBytes, size.dstBytes);
    auto copy = [&](int i, int n) { limit.band(i, n); };
    IgcBenchTimes t;
    t.others.assign(others.size(), 0.0);
    auto timed = [](double& acc, auto const& f) {
        auto const t0 = Clock::now();
        f();
        acc += std::chrono::duration<double>(Clock::now() - t0).count();
    };
    for (auto _ : state) {
        timed(t.op, [&] { pool.run(threads, op); });
        state.PauseTiming();
        for (std::size_t k = 0; k < others.size(); ++k)
            timed(t.others[k], others[k]);
        timed(t.memcpy, [&] { pool.run(threads, copy); });
        state.ResumeTiming();
    }
    double const it = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    t.op /= it;
    t.memcpy /= it;
    for (double& s : t.others)
        s /= it;
    state.SetItemsProcessed(state.iterations() * size.pixels);
    state.SetBytesProcessed(state.iterations() * limit.bytes());
    state.counters["threads"] = threads;
    if (t.memcpy > 0 && t.op > 0) {
        state.counters["memcpy_B/s"] = benchmark::Counter(double(limit.bytes()) / t.memcpy,
                                                          benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
        state.counters["of_memcpy"] = t.memcpy / t.op;
    }
    return t;
}

// Registers fn(state, threads) as name/threads:n for one thread and all.
template <class Fn>
void IgcBenchRegisterWhole(std::string const& name, Fn fn, benchmark::TimeUnit unit = benchmark::kMillisecond)
{
    for (int n : {1, IgcBenchPool::All()})
        benchmark::RegisterBenchmark((name + "/threads:" + std::to_string(n)).c_str(),
                                     [fn, n](benchmark::State& s) { fn(s, n); })
            ->UseRealTime()
            ->Unit(unit);
}
