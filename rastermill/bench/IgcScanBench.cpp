// Scan conversion: rows per second for a circle of radius 1000 and a
// 10,000-edge star, anti-aliased and point-sampled, on one thread and with
// getMT on every core (threads of a pool started once). One iteration converts the whole shape, converter
// construction included (the path is flattened beforehand).

#include "IgcBenchThreads.h"

#include "IgcMath/IgcPath.h"
#include "IgcMath/IgcScanConverter.h"

#include <atomic>
#include <cmath>
#include <numbers>

namespace {

IgcPath CirclePath()
{
    // Four cubic quarter arcs, flattened as the converter would.
    double const r = 1000, c = 1100, k = r * 0.5522847498307936;
    IgcPath p;
    p.moveto({c + r, c});
    p.curveto({c + r, c + k}, {c + k, c + r}, {c, c + r});
    p.curveto({c - k, c + r}, {c - r, c + k}, {c - r, c});
    p.curveto({c - r, c - k}, {c - k, c - r}, {c, c - r});
    p.curveto({c + k, c - r}, {c + r, c - k}, {c + r, c});
    p.closepath();
    return p.flatten(0.1);
}

IgcPath StarPath()
{
    int const edges = 10000;
    double const c = 1100;
    IgcPath p;
    for (int i = 0; i < edges; ++i) {
        double const t = 2 * std::numbers::pi * i / edges, r = i % 2 ? 500 : 1000;
        IgcFXY const q(c + r * std::cos(t), c + r * std::sin(t));
        if (i == 0)
            p.moveto(q);
        else
            p.lineto(q);
    }
    p.closepath();
    return p;
}

IgcPath const& Shape(int which)
{
    static IgcPath const circle = CirclePath();
    static IgcPath const star = StarPath();
    return which == 0 ? circle : star;
}

// range(0): 0 circle, 1 star; range(1): antialias; range(2): threads (0 = all cores).
void BM_IgcScanConverter_Rows(benchmark::State& state)
{
    IgcPath const& path = Shape(static_cast<int>(state.range(0)));
    int const aa = static_cast<int>(state.range(1));
    int threads = static_cast<int>(state.range(2));
    if (threads == 0)
        threads = IgcBenchPool::All();
    long rows = 0;
    for (auto _ : state) {
        IgcScanConverter sc(path);
        sc.antialias = aa;
        if (threads == 1) {
            IgcSpanList l;
            while (sc.get(l)) {
                benchmark::DoNotOptimize(l.first());
                ++rows;
            }
            continue;
        }
        // The pool's threads (started once) share the converter's rows.
        std::atomic<long> taken{0};
        IgcBenchPool::Get().run(threads, [&](int, int) {
            IgcSpanList l;
            long n = 0;
            while (sc.getMT(l))
                ++n;
            taken.fetch_add(n, std::memory_order_relaxed);
        });
        rows += taken.load(std::memory_order_relaxed);
    }
    state.SetItemsProcessed(rows);
    state.counters["threads"] = threads;
}

void Args(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"shape", "aa", "threads"});
    for (int shape : {0, 1})
        for (int aa : {1, 0})
            for (int t : {1, 2, 4, 8, 0})
                b->Args({shape, aa, t});
    b->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_IgcScanConverter_Rows)->Apply(Args);
