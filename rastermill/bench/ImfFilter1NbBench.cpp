// The neighbourhood effects through the graph, beside outside commands on
// the same picture, each iteration alternating the contenders so that all
// see the same load:
// - BM_BlurGraph: every scale-1 tile (128 x 128) of an 8192 x 8192 RGB
//   small-raster image through a Gaussian blur of sigma 2, 10 and 50, on one
//   worker and on all; beside memcpy of the same bytes (one thread),
//   `vips gaussblur in.v out.v sigma --precision float --min-ampl 0.005` and
//   the integer `vips gaussblur in.v out.v sigma` at the same thread count
//   (--vips-concurrency). The margin grows with sigma (about 3.33 sigma +
//   64) while the cost per sample does not, so tiles per second are given
//   too.
// - BM_UnsharpGraph: every scale-1 tile of a 4096 x 4096 RGB image through
//   the unsharp mask at radius 2, amount 1.5, beside
//   `convert-im6.q16 in.ppm -unsharp 0x2+1.5+0.02 null:` (a Gaussian
//   kernel, ours a triangle: time only), on one thread and on all.
// - BM_MedianGraph: the per-component median at radius 2 and 10 over every
//   scale-1 tile of a 4096 x 4096 RGB image, on one worker and on all,
//   beside memcpy of the same bytes, `convert-im6.q16 in.ppm -statistic
//   Median 5x5 null:` (21x21) and `vips rank` (5 5 12, 21 21 220) on a
//   ushort copy, each at the same thread count.
// - BM_Nb3x3Graph: despeckle (0.45), find edges (0.128) and emboss (1, 45,
//   100) over the same image in Mpixel/s, beside memcpy and `vips conv`
//   with a 3x3 integer mask as a memory-bound reference.
// Inputs live in RM_NB_BENCH_DIR (default /tmp/rm-nb-bench), made once and
// left there. Ratios are the others' times over ours (above 1: we are
// faster).

#include <benchmark/benchmark.h>

#include "ImfBenchShell.h"
#include "ImfBenchGraph.h"
#include "IgcWork/IgcWaiter.h"
#include "IgcWork/IgcWork.h"
#include "IgcWork/IgcWork__.h"
#include "IgcWork/IgcWorkNode.h"
#include "IgcWork/IgcWorkScheduler.h"
#include "ImfCore/ImfAnchor_SmallRas.h"
#include "ImfCore/ImfRasSupplier.h"
#include "ImfFilter1/ImfOp_Despeckle.h"
#include "ImfFilter1/ImfOp_Emboss.h"
#include "ImfFilter1/ImfOp_FindEdge.h"
#include "ImfFilter1/ImfOp_GaussianBlur.h"
#include "ImfFilter1/ImfOp_Median.h"
#include "ImfFilter1/ImfOp_UnsharpMask.h"
#include "ImfOp/ImfOp_Grab.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsCreate.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using ImfBenchShell::Clock;
using ImfBenchShell::Run;
using ImfBenchShell::Seconds;
using ImfBenchShell::Timed;

std::string Dir()
{
    char const* d = std::getenv("RM_NB_BENCH_DIR");
    return d && *d ? d : "/tmp/rm-nb-bench";
}

// A photograph-like picture: gradients with a little noise.
IrsRas Picture(int side)
{
    IgcRect const r(IgcXY(0, 0), IgcXY(side, side));
    IrsRas const ras = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), r, 1.0), {});
    IrsTAccessR<IgcDtBit8Id> acc;
    IgcRect const s = IgcRect::FromCorners(r.mn() + ras.offset(), r.mx() + ras.offset());
    acc.access(ras.bufRawConst(), s, s.mn());
    uint32_t seed = 1;
    for (int64_t y = 0; y < r.height(); ++y) {
        IgcUChar* p = acc.ptr() + y * acc.incs().y;
        for (int64_t x = 0; x < r.width(); ++x, p += acc.incs().x) {
            seed = seed * 1103515245u + 12345u;
            int const noise = int((seed >> 16) & 15);
            p[0] = IgcUChar((x / 16 + noise) & 255);
            p[1] = IgcUChar(((x + y) / 24 + noise) & 255);
            p[2] = IgcUChar((y / 12 + noise) & 255);
        }
    }
    acc.unaccess();
    return ras;
}

// The picture as a PPM and as a .v file.
std::string Input(IrsRas const& ras, int side, char const* suffix)
{
    std::string const base = Dir() + "/in" + std::to_string(side);
    std::string const want = base + suffix;
    struct stat st;
    if (::stat(want.c_str(), &st) == 0)
        return want;
    Run("mkdir -p " + Dir());
    std::string const ppm = base + ".ppm";
    if (::stat(ppm.c_str(), &st) != 0) {
        std::ofstream o(ppm, std::ios::binary);
        o << "P6\n" << side << " " << side << "\n255\n";
        IrsTAccessConst<IgcDtBit8Id> acc;
        IgcRect const s = IgcRect::FromCorners(ras.rect().mn() + ras.offset(), ras.rect().mx() + ras.offset());
        acc.access(ras.bufRawConst(), s, s.mn());
        for (int y = 0; y < side; ++y)
            o.write(reinterpret_cast<char const*>(acc.ptr() + std::ptrdiff_t(y) * acc.incs().y),
                    std::streamsize(side) * 3);
    }
    if (want != ppm)
        Run("vips copy " + ppm + " " + want);
    return want;
}

int Workers(int64_t arg)
{
    return arg > 0 ? int(arg)
                   : IgcWorkScheduler_Static::InitialWorkerCount(IgcWorkScheduler_Static::ProcessorCount());
}

// Pulls every tile of a fresh node over the anchor; its seconds.
double Pull(benchmark::State& state, ImfAnchor_SmallRas* anchor, IgcSmartPointer<ImfNode> const& op)
{
    op->attach(anchor);
    auto const t0 = Clock::now();
    if (!ImfBenchGraph::PullAll(op->stateRef()))
        state.SkipWithError("the tiles failed");
    return Seconds(t0);
}

void BM_BlurGraph(benchmark::State& state)
{
    double const sigma = double(state.range(0));
    int const workers = Workers(state.range(1));
    constexpr int Side = 8192;
    IgcWork__::SchedulerSafe().numWorkers(workers);
    ImfOp::Grab();
    {
        IrsRas const pic = Picture(Side);
        std::string const in = Input(pic, Side, ".v");
        ImfAnchor_SmallRas::Ptr const anchor = ImfAnchor_SmallRas::Create(pic);
        anchor->freeze();
        std::size_t const bytes = std::size_t(Side) * Side * 3;
        std::vector<char> from(bytes, 1), to(bytes, 0);
        std::string const conc = " --vips-concurrency=" + std::to_string(workers);
        std::string const out = Dir() + "/out.v", s = std::to_string(sigma);
        double ours = 0, mem = 0, vipsFloat = 0, vipsInt = 0;
        for (auto _ : state) {
            // A fresh node each time: no tile of the last one is reused.
            ours += Pull(state, anchor.get(), ImfOp_GaussianBlur::Create(IgcRectArea(pic.rect()), sigma));
            auto const t0 = Clock::now();
            std::memcpy(to.data(), from.data(), bytes);
            benchmark::DoNotOptimize(to.data());
            mem += Seconds(t0);
            vipsFloat += Timed("vips gaussblur " + in + " " + out + " " + s + " --precision float --min-ampl 0.005" + conc);
            vipsInt += Timed("vips gaussblur " + in + " " + out + " " + s + conc);
        }
        double const it = double(state.iterations());
        double const tiles = double(Side / 128) * (Side / 128);
        state.counters["threads"] = workers;
        state.counters["halfK"] = ImfOp_GaussianBlur(IgcRectArea(), sigma).halfK();
        state.counters["ours_ms"] = 1e3 * ours / it;
        state.counters["tiles/s"] = tiles * it / ours;
        state.counters["memcpy_ms"] = 1e3 * mem / it;
        state.counters["vips_float_ms"] = 1e3 * vipsFloat / it;
        state.counters["vips_int_ms"] = 1e3 * vipsInt / it;
        state.counters["vips_float/ours"] = vipsFloat / ours;
        state.counters["vips_int/ours"] = vipsInt / ours;
        state.counters["memcpy/ours"] = mem / ours;
    }
    ImfOp::Drop();
}

void BM_UnsharpGraph(benchmark::State& state)
{
    int const workers = Workers(state.range(0));
    constexpr int Side = 4096;
    IgcWork__::SchedulerSafe().numWorkers(workers);
    ImfOp::Grab();
    {
        IrsRas const pic = Picture(Side);
        std::string const in = Input(pic, Side, ".ppm");
        ImfAnchor_SmallRas::Ptr const anchor = ImfAnchor_SmallRas::Create(pic);
        anchor->freeze();
        std::string const limit = " -limit thread " + std::to_string(workers);
        double ours = 0, im = 0;
        for (auto _ : state) {
            ImfOp_UnsharpMask::Ptr const op = ImfOp_UnsharpMask::Create();
            op->radius(2);
            op->amount(1.5);
            op->threshold(0.02);
            ours += Pull(state, anchor.get(), op);
            im += Timed("convert-im6.q16" + limit + " " + in + " -unsharp 0x2+1.5+0.02 null:");
        }
        double const it = double(state.iterations());
        state.counters["threads"] = workers;
        state.counters["ours_ms"] = 1e3 * ours / it;
        state.counters["convert_ms"] = 1e3 * im / it;
        state.counters["convert/ours"] = im / ours;
    }
    ImfOp::Drop();
}

// memcpy of the image's bytes, one thread; its seconds.
double Memcpy(std::vector<char>& to, std::vector<char> const& from)
{
    auto const t0 = Clock::now();
    std::memcpy(to.data(), from.data(), to.size());
    benchmark::DoNotOptimize(to.data());
    return Seconds(t0);
}

constexpr int NbSide = 4096;

void BM_MedianGraph(benchmark::State& state)
{
    int const radius = int(state.range(0));
    int const workers = Workers(state.range(1));
    IgcWork__::SchedulerSafe().numWorkers(workers);
    ImfOp::Grab();
    {
        IrsRas const pic = Picture(NbSide);
        std::string const ppm = Input(pic, NbSide, ".ppm");
        std::string const wide = Dir() + "/in" + std::to_string(NbSide) + "us.v";
        struct stat st;
        if (::stat(wide.c_str(), &st) != 0)
            Run("vips cast " + Input(pic, NbSide, ".v") + " " + wide + " ushort");
        ImfAnchor_SmallRas::Ptr const anchor = ImfAnchor_SmallRas::Create(pic);
        anchor->freeze();
        std::size_t const bytes = std::size_t(NbSide) * NbSide * 3;
        std::vector<char> from(bytes, 1), to(bytes, 0);
        int const n = 2 * radius + 1;
        std::string const win = std::to_string(n), rank = std::to_string(n * n / 2);
        std::string const limit = " -limit thread " + std::to_string(workers);
        std::string const conc = " --vips-concurrency=" + std::to_string(workers);
        double ours = 0, mem = 0, im = 0, vips = 0;
        for (auto _ : state) {
            ours += Pull(state, anchor.get(), ImfOp_Median::Create(IgcRectArea(pic.rect()), radius, 0));
            mem += Memcpy(to, from);
            im += Timed("convert-im6.q16" + limit + " " + ppm + " -statistic Median " + win + "x" + win + " null:");
            vips += Timed("vips rank " + wide + " " + Dir() + "/rank.v " + win + " " + win + " " + rank + conc);
        }
        double const it = double(state.iterations());
        state.counters["threads"] = workers;
        state.counters["ours_ms"] = 1e3 * ours / it;
        state.counters["Mpix/s"] = double(NbSide) * NbSide * it / ours / 1e6;
        state.counters["memcpy_ms"] = 1e3 * mem / it;
        state.counters["convert_ms"] = 1e3 * im / it;
        state.counters["vips_ms"] = 1e3 * vips / it;
        state.counters["convert/ours"] = im / ours;
        state.counters["vips/ours"] = vips / ours;
        state.counters["memcpy/ours"] = mem / ours;
    }
    ImfOp::Drop();
}

void BM_Nb3x3Graph(benchmark::State& state)
{
    int const effect = int(state.range(0));
    int const workers = Workers(state.range(1));
    IgcWork__::SchedulerSafe().numWorkers(workers);
    ImfOp::Grab();
    {
        IrsRas const pic = Picture(NbSide);
        std::string const in = Input(pic, NbSide, ".v");
        std::string const mask = Dir() + "/mask3.mat";
        std::ofstream(mask) << "3 3 16 0\n1 2 1\n2 4 2\n1 2 1\n";
        ImfAnchor_SmallRas::Ptr const anchor = ImfAnchor_SmallRas::Create(pic);
        anchor->freeze();
        std::size_t const bytes = std::size_t(NbSide) * NbSide * 3;
        std::vector<char> from(bytes, 1), to(bytes, 0);
        std::string const conc = " --vips-concurrency=" + std::to_string(workers);
        IgcRectArea const all(pic.rect());
        auto make = [&]() -> IgcSmartPointer<ImfNode> {
            switch (effect) {
            case 0: return IgcSmartPointer<ImfNode>(ImfOp_Despeckle::Create(all, 0.45));
            case 1: return IgcSmartPointer<ImfNode>(ImfOp_FindEdge::Create(all, 0.128));
            default: return IgcSmartPointer<ImfNode>(ImfOp_Emboss::Create(all, 1, 45, 100));
            }
        };
        double ours = 0, mem = 0, vips = 0;
        for (auto _ : state) {
            ours += Pull(state, anchor.get(), make());
            mem += Memcpy(to, from);
            vips += Timed("vips conv " + in + " " + Dir() + "/conv.v " + mask + " --precision integer" + conc);
        }
        double const it = double(state.iterations());
        state.SetLabel(effect == 0 ? "despeckle" : effect == 1 ? "find edges" : "emboss");
        state.counters["threads"] = workers;
        state.counters["ours_ms"] = 1e3 * ours / it;
        state.counters["Mpix/s"] = double(NbSide) * NbSide * it / ours / 1e6;
        state.counters["memcpy_ms"] = 1e3 * mem / it;
        state.counters["vips_conv_ms"] = 1e3 * vips / it;
        state.counters["vips_conv/ours"] = vips / ours;
        state.counters["memcpy/ours"] = mem / ours;
    }
    ImfOp::Drop();
}

struct Register {
    Register()
    {
        for (int sigma : {2, 10, 50})
            for (int workers : {1, 0})
                benchmark::RegisterBenchmark("BM_BlurGraph", &BM_BlurGraph)
                    ->Args({sigma, workers})
                    ->Iterations(2)
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond);
        for (int workers : {1, 0})
            benchmark::RegisterBenchmark("BM_UnsharpGraph", &BM_UnsharpGraph)
                ->Arg(workers)
                ->Iterations(3)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        for (int radius : {2, 10})
            for (int workers : {1, 0})
                benchmark::RegisterBenchmark("BM_MedianGraph", &BM_MedianGraph)
                    ->Args({radius, workers})
                    ->Iterations(radius > 2 ? 1 : 2)
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond);
        for (int effect : {0, 1, 2})
            for (int workers : {1, 0})
                benchmark::RegisterBenchmark("BM_Nb3x3Graph", &BM_Nb3x3Graph)
                    ->Args({effect, workers})
                    ->Iterations(3)
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond);
    }
} const registered;

}  // namespace
