// Raster conversion (IrsRas::convertFrom) for the pixel-type pairs the
// engine converts most. Tile256: one thread converting one 256 x 256 tile
// again and again, in cache: the speed of the conversion steps themselves.
// Full4096: one whole 4096 x 4096 raster per iteration on one thread and on
// all, each thread converting its band of rows, beside memcpy of the same
// bytes on the same threads (see IgcBenchThreads.h). The dithers convert RGB
// into an 8-bit indexed raster over a 256-entry palette.

#include "IgcBenchThreads.h"

#include "Irs/IrsCreate.h"
#include "Irs/IrsCreateIndexed.h"
#include "Irs/IrsModule.h"
#include "Irs/IrsRas.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr int TileSide = 256;
constexpr int FullSide = 4096;

using PT = Irs::PixelTypeId;

IgcRect Square(int side) { return IgcRect(IgcXY(0, 0), IgcXY(side, side)); }

// Gradients with noise, so that no conversion meets only one value.
void FillSource(IrsRas const& r, uint32_t seed)
{
    IrsBuf const* b = r.bufRawConst();
    IrsPixelType const t = b->pixelType();
    IgcXY const d = b->dim();
    int const n = t.numComps();
    std::minstd_rand rng(seed);
    auto sample = [&](int x, int y, int k) {
        unsigned const g = k % 3 == 0 ? unsigned(x) >> 4 : k % 3 == 1 ? unsigned(y) >> 4 : unsigned(x + y) >> 5;
        return (g + (rng() & 31)) & 255;
    };
    if (t.datatype() == IgcDtBit8Id) {
        IrsTAccessR<IgcDtBit8Id> acc;
        acc.access(b, b->rdim(), IgcXY(0, 0));
        for (int y = 0; y < d.y; ++y) {
            IgcUChar* p = acc.ptr() + std::ptrdiff_t(y) * acc.incs().y;
            for (int x = 0; x < d.x; ++x, p += acc.incs().x)
                for (int k = 0; k < n; ++k)
                    p[k] = IgcUChar(sample(x, y, k));
        }
        acc.unaccess();
    } else if (t.datatype() == IgcDtBit16Id) {
        IrsTAccessR<IgcDtBit16Id> acc;
        acc.access(b, b->rdim(), IgcXY(0, 0));
        for (int y = 0; y < d.y; ++y) {
            IgcUShort* p = acc.ptr() + std::ptrdiff_t(y) * acc.incs().y;
            for (int x = 0; x < d.x; ++x, p += acc.incs().x)
                for (int k = 0; k < n; ++k)
                    p[k] = IgcUShort(sample(x, y, k) * 257u);
        }
        acc.unaccess();
    } else {
        IrsTAccessR<IgcDtDoubleId> acc;
        acc.access(b, b->rdim(), IgcXY(0, 0));
        for (int y = 0; y < d.y; ++y) {
            double* p = acc.ptr() + std::ptrdiff_t(y) * acc.incs().y;
            for (int x = 0; x < d.x; ++x, p += acc.incs().x)
                for (int k = 0; k < n; ++k)
                    p[k] = sample(x, y, k) / 255.0;
        }
        acc.unaccess();
    }
}

IrsRas Palette256()
{
    IrsRas const p = IrsCreateRaster(IrsSpec(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(256, 1)), 1.0),
                                     nullptr, IgcXY(0, 0));
    IrsTAccessR<IgcDtBit8Id> acc;
    acc.access(p.bufRawConst(), p.rect(), IgcXY(0, 0));
    // The 6 x 7 x 6 cube (252 entries), then four greys.
    for (int i = 0; i < 256; ++i) {
        IgcUChar* e = acc.ptr() + std::ptrdiff_t(i) * acc.incs().x;
        if (i < 252) {
            e[0] = IgcUChar(i % 6 * 51);
            e[1] = IgcUChar(i / 6 % 7 * 42);
            e[2] = IgcUChar(i / 42 * 51);
        } else {
            std::memset(e, 64 * (i - 251) - 32, 3);
        }
    }
    acc.unaccess();
    return p;
}

struct Job {
    PT src, dst;
    Irs::DitherId dither;
};

struct Pair {
    IrsRas src, dst;
};

Pair MakePair(Job const& j, int side, uint32_t seed)
{
    // The module start builds the CMYK product table; once, before any timing.
    static bool const grabbed = (Irs_Grab(), true);
    (void)grabbed;
    IrsSpec const s(IrsPixelType(j.src), Square(side), 1.0);
    IrsSpec const d(IrsPixelType(j.dst), Square(side), 1.0);
    Pair p{IrsCreateNormal(s, false, false, nullptr),
           IrsPixelType(j.dst).isIndexed() ? IrsCreateIndexed(d, Palette256(), nullptr)
                                           : IrsCreateNormal(d, false, false, nullptr)};
    FillSource(p.src, seed);
    return p;
}

void Rate(benchmark::State& state, double pixelsPerIteration)
{
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(state.iterations()) * pixelsPerIteration / 1e6, benchmark::Counter::kIsRate);
}

// One tile, again and again.
void Tiles(benchmark::State& state, Job j)
{
    Pair const p = MakePair(j, TileSide, 7u);
    for (auto _ : state) {
        p.dst.convertFrom(p.src, j.dither);
        benchmark::ClobberMemory();
    }
    Rate(state, double(TileSide) * TileSide);
}

// The pair of the last job, kept while its benchmark runs (made once, not
// once per run of the timing loop).
Pair const& FullPair(Job const& j)
{
    static std::unique_ptr<Pair> pair;
    static Job made{};
    if (!pair || made.src != j.src || made.dst != j.dst || made.dither != j.dither) {
        pair.reset();
        pair = std::make_unique<Pair>(MakePair(j, FullSide, 7u));
        made = j;
        // The source image for outside tools (scripts/bench-vips), as a raw file.
        if (char const* base = std::getenv("RM_CONVERT_BENCH_IMAGE"); base && j.src == Irs::RGB)
            pair->src.dump(base);
    }
    return *pair;
}

int64_t Bytes(IrsRasConst const& r)
{
    IrsBuf const* b = r.bufRawConst();
    return IrsBuf::CalcBufSize(b->pixelType(), b->rdim(), b->incs());
}

// The whole raster, each of the threads converting its band of rows.
void Full(benchmark::State& state, Job j, int threads)
{
    Pair const& p = FullPair(j);
    IgcBenchWhole(state, threads, {int64_t(FullSide) * FullSide, Bytes(p.src), Bytes(p.dst)}, [&](int i, int n) {
        IrsRas band = p.dst;
        band.rect(IgcBenchBand(Square(FullSide), i, n));
        band.convertFrom(p.src, j.dither);
    });
}

struct Registrar {
    Registrar()
    {
        struct Named {
            char const* name;
            Job job;
        } const jobs[] = {
            {"RGB_to_RGBU", {Irs::RGB, Irs::RGBU, Irs::DitherNearest}},
            {"RGBU_to_RGB", {Irs::RGBU, Irs::RGB, Irs::DitherNearest}},
            {"RGB_to_RGB16", {Irs::RGB, Irs::RGB16, Irs::DitherNearest}},
            {"RGB16_to_RGB", {Irs::RGB16, Irs::RGB, Irs::DitherNearest}},
            {"RGB_to_CMYK", {Irs::RGB, Irs::CMYK, Irs::DitherNearest}},
            {"CMYK_to_RGB", {Irs::CMYK, Irs::RGB, Irs::DitherNearest}},
            {"RGB_to_BW", {Irs::RGB, Irs::BW, Irs::DitherNearest}},
            {"xRGB_to_RGB", {Irs::xRGB, Irs::RGB, Irs::DitherNearest}},
            {"BGR_to_RGB", {Irs::BGR, Irs::RGB, Irs::DitherNearest}},
            {"RGBD_to_RGB", {Irs::RGBD, Irs::RGB, Irs::DitherNearest}},
            {"RGB_to_Index_Nearest", {Irs::RGB, Irs::Index, Irs::DitherNearest}},
            {"RGB_to_Index_ErrorProp", {Irs::RGB, Irs::Index, Irs::DitherErrorProp}},
        };
        for (Named const& n : jobs) {
            Job const j = n.job;
            benchmark::RegisterBenchmark((std::string("BM_IrsConvert_Tile256/") + n.name).c_str(),
                                         [j](benchmark::State& s) { Tiles(s, j); })
                ->Threads(1)
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
            IgcBenchRegisterWhole(std::string("BM_IrsConvert_Full4096/") + n.name,
                                  [j](benchmark::State& s, int threads) { Full(s, j, threads); });
        }
    }
} const registrar;

}  // namespace
