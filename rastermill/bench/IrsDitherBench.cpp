// Both palette dithers, in megapixels per second, from a 4096 x 4096 RGB
// raster of gradients and noise onto a 256-entry palette; the Whole rows do
// the same on one thread and on all, a band of rows each, beside memcpy of
// the same bytes (bands of the error-diffusing dither start without error).

#include "IgcBenchThreads.h"

#include "Irs/IrsBuf_Standard.h"
#include "Irs/IrsRas.h"

#include <random>

namespace {

constexpr int Side = 4096;

IgcSmartPointer<IrsBuf_Standard> Owned(Irs::PixelTypeId pt, int w, int h)
{
    IrsPixelType const t(pt);
    IgcXY const dim(w, h);
    return IrsBuf_Standard::Create(IrsSpec(t, IgcRect(IgcXY(0, 0), dim), 1.0), IrsBuf::NormalIncs(t, dim), nullptr);
}

// Fills every sample of an 8-bit raster through one write access.
template <class F>
void Fill(IrsBuf const* b, int comps, F&& f)
{
    IrsTAccessR<IgcDtBit8Id> acc;
    acc.access(b, b->rdim(), IgcXY(0, 0));
    IgcXY const d = b->dim();
    for (int y = 0; y < d.y; ++y) {
        IgcUChar* p = acc.ptr() + std::ptrdiff_t(y) * acc.incs().y;
        for (int x = 0; x < d.x; ++x, p += acc.incs().x)
            for (int k = 0; k < comps; ++k)
                p[k] = f(x, y, k);
    }
    acc.unaccess();
}

void Run(benchmark::State& state, bool errorProp)
{
    auto pal = Owned(Irs::RGB, 256, 1);
    std::mt19937 rng(11);
    Fill(pal.get(), 3, [&](int, int, int) { return IgcUChar(rng()); });
    auto src = Owned(Irs::RGB, Side, Side);
    Fill(src.get(), 3, [&](int x, int y, int k) {
        unsigned const g = k == 0 ? unsigned(x) >> 4 : k == 1 ? unsigned(y) >> 4 : unsigned(x + y) >> 5;
        return IgcUChar(g + (rng() & 15));
    });
    auto dst = Owned(Irs::Index, Side, Side);
    IrsRas const d{IgcSmartPointer<IrsBuf>(dst)};
    IrsRasConst const p{IgcSmartPointerConst<IrsBuf>(pal)}, s{IgcSmartPointerConst<IrsBuf>(src)};
    for (auto _ : state) {
        if (errorProp)
            d.ditherIndexErrorProp(p, s, IrsRasConst());
        else
            d.ditherIndexNearest(p, s, IrsRasConst());
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(state.iterations()) * Side * Side / 1e6, benchmark::Counter::kIsRate);
}

void BM_IrsDitherNearest_256(benchmark::State& s) { Run(s, false); }
void BM_IrsDitherErrorProp_256(benchmark::State& s) { Run(s, true); }

}  // namespace

BENCHMARK(BM_IrsDitherNearest_256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IrsDitherErrorProp_256)->Unit(benchmark::kMillisecond);

namespace {

void Whole(benchmark::State& state, int threads, bool errorProp)
{
    // The same pixels as Run's, made once for both dithers.
    struct Images {
        IgcSmartPointer<IrsBuf_Standard> pal = Owned(Irs::RGB, 256, 1), src = Owned(Irs::RGB, Side, Side),
                                         dst = Owned(Irs::Index, Side, Side);
        Images()
        {
            std::mt19937 rng(11);
            Fill(pal.get(), 3, [&](int, int, int) { return IgcUChar(rng()); });
            Fill(src.get(), 3, [&](int x, int y, int k) {
                unsigned const g = k == 0 ? unsigned(x) >> 4 : k == 1 ? unsigned(y) >> 4 : unsigned(x + y) >> 5;
                return IgcUChar(g + (rng() & 15));
            });
            Fill(dst.get(), 1, [](int, int, int) { return IgcUChar(0); });
        }
    };
    static Images const im;
    auto const& pal = im.pal;
    auto const& src = im.src;
    auto const& dst = im.dst;
    IrsRasConst const p{IgcSmartPointerConst<IrsBuf>(pal)}, s{IgcSmartPointerConst<IrsBuf>(src)};
    int64_t const px = int64_t(Side) * Side;
    IgcBenchWhole(state, threads, {px, px * 3, px}, [&](int i, int n) {
        IrsRas d{IgcSmartPointer<IrsBuf>(dst)};
        d.rect(IgcBenchBand(d.rect(), i, n));
        if (errorProp)
            d.ditherIndexErrorProp(p, s, IrsRasConst());
        else
            d.ditherIndexNearest(p, s, IrsRasConst());
    });
}

struct WholeRegistrar {
    WholeRegistrar()
    {
        IgcBenchRegisterWhole("BM_IrsDitherNearest_256_Whole", [](benchmark::State& s, int n) { Whole(s, n, false); });
        IgcBenchRegisterWhole("BM_IrsDitherErrorProp_256_Whole",
                              [](benchmark::State& s, int n) { Whole(s, n, true); });
    }
} const wholeRegistrar;

}  // namespace
