// Colour-group, shuffle and invert steps over rows of 4096 8-bit pixels,
// counted in pixels a second. The speed reference for RGB to grey and for
// inversion is `vips colourspace ... b-w` and `vips invert` on a 4096 x 4096
// RGB uchar image, timed outside this program.

#include <benchmark/benchmark.h>

#include "Irs/IrsConvColor.h"
#include "Irs/IrsConvCopy.h"
#include "Irs/IrsConvShuffle.h"

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int Width = 4096;

// One row through one step, source and destination packed, as a plan runs
// it into a scratch row.
void RunStep(benchmark::State& state, IrsConvFP f, int inComps, int outComps, Irs::Map map, int nComps)
{
    std::mt19937 rng(1);
    std::vector<uint8_t> in(size_t(Width) * inComps), out(size_t(Width) * outComps);
    for (auto& b : in)
        b = uint8_t(rng());
    IrsConvPAndI o{out.data(), 0, outComps};
    IrsConvConstPAndI i(in.data(), 0, inComps), alpha;
    IrsConvArgU arg;
    arg.nComps = nComps;
    arg.map = map;
    for (auto _ : state) {
        f(&o, &i, &alpha, Width, &arg);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Width);
}

void BM_RGBToCMYK(benchmark::State& s) { RunStep(s, IrsConvRGBToCMYK, 3, 4, Irs::Normal8, 0); }
void BM_CMYKToRGB(benchmark::State& s) { RunStep(s, IrsConvCMYKToRGB_Normal8, 4, 3, Irs::Normal8, 0); }
void BM_RGBToBW(benchmark::State& s) { RunStep(s, IrsConvRGBToBW, 3, 1, Irs::Normal8, 0); }
void BM_BGRToRGB(benchmark::State& s) { RunStep(s, IrsConvSwapRB, 3, 3, Irs::Normal8, 0); }
void BM_InvertRGB(benchmark::State& s) { RunStep(s, IrsConvInvert, 3, 3, Irs::Normal8, 3); }
void BM_InvertBW(benchmark::State& s) { RunStep(s, IrsConvInvert, 1, 1, Irs::Normal8, 1); }

}  // namespace

BENCHMARK(BM_RGBToCMYK);
BENCHMARK(BM_CMYKToRGB);
BENCHMARK(BM_RGBToBW);
BENCHMARK(BM_BGRToRGB);
BENCHMARK(BM_InvertRGB);
BENCHMARK(BM_InvertBW);
