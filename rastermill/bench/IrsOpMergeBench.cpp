// Trilinear scaling and the multi-raster merge on 8-bit RGB, one thread:
// IrsScaleTrilinear from a 4096 x 4096 level and its 2048 x 2048 neighbour
// to scale 0.75; the merge drawing a 4096 x 4096 destination from four
// quadrants at ratios 1, 2, 1/2 and 1/3 (conversion, reduction,
// replication, FourierBox resampling), and adding those offers alone.
// Items are destination pixels.

#include <benchmark/benchmark.h>

#include "Irs/IrsCreate.h"
#include "Irs/IrsRas.h"
#include "IrsOp/IrsOpAffine.h"
#include "IrsOp/IrsRasMulti.h"
#include "IrsOp/IrsScaleTrilinear.h"

#include <cstdint>
#include <random>

namespace {

constexpr int kSide = 4096;

IgcRect Square(int x0, int y0, int n) { return IgcRect(IgcXY(x0, y0), IgcXY(x0 + n, y0 + n)); }

IrsRas Noise(IgcRect const& r, double scale, unsigned seed)
{
    IrsRas ras = IrsCreateNormal(IrsSpec(IrsPixelType(Irs::RGB), r, scale), false, false, {});
    std::mt19937 rng(seed);
    for (int y = r.mn().y; y < r.mx().y; ++y)
        ras.fill(IgcRect(IgcXY(r.mn().x, y), IgcXY(r.mx().x, y + 1)), int(rng() & 255), int(rng() & 255),
                 int(rng() & 255), 0, 0);
    return ras;
}

void BM_IrsScaleTrilinear(benchmark::State& state)
{
    double const sd = 0.75;
    IgcRect const d = Square(0, 0, int(kSide * sd));
    IgcMat3x2 mf, mc;
    mf.scale(sd, sd);
    mc.scale(2 * sd, 2 * sd);
    IrsRas const fine = Noise(IrsOpAffinePreimageBounds(Irs::Bilinear, d, mf), 1.0, 1);
    IrsRas const coarse = Noise(IrsOpAffinePreimageBounds(Irs::Bilinear, d, mc), 0.5, 2);
    IrsRas dst = IrsCreateNormal(IrsSpec(IrsPixelType(Irs::RGB), d, sd), false, false, {});
    for (auto _ : state)
        IrsScaleTrilinear(dst, fine, coarse);
    state.SetItemsProcessed(state.iterations() * d.width() * d.height());
}
BENCHMARK(BM_IrsScaleTrilinear)->Unit(benchmark::kMillisecond)->UseRealTime();

// Four quadrants of side h, each from a raster at its own ratio.
struct Offers {
    static constexpr int h = kSide / 2;
    IrsRas same = Noise(Square(0, 0, h), 1.0, 3);
    IrsRas finer = Noise(Square(2 * h, 0, 2 * h), 2.0, 4);
    IrsRas coarser = Noise(Square(0, h / 2, h / 2), 0.5, 5);
    IrsRas third = Noise(Square(h / 3, h / 3, h / 3 + 2), 1.0 / 3, 6);

    void addTo(IrsRasMulti& m) const
    {
        m.scale = 1.0;
        m.pixelType = IrsPixelType(Irs::RGB);
        m.wantedArea = IgcRectArea(Square(0, 0, kSide));
        m.add(same, IgcRectArea(Square(0, 0, h)));
        m.add(finer, IgcRectArea(Square(h, 0, h)));
        m.add(coarser, IgcRectArea(Square(0, h, h)));
        m.add(third, IgcRectArea(Square(h, h, h)));
    }
};

Offers& TheOffers()
{
    static Offers o;
    return o;
}

void BM_IrsRasMultiRender(benchmark::State& state)
{
    IrsRasMulti m;
    TheOffers().addTo(m);
    IrsRas const dst = IrsCreateNormal(IrsSpec(IrsPixelType(Irs::RGB), Square(0, 0, kSide), 1.0), false, false, {});
    for (auto _ : state)
        m.render(dst);
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(BM_IrsRasMultiRender)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IrsRasMultiAdd(benchmark::State& state)
{
    Offers const& o = TheOffers();
    for (auto _ : state) {
        IrsRasMulti m;
        o.addTo(m);
        benchmark::DoNotOptimize(m.nodes.firstNode());
    }
}
BENCHMARK(BM_IrsRasMultiAdd)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

