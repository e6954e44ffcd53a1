// Layer stacks under load.
//
// BM_ReduceSpecial: reduceSpecial_ calls per second on 1 and 8 threads at
// once, on one interned list of four layers that every tile reduces to the
// list itself: each call builds a prototype, hashes it and looks it up under
// the one table lock, so the 8-thread rate against 8 times the one-thread
// rate shows what that lock costs. BM_ReduceSpecialSingleton is the same for
// a list whose tiles go to its one layer's state, without the table.
//
// BM_Composite4096/<workers>: a 4096 x 4096 stack of three RGB layers
// (opacities 255, 200, 128) and a mask layer shown in red, every scale-1
// tile pulled through the graph (a fresh list each time, so no tile is
// found cached), beside vips_composite (over, premultiplied) of the same
// layers, the opacities applied in the pipeline, on as many vips threads;
// the two alternate inside one timing loop. Workers 0 means the engine's
// default count. speed_ours/vips above 1: ours is faster.

#include "ImfBenchGraph.h"

#include <benchmark/benchmark.h>

#include <vips/vips.h>

#include "Igc/IgcKey.h"
#include "IgcWork/IgcWorkScheduler.h"
#include "ImfCore/ImfAnchor_SmallRas.h"
#include "ImfCore/ImfAnchor_Solid.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfRasSupplier.h"
#include "ImfCore/ImfTile.h"
#include "ImfCore/ImfLayerStateList.h"
#include "IgcMath/IgcMathBagItems.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsPixelValue.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int Side = 4096;

ImfLayerAttr Attr(int opacity, IgcXY at = IgcXY(0, 0))
{
    ImfLayerAttr a;
    a.opacity(opacity);
    a.xy(at);
    return a;
}

struct Props {
    explicit Props(Irs::PixelTypeId pt)
    {
        p.bag()->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), IrsPixelType(pt)));
    }
    ImfImageProps p;
};

ImfLayerStateList::Ptr Intern(ImfImageProps const& props,
                              std::vector<std::pair<IgcSmartPointer<ImfImageState>, ImfLayerAttr>> const& layers)
{
    IgcSmartPointer<ImfLayerStateListProto> p = new ImfLayerStateListProto;
    p->init_(props);
    for (auto const& [s, a] : layers) {
        ImfLayerState::Ptr const ls = new ImfLayerState(s, a);
        ls->normalize();
        p->add_(ls);
    }
    ImfLayerStateList::Ptr out;
    p->coalesce(out);
    return out;
}

IgcSmartPointer<ImfImageState> Solid(Irs::PixelTypeId pt)
{
    IgcSmartPointer<ImfAnchor_Solid> const a =
        ImfAnchor_Solid::Create(IgcRect(IgcXY(0, 0), IgcXY(Side, Side)), IrsPixelValue(IrsPixelType(pt)));
    a->freeze();
    return IgcSmartPointer<ImfImageState>(a.get());
}

// ---- reduction

struct ReduceFixture {
    Props props{Irs::RGB};
    ImfLayerStateList::Ptr four;
    ImfLayerStateList::Ptr one;
    ReduceFixture()
    {
        ImfCore::Grab();
        four = Intern(props.p, {{Solid(Irs::RGB), Attr(255)},
                                {Solid(Irs::RGB), Attr(200, IgcXY(1, 0))},
                                {Solid(Irs::RGB), Attr(128, IgcXY(0, 1))},
                                {Solid(Irs::Matte), Attr(255, IgcXY(1, 1))}});
        one = Intern(props.p, {{Solid(Irs::RGB), Attr(255)}});
    }
};

ReduceFixture& Reduce()
{
    static ReduceFixture f;
    return f;
}

void Run(benchmark::State& state, ImfLayerStateList const& list)
{
    int i = state.thread_index() * 97;
    for (auto _ : state) {
        ImfTileAddr a(ImfTileAddrSpatial(1.0, IgcUnitSquare(i % 32, (i / 32) % 32), IgcXY(128, 128)), &list,
                      IrsPixelType(Irs::RGB), ImfTileAddr::EncodingNone);
        benchmark::DoNotOptimize(list.reduceSpecial_(a));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ReduceSpecial(benchmark::State& state) { Run(state, *Reduce().four); }
void BM_ReduceSpecialSingleton(benchmark::State& state) { Run(state, *Reduce().one); }

BENCHMARK(BM_ReduceSpecial)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_ReduceSpecialSingleton)->Threads(1)->Threads(8)->UseRealTime();

// ---- compositing

// A packed 8-bit image of `bands` samples a pixel, shared by both sides.
struct Plane {
    std::vector<uint8_t> bytes;
    IrsRas ras;
    Plane(Irs::PixelTypeId pt, int bands, unsigned seed) : bytes(std::size_t(Side) * Side * bands)
    {
        std::mt19937 rng(seed);
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            uint32_t const r = rng();
            for (std::size_t k = 0; k < 4 && i + k < bytes.size(); ++k)
                bytes[i + k] = uint8_t(r >> (8 * k));
        }
        IrsBufP p;
        p.c() = bytes.data();
        ras = IrsCreateRaster(IrsSpec(IrsPixelType(pt), IgcRect(IgcXY(0, 0), IgcXY(Side, Side)), 1.0),
                              IgcXY(bands, bands * Side), &p);
        ras.buf()->setHasContents();
    }
};

struct Stack {
    Plane l0{Irs::RGB, 3, 1}, l1{Irs::RGB, 3, 2}, l2{Irs::RGB, 3, 3}, mask{Irs::Matte, 1, 4};
    std::vector<std::pair<IgcSmartPointer<ImfImageState>, ImfLayerAttr>> layers;
    Props props{Irs::RGB};
    // vips's inputs: the three layers and the mask's red tint as premultiplied
    // RGBA (alpha = mask), made once.
    std::vector<uint8_t> tint;
    VipsImage* in[4] = {};
    std::vector<uint8_t> out;

    Stack() : tint(std::size_t(Side) * Side * 4), out(std::size_t(Side) * Side * 4)
    {
        for (Plane* p : {&l0, &l1, &l2, &mask}) {
            IgcSmartPointer<ImfAnchor_SmallRas> const a = ImfAnchor_SmallRas::Create(p->ras);
            a->freeze();
            layers.push_back({IgcSmartPointer<ImfImageState>(a.get()), Attr(255)});
        }
        layers[1].second = Attr(200);
        layers[2].second = Attr(128);
        ImfColor red;
        red.rgb(255, 0, 0);
        red.a(255);
        layers[3].second.maskColor(red);
        for (std::size_t i = 0; i < std::size_t(Side) * Side; ++i) {
            tint[i * 4] = mask.bytes[i];
            tint[i * 4 + 3] = mask.bytes[i];
        }
        if (VIPS_INIT("ImfLayerBench")) {
            std::fprintf(stderr, "libvips: %s\n", vips_error_buffer());
            std::exit(1);
        }
        vips_cache_set_max(0);
        in[0] = Wrap(l0.bytes.data(), 3);
        in[1] = Wrap(l1.bytes.data(), 3);
        in[2] = Wrap(l2.bytes.data(), 3);
        in[3] = Wrap(tint.data(), 4);
    }

    static VipsImage* Wrap(uint8_t* data, int bands)
    {
        VipsImage* raw =
            vips_image_new_from_memory(data, std::size_t(Side) * Side * bands, Side, Side, bands, VIPS_FORMAT_UCHAR);
        VipsImage* o = nullptr;
        vips_copy(raw, &o, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
        g_object_unref(raw);
        return o;
    }

    // A layer at an opacity as premultiplied RGBA.
    static VipsImage* Faded(VipsImage* rgb, double k)
    {
        double const mul[3] = {k, k, k}, add[3] = {0, 0, 0};
        VipsImage* c = nullptr;
        VipsImage* r = nullptr;
        vips_linear(rgb, &c, mul, add, 3, nullptr);
        vips_bandjoin_const1(c, &r, 255.0 * k, nullptr);
        g_object_unref(c);
        return r;
    }

    bool vipsOnce()
    {
        VipsImage* ops[4] = {in[0], Faded(in[1], 200 / 255.0), Faded(in[2], 128 / 255.0), in[3]};
        int modes[3] = {VIPS_BLEND_MODE_OVER, VIPS_BLEND_MODE_OVER, VIPS_BLEND_MODE_OVER};
        VipsImage* c = nullptr;
        bool ok = vips_composite(ops, &c, 4, modes, "premultiplied", TRUE, nullptr) == 0;
        g_object_unref(ops[1]);
        g_object_unref(ops[2]);
        if (ok) {
            VipsImage* u = nullptr;
            ok = vips_cast(c, &u, VIPS_FORMAT_UCHAR, nullptr) == 0;
            g_object_unref(c);
            if (ok) {
                VipsImage* d = vips_image_new_from_memory(out.data(), out.size(), Side, Side, u->Bands,
                                                          VIPS_FORMAT_UCHAR);
                ok = vips_image_write(u, d) == 0;
                g_object_unref(d);
                g_object_unref(u);
            }
        }
        return ok;
    }
};

Stack& TheStack()
{
    static Stack s;
    return s;
}

void BM_Composite4096(benchmark::State& state)
{
    int const workers = int(state.range(0));
    IgcWork__::SchedulerSafe().numWorkers(
        workers > 0 ? workers
                    : IgcWorkScheduler_Static::InitialWorkerCount(IgcWorkScheduler_Static::ProcessorCount()));
    ImfCore::Grab();
    Stack& s = TheStack();
    int const threads = workers > 0 ? workers : IgcWorkScheduler_Static::InitialWorkerCount(
                                                    IgcWorkScheduler_Static::ProcessorCount());
    vips_concurrency_set(threads);
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        ImfLayerStateList::Ptr list = Intern(s.props.p, s.layers);
        auto const t0 = std::chrono::steady_clock::now();
        if (!ImfBenchGraph::PullAll(list.get()))
            state.SkipWithError("wait failed");
        auto const t1 = std::chrono::steady_clock::now();
        list = nullptr;
        auto const t2 = std::chrono::steady_clock::now();
        if (!s.vipsOnce())
            state.SkipWithError(vips_error_buffer());
        auto const t3 = std::chrono::steady_clock::now();
        double const a = std::chrono::duration<double>(t1 - t0).count();
        double const b = std::chrono::duration<double>(t3 - t2).count();
        ours += a;
        theirs += b;
        state.SetIterationTime(a);
    }
    state.counters["workers"] = threads;
    state.counters["ours_Mpix/s"] = benchmark::Counter(double(Side) * Side * state.iterations() / 1e6 / ours);
    state.counters["vips_Mpix/s"] = benchmark::Counter(double(Side) * Side * state.iterations() / 1e6 / theirs);
    state.counters["speed_ours/vips"] = theirs / ours;
    ImfCore::Drop();
}

BENCHMARK(BM_Composite4096)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
