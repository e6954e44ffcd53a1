// GaussianIIR on a 4096 x 4096 result, 1 and 3 channels of 8-bit samples,
// at sigma 1, 10 and 100: the cost per pixel should stay flat as sigma grows
// (only the margins grow). The speed reference is `vips gaussblur` at the
// same sigmas, timed outside this program.

#include <benchmark/benchmark.h>

#include "IgcMath/MtrxGaussian.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr int Side = 4096;

struct Coeffs {
    double n[5], na[5], d[5], da[5], b[5], ba[5];
};

// The blur effect's coefficients: Deriche's fit of a Gaussian.
Coeffs Deriche(double sigma)
{
    double const s = std::sqrt(2 * std::numbers::pi) * sigma;
    double const A0 = 1.6803 / s, A1 = 3.735 / s, C0 = -0.6803 / s, C1 = -0.2598 / s;
    double const E0 = std::exp(-1.783 / sigma), E1 = std::exp(-1.723 / sigma);
    double const W0 = 0.6318 / sigma, W1 = 1.997 / sigma;
    double const cw0 = std::cos(W0), sw0 = std::sin(W0), cw1 = std::cos(W1), sw1 = std::sin(W1);
    Coeffs c{};
    c.n[0] = A0 + C0;
    c.n[1] = E0 * (A1 * sw0 - (2 * C0 + A0) * cw0) + E1 * (C1 * sw1 - (C0 + 2 * A0) * cw1);
    c.n[2] = 2 * E0 * E1 * ((A0 + C0) * cw1 * cw0 - A1 * cw1 * sw0 - C1 * cw0 * sw1) + C0 * E0 * E0 + A0 * E1 * E1;
    c.n[3] = E0 * E1 * E1 * (A1 * sw0 - A0 * cw0) + E0 * E0 * E1 * (C1 * sw1 - C0 * cw1);
    c.d[1] = -2 * E1 * cw1 - 2 * E0 * cw0;
    c.d[2] = 4 * cw1 * cw0 * E0 * E1 + E1 * E1 + E0 * E0;
    c.d[3] = -2 * cw0 * E0 * E1 * E1 - 2 * cw1 * E0 * E0 * E1;
    c.d[4] = E0 * E0 * E1 * E1;
    for (int l = 1; l < 5; ++l)
        c.na[l] = c.n[l] - c.d[l] * c.n[0];
    double sn = 0, sna = 0, sd = 0;
    for (int l = 0; l < 5; ++l) {
        sn += c.n[l];
        sna += c.na[l];
        sd += c.d[l];
        c.da[l] = c.d[l];
    }
    for (int l = 0; l < 5; ++l) {
        c.b[l] = c.d[l] * sn / (1 + sd);
        c.ba[l] = c.d[l] * sna / (1 + sd);
    }
    return c;
}

// Args: channels, sigma, content (0 noise, 1 black: long decays to zero).
void BM_GaussianIIR(benchmark::State& state)
{
    int const channels = int(state.range(0));
    double const sigma = double(state.range(1));
    bool const black = state.range(2) != 0;
    int const M = GaussianIIRMargin(sigma);
    size_t const side = size_t(Side + 2 * M);
    std::vector<unsigned char> src(side * side * channels, 0);
    if (!black) {
        std::mt19937 gen(7);
        for (auto& s : src)
            s = (unsigned char)(gen() >> 24);
    }
    std::vector<unsigned char> out(size_t(Side) * Side * channels);
    Coeffs const c = Deriche(sigma);
    for (auto _ : state) {
        unsigned char* dst = out.data();
        GaussianIIR<unsigned char>(src.data(), Side, Side, &dst, sigma, channels, 255, c.n, c.na, c.d, c.da, c.b,
                                   c.ba);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(Side) * Side / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["margin"] = M;
}

}  // namespace

BENCHMARK(BM_GaussianIIR)
    ->ArgNames({"channels", "sigma", "black"})
    ->ArgsProduct({{1, 3}, {1, 10, 100}, {0}})
    ->Args({1, 1, 1})
    ->Args({1, 10, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
