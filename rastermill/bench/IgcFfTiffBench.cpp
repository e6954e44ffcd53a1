// Tile reads of the TIFF image format on a 10,000 x 10,000 RGB file in 128²
// and 256² tiles: uncompressed (synchronous and asynchronous), LZW and JPEG
// (decoded), the tiles shared out to the threads. Each iteration reads every
// tile once; between iterations, untimed, libvips copies the same file to a
// .v file (VIPS_CONCURRENCY = the threads), libtiff's tiffcp writes it
// uncompressed, and memcpy moves the same bytes on the same threads. The
// files are made once with vips and tiffcp in RM_TIFF_BENCH_DIR (default
// /tmp/rm-tiff-bench) and left there.

#include <benchmark/benchmark.h>
#include "IgcIoBenchBatch.h"

#include "IgcBenchThreads.h"

#include "Igc/IgcException.h"
#include "IgcIo/IgcFilePath.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcIo/IgcIoDeviceFile.h"
#include "IgcFfTiff/IgcFfTiff.h"
#include "IgcTiff/IgcTiffModule.h"
#include "Irs/IrsDerive.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int W = 10000, H = 10000;

std::string Dir()
{
    char const* d = std::getenv("RM_TIFF_BENCH_DIR");
    return d && *d ? d : "/tmp/rm-tiff-bench";
}

bool Exists(std::string const& p)
{
    struct stat s;
    return ::stat(p.c_str(), &s) == 0;
}

void Run(std::string const& cmd)
{
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", cmd.c_str());
        std::abort();
    }
}

// A photograph-like source: smooth gradients with a little noise, so that
// LZW and JPEG see what they usually see.
std::string Source()
{
    std::string const p = Dir() + "/src.ppm";
    if (Exists(p))
        return p;
    Run("mkdir -p " + Dir());
    std::ofstream o(p, std::ios::binary);
    o << "P6\n" << W << " " << H << "\n255\n";
    std::vector<char> row(size_t(W) * 3);
    uint32_t seed = 1;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            seed = seed * 1103515245u + 12345u;
            int const noise = int((seed >> 16) & 3);
            char* q = row.data() + size_t(x) * 3;
            q[0] = char((x / 40 + noise) & 0xFF);
            q[1] = char(((x + y) / 60 + noise) & 0xFF);
            q[2] = char((y / 30) & 0xFF);
        }
        o.write(row.data(), std::streamsize(row.size()));
    }
    return p;
}

// The file of `tile`² tiles compressed as tiffcp's `c` says.
std::string FileOf(int tile, char const* c)
{
    std::string const plain = Dir() + "/strips.tif";
    if (!Exists(plain))
        Run("vips tiffsave " + Source() + " " + plain + " --compression none");
    std::string name(c);
    for (char& ch : name)
        if (ch == ':')
            ch = '-';
    std::string const p = Dir() + "/t" + std::to_string(tile) + "-" + name + ".tif";
    if (!Exists(p))
        Run("tiffcp -m 0 -c " + std::string(c) + " -t -w " + std::to_string(tile) + " -l " + std::to_string(tile) + " " +
            plain + " " + p);
    return p;
}


enum class Mode { Sync, Async, Decode };

void Read(benchmark::State& state, int threads, int tile, char const* c, Mode mode)
{
    std::string const path = FileOf(tile, c);
    // The file layer's I/O threads run while the module is held.
    IgcTiff_Grab();
    struct Drop {
        ~Drop() { IgcTiff_Drop(); }
    } const drop;
    IgcSmartPointer<IgcFileRaw> const file = IgcFileRaw::FindCreate(IgcFilePath(path.c_str()), IgcIo::ReadOnly);
    IgcFfTiff ff;
    ff.open(file.get(), nullptr);
    if (mode == Mode::Async && !ff.supportsAsyncRead(IgcPow2())) {
        state.SkipWithError("no asynchronous reads");
        return;
    }
    IgcXY const t = ff.tileDim(IgcPow2());
    int const nx = (W + t.x - 1) / t.x, ny = (H + t.y - 1) / t.y, count = nx * ny;
    std::atomic<int> next{0};
    std::atomic<bool> bad{false};
    // Tiles are handed out one at a time, so that every thread keeps busy
    // whatever a tile costs; an asynchronous thread keeps a batch in flight.
    auto op = [&](int, int) {
        try {
            if (mode == Mode::Async) {
                constexpr int Depth = 8;
                for (;;) {
                    Batch b;
                    std::vector<IgcSmartPointer<IgcFileRequest>> rs;
                    std::vector<IrsRas> keep;
                    for (int k = 0; k < Depth; ++k) {
                        int const i = next.fetch_add(1, std::memory_order_relaxed);
                        if (i >= count)
                            break;
                        IgcSmartPointer<IgcFileRequest> const r = IgcFileRequest::Create();
                        b.left.fetch_add(1, std::memory_order_relaxed);
                        r->addReceiver(&b);
                        keep.push_back(ff.tileRead(IgcUnitSquare(i % nx, i / nx), IgcPow2(), nullptr, r));
                        rs.push_back(r);
                    }
                    b.wait();
                    if (b.failed.load())
                        bad = true;
                    if (rs.size() < size_t(Depth))
                        return;
                }
            }
            for (int i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
                IrsRas const r = ff.tileRead(IgcUnitSquare(i % nx, i / nx), IgcPow2(), nullptr);
                if (mode == Mode::Decode)
                    benchmark::DoNotOptimize(IrsEnsureDecoded(r, nullptr));
                else
                    benchmark::DoNotOptimize(r);
            }
        } catch (IgcException* e) {
            IgcAdopt(e);
            bad = true;
        }
    };
    // The tile counter starts again before every iteration: the last of the
    // untimed steps between them.
    auto const reset = [&] { next.store(0, std::memory_order_relaxed); };
    std::string const th = std::to_string(threads);
    std::vector<std::function<void()>> const peers = {
        [&] { Run("VIPS_CONCURRENCY=" + th + " vips copy " + path + " " + Dir() + "/copy.v"); },
        [&] { Run("tiffcp -m 0 -c none " + path + " " + Dir() + "/copy.tif"); },
        reset,
    };
    reset();
    int64_t const bytes = int64_t(count) * t.x * t.y * 3;
    IgcBenchTimes const times = IgcBenchWhole(state, threads, IgcBenchSize{int64_t(count) * t.x * t.y, bytes, bytes}, op, peers);
    if (bad)
        state.SkipWithError("a tile read failed");
    state.counters["tiles/s"] = times.op > 0 ? count / times.op : 0;
    state.counters["vips_copy_s"] = times.others[0];
    state.counters["tiffcp_s"] = times.others[1];
    state.counters["of_vips"] = times.op > 0 ? times.others[0] / times.op : 0;
    state.counters["of_tiffcp"] = times.op > 0 ? times.others[1] / times.op : 0;
}

struct Case {
    char const* name;
    char const* c;
    Mode mode;
};

int Register()
{
    Case const cases[] = {
        {"none_sync", "none", Mode::Sync},
        {"none_async", "none", Mode::Async},
        {"lzw", "lzw", Mode::Sync},
        {"jpeg", "jpeg:r", Mode::Decode},
    };
    for (int tile : {128, 256})
        for (Case const& c : cases)
            benchmark::RegisterBenchmark(("BM_TiffTiles/" + std::to_string(tile) + "/" + c.name + "/threads:8").c_str(),
                                         [tile, c](benchmark::State& s) { Read(s, 8, tile, c.c, c.mode); })
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
    return 0;
}

int const registered = Register();

}  // namespace
