// The affine operation through the image graph, beside libvips in the same
// process on the same bytes in memory:
// - BM_AffinePipeline: a 5000 x 5000 8-bit RGB image cropped by 100 pixels
//   on every edge, scaled by 0.9 (Bilinear), then sharpened with a 3x3
//   kernel of our own (-1 around, 16 in the centre, divisor 8), every
//   scale-1 tile pulled; against vips_crop, vips_affine (0.9 0 0 0.9,
//   bilinear) and vips_conv with the same integer mask, written to memory.
// - BM_AffineRotate: a 30 degree bilinear rotation of an 8192 x 8192 image
//   against vips_affine (0.866 -0.5 0.5 0.866, bilinear).
// Both on one worker and on all (vips at the same concurrency). Each
// iteration alternates the contenders. Peak memory is the growth of the
// process's peak resident set during a contender's run (the peak is reset
// before each run). Ratios are vips over ours (above 1: we are faster or
// smaller).

#include "ImfBenchGraph.h"
#include "ImfBenchShell.h"

#include <benchmark/benchmark.h>

#include "IgcWork/IgcWork__.h"
#include "IgcWork/IgcWorkScheduler.h"
#include "ImfCore/ImfAnchor_SmallRas.h"
#include "ImfOp/IgcConvolution3x3.h"
#include "ImfOp/ImfOp_Affine.h"
#include "ImfOp/ImfOp_Convolution3x3.h"
#include "ImfOp/ImfOp_Grab.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsCreate.h"

#include <vips/vips.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using ImfBenchShell::Clock;
using ImfBenchShell::Seconds;

constexpr int PipeSide = 5000;
constexpr int RotSide = 8192;

// A photograph-like picture: gradients with a little noise, also as packed
// bytes for libvips.
IrsRas Picture(int side, std::vector<unsigned char>& bytes)
{
    IgcRect const r(IgcXY(0, 0), IgcXY(side, side));
    IrsRas const ras = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), r, 1.0), {});
    bytes.assign(std::size_t(side) * side * 3, 0);
    IrsTAccessR<IgcDtBit8Id> acc;
    IgcRect const s = IgcRect::FromCorners(r.mn() + ras.offset(), r.mx() + ras.offset());
    acc.access(ras.bufRawConst(), s, s.mn());
    uint32_t seed = 1;
    for (int y = 0; y < side; ++y) {
        IgcUChar* p = acc.ptr() + std::ptrdiff_t(y) * acc.incs().y;
        unsigned char* q = bytes.data() + std::size_t(y) * side * 3;
        for (int x = 0; x < side; ++x, p += acc.incs().x, q += 3) {
            seed = seed * 1103515245u + 12345u;
            int const noise = int((seed >> 16) & 15);
            q[0] = p[0] = IgcUChar((x / 16 + noise) & 255);
            q[1] = p[1] = IgcUChar(((x + y) / 24 + noise) & 255);
            q[2] = p[2] = IgcUChar((y / 12 + noise) & 255);
        }
    }
    acc.unaccess();
    return ras;
}

// The peak resident set starts again from the current one.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A /proc/self/status field in kB.
long StatusKb(char const* field)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    std::size_t const n = std::strlen(field);
    while (std::getline(f, line))
        if (line.compare(0, n, field) == 0)
            return std::stol(line.substr(n + 1));
    return 0;
}

struct Run {
    double seconds = 0;
    long peakKb = 0;  // the largest growth of the peak over one run
};

template <class F>
bool Measure(Run& r, F&& f)
{
    ResetPeak();
    long const before = StatusKb("VmRSS:");
    auto const t0 = Clock::now();
    bool const ok = f();
    r.seconds += Seconds(t0);
    r.peakKb = std::max(r.peakKb, StatusKb("VmHWM:") - before);
    return ok;
}

IgcConvolution3x3 SharpenOwn()
{
    return IgcConvolution3x3{{-1, -1, -1, -1, 16, -1, -1, -1, -1}, 8, 0};
}

int Workers(benchmark::State const& state)
{
    return state.range(0) > 0 ? int(state.range(0))
                              : IgcWorkScheduler_Static::InitialWorkerCount(IgcWorkScheduler_Static::ProcessorCount());
}

bool VipsInit()
{
    static bool const ok = VIPS_INIT("ImfOpAffineBench") == 0;
    vips_cache_set_max(0);
    return ok;
}

// Runs the chain that `build` makes from the input into memory.
template <class Build>
bool VipsToMemory(std::vector<unsigned char> const& bytes, int side, Build&& build)
{
    VipsImage* in = vips_image_new_from_memory(bytes.data(), bytes.size(), side, side, 3, VIPS_FORMAT_UCHAR);
    if (in == nullptr)
        return false;
    std::vector<VipsImage*> made;
    VipsImage* out = build(in, made);
    bool ok = out != nullptr;
    if (ok) {
        std::size_t size = 0;
        void* mem = vips_image_write_to_memory(out, &size);
        benchmark::DoNotOptimize(mem);
        ok = mem != nullptr;
        g_free(mem);
    }
    for (VipsImage* m : made)
        g_object_unref(m);
    g_object_unref(in);
    return ok;
}

void Report(benchmark::State& state, Run const& ours, Run const& vips, int workers)
{
    double const it = double(state.iterations());
    state.counters["threads"] = workers;
    state.counters["ours_ms"] = 1e3 * ours.seconds / it;
    state.counters["vips_ms"] = 1e3 * vips.seconds / it;
    state.counters["vips/ours_time"] = vips.seconds / ours.seconds;
    state.counters["ours_peak_MB"] = ours.peakKb / 1024.0;
    state.counters["vips_peak_MB"] = vips.peakKb / 1024.0;
    state.counters["vips/ours_peak"] = ours.peakKb > 0 ? double(vips.peakKb) / double(ours.peakKb) : 0.0;
}

void BM_AffinePipeline(benchmark::State& state)
{
    int const workers = Workers(state);
    constexpr int Side = PipeSide;
    if (!VipsInit()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    vips_concurrency_set(workers);
    IgcWork__::SchedulerSafe().numWorkers(workers);
    ImfOp::Grab();
    {
        std::vector<unsigned char> bytes;
        ImfAnchor_SmallRas::Ptr const anchor = ImfAnchor_SmallRas::Create(Picture(Side, bytes));
        anchor->freeze();
        Run ours, vips;
        for (auto _ : state) {
            // Fresh nodes each time: no tile of the last run is reused.
            ImfOp_Affine::Ptr const crop = ImfOp_Affine::Create(IgcRect(IgcXY(100, 100), IgcXY(Side - 100, Side - 100)));
            ImfOp_AffineSpec s;
            s.mat = IgcMat3x2(0.9, 0, 0, 0.9, 0, 0);
            s.mode = Irs::Bilinear;
            ImfOp_Affine::Ptr const scale = ImfOp_Affine::Create(s);
            ImfOp_Convolution3x3::Ptr const sharpen = ImfOp_Convolution3x3::Create(SharpenOwn());
            crop->attach(anchor.get());
            scale->attach(crop.get());
            sharpen->attach(scale.get());
            if (!Measure(ours, [&] { return ImfBenchGraph::PullAll(sharpen.get()); }))
                state.SkipWithError("the tiles failed");
            bool const ok = Measure(vips, [&] {
                return VipsToMemory(bytes, Side, [](VipsImage* in, std::vector<VipsImage*>& made) -> VipsImage* {
                    VipsImage *c = nullptr, *a = nullptr, *v = nullptr;
                    if (vips_crop(in, &c, 100, 100, PipeSide - 200, PipeSide - 200, NULL) != 0)
                        return nullptr;
                    made.push_back(c);
                    VipsInterpolate* bil = vips_interpolate_new("bilinear");
                    int const r = vips_affine(c, &a, 0.9, 0.0, 0.0, 0.9, "interpolate", bil, NULL);
                    g_object_unref(bil);
                    if (r != 0)
                        return nullptr;
                    made.push_back(a);
                    VipsImage* mask = vips_image_new_matrixv(3, 3, -1.0, -1.0, -1.0, -1.0, 16.0, -1.0, -1.0, -1.0, -1.0);
                    vips_image_set_double(mask, "scale", 8.0);
                    made.push_back(mask);
                    if (vips_conv(a, &v, mask, "precision", VIPS_PRECISION_INTEGER, NULL) != 0)
                        return nullptr;
                    made.push_back(v);
                    return v;
                });
            });
            if (!ok)
                state.SkipWithError("libvips failed");
        }
        Report(state, ours, vips, workers);
    }
    ImfOp::Drop();
}

void BM_AffineRotate(benchmark::State& state)
{
    int const workers = Workers(state);
    constexpr int Side = RotSide;
    if (!VipsInit()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    vips_concurrency_set(workers);
    IgcWork__::SchedulerSafe().numWorkers(workers);
    ImfOp::Grab();
    {
        std::vector<unsigned char> bytes;
        ImfAnchor_SmallRas::Ptr const anchor = ImfAnchor_SmallRas::Create(Picture(Side, bytes));
        anchor->freeze();
        Run ours, vips;
        for (auto _ : state) {
            ImfOp_AffineSpec s;
            // vips's (a b c d) maps x to a x + b y; ours takes row vectors.
            s.mat = IgcMat3x2(0.866, 0.5, -0.5, 0.866, 0, 0);
            s.mode = Irs::Bilinear;
            ImfOp_Affine::Ptr const rot = ImfOp_Affine::Create(s);
            rot->attach(anchor.get());
            if (!Measure(ours, [&] { return ImfBenchGraph::PullAll(rot->stateRef()); }))
                state.SkipWithError("the tiles failed");
            bool const ok = Measure(vips, [&] {
                return VipsToMemory(bytes, Side, [](VipsImage* in, std::vector<VipsImage*>& made) -> VipsImage* {
                    VipsImage* a = nullptr;
                    VipsInterpolate* bil = vips_interpolate_new("bilinear");
                    int const r = vips_affine(in, &a, 0.866, -0.5, 0.5, 0.866, "interpolate", bil, NULL);
                    g_object_unref(bil);
                    if (r != 0)
                        return nullptr;
                    made.push_back(a);
                    return a;
                });
            });
            if (!ok)
                state.SkipWithError("libvips failed");
        }
        Report(state, ours, vips, workers);
    }
    ImfOp::Drop();
}

BENCHMARK(BM_AffinePipeline)->Arg(1)->Arg(0)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AffineRotate)->Arg(1)->Arg(0)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
