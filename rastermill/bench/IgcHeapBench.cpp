// IgcHeap::Alloc/Free against malloc/free, one block at a time. Thread 0 is
// the process's main thread, which the heap serves without a sub-heap lock;
// the other threads go through the sub-heaps.

#include "IgcBenchThreads.h"

#include "Igc/IgcHeap.h"
#include "Igc/IgcThread.h"

#include <cstdlib>

namespace {
struct EngineHeap {
    static void* Alloc(std::size_t size) { return IgcHeap::Alloc(size, false); }
    static void Free(void* p) { IgcHeap::Free(p); }
};
struct SystemHeap {
    static void* Alloc(std::size_t size) { return std::malloc(size); }
    static void Free(void* p) { std::free(p); }
};

template <class Heap>
void AllocFree(benchmark::State& state)
{
    if (state.thread_index() == 0 && !IgcThread__::IAmMainThread()) {
        state.SkipWithError("thread 0 is not the engine's main thread");
        return;
    }
    auto const size = static_cast<std::size_t>(state.range(0));
    IgcBenchThreadClock clock(state);
    for (auto _ : state) {
        auto* p = static_cast<char*>(Heap::Alloc(size));
        // One write, so the block is really handed out (and its first page
        // mapped) but the cost stays the allocator's.
        p[0] = 1;
        benchmark::DoNotOptimize(p);
        Heap::Free(p);
        clock.tick();
    }
    clock.report(state);
    state.SetItemsProcessed(state.iterations());
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (long size : {64L, 1L << 10, 16L << 10, 256L << 10, 1L << 20})
        b->Arg(size);
    IgcBenchThreads(b);
}
}  // namespace

BENCHMARK_TEMPLATE(AllocFree, EngineHeap)->Name("BM_IgcHeap_AllocFree")->Apply(Sizes);
BENCHMARK_TEMPLATE(AllocFree, SystemHeap)->Name("BM_Malloc_AllocFree")->Apply(Sizes);
