// The core benchmarks' main: the heap is set up before any timing, and the
// run's context records how many sub-heaps it has.

#include <benchmark/benchmark.h>

#include "Igc/IgcHeap.h"
#include "Igc/IgcThread.h"

#include <string>

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    IgcHeap::Free(IgcHeap::Alloc(1, false));
    benchmark::AddCustomContext("IgcHeap sub-heaps", std::to_string(IgcHeap::NumHeaps()));
    benchmark::AddCustomContext("main is engine main thread", IgcThread__::IAmMainThread() ? "yes" : "no");
    benchmark::AddCustomContext("whole-image rows (/threads:N/real_time)",
                                "wall time per whole image; bytes = read + written; memcpy_B/s = memcpy of the "
                                "same bytes on as many threads; of_memcpy = our speed / memcpy's");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
