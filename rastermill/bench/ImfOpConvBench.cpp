// The 3x3 integer convolution (Sharpen, divisor 4, and Blur, divisor 8) on
// 8-bit RGB:
// - BM_ConvFilter: `filter` on a 4096 x 4096 raster on one thread;
// - BM_ConvGraph: every scale-1 tile (128 x 128) of an 8192 x 8192
//   small-raster image pulled through the graph, on one worker and on all.
// Each iteration alternates the contenders, so that all see the same load:
// ours, memcpy of the same bytes (one thread), and the libvips command
// `vips conv in.v out.v m.mat --precision integer` at the same thread count
// (--vips-concurrency), its input a .v file in RM_CONV_BENCH_DIR (default
// /tmp/rm-conv-bench, made once and left there); `vips copy` of the same
// file is timed beside it, so that the command's start-up and file costs can
// be told from its convolution. Ratios are the others' times over ours
// (above 1: we are faster).

#include "ImfBenchShell.h"
#include "ImfBenchGraph.h"

#include <benchmark/benchmark.h>

#include "IgcWork/IgcWork.h"
#include "IgcWork/IgcWork__.h"
#include "IgcWork/IgcWorkNode.h"
#include "IgcWork/IgcWorkScheduler.h"
#include "ImfCore/ImfAnchor_SmallRas.h"
#include "ImfCore/ImfRasSupplier.h"
#include "ImfOp/ImfOp_Convolution3x3.h"
#include "ImfOp/ImfOp_Grab.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsCreate.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using ImfBenchShell::Clock;
using ImfBenchShell::Run;
using ImfBenchShell::Seconds;
using ImfBenchShell::Timed;

std::string Dir()
{
    char const* d = std::getenv("RM_CONV_BENCH_DIR");
    return d && *d ? d : "/tmp/rm-conv-bench";
}

IgcConvolution3x3 const& Kernel(int which) { return which == 0 ? IgcConvolution3x3::Sharpen() : IgcConvolution3x3::Blur(); }

// A photograph-like picture: gradients with a little noise.
IrsRas Picture(IgcRect const& r)
{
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

// The picture as a .v file for libvips, and the kernel's mask file.
std::string VipsInput(IrsRas const& ras, int side)
{
    std::string const v = Dir() + "/in" + std::to_string(side) + ".v";
    struct stat st;
    if (::stat(v.c_str(), &st) == 0)
        return v;
    Run("mkdir -p " + Dir());
    std::string const ppm = Dir() + "/in.ppm";
    {
        std::ofstream o(ppm, std::ios::binary);
        o << "P6\n" << side << " " << side << "\n255\n";
        IrsTAccessConst<IgcDtBit8Id> acc;
        IgcRect const s = IgcRect::FromCorners(ras.rect().mn() + ras.offset(), ras.rect().mx() + ras.offset());
        acc.access(ras.bufRawConst(), s, s.mn());
        for (int y = 0; y < side; ++y)
            o.write(reinterpret_cast<char const*>(acc.ptr() + std::ptrdiff_t(y) * acc.incs().y), std::streamsize(side) * 3);
    }
    Run("vips copy " + ppm + " " + v);
    Run("rm -f " + ppm);
    return v;
}

std::string Mask(int which)
{
    IgcConvolution3x3 const& k = Kernel(which);
    std::string const m = Dir() + "/m" + std::to_string(which) + ".mat";
    std::ofstream(m) << "3 3 " << k.divisor << " 0\n"
                     << k.k[0] << ' ' << k.k[1] << ' ' << k.k[2] << '\n'
                     << k.k[3] << ' ' << k.k[4] << ' ' << k.k[5] << '\n'
                     << k.k[6] << ' ' << k.k[7] << ' ' << k.k[8] << '\n';
    return m;
}

struct Others {
    double memcpy = 0, vipsConv = 0, vipsCopy = 0;
};

// One iteration of the other contenders over the same bytes.
void RunOthers(Others& o, std::vector<char>& from, std::vector<char>& to, std::string const& in, int which,
               int threads)
{
    auto const t0 = Clock::now();
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    o.memcpy += Seconds(t0);
    std::string const conc = " --vips-concurrency=" + std::to_string(threads);
    std::string const out = Dir() + "/out.v";
    o.vipsConv += Timed("vips conv " + in + " " + out + " " + Mask(which) + " --precision integer" + conc);
    o.vipsCopy += Timed("vips copy " + in + " " + out + conc);
}

void Report(benchmark::State& state, double ours, Others const& o, double bytes, int threads)
{
    double const it = double(state.iterations());
    state.counters["threads"] = threads;
    state.counters["ours_ms"] = 1e3 * ours / it;
    state.counters["memcpy_ms"] = 1e3 * o.memcpy / it;
    state.counters["vips_conv_ms"] = 1e3 * o.vipsConv / it;
    state.counters["vips_copy_ms"] = 1e3 * o.vipsCopy / it;
    state.counters["vips_conv/ours"] = o.vipsConv / ours;
    state.counters["memcpy/ours"] = o.memcpy / ours;
    state.counters["ours_MB/s"] = bytes * it / ours / 1e6;
}

// ---- filter on one raster, one thread ---------------------------------------------

void BM_ConvFilter(benchmark::State& state)
{
    int const which = int(state.range(0));
    constexpr int Side = 4096;
    IrsRas const src = Picture(IgcRect(IgcXY(-1, -1), IgcXY(Side + 1, Side + 1)));
    IrsRas const dst = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(Side, Side)), 1.0), {});
    IrsRas inner = Picture(IgcRect(IgcXY(0, 0), IgcXY(Side, Side)));
    std::string const in = VipsInput(inner, Side);
    ImfOp_Convolution3x3::Ptr const op = ImfOp_Convolution3x3::Create(Kernel(which));
    std::size_t const bytes = std::size_t(Side) * Side * 3;
    std::vector<char> from(bytes, 1), to(bytes, 0);
    double ours = 0;
    Others o;
    for (auto _ : state) {
        auto const t0 = Clock::now();
        op->filter(dst, src);
        ours += Seconds(t0);
        RunOthers(o, from, to, in, which, 1);
    }
    Report(state, ours, o, double(bytes), 1);
}

// ---- every tile through the graph ------------------------------------------------------

void BM_ConvGraph(benchmark::State& state)
{
    int const which = int(state.range(0));
    int const workers = state.range(1) > 0 ? int(state.range(1))
                                           : IgcWorkScheduler_Static::InitialWorkerCount(
                                                 IgcWorkScheduler_Static::ProcessorCount());
    constexpr int Side = 8192;
    IgcWork__::SchedulerSafe().numWorkers(workers);
    ImfOp::Grab();
    {
        IrsRas const pic = Picture(IgcRect(IgcXY(0, 0), IgcXY(Side, Side)));
        std::string const in = VipsInput(pic, Side);
        ImfAnchor_SmallRas::Ptr const anchor = ImfAnchor_SmallRas::Create(pic);
        anchor->freeze();
        std::size_t const bytes = std::size_t(Side) * Side * 3;
        double ours = 0;
        Others o;
        {
            std::vector<char> from(bytes, 1), to(bytes, 0);
            for (auto _ : state) {
                // A fresh node each time: no tile of the last one is reused.
                ImfOp_Convolution3x3::Ptr const op = ImfOp_Convolution3x3::Create(Kernel(which));
                op->attach(anchor.get());
                auto const t0 = Clock::now();
                if (!ImfBenchGraph::PullAll(op.get()))
                    state.SkipWithError("the tiles failed");
                ours += Seconds(t0);
                RunOthers(o, from, to, in, which, workers);
            }
        }
        Report(state, ours, o, double(bytes), workers);
    }
    ImfOp::Drop();
}

struct Register {
    Register()
    {
        for (int which : {0, 1})
            benchmark::RegisterBenchmark(which == 0 ? "BM_ConvFilter/Sharpen" : "BM_ConvFilter/Blur",
                                         &BM_ConvFilter)
                ->Arg(which)
                ->Iterations(5)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        for (int which : {0, 1})
            for (int workers : {1, 0})
                benchmark::RegisterBenchmark(which == 0 ? "BM_ConvGraph/Sharpen" : "BM_ConvGraph/Blur", &BM_ConvGraph)
                    ->Args({which, workers})
                    ->Iterations(3)
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond);
    }
} const registered;

}  // namespace
