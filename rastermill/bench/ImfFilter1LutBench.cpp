// The table effects (brightness and contrast, levels, gamma, posterize,
// threshold) beside libvips's maplut with the same table, vips_gamma for the
// gamma effect, and a memcpy of the same bytes.
//
// BM_LutFilter/effect/type: one 4096 x 4096 raster (RGB, RGB16 or CMYK)
// filtered in place by the effect's filter on this thread; vips_maplut of the
// same bytes through the effect's per-sample table (threshold's lightness
// has none: its one-sample table stands in) and, for gamma, vips_gamma, both
// at concurrency 1 and computed into memory; memcpy of the raster's bytes.
//
// BM_LutGraph/effect: every scale-1 tile (4096 of 128 x 128) of a new node
// over an 8192 x 8192 RGB small-raster image, pulled through one waiter on
// all the workers the machine gets; the vips contenders at that concurrency;
// memcpy in as many bands on as many threads.
//
// BM_Table16/which: the 65,536-entry tables of gamma and of brightness and
// contrast built once.
//
// Contenders alternate inside one iteration so that all see the same load;
// the iteration's time is ours, and the counters give each one's mean
// milliseconds, Mpixel/s and the ratios other/ours (above 1: ours is faster).

#include "ImfBenchGraph.h"

#include <benchmark/benchmark.h>

#include "IgcWork/IgcWorkScheduler.h"
#include "IgcWork/IgcWork__.h"
#include "ImfCore/ImfAnchor_SmallRas.h"
#include "ImfCore/ImfRasSupplier.h"
#include "ImfFilter1/ImfOp_BrightnessContrast.h"
#include "ImfFilter1/ImfOp_GammaCorrection.h"
#include "ImfFilter1/ImfOp_LevelsAdjust.h"
#include "ImfFilter1/ImfOp_Posterize.h"
#include "ImfFilter1/ImfOp_Threshold.h"
#include "ImfOp/ImfOp_Grab.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsRas.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#ifdef RM_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

enum Effect { BC, Levels, Gamma, Posterize, Threshold };
char const* const EffectNames[] = {"brightness_contrast", "levels", "gamma", "posterize", "threshold"};
Irs::PixelTypeId const Types[] = {Irs::RGB, Irs::RGB16, Irs::CMYK};
char const* const TypeNames[] = {"RGB", "RGB16", "CMYK"};

double const GammaValue = 2.2;
ImfOp_DataLevels const LevelRecords[] = {{12, 240, 1.4, 250, 4}};

// A standard raster of side x side with varied samples.
IrsRas Source(Irs::PixelTypeId type, int side)
{
    IrsPixelType const t(type);
    IrsRas const r = IrsCreateStandard(IrsSpec(t, IgcRect(IgcXY(0, 0), IgcXY(side, side)), 1.0), nullptr);
    int const n = t.numComps();
    if (t.datatype() == IgcDtBit8Id) {
        IrsTAccessR<IgcDtBit8Id> a;
        a.access(r.bufRawConst(), r.rect(), IgcXY(0, 0));
        for (int y = 0; y < side; ++y) {
            IgcUChar* p = a.ptr() + int64_t(y) * a.incs().y;
            for (int x = 0; x < side * n; ++x)
                p[x] = IgcUChar((x * 7 + y * 13) & 255);
        }
        a.unaccess();
    } else {
        IrsTAccessR<IgcDtBit16Id> a;
        a.access(r.bufRawConst(), r.rect(), IgcXY(0, 0));
        for (int y = 0; y < side; ++y) {
            IgcUShort* p = a.ptr() + int64_t(y) * a.incs().y;
            for (int x = 0; x < side * n; ++x)
                p[x] = IgcUShort((x * 1777 + y * 4099) & 65535);
        }
        a.unaccess();
    }
    r.buf()->setHasContents();
    return r;
}

// The raster's bytes, packed.
template <IgcDataTypeId D>
void PackInto_(IrsRasConst const& r, std::vector<IgcUChar>& v, std::size_t row)
{
    IrsTAccessConst<D> a;
    a.access(r.bufRawConst(), r.rect(), IgcXY(0, 0));
    for (int y = 0; y < r.rect().height(); ++y)
        std::memcpy(v.data() + row * y, a.ptr() + int64_t(y) * a.incs().y, row);
    a.unaccess();
}

std::vector<IgcUChar> Bytes(IrsRasConst const& r)
{
    int const side = r.rect().width();
    std::size_t const row = std::size_t(side) * r.bufRawConst()->pixelType().bytes();
    std::vector<IgcUChar> v(row * side);
    if (r.bufRawConst()->pixelType().datatype() == IgcDtBit16Id)
        PackInto_<IgcDtBit16Id>(r, v, row);
    else
        PackInto_<IgcDtBit8Id>(r, v, row);
    return v;
}

// A new unfrozen operation of the effect over the rect.
IgcSmartPointer<ImfOp_Filter1x1> Make(Effect e, IgcRect const& rect)
{
    IgcRectArea const area(rect);
    switch (e) {
    case BC: return IgcSmartPointer<ImfOp_Filter1x1>(ImfOp_BrightnessContrast::Create(0.2, 0.3));
    case Levels: return IgcSmartPointer<ImfOp_Filter1x1>(ImfOp_LevelsAdjust::Create(area, 1, LevelRecords));
    case Gamma: return IgcSmartPointer<ImfOp_Filter1x1>(ImfOp_GammaCorrection::Create(area, GammaValue));
    case Posterize: return IgcSmartPointer<ImfOp_Filter1x1>(ImfOp_Posterize::Create(area, 6));
    case Threshold: return IgcSmartPointer<ImfOp_Filter1x1>(ImfOp_Threshold::Create(area, 120));
    }
    return nullptr;
}

// The per-sample table of the frozen operation at the depth (256 or 65,536
// entries, as 16-bit values).
std::vector<IgcUShort> Table(Effect e, ImfOp_Filter1x1 const& op, bool wide)
{
    std::vector<IgcUShort> t(wide ? 65536 : 256);
    for (std::size_t i = 0; i < t.size(); ++i) {
        switch (e) {
        case BC: {
            auto const& bc = static_cast<ImfOp_BrightnessContrast const&>(op);
            t[i] = wide ? bc.lut16()[i] : bc.lut8()[i];
            break;
        }
        case Levels: {
            int32_t const* const l = static_cast<ImfOp_LevelsAdjust const&>(op).transTable(0);
            t[i] = wide ? IgcUShort((l[i >> 8] & 255) << 8 | (i & 255)) : IgcUShort(l[i] & 255);
            break;
        }
        case Gamma: {
            auto const& g = static_cast<ImfOp_GammaCorrection const&>(op);
            t[i] = wide ? g.table16()[i] : g.table8()[i];
            break;
        }
        case Posterize: {
            IgcUChar p[256];
            ImfOp_Posterize::MakeTable(6, p);
            t[i] = wide ? IgcUShort(i) : p[i];
            break;
        }
        case Threshold: t[i] = wide ? IgcUShort(i) : IgcUShort(i > 120 ? 255 : 0); break;
        }
    }
    return t;
}

// memcpy of n bytes in `threads` bands, one thread each.
void Memcpy(IgcUChar* dst, IgcUChar const* src, std::size_t n, int threads)
{
    if (threads <= 1) {
        std::memcpy(dst, src, n);
        benchmark::DoNotOptimize(dst[n / 2]);
        return;
    }
    std::vector<std::thread> ts;
    std::size_t const band = (n + threads - 1) / threads;
    for (int i = 0; i < threads; ++i) {
        std::size_t const at = std::min(n, band * i), end = std::min(n, band * (i + 1));
        ts.emplace_back([=] { std::memcpy(dst + at, src + at, end - at); });
    }
    for (std::thread& t : ts)
        t.join();
    benchmark::DoNotOptimize(dst[n / 2]);
}

#ifdef RM_HAVE_VIPS
bool VipsUp()
{
    static bool const init = VIPS_INIT("ImfFilter1LutBench") == 0;
    if (init)
        vips_cache_set_max(0);
    return init;
}

bool WriteOut(VipsImage* out, std::size_t want)
{
    size_t size = 0;
    void* mem = vips_image_write_to_memory(out, &size);
    bool const ok = mem != nullptr && size == want;
    g_free(mem);
    g_object_unref(out);
    return ok;
}

// vips_maplut (table non-null) or vips_gamma of the bytes into memory.
bool VipsRun(std::vector<IgcUChar> const& bytes, int side, int bands, bool wide, std::vector<IgcUShort> const* table,
             int concurrency)
{
    if (!VipsUp())
        return false;
    vips_concurrency_set(concurrency);
    VipsBandFormat const fmt = wide ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR;
    VipsImage* in = vips_image_new_from_memory(bytes.data(), bytes.size(), side, side, bands, fmt);
    VipsImage* out = nullptr;
    bool ok;
    if (table != nullptr) {
        std::vector<IgcUChar> narrow;
        VipsImage* lut;
        if (wide) {
            lut = vips_image_new_from_memory(table->data(), table->size() * 2, int(table->size()), 1, 1, fmt);
        } else {
            narrow.assign(table->begin(), table->end());
            lut = vips_image_new_from_memory(narrow.data(), narrow.size(), int(narrow.size()), 1, 1, fmt);
        }
        ok = vips_maplut(in, &out, lut, NULL) == 0;
        if (ok)
            ok = WriteOut(out, bytes.size());
        g_object_unref(lut);
    } else {
        ok = vips_gamma(in, &out, "exponent", 1.0 / GammaValue, NULL) == 0;
        if (ok)
            ok = WriteOut(out, bytes.size());
    }
    g_object_unref(in);
    return ok;
}
#endif

struct Times {
    double ours = 0, maplut = 0, gamma = 0, copy = 0;
    void report(benchmark::State& state, double pixels, bool withGamma) const
    {
        double const n = double(state.iterations());
        state.counters["ours_ms"] = ours / n;
        state.counters["ours_Mpix_s"] = pixels * n / (ours * 1e3);
        state.counters["memcpy_ms"] = copy / n;
        state.counters["memcpy_over_ours"] = copy / ours;
#ifdef RM_HAVE_VIPS
        state.counters["maplut_ms"] = maplut / n;
        state.counters["maplut_over_ours"] = maplut / ours;
        if (withGamma) {
            state.counters["vipsgamma_ms"] = gamma / n;
            state.counters["vipsgamma_over_ours"] = gamma / ours;
        }
#else
        (void)withGamma;
#endif
    }
};

class Engine {
public:
    explicit Engine(int workers)
    {
        IgcWork__::SchedulerSafe().numWorkers(workers);
        ImfOp::Grab();
    }
    ~Engine() { ImfOp::Drop(); }
};

// Runs the vips contenders and the memcpy once, adding their times.
void Others(benchmark::State& state, Times& t, std::vector<IgcUChar> const& bytes, std::vector<IgcUChar>& copy,
            int side, int bands, bool wide, std::vector<IgcUShort> const& table, bool withGamma, int threads)
{
#ifdef RM_HAVE_VIPS
    auto const v0 = Clock::now();
    if (!VipsRun(bytes, side, bands, wide, &table, threads))
        state.SkipWithError("vips_maplut failed");
    t.maplut += Ms(Clock::now() - v0);
    if (withGamma) {
        auto const g0 = Clock::now();
        if (!VipsRun(bytes, side, bands, wide, nullptr, threads))
            state.SkipWithError("vips_gamma failed");
        t.gamma += Ms(Clock::now() - g0);
    }
#else
    (void)state, (void)side, (void)bands, (void)wide, (void)table, (void)withGamma;
#endif
    auto const c0 = Clock::now();
    Memcpy(copy.data(), bytes.data(), bytes.size(), threads);
    t.copy += Ms(Clock::now() - c0);
}

void BM_LutFilter(benchmark::State& state)
{
    Engine const e(1);
    Effect const effect = Effect(state.range(0));
    Irs::PixelTypeId const type = Types[state.range(1)];
    state.SetLabel(std::string(EffectNames[effect]) + " " + TypeNames[state.range(1)]);
    int const side = 4096;
    IrsRas const r = Source(type, side);
    IrsPixelType const pt(type);
    bool const wide = pt.datatype() == IgcDtBit16Id;
    std::vector<IgcUChar> const bytes = Bytes(r);
    std::vector<IgcUChar> copy(bytes.size());
    // Frozen over an image of the type, so that every table exists.
    ImfAnchor_SmallRas::Ptr const anchor = ImfAnchor_SmallRas::Create(Source(type, 8));
    anchor->freeze();
    IgcSmartPointer<ImfOp_Filter1x1> const op = Make(effect, IgcRect(IgcXY(0, 0), IgcXY(side, side)));
    op->attach(anchor.get());
    if (effect == Gamma && wide)
        op->filter(Source(type, 8));  // builds the 16-bit table
    std::vector<IgcUShort> const table = Table(effect, *op, wide);
    Times t;
    for (auto _ : state) {
        auto const t0 = Clock::now();
        op->filter(r);
        auto const t1 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        t.ours += Ms(t1 - t0);
        Others(state, t, bytes, copy, side, pt.numComps(), wide, table, effect == Gamma, 1);
    }
    t.report(state, double(side) * side, effect == Gamma);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_LutFilter)
    ->ArgsProduct({{BC, Levels, Gamma, Posterize, Threshold}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(6);

void BM_LutGraph(benchmark::State& state)
{
    int const workers = IgcWorkScheduler_Static::ProcessorCount();
    Engine const e(workers);
    Effect const effect = Effect(state.range(0));
    state.SetLabel(EffectNames[effect]);
    int const side = 8192;
    IrsRas const r = Source(Irs::RGB, side);
    std::vector<IgcUChar> const bytes = Bytes(r);
    std::vector<IgcUChar> copy(bytes.size());
    ImfAnchor_SmallRas::Ptr const anchor = ImfAnchor_SmallRas::Create(r);
    anchor->freeze();
    std::vector<IgcUShort> table;
    {
        IgcSmartPointer<ImfOp_Filter1x1> const op = Make(effect, r.rect());
        op->attach(anchor.get());
        table = Table(effect, *op, false);
    }
    Times t;
    for (auto _ : state) {
        auto const t0 = Clock::now();
        {
            IgcSmartPointer<ImfOp_Filter1x1> const op = Make(effect, r.rect());
            op->attach(anchor.get());
            if (!ImfBenchGraph::PullAll(op.get()))
                state.SkipWithError("the tiles failed");
        }
        auto const t1 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        t.ours += Ms(t1 - t0);
        Others(state, t, bytes, copy, side, 3, false, table, effect == Gamma, workers);
    }
    t.report(state, double(side) * side, effect == Gamma);
    state.counters["workers"] = workers;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_LutGraph)
    ->DenseRange(BC, Threshold)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(4);

void BM_Table16(benchmark::State& state)
{
    bool const gamma = state.range(0) == 0;
    state.SetLabel(gamma ? "gamma" : "brightness_contrast");
    ImfOp_GammaCorrection const g(IgcRectArea(IgcRect(IgcXY(0, 0), IgcXY(1, 1))), GammaValue);
    ImfOp_BrightnessContrast bc(0.2, 0.3);
    for (auto _ : state) {
        if (gamma) {
            g.setupShortTable();
            benchmark::DoNotOptimize(g.table16()[1000]);
        } else {
            bc.initLut16();
            benchmark::DoNotOptimize(bc.lut16()[1000]);
        }
    }
}
BENCHMARK(BM_Table16)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
