// The standard buffer's premultiplication and unpremultiplication in place,
// in megapixels per second, over a 1024 x 1024 raster with a raster alpha
// plane of non-zero alphas (so no pixel takes the zero shortcut). Between
// iterations the samples and the type are put back untimed.

#include "Irs/IrsBuf_Standard.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using Ptr = IgcSmartPointer<IrsBuf_Standard>;
constexpr int Side = 1024;

Ptr Raster(IrsPixelType const& t)
{
    IgcXY const dim(Side, Side);
    return IrsBuf_Standard::Create(IrsSpec(t, IgcRect(IgcXY(0, 0), dim), 1.0), IrsBuf::NormalIncs(t, dim), nullptr);
}

// The whole plane's samples as bytes, through one write access.
template <IgcDataTypeId D>
unsigned char* Bytes(IrsBuf const* b, IrsTAccessR<D>& acc)
{
    // The pointer is good only while acc holds its access, so the caller keeps acc alive and calls
    // unaccess when done with the bytes.
    acc.access(b, b->rdim(), IgcXY(0, 0));
    return reinterpret_cast<unsigned char*>(acc.ptr());
}

// D has to fit the samples of id, because the same D opens both the colour and the alpha raster.
template <IgcDataTypeId D>
void Run(benchmark::State& state, Irs::PixelTypeId id, bool multiply)
{
    IrsPixelType const t(id);
    Ptr const b = Raster(t);
    Ptr const alpha = Raster(t.assocAlphaPixelType());
    std::size_t const colourBytes = std::size_t(IrsBuf::CalcBufSize(t, b->rdim(), b->incs()));
    std::size_t const alphaBytes = std::size_t(IrsBuf::CalcBufSize(alpha->pixelType(), alpha->rdim(), alpha->incs()));
    std::mt19937 rng(7);
    std::vector<unsigned char> saved(colourBytes);
    {
        IrsTAccessR<D> c, a;
        unsigned char* cp = Bytes<D>(b.get(), c);
        unsigned char* ap = Bytes<D>(alpha.get(), a);
        // The same bytes go to the raster and to saved, from which the loop restores them.
        for (std::size_t i = 0; i < colourBytes; ++i)
            saved[i] = cp[i] = (unsigned char)rng();
        // The remainder is 0 to 254, so each byte is 1 to 255. A 16-bit alpha made of two such
        // bytes is at least 0x0101 = 257.
        for (std::size_t i = 0; i < alphaBytes; ++i)
            ap[i] = (unsigned char)(1 + rng() % 255);
        c.unaccess();
        a.unaccess();
    }
    // Attached once, since the loop rewrites only the colour samples.
    b->setAlphaBuf(alpha.get());
    for (auto _ : state) {
        // Changes the samples and the type of b, so without the restore below the next iteration
        // would start from converted data.
        b->mutatePremul(multiply);
        state.PauseTiming();
        {
            IrsTAccessR<D> c;
            std::memcpy(Bytes<D>(b.get(), c), saved.data(), colourBytes);
            c.unaccess();
        }
        b->mutatePun(t);
        state.ResumeTiming();
    }
    // One iteration is 1024 * 1024 / 1e6 = 1.048576 megapixels; 100 iterations in 0.05 s show as
    // about 2097.
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(state.iterations()) * Side * Side / 1e6, benchmark::Counter::kIsRate);
}

// The flag must agree with the starting type: ids ending in U go with true, those without it with
// false.
void BM_IrsPremul_RGBU_Plane(benchmark::State& s) { Run<IgcDtBit8Id>(s, Irs::RGBU, true); }
void BM_IrsUnpremul_RGB_Plane(benchmark::State& s) { Run<IgcDtBit8Id>(s, Irs::RGB, false); }
void BM_IrsPremul_xRGBU(benchmark::State& s) { Run<IgcDtBit8Id>(s, Irs::xRGBU, true); }
void BM_IrsUnpremul_xRGB(benchmark::State& s) { Run<IgcDtBit8Id>(s, Irs::xRGB, false); }
void BM_IrsPremul_Normal16(benchmark::State& s) { Run<IgcDtBit16Id>(s, Irs::RGB16U, true); }
void BM_IrsUnpremul_Normal16(benchmark::State& s) { Run<IgcDtBit16Id>(s, Irs::RGB16, false); }
void BM_IrsPremul_DS228(benchmark::State& s) { Run<IgcDtBit8Id>(s, Irs::CMYK228U, true); }
void BM_IrsUnpremul_DS228(benchmark::State& s) { Run<IgcDtBit8Id>(s, Irs::CMYK228, false); }

}  // namespace

// With no UseRealTime here, the rate counter divides by CPU time.
BENCHMARK(BM_IrsPremul_RGBU_Plane)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IrsUnpremul_RGB_Plane)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IrsPremul_xRGBU)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IrsUnpremul_xRGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IrsPremul_Normal16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IrsUnpremul_Normal16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IrsPremul_DS228)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IrsUnpremul_DS228)->Unit(benchmark::kMillisecond);
