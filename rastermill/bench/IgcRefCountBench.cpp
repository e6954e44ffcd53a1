// Copy and release of a counted pointer against std::shared_ptr. The engine's
// single counts all change under one process-wide lock, so even objects that
// no two threads share contend; the Private cases show that.

#include "IgcBenchThreads.h"

#include "Igc/IgcRefCount.h"

#include <memory>

namespace {
// A line of its own, so the private cases measure the lock, not false sharing.
struct alignas(64) CountedObj : IgcRefCount {
    int payload = 0;
};
struct alignas(64) PlainObj {
    int payload = 0;
};

IgcSmartPointer<CountedObj> const SharedCounted_{new CountedObj};
std::shared_ptr<PlainObj> const SharedPlain_ = std::make_shared<PlainObj>();

template <class Ptr>
void CopyRelease(benchmark::State& state, Ptr const& from)
{
    for (auto _ : state) {
        Ptr copy(from);
        benchmark::DoNotOptimize(copy);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_IgcSmartPointer_Shared(benchmark::State& state)
{
    CopyRelease(state, SharedCounted_);
}
void BM_StdSharedPtr_Shared(benchmark::State& state)
{
    CopyRelease(state, SharedPlain_);
}
void BM_IgcSmartPointer_Private(benchmark::State& state)
{
    IgcSmartPointer<CountedObj> const mine(new CountedObj);
    CopyRelease(state, mine);
}
void BM_StdSharedPtr_Private(benchmark::State& state)
{
    auto const mine = std::make_shared<PlainObj>();
    CopyRelease(state, mine);
}
}  // namespace

BENCHMARK(BM_IgcSmartPointer_Shared)->Apply(IgcBenchThreads);
BENCHMARK(BM_StdSharedPtr_Shared)->Apply(IgcBenchThreads);
BENCHMARK(BM_IgcSmartPointer_Private)->Apply(IgcBenchThreads);
BENCHMARK(BM_StdSharedPtr_Private)->Apply(IgcBenchThreads);
