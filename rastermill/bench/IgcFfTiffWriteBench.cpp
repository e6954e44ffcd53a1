// Tile writes of the TIFF image format: a 10,000 x 10,000 RGB image in 256²
// tiles, uncompressed (preallocated; synchronous and asynchronous), LZW and
// JPEG (quality 75), the tiles shared out to the threads. The tiles are made
// once and kept; each iteration writes every tile once into a fresh file in
// RM_TIFF_BENCH_DIR (default /dev/shm/rm-tiff-write-bench), and memcpy moves
// the same bytes on the same threads between iterations. Making the file
// (the preallocation) and closing it are untimed. The same pixels are left
// there as src.ppm, so that vips tiffsave can be timed on them apart; with
// RM_TIFF_BENCH_KEEP set, each case's last file is kept as <case>.tif for
// the tools to check.

#include <benchmark/benchmark.h>
#include "IgcIoBenchBatch.h"

#include "IgcBenchThreads.h"

#include "Igc/IgcBagItem.h"
#include "Igc/IgcException.h"
#include "Igc/IgcKey.h"
#include "IgcFfTiff/IgcFfTiff.h"
#include "IgcIo/IgcFilePath.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcIo/IgcIoDeviceFile.h"
#include "IgcMath/IgcMathBagItems.h"
#include "IgcTiff/IgcTiffModule.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsPixelType.h"

#include "IgcFf/detail/IgcFfRowAccess_.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int W = 10000, H = 10000, T = 256;

std::string Dir()
{
    char const* d = std::getenv("RM_TIFF_BENCH_DIR");
    return d && *d ? d : "/dev/shm/rm-tiff-write-bench";
}

// A photograph-like pixel: smooth gradients with a little noise, so that
// LZW and JPEG see what they usually see.
struct Pixels {
    uint32_t seed = 1;
    void at(int x, int y, unsigned char* q)
    {
        seed = seed * 1103515245u + 12345u;
        int const noise = int((seed >> 16) & 3);
        q[0] = static_cast<unsigned char>((x / 40 + noise) & 0xFF);
        q[1] = static_cast<unsigned char>(((x + y) / 60 + noise) & 0xFF);
        q[2] = static_cast<unsigned char>((y / 30) & 0xFF);
    }
};

// Every tile of the image, row-major, each its own raster at its place
// (edge tiles cut to the image); the image is left as src.ppm for vips.
std::vector<IrsRas> const& Tiles()
{
    static std::vector<IrsRas> const tiles = [] {
        std::system(("mkdir -p " + Dir()).c_str());
        std::vector<unsigned char> im(size_t(W) * H * 3);
        Pixels px;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                px.at(x, y, im.data() + (size_t(y) * W + x) * 3);
        {
            std::ofstream o(Dir() + "/src.ppm", std::ios::binary);
            o << "P6\n" << W << " " << H << "\n255\n";
            o.write(reinterpret_cast<char const*>(im.data()), std::streamsize(im.size()));
        }
        std::vector<IrsRas> v;
        for (int y = 0; y < H; y += T)
            for (int x = 0; x < W; x += T) {
                IgcRect const r(IgcXY(x, y), IgcXY(std::min(x + T, W), std::min(y + T, H)));
                IrsRas ras = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), r, 1.0), nullptr);
                IgcFfRowAccess_<> w(ras);
                for (int64_t yy = r.mn().y; yy < r.mx().y; ++yy) {
                    IgcUChar* p = w.row(yy);
                    for (int64_t xx = r.mn().x; xx < r.mx().x; ++xx, p += w.incs().x)
                        std::memcpy(p, im.data() + (size_t(yy) * W + size_t(xx)) * 3, 3);
                }
                w.done();
                v.push_back(ras);
            }
        return v;
    }();
    return tiles;
}


void Write(benchmark::State& state, char const* name, int threads, int compression, bool async)
{
    std::vector<IrsRas> const& tiles = Tiles();
    int const count = int(tiles.size());
    std::string const path = Dir() + "/out.tif";
    // The file layer's I/O threads run while the module is held.
    IgcTiff_Grab();
    struct Drop {
        ~Drop() { IgcTiff_Drop(); }
    } const drop;
    IgcSmartPointer<IgcBag> const props = IgcBag::Create();
    props->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), IgcXY(W, H)));
    props->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), IrsPixelType(Irs::RGB)));
    props->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_TiffCompression), compression));
    props->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_TiffTileDim), IgcXY(T, T)));
    IgcSmartPointer<IgcFileRaw> file;
    std::unique_ptr<IgcFfTiff> ff;
    auto const close = [&] {
        ff.reset();
        file = nullptr;
        ::unlink(path.c_str());
    };
    std::atomic<int> next{0};
    auto const fresh = [&] {
        close();
        file = IgcFileRaw::FindCreate(IgcFilePath(path.c_str()), IgcIo::CreateReadWrite);
        ff = std::make_unique<IgcFfTiff>();
        ff->create(file.get(), props.get(), 0);
        next.store(0, std::memory_order_relaxed);
    };
    fresh();
    if (async && !ff->supportsAsyncWrite(IgcPow2())) {
        state.SkipWithError("no asynchronous writes");
        close();
        return;
    }
    std::atomic<bool> bad{false};
    // Tiles are handed out one at a time, so that every thread keeps busy
    // whatever a tile costs; an asynchronous thread keeps a batch in flight.
    auto op = [&](int, int) {
        try {
            if (async) {
                constexpr int Depth = 8;
                for (;;) {
                    Batch b;
                    int issued = 0;
                    for (; issued < Depth; ++issued) {
                        int const i = next.fetch_add(1, std::memory_order_relaxed);
                        if (i >= count)
                            break;
                        IgcSmartPointer<IgcFileRequest> const r = IgcFileRequest::Create();
                        b.left.fetch_add(1, std::memory_order_relaxed);
                        r->addReceiver(&b);
                        ff->tileWrite(tiles[size_t(i)], r);
                    }
                    b.wait();
                    if (b.failed.load())
                        bad = true;
                    if (issued < Depth)
                        return;
                }
            }
            for (int i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;)
                ff->tileWrite(tiles[size_t(i)], nullptr);
        } catch (IgcException* e) {
            IgcAdopt(e);
            bad = true;
        }
    };
    int64_t const bytes = int64_t(W) * H * 3;
    IgcBenchTimes const times = IgcBenchWhole(state, threads, IgcBenchSize{int64_t(W) * H, bytes, bytes}, op, {fresh});
    if (std::getenv("RM_TIFF_BENCH_KEEP")) {
        // One more file written as the iterations write theirs.
        IgcBenchPool::Get().run(threads, op);
        ff.reset();
        file = nullptr;
        std::rename(path.c_str(), (Dir() + "/" + name + "-" + std::to_string(threads) + ".tif").c_str());
    }
    close();
    if (bad)
        state.SkipWithError("a tile write failed");
    state.counters["tiles/s"] = times.op > 0 ? count / times.op : 0;
    state.counters["MB/s"] = times.op > 0 ? double(bytes) / 1e6 / times.op : 0;
}

int Register()
{
    struct Case {
        char const* name;
        int compression;
        bool async;
    } const cases[] = {
        {"none_sync", 1, false},
        {"none_async", 1, true},
        {"lzw", 5, false},
        {"jpeg", 7, false},
    };
    // One thread beside eight tells how far each case scales.
    for (int threads : {1, 8})
        for (Case const& c : cases)
            benchmark::RegisterBenchmark(
                ("BM_TiffWrite/256/" + std::string(c.name) + "/threads:" + std::to_string(threads)).c_str(),
                [c, threads](benchmark::State& s) { Write(s, c.name, threads, c.compression, c.async); })
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
    return 0;
}

int const registered = Register();

}  // namespace
