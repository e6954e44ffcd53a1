// The standard buffer: direct-access pairs, and rectangle fills against
// memset of the same bytes.
//
// Every lite lock shares one process-wide mutex, so even threads that each
// access a buffer of their own contend on it; the std::shared_mutex case is
// the same pattern with one lock per buffer, for scale.

#include "IgcBenchThreads.h"

#include "Irs/IrsBuf_Standard.h"

#include <cstring>
#include <shared_mutex>
#include <vector>

namespace {

using Ptr = IgcSmartPointer<IrsBuf_Standard>;

Ptr Raster(Irs::PixelTypeId pt, int w, int h)
{
    IrsPixelType const t(pt);
    return IrsBuf_Standard::Create(IrsSpec(t, IgcRect(IgcXY(0, 0), IgcXY(w, h)), 1.0),
                                   IrsBuf::NormalIncs(t, IgcXY(w, h)), nullptr);
}

void BM_IrsBufStandard_AccessPair(benchmark::State& state)
{
    Ptr const b = Raster(Irs::RGB, 64, 64);  // one per thread
    IgcRect const r = b->rdim();
    IgcBenchThreadClock clock(state);
    for (auto _ : state) {
        IrsTAccessConst<IgcDtBit8Id> acc;
        acc.access(b.get(), r, IgcXY(3, 5));
        benchmark::DoNotOptimize(acc.ptr());
        acc.unaccess();
        clock.tick();
    }
    clock.report(state);
    state.SetItemsProcessed(state.iterations());
}

void BM_IrsBufStandard_WriteAccessPair(benchmark::State& state)
{
    Ptr const b = Raster(Irs::RGB, 64, 64);
    IgcRect const r = b->rdim();
    IgcBenchThreadClock clock(state);
    for (auto _ : state) {
        IrsTAccessR<IgcDtBit8Id> acc;
        acc.access(b.get(), r, IgcXY(3, 5));
        benchmark::DoNotOptimize(acc.ptr());
        acc.unaccess();
        clock.tick();
    }
    clock.report(state);
    state.SetItemsProcessed(state.iterations());
}

// The same pattern with one shared_mutex per buffer.
void BM_StdSharedMutex_Private(benchmark::State& state)
{
    std::shared_mutex m;
    IgcBenchThreadClock clock(state);
    for (auto _ : state) {
        m.lock_shared();
        benchmark::ClobberMemory();
        m.unlock_shared();
        clock.tick();
    }
    clock.report(state);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_IrsBufStandard_AccessPair)->Apply(IgcBenchThreads);
BENCHMARK(BM_IrsBufStandard_WriteAccessPair)->Apply(IgcBenchThreads);
BENCHMARK(BM_StdSharedMutex_Private)->Apply(IgcBenchThreads);

// ---- Fills of 4096 x 4096. A pixel of unequal components takes the
// pattern path (a byte-wide memset cannot write it).

constexpr int Side = 4096;

IrsBufSolid Value(IgcDataTypeId dt)
{
    IrsBufSolid v = IrsBufSolid();
    v.setInt(dt, 10, 20, 30, 40, 50);
    return v;
}

int64_t PlaneBytes(Irs::PixelTypeId pt, int w, int h)
{
    return int64_t(w) * h * IrsPixelType(pt).numComps() * (IrsPixelType(pt).depth() / 8);
}

// Fixed increments: a whole fill writes every pixel instead of freeing the
// raster for one shared pixel.
void BM_IrsBufStandard_FillWhole(benchmark::State& state, Irs::PixelTypeId pt)
{
    Ptr const b = Raster(pt, Side, Side);
    IrsBufSolid const v = Value(b->datatype());
    for (auto _ : state) {
        b->fill(b->rdim(), v);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * PlaneBytes(pt, Side, Side));
}

// A part: all but the first column, row by row.
void BM_IrsBufStandard_FillPart(benchmark::State& state, Irs::PixelTypeId pt)
{
    Ptr const b = Raster(pt, Side, Side);
    IrsBufSolid const v = Value(b->datatype());
    IgcRect const r(IgcXY(1, 0), IgcXY(Side, Side));
    for (auto _ : state) {
        b->fill(r, v);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * PlaneBytes(pt, Side - 1, Side));
}

// A whole fill of a buffer that owns its layout: the raster goes, one pixel
// stays. Rasterized again each time (untimed) so every fill frees one.
void BM_IrsBufStandard_FillWholeFrees(benchmark::State& state)
{
    IrsPixelType const t(Irs::RGB);
    Ptr const b = IrsBuf_Standard::Create(IrsSpec(t, IgcRect(IgcXY(0, 0), IgcXY(Side, Side)), 1.0), IgcXY(0, 0),
                                          nullptr);
    IrsBufSolid const v = Value(IgcDtBit8Id);
    for (auto _ : state) {
        state.PauseTiming();
        b->mutateRasterize();
        state.ResumeTiming();
        b->fill(b->rdim(), v);
    }
}

void BM_Memset(benchmark::State& state, Irs::PixelTypeId pt)
{
    std::vector<unsigned char> mem(size_t(PlaneBytes(pt, Side, Side)));
    for (auto _ : state) {
        std::memset(mem.data(), 0x5A, mem.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(mem.size()));
}

BENCHMARK_CAPTURE(BM_IrsBufStandard_FillWhole, RGB8, Irs::RGB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IrsBufStandard_FillWhole, xRGB8, Irs::xRGB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IrsBufStandard_FillWhole, RGB16, Irs::RGB16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IrsBufStandard_FillPart, RGB8, Irs::RGB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IrsBufStandard_FillPart, xRGB8, Irs::xRGB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IrsBufStandard_FillPart, RGB16, Irs::RGB16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Memset, RGB8, Irs::RGB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Memset, xRGB8, Irs::xRGB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Memset, RGB16, Irs::RGB16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IrsBufStandard_FillWholeFrees)->Unit(benchmark::kMicrosecond);

}  // namespace
