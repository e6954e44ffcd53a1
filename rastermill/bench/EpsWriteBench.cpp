// Writing EPS files: a 50 MB RGB image (4096 x 4096) in strips of 64 rows as
// binary, hex and JPEG (quality 75, ASCII85) EPS files, beside the tools
// that do the core of each job on the same pixels: xxd -p (hex text of the
// raw bytes) and cjpeg -quality 75 (of the same pixels as a PPM), and a
// memcpy of the 50 MB as the physical limit. One iteration runs every
// contender once, in turn, so that the load of the shared machine falls on
// all of them alike; the counters give each one's MB/s of image bytes and
// its ratio to our writer. Files go to RM_EPS_BENCH_DIR (default
// /dev/shm/rm-eps-write-bench), in memory, so that the disk is not timed.

#include "Igc/IgcBagItem.h"
#include "Igc/IgcKey.h"
#include "IgcFfEps/IgcFfEpsWriter.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcMath/IgcMathBagItems.h"
#include "Irs/IrsCreate.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int W = 4096, H = 4096, Rows = 64;
constexpr size_t Bytes = size_t(W) * H * 3;

std::string Dir()
{
    char const* d = std::getenv("RM_EPS_BENCH_DIR");
    return d && *d ? d : "/dev/shm/rm-eps-write-bench";
}

// Smooth gradients with a little noise: what JPEG and the hex coder usually see.
std::vector<unsigned char> const& Pixels()
{
    static std::vector<unsigned char> const px = [] {
        std::vector<unsigned char> p(Bytes);
        uint32_t seed = 1;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                seed = seed * 1103515245u + 12345u;
                int const noise = int((seed >> 16) & 3);
                unsigned char* q = p.data() + (size_t(y) * W + x) * 3;
                q[0] = static_cast<unsigned char>((x / 16 + noise) & 0xFF);
                q[1] = static_cast<unsigned char>(((x + y) / 32 + noise) & 0xFF);
                q[2] = static_cast<unsigned char>((y / 16) & 0xFF);
            }
        std::system(("mkdir -p " + Dir()).c_str());
        std::ofstream(Dir() + "/src.raw", std::ios::binary)
            .write(reinterpret_cast<char const*>(p.data()), std::streamsize(p.size()));
        std::ofstream ppm(Dir() + "/src.ppm", std::ios::binary);
        ppm << "P6\n" << W << " " << H << "\n255\n";
        ppm.write(reinterpret_cast<char const*>(p.data()), std::streamsize(p.size()));
        return p;
    }();
    return px;
}

// The strips over the pixels' own memory, made once.
std::vector<IrsRas> const& Strips()
{
    static std::vector<IrsRas> const strips = [] {
        std::vector<IrsRas> s;
        for (int y = 0; y < H; y += Rows) {
            IrsBufP first;
            first.c() = const_cast<unsigned char*>(Pixels().data()) + size_t(y) * W * 3;
            IrsRas const r = IrsCreateRaster(IrsSpec(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, y), IgcXY(W, y + Rows)), 1.0),
                                             IgcXY(3, W * 3), &first);
            r.buf()->setHasContents();
            s.push_back(r);
        }
        return s;
    }();
    return strips;
}

void WriteEps(int encoding)
{
    IgcSmartPointer<IgcBag> const bag = IgcBag::Create(nullptr);
    bag->set(new IgcBagItemT_<IrsPixelType>(IGC_KEY_ID(IgcKey_ImagePixelType), IrsPixelType(Irs::RGB)));
    bag->set(new IgcBagItemT_<IgcXY>(IGC_KEY_ID(IgcKey_ImageDim), IgcXY(W, H)));
    bag->set(new IgcBagItemT_<IgcFXY>(IGC_KEY_ID(IgcKey_ImageDpi), IgcFXY(300, 300)));
    bag->set(new IgcBagItemT_<int>(IGC_KEY_ID(IgcKey_EpsEncoding), encoding));
    std::string const path = Dir() + "/out_" + std::to_string(encoding) + ".eps";
    IgcSmartPointer<IgcFileRaw> const file = IgcFileRaw::FindCreate(IgcFilePath(path.c_str()), IgcIo::Truncate);
    {
        IgcFfEpsWriter w(file, bag);
        for (IrsRas const& s : Strips())
            w.writeStrip(s);
    }
    file->close();
}

void Tool(std::string const& command)
{
    if (std::system(command.c_str()) != 0)
        std::abort();
}

template <class F>
double Seconds(F&& f)
{
    auto const t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_EpsWrite(benchmark::State& state)
{
    Strips();
    std::vector<unsigned char> copy(Bytes);
    std::string const d = Dir();
    struct Contender {
        char const* name;
        std::function<void()> run;
        double seconds = 0;
    } contenders[] = {
        {"binary", [] { WriteEps(1); }},
        {"memcpy", [&] {
             std::memcpy(copy.data(), Pixels().data(), Bytes);
             benchmark::DoNotOptimize(copy.data());
         }},
        {"hex", [] { WriteEps(2); }},
        {"xxd_p", [&] { Tool("xxd -p " + d + "/src.raw > " + d + "/xxd.hex"); }},
        {"jpeg75", [] { WriteEps(3); }},
        {"cjpeg75", [&] { Tool("cjpeg -quality 75 " + d + "/src.ppm > " + d + "/cjpeg.jpg"); }},
    };
    for (auto _ : state) {
        double total = 0;
        for (Contender& c : contenders) {
            double const s = Seconds(c.run);
            c.seconds += s;
            total += s;
        }
        state.SetIterationTime(total);
    }
    double const n = double(state.iterations());
    auto mbps = [&](Contender const& c) { return double(Bytes) / 1e6 / (c.seconds / n); };
    for (Contender const& c : contenders)
        state.counters[std::string(c.name) + "_MBps"] = mbps(c);
    state.counters["hex_of_xxd"] = mbps(contenders[2]) / mbps(contenders[3]);
    state.counters["jpeg_of_cjpeg"] = mbps(contenders[4]) / mbps(contenders[5]);
    state.counters["binary_of_memcpy"] = mbps(contenders[0]) / mbps(contenders[1]);
}
BENCHMARK(BM_EpsWrite)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
