// A layered image through the image graph against libvips: every scale-1
// tile (1024 of 128 x 128) of a 4096 x 4096 group image of three RGB layers
// at opacities 255, 200 and 128 and one matte mask layer shown in its mask
// colour, pulled through one waiter on one worker and on all, beside
// `vips composite` laying the same four layers over one another (each
// layer's samples premultiplied and scaled by its opacity, the mask as its
// colour with the mask as alpha), and memcpy of the bytes the composite reads
// and writes on as many threads. The same without the mask layer, to
// tell its cost apart.
//
// The contenders alternate inside one timing loop: the graph (timed), then
// vips and memcpy (untimed by the benchmark, timed by the program). Each
// graph iteration makes a new group node, so the composite list and its
// tiles are new; the layers' own tiles stay cached after the first, as vips
// finds its inputs in the page cache. vips runs as a process of its own
// (start-up included) with VIPS_CONCURRENCY set to the worker count; its
// output goes to /dev/shm.

#include "IgcBenchThreads.h"
#include "ImfBenchGraph.h"

#include <benchmark/benchmark.h>

#include "IgcWork/IgcWorkScheduler.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfGroupNode.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfRasSupplier.h"
#include "Irs/IrsBufSolid.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsPixelValue.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int Side = 4096;
constexpr int Stripes = 64;
constexpr int Opacity[3] = {255, 200, 128};
std::string const Dir = "/dev/shm/imflayersbench";

// Stripe s of layer k: one colour per stripe, so no two neighbours match.
int Sample(int k, int s, int c) { return (37 * k + 11 * s + 83 * c) % 256; }
int MaskSample(int s) { return (s * 97) % 256; }

IrsRas StripedRgb(int k)
{
    IrsRas r = IrsCreateNormal(IrsSpec(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(Side, Side)), 1.0),
                               false, false, nullptr);
    for (int s = 0; s < Stripes; ++s)
        r.fill(IgcRect(IgcXY(0, s * Side / Stripes), IgcXY(Side, (s + 1) * Side / Stripes)),
               IrsPixelValue(IrsPixelType(Irs::RGB), Sample(k, s, 0), Sample(k, s, 1), Sample(k, s, 2), 0, 0));
    return r;
}

IrsRas StripedMask()
{
    IrsRas r = IrsCreateNormal(IrsSpec(IrsPixelType(Irs::Matte), IgcRect(IgcXY(0, 0), IgcXY(Side, Side)), 1.0),
                               false, false, nullptr);
    for (int s = 0; s < Stripes; ++s)
        r.fill(IgcRect(IgcXY(0, s * Side / Stripes), IgcXY(Side, (s + 1) * Side / Stripes)),
               IrsPixelValue(IrsPixelType(Irs::Matte), MaskSample(s), 0, 0, 0, 0));
    return r;
}

void Shell(std::string const& cmd)
{
    if (std::system((cmd + " > /dev/null 2>&1").c_str()) != 0)
        std::fprintf(stderr, "failed: %s\n", cmd.c_str());
}

// vips's layers, made once: premultiplied RGBA, the opacity applied; the
// mask as black (the default mask colour) with the mask as alpha.
void WriteVipsLayers()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Shell("mkdir -p " + Dir);
    std::vector<unsigned char> row(size_t(Side) * 4);
    for (int k = 0; k < 4; ++k) {
        std::string const raw = Dir + "/l" + std::to_string(k) + ".raw";
        std::ofstream out(raw, std::ios::binary);
        for (int y = 0; y < Side; ++y) {
            int const s = y * Stripes / Side;
            for (int x = 0; x < Side; ++x) {
                unsigned char* const p = &row[size_t(x) * 4];
                if (k < 3) {
                    int const e = Opacity[k];
                    for (int c = 0; c < 3; ++c)
                        p[c] = static_cast<unsigned char>((Sample(k, s, c) * e + 127) / 255);
                    p[3] = static_cast<unsigned char>(e);
                } else {
                    p[0] = p[1] = p[2] = 0;
                    p[3] = static_cast<unsigned char>(MaskSample(s));
                }
            }
            out.write(reinterpret_cast<char const*>(row.data()), std::streamsize(row.size()));
        }
        out.close();
        Shell("vips rawload " + raw + " " + Dir + "/l" + std::to_string(k) + ".v " + std::to_string(Side) + " " +
              std::to_string(Side) + " 4 --interpretation srgb");
        Shell("rm -f " + raw);
    }
}

// Blend mode 2 is over.
void VipsOnce(int workers, bool mask)
{
    Shell("VIPS_CONCURRENCY=" + std::to_string(workers) + " vips composite \"" + Dir + "/l0.v " + Dir + "/l1.v " +
          Dir + "/l2.v" + (mask ? " " + Dir + "/l3.v" : std::string()) + "\" " + Dir + "/out.v \"" +
          (mask ? "2 2 2" : "2 2") + "\" --premultiplied");
}

class Engine {
public:
    explicit Engine(int workers)
    {
        IgcWork__::SchedulerSafe().numWorkers(workers);
        ImfCore::Grab();
    }
    ~Engine() { ImfCore::Drop(); }
};

// The layer images, made once per engine run.
struct Layers {
    Layers()
    {
        for (int k = 0; k < 3; ++k)
            images.push_back(ImfImage::Create(StripedRgb(k)));
        images.push_back(ImfImage::Create(StripedMask()));
    }
    std::vector<ImfImage::Ptr> images;
};

// One whole composite through the graph on a new group node.
double GraphOnce(Layers const& layers, bool mask, benchmark::State& state)
{
    ImfGroupNode::Ptr g = new ImfGroupNode;
    for (size_t k = 0; k < (mask ? 4u : 3u); ++k) {
        ImfLayerAttr a;
        a.opacity(k < 3 ? Opacity[k] : 255);
        g->addFront(new ImfLayer(layers.images[k], a));
    }
    g->freeze();
    auto const t0 = std::chrono::steady_clock::now();
    {
        IgcSmartPointer<ImfImageState> const s = g->state_();
        if (!ImfBenchGraph::PullAll(s.get()))
            state.SkipWithError("wait failed");
    }
    double const secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    g = nullptr;
    return secs;
}

void BM_LayeredTiles(benchmark::State& state)
{
    int const workers = state.range(0) > 0 ? int(state.range(0))
                                           : IgcWorkScheduler_Static::InitialWorkerCount(
                                                 IgcWorkScheduler_Static::ProcessorCount());
    bool const mask = state.range(1) != 0;
    WriteVipsLayers();
    Engine const engine(workers);
    Layers const layers;
    GraphOnce(layers, mask, state);  // the layers' own tiles, once
    // Three RGB layers (and a mask) read; an RGB tile with its alpha written.
    int64_t const px = int64_t(Side) * Side;
    IgcBenchMemLimit const limit(px * (mask ? 10 : 9), px * 4);
    IgcBenchPool& pool = IgcBenchPool::Get();
    double graph = 0, vips = 0, copy = 0;
    for (auto _ : state) {
        double const g = GraphOnce(layers, mask, state);
        graph += g;
        state.SetIterationTime(g);
        auto t0 = std::chrono::steady_clock::now();
        VipsOnce(workers, mask);
        vips += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        t0 = std::chrono::steady_clock::now();
        pool.run(workers, [&](int i, int n) { limit.band(i, n); });
        copy += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    double const it = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["workers"] = workers;
    state.counters["graph_ms"] = 1e3 * graph / it;
    state.counters["vips_ms"] = 1e3 * vips / it;
    state.counters["memcpy_ms"] = 1e3 * copy / it;
    // How many times faster than vips the graph is.
    state.counters["vips/graph"] = graph > 0 ? vips / graph : 0;
    state.counters["of_memcpy"] = graph > 0 ? copy / graph : 0;
    state.counters["Mpx/s"] = graph > 0 ? px * it / graph / 1e6 : 0;
}

struct Register {
    Register()
    {
        // Second argument 1: with the mask layer; 0: the three RGB layers.
        for (int mask : {1, 0})
            for (int n : {1, 0})
            benchmark::RegisterBenchmark("BM_LayeredTiles", &BM_LayeredTiles)
                ->Args({n, mask})
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(8);
    }
} const registered;

}  // namespace
