// The per-pixel effects through `filter` on a 4096 x 4096 8-bit RGB raster
// on one thread: colour balance, hue/saturation/lightness (hue 30,
// saturation 20, lightness 10), selective colour with one and with all nine
// ranges active, uniform and Gaussian noise, and the centre spot.
// Each iteration alternates the contenders, so that all see the same load:
// ours (the raster refilled from its source first, untimed), memcpy of the
// same bytes, and for hue/saturation/lightness the ImageMagick command
// `convert-im6.q16 -limit thread 1 in.ppm -modulate 110,120,116.7 null:`
// with `convert-im6.q16 -limit thread 1 in.ppm null:` timed beside it, so
// that its start-up and read costs can be told from its modulation. The
// input is a PPM in RM_EFFECTS_BENCH_DIR (default /tmp/rm-effects-bench),
// made once and left there. Ratios are the others' times over ours (above
// 1: we are faster).

#include <benchmark/benchmark.h>

#include "ImfBenchShell.h"
#include "Igc/IgcBag.h"
#include "Igc/IgcKey.h"
#include "IgcMath/IgcMathBagItems.h"
#include "ImfFilter1/ImfOp_AddNoise.h"
#include "ImfFilter1/ImfOp_CenterSpot.h"
#include "ImfFilter1/ImfOp_ColorBalance.h"
#include "ImfFilter1/ImfOp_HueSaturation.h"
#include "ImfFilter1/ImfOp_SelectiveColor.h"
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
constexpr int Side = 4096;

std::string Dir()
{
    char const* d = std::getenv("RM_EFFECTS_BENCH_DIR");
    return d && *d ? d : "/tmp/rm-effects-bench";
}

// A photograph-like picture: gradients with a little noise, every hue.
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

std::string PpmInput(IrsRas const& ras)
{
    std::string const ppm = Dir() + "/in" + std::to_string(Side) + ".ppm";
    struct stat st;
    if (::stat(ppm.c_str(), &st) == 0)
        return ppm;
    Run("mkdir -p " + Dir());
    std::ofstream o(ppm, std::ios::binary);
    o << "P6\n" << Side << " " << Side << "\n255\n";
    IrsTAccessConst<IgcDtBit8Id> acc;
    IgcRect const s = IgcRect::FromCorners(ras.rect().mn() + ras.offset(), ras.rect().mx() + ras.offset());
    acc.access(ras.bufRawConst(), s, s.mn());
    for (int y = 0; y < Side; ++y)
        o.write(reinterpret_cast<char const*>(acc.ptr() + std::ptrdiff_t(y) * acc.incs().y), std::streamsize(Side) * 3);
    return ppm;
}

IgcRectArea Whole() { return IgcRectArea(IgcRect(IgcXY(0, 0), IgcXY(Side, Side))); }

enum Effect { ColorBalance, HueSaturation, SelectiveOne, SelectiveNine, NoiseUniform, NoiseGaussian, CenterSpot };

IgcSmartPointer<ImfOp_Filter1x1> Make(int which)
{
    switch (which) {
    case ColorBalance: {
        int8_t const s[9] = {-20, 10, 0, 30, -20, 10, 15, 0, 25};
        return IgcSmartPointer<ImfOp_Filter1x1>(ImfOp_ColorBalance::Create(Whole(), s, 0));
    }
    case HueSaturation: return IgcSmartPointer<ImfOp_Filter1x1>(ImfOp_HueSaturation::Create(30, 0.1, 0.2));
    case SelectiveOne:
    case SelectiveNine: {
        int8_t s[40] = {};
        for (int r = 0; r < (which == SelectiveOne ? 1 : 9); ++r) {
            s[4 * r] = int8_t(20 - 5 * r);
            s[4 * r + 1] = int8_t(-10 + 3 * r);
            s[4 * r + 2] = 5;
            s[4 * r + 3] = 10;
        }
        return IgcSmartPointer<ImfOp_Filter1x1>(ImfOp_SelectiveColor::Create(Whole(), s, 1));
    }
    case NoiseUniform: return IgcSmartPointer<ImfOp_Filter1x1>(ImfOp_AddNoise::Create(Whole(), 20, 1, 0));
    case NoiseGaussian: return IgcSmartPointer<ImfOp_Filter1x1>(ImfOp_AddNoise::Create(Whole(), 20, 0, 0));
    default: {
        ImfOp_CenterSpot::Ptr const op = ImfOp_CenterSpot::Create(Whole(), 40, 1000, 0, 0);
        op->props().bag()->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), IgcXY(Side, Side)));
        return IgcSmartPointer<ImfOp_Filter1x1>(op);
    }
    }
}

void BM_Effect(benchmark::State& state)
{
    ImfOp::Grab();
    int const which = int(state.range(0));
    IgcRect const rect(IgcXY(0, 0), IgcXY(Side, Side));
    IrsRas const src = Picture(rect);
    IrsRas const ras = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), rect, 1.0), {});
    std::string const in = which == HueSaturation ? PpmInput(src) : "";
    IgcSmartPointer<ImfOp_Filter1x1> const op = Make(which);
    std::size_t const bytes = std::size_t(Side) * Side * 3;
    std::vector<char> from(bytes, 1), to(bytes, 0);
    double ours = 0, mem = 0, im = 0, imRead = 0;
    std::string const limit = "convert-im6.q16 -limit thread 1 " + in;
    for (auto _ : state) {
        ras.copyFromRaw(src);
        auto const t0 = Clock::now();
        op->filter(ras);
        ours += Seconds(t0);
        auto const t1 = Clock::now();
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        mem += Seconds(t1);
        if (which == HueSaturation) {
            im += Timed(limit + " -modulate 110,120,116.7 null:");
            imRead += Timed(limit + " null:");
        }
    }
    double const it = double(state.iterations());
    state.counters["ours_ms"] = 1e3 * ours / it;
    state.counters["ours_Mpix/s"] = double(Side) * Side * it / ours / 1e6;
    state.counters["memcpy_ms"] = 1e3 * mem / it;
    state.counters["memcpy/ours"] = mem / ours;
    if (which == HueSaturation) {
        state.counters["im_modulate_ms"] = 1e3 * im / it;
        state.counters["im_read_ms"] = 1e3 * imRead / it;
        state.counters["im_modulate/ours"] = im / ours;
        state.counters["(im_modulate-im_read)/ours"] = (im - imRead) / ours;
    }
    ImfOp::Drop();
}

}  // namespace

BENCHMARK(BM_Effect)
    ->ArgName("effect")
    ->DenseRange(ColorBalance, CenterSpot)
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
