// Raster copies on 4096 x 4096, in bytes moved per second: the same-type
// 8-bit RGB block copy against memcpy of the same bytes, a sample copy
// between a packed and a padded layout, the inverting copy, 1-bit block
// copies at odd bit phases, and the expansion of 8-bit indexes to RGB. The
// Whole rows: the 8-bit copies again on one thread and on all, a band of
// rows each, beside memcpy of the same bytes on as many threads.

#include "IgcBenchThreads.h"

#include "Irs/IrsBuf_Standard.h"
#include "Irs/IrsRas.h"

#include <cstring>
#include <vector>

namespace {

constexpr int N = 4096;

IgcSmartPointer<IrsBuf> Raster(Irs::PixelTypeId pt, IgcXY dim, IgcXY incs)
{
    IrsPixelType const t(pt);
    IgcSmartPointer<IrsBuf> b(IrsBuf_Standard::Create(IrsSpec(t, IgcRect(IgcXY(0, 0), dim), 1.0), incs, nullptr));
    // Written once, so the pages are there before timing.
    IrsRas(b).fill(1, 2, 3, 4, 0);
    return b;
}

IgcSmartPointer<IrsBuf> Normal(Irs::PixelTypeId pt, IgcXY dim)
{
    return Raster(pt, dim, IrsBuf::NormalIncs(IrsPixelType(pt), dim));
}

void Report(benchmark::State& state, int64_t bytes)
{
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_Memcpy_RGB8(benchmark::State& state)
{
    std::vector<unsigned char> a(size_t(N) * N * 3, 1), b(a.size(), 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::ClobberMemory();
    }
    Report(state, int64_t(a.size()));
}

void BM_IrsCopy_Block_RGB8(benchmark::State& state)
{
    IrsRasConst const s(Normal(Irs::RGB, IgcXY(N, N)));
    IrsRas const d(Normal(Irs::RGB, IgcXY(N, N)));
    for (auto _ : state)
        d.copyFrom(s);
    Report(state, int64_t(N) * N * 3);
}

// Packed source, destination with a pad byte per pixel and padded rows: no
// block copy, one sample at a time.
void BM_IrsCopy_Samples_RGB8(benchmark::State& state)
{
    IrsRasConst const s(Normal(Irs::RGB, IgcXY(N, N)));
    IrsRas const d(Raster(Irs::RGB, IgcXY(N, N), IgcXY(4, 4 * N + 64)));
    for (auto _ : state)
        d.copyFromRaw(s);
    Report(state, int64_t(N) * N * 3);
}

void BM_IrsCopy_Invert_Matte8(benchmark::State& state)
{
    IrsRasConst const s(Normal(Irs::MatteInv, IgcXY(N, N)));
    IrsRas const d(Normal(Irs::Matte, IgcXY(N, N)));
    for (auto _ : state)
        d.copyFrom(s);
    Report(state, int64_t(N) * N);
}

void BM_IrsCopy_Invert_RGB8(benchmark::State& state)
{
    IrsRasConst const s(Normal(Irs::RGB, IgcXY(N, N)));
    IrsRas const d(Normal(Irs::RGB, IgcXY(N, N)));
    for (auto _ : state)
        d.copyFromRaw_noAlpha_(s, true);
    Report(state, int64_t(N) * N * 3);
}

// 1-bit rows whose copied area starts at bit `phase` on both sides (the
// handles start `phase` pixels into rows of N + 64 bits).
void BM_IrsCopy_Block_Bit1(benchmark::State& state)
{
    int const phase = int(state.range(0));
    IgcXY const dim(N + 64, N);
    IrsRasConst s(Normal(Irs::Matte1, dim));
    IrsRas d(Normal(Irs::Matte1, dim));
    IgcRect const r(IgcXY(phase, 0), IgcXY(phase + N, N));
    s.rect(r);
    d.rect(r);
    for (auto _ : state)
        d.copyFromRaw(s);
    Report(state, int64_t(N) * N / 8);
}

// Rows of different bit phase: the sample path.
void BM_IrsCopy_Samples_Bit1(benchmark::State& state)
{
    IrsRasConst s(Normal(Irs::Matte1, IgcXY(N + 64, N)));
    IrsRas d(Normal(Irs::Matte1, IgcXY(N + 64, N)));
    s.rect(IgcRect(IgcXY(3, 0), IgcXY(3 + N, N)));
    s.pos(IgcXY(0, 0));
    d.rect(IgcRect(IgcXY(5, 0), IgcXY(5 + N, N)));
    d.pos(IgcXY(0, 0));
    for (auto _ : state)
        d.copyFromRaw(s);
    Report(state, int64_t(N) * N / 8);
}

// Bytes written: three per destination pixel.
void BM_IrsCopy_Expand_Index8ToRGB8(benchmark::State& state)
{
    IgcSmartPointer<IrsBuf> const map = Normal(Irs::RGB, IgcXY(256, 1));
    IrsRas const m(map);
    for (int i = 0; i < 256; ++i)
        m.fill(IgcRect(IgcXY(i, 0), IgcXY(i + 1, 1)), i, 255 - i, i / 2, 0, 0);
    IgcSmartPointer<IrsBuf> const idx = Normal(Irs::Index, IgcXY(N, N));
    {
        IrsTAccessR<IgcDtBit8Id> acc;
        acc.access(idx.get(), idx->rdim(), IgcXY(0, 0));
        for (int64_t i = 0; i < int64_t(N) * N; ++i)
            acc.ptr()[i] = IgcUChar(i * 7 + i / 4096);
        acc.unaccess();
    }
    IrsRasConst const ix(idx);
    IrsRas const d(Normal(Irs::RGB, IgcXY(N, N)));
    for (auto _ : state)
        d.copyIndexedFrom(ix, IrsRasConst(map));
    Report(state, int64_t(N) * N * 3);
}

}  // namespace

BENCHMARK(BM_Memcpy_RGB8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IrsCopy_Block_RGB8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IrsCopy_Samples_RGB8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IrsCopy_Invert_Matte8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IrsCopy_Invert_RGB8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IrsCopy_Block_Bit1)->Arg(0)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IrsCopy_Samples_Bit1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IrsCopy_Expand_Index8ToRGB8)->Unit(benchmark::kMillisecond);

namespace {

// The three 8-bit copies above on whole images: 0 block, 1 inverting, 2 the
// expansion of indexes (one byte read, three written per pixel).
void CopyWhole(benchmark::State& state, int threads, int kind)
{
    struct Images {
        IrsRasConst rgb{Normal(Irs::RGB, IgcXY(N, N))}, idx{Normal(Irs::Index, IgcXY(N, N))},
            map{Normal(Irs::RGB, IgcXY(256, 1))};
        IrsRas dst{Normal(Irs::RGB, IgcXY(N, N))};
    };
    static Images const im;
    int64_t const px = int64_t(N) * N;
    IgcBenchSize const size{px, kind == 2 ? px : px * 3, px * 3};
    IgcBenchWhole(state, threads, size, [&](int i, int n) {
        IrsRas d = im.dst;
        d.rect(IgcBenchBand(d.rect(), i, n));
        if (kind == 0)
            d.copyFrom(im.rgb);
        else if (kind == 1)
            d.copyFromRaw_noAlpha_(im.rgb, true);
        else
            d.copyIndexedFrom(im.idx, im.map);
    });
}

struct WholeRegistrar {
    WholeRegistrar()
    {
        IgcBenchRegisterWhole("BM_IrsCopy_Block_RGB8_Whole", [](benchmark::State& s, int n) { CopyWhole(s, n, 0); });
        IgcBenchRegisterWhole("BM_IrsCopy_Invert_RGB8_Whole", [](benchmark::State& s, int n) { CopyWhole(s, n, 1); });
        IgcBenchRegisterWhole("BM_IrsCopy_Expand_Index8ToRGB8_Whole",
                              [](benchmark::State& s, int n) { CopyWhole(s, n, 2); });
    }
} const wholeRegistrar;

}  // namespace
