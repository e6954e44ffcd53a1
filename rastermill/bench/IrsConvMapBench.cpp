// Value-map steps: Mpixel/s over rows of 4096 pixels, one thread. RGB rows
// (three components) between 8 and 16 bits and from doubles into 8 bits;
// grey rows (one component) between packed 1-, 2- and 4-bit samples and 8 bits.

#include <benchmark/benchmark.h>

#include "Irs/IrsConvMap.h"

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int Width = 4096;

// Bytes of one row of the map with n components per pixel (packed maps rounded up).
int RowBytes(Irs::Map m, int n)
{
    switch (m) {
    case Irs::Normal1: return (Width * n + 7) / 8;
    case Irs::Normal2: return (Width * n * 2 + 7) / 8;
    case Irs::Normal4: return (Width * n * 4 + 7) / 8;
    case Irs::Normal16: return Width * n * 2;
    case Irs::MapDouble: return Width * n * 8;
    default: return Width * n;
    }
}

void BM_IrsConvMap(benchmark::State& state, Irs::Map dstMap, Irs::Map srcMap, int n)
{
    IrsConvFP const step = IrsConvMapFP(dstMap, srcMap);
    // 64-bit words keep 16-bit and double samples aligned.
    std::vector<uint64_t> src((RowBytes(srcMap, n) + 7) / 8), dst((RowBytes(dstMap, n) + 7) / 8);
    std::mt19937_64 rng(7);
    if (srcMap == Irs::MapDouble) {
        std::uniform_real_distribution<double> unit(-0.05, 1.05);
        auto* d = reinterpret_cast<double*>(src.data());
        for (int i = 0; i < Width * n; ++i)
            d[i] = unit(rng);
    } else {
        for (uint64_t& w : src)
            w = rng();
    }
    IrsConvPAndI const out{dst.data(), 0, n};
    IrsConvConstPAndI const in{src.data(), 0, n};
    IrsConvArgU const arg{n, srcMap};
    for (auto _ : state) {
        step(&out, &in, nullptr, Width, &arg);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Width);
    state.counters["Mpixel"] =
        benchmark::Counter(double(state.iterations()) * Width / 1e6, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(BM_IrsConvMap, RGB_to_RGB16, Irs::Normal16, Irs::Normal8, 3);
BENCHMARK_CAPTURE(BM_IrsConvMap, RGB16_to_RGB, Irs::Normal8, Irs::Normal16, 3);
BENCHMARK_CAPTURE(BM_IrsConvMap, RGBDouble_to_RGB, Irs::Normal8, Irs::MapDouble, 3);
BENCHMARK_CAPTURE(BM_IrsConvMap, Normal1_to_Normal8, Irs::Normal8, Irs::Normal1, 1);
BENCHMARK_CAPTURE(BM_IrsConvMap, Normal2_to_Normal8, Irs::Normal8, Irs::Normal2, 1);
BENCHMARK_CAPTURE(BM_IrsConvMap, Normal4_to_Normal8, Irs::Normal8, Irs::Normal4, 1);
BENCHMARK_CAPTURE(BM_IrsConvMap, Normal8_to_Normal1, Irs::Normal1, Irs::Normal8, 1);
BENCHMARK_CAPTURE(BM_IrsConvMap, Normal8_to_Normal2, Irs::Normal2, Irs::Normal8, 1);
BENCHMARK_CAPTURE(BM_IrsConvMap, Normal8_to_Normal4, Irs::Normal4, Irs::Normal8, 1);
