// Scaling and path fill on a 4096 x 4096 8-bit RGB raster, one thread:
// IrsScale at 0.37 on both paths, the 2x2 reduction, replication by 2 and 4,
// and a painted circle of radius 2000. Built into IrsBench alone, and with
// RM_HAVE_VIPS into IrsOpVipsPeerBench (where libvips-dev is installed),
// where libvips on the same pixels with one worker thread is the speed
// reference: resize with the nearest and Lanczos2 kernels, shrink, zoom. vips
// works on a worker thread of its own, so the times are wall-clock times.
// Items are destination pixels.

#include <benchmark/benchmark.h>

#include "Irs/IrsCreate.h"
#include "Irs/IrsRas.h"
#include "IrsOp/IrsDraw.h"
#include "IrsOp/IrsScale.h"

#if RM_HAVE_VIPS
#include <vips/vips.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 4096;

IgcRect Square(int n) { return IgcRect(IgcXY(0, 0), IgcXY(n, n)); }

IrsRas Rgb(int w, int h) { return IrsCreateRaster(IrsSpec(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(w, h)), 1.0), IgcXY(0, 0), nullptr); }

// The source pixels, also handed to vips.
struct Source {
    std::vector<unsigned char> bytes;
    IrsRas ras;
    Source() : bytes(size_t(kSide) * kSide * 3)
    {
        std::mt19937 rng(5);
        for (auto& b : bytes)
            b = (unsigned char)(rng() >> 24);
        IrsBufP p;
        p.c() = bytes.data();
        ras = IrsCreateRaster(IrsSpec(IrsPixelType(Irs::RGB), Square(kSide), 1.0), IgcXY(3, 3 * kSide), &p);
        ras.buf()->setHasContents();
    }
};

Source& Src()
{
    static Source s;
    return s;
}

void BM_IrsScale(benchmark::State& state, bool fast)
{
    int const n = int(std::lround(kSide * 0.37));
    IrsRas dst = Rgb(n, n);
    IrsRasConst const src = Src().ras;
    IrsScale(dst, src, fast);  // builds the kernels once, outside the timing
    for (auto _ : state)
        IrsScale(dst, src, fast);
    state.SetItemsProcessed(state.iterations() * int64_t(n) * n);
}
BENCHMARK_CAPTURE(BM_IrsScale, fast, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_IrsScale, lanczos2, false)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScaleDownFrom2(benchmark::State& state)
{
    IrsRas const dst = Rgb(kSide / 2, kSide / 2);
    IrsRasConst const src = Src().ras;
    for (auto _ : state)
        dst.scaleDownFrom(src, 2);
    state.SetItemsProcessed(state.iterations() * int64_t(kSide / 2) * (kSide / 2));
}
BENCHMARK(BM_ScaleDownFrom2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Replication from the part of the source that fills a 4096 square.
void BM_ScaleUpFrom(benchmark::State& state)
{
    int const a = int(state.range(0));
    IrsRas const dst = Rgb(kSide, kSide);
    IrsRasConst src = Src().ras;
    src.rect(Square(kSide / a));
    for (auto _ : state)
        dst.scaleUpFrom(src, a);
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(BM_ScaleUpFrom)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawCircle(benchmark::State& state)
{
    IrsRas const dst = Rgb(kSide, kSide);
    dst.fill(10, 20, 30, 0, 0);
    IrsPixelValue const colour(IrsPixelType(Irs::RGB), 200, 100, 50, 0, 0);
    for (auto _ : state) {
        IgcPath p;
        int const n = 4096;
        for (int i = 0; i < n; ++i) {
            double const t = 2 * M_PI * i / n;
            IgcFXY const q(2048 + 2000 * std::cos(t), 2048 + 2000 * std::sin(t));
            if (i == 0)
                p.moveto(q);
            else
                p.lineto(q);
        }
        p.closepath();
        IrsDraw(dst, p, colour, true);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(BM_DrawCircle)->Unit(benchmark::kMillisecond)->UseRealTime();

#if RM_HAVE_VIPS
struct Vips {
    Vips()
    {
        VIPS_INIT("IrsBench");
        vips_concurrency_set(1);
        vips_cache_set_max(0);
    }
};

VipsImage* VipsSource()
{
    static Vips init;
    return vips_image_new_from_memory(Src().bytes.data(), Src().bytes.size(), kSide, kSide, 3, VIPS_FORMAT_UCHAR);
}

// Runs op on a fresh source image and makes vips compute every pixel.
template <class Op>
void VipsRun(benchmark::State& state, Op op, int64_t pixels)
{
    g_object_unref(VipsSource());  // the source pixels and vips made before timing
    for (auto _ : state) {
        VipsImage* in = VipsSource();
        VipsImage* out = nullptr;
        if (op(in, &out) != 0)
            state.SkipWithError(vips_error_buffer());
        size_t size = 0;
        void* mem = out ? vips_image_write_to_memory(out, &size) : nullptr;
        g_free(mem);
        if (out)
            g_object_unref(out);
        g_object_unref(in);
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}

void BM_VipsResize(benchmark::State& state, VipsKernel kernel)
{
    int64_t const n = std::lround(kSide * 0.37);
    VipsRun(state, [kernel](VipsImage* in, VipsImage** out) { return vips_resize(in, out, 0.37, "kernel", kernel, NULL); },
            n * n);
}
BENCHMARK_CAPTURE(BM_VipsResize, nearest, VIPS_KERNEL_NEAREST)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_VipsResize, lanczos2, VIPS_KERNEL_LANCZOS2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VipsShrink2(benchmark::State& state)
{
    VipsRun(state, [](VipsImage* in, VipsImage** out) { return vips_shrink(in, out, 2.0, 2.0, NULL); },
            int64_t(kSide / 2) * (kSide / 2));
}
BENCHMARK(BM_VipsShrink2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VipsZoom(benchmark::State& state)
{
    int const a = int(state.range(0));
    VipsRun(state,
            [a](VipsImage* in, VipsImage** out) {
                VipsImage* part = nullptr;
                if (vips_crop(in, &part, 0, 0, kSide / a, kSide / a, NULL) != 0)
                    return -1;
                int const rc = vips_zoom(part, out, a, a, NULL);
                g_object_unref(part);
                return rc;
            },
            int64_t(kSide) * kSide);
}
BENCHMARK(BM_VipsZoom)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
