// Edits applied to one image's history: 2000 and 20 000 markers in a row on
// a solid anchor (each an ImfImage::apply), and undoing and redoing them
// all. An edit's cost must not grow with the history below it.

#include <benchmark/benchmark.h>

#include "ImfCore/ImfAnchor_Solid.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfImage.h"
#include "Irs/IrsPixelValue.h"

#include <string>
#include <vector>

namespace {

// "m" and the number (built so that GCC 12 sees no overlapping copy).
std::string Name(int i)
{
    std::string s = std::to_string(i);
    s.insert(s.begin(), 'm');
    return s;
}

struct Module {
    Module() { ImfCore::Grab(); }
    ~Module() { ImfCore::Drop(); }
};

ImfImage::Ptr Image()
{
    auto const a = ImfAnchor_Solid::Create(IgcRect(IgcXY(0, 0), IgcXY(256, 256)),
                                           IrsPixelValue(IrsPixelType(Irs::RGB), 10, 20, 30, 0, 0));
    a->freeze();
    return ImfImage::Create(a.get());
}

void BM_HistoryApply(benchmark::State& state)
{
    Module const m;
    int const n = int(state.range(0));
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i)
        names.push_back(Name(i));
    for (auto _ : state) {
        state.PauseTiming();
        ImfImage::Ptr img = Image();
        state.ResumeTiming();
        for (std::string const& s : names)
            img->mark(s.c_str(), false);
        state.PauseTiming();
        img->collectAll();
        img->reapplyFlush();
        img = nullptr;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_HistoryApply)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HistoryUndoRedo(benchmark::State& state)
{
    Module const m;
    int const n = int(state.range(0));
    ImfImage::Ptr img = Image();
    for (int i = 0; i < n; ++i)
        img->mark(Name(i).c_str(), false);
    for (auto _ : state) {
        img->collectAll();
        img->reapplyAll();
    }
    state.SetItemsProcessed(state.iterations() * 2 * n);
    img->collectAll();
    img->reapplyFlush();
}
BENCHMARK(BM_HistoryUndoRedo)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
