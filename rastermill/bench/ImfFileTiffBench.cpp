// 128² tiles of an uncompressed tiled TIFF (6144 x 6144 RGB) through the
// image graph on 8 workers: every tile of a fresh state over the TIFF image
// file, read asynchronously through file requests, and the same with the
// asynchronous limit at 0 (every read on the worker). Between iterations,
// untimed, libvips copies the same file (`vips copy` to a .v file,
// VIPS_CONCURRENCY=8). The file is made once with vips in
// RM_TIFF_BENCH_DIR (default /tmp/rm-tiff-bench) and left there.

#include "ImfBenchGraph.h"

#include <benchmark/benchmark.h>

#include "Igc/IgcBagItem.h"
#include "Igc/IgcKey.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcMath/IgcMathBagItems.h"
#include "IgcWork/IgcWork__.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfLeafNode.h"
#include "ImfCore/ImfTile.h"
#include "ImfFile/ImfFileModule.h"
#include "ImfFile/ImfFileTiff.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int Side = 6144, Tile = 128, Workers = 8;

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

// Smooth gradients with a little noise, tiled 128² and uncompressed.
std::string File()
{
    std::string const p = Dir() + "/imf-t128-" + std::to_string(Side) + ".tif";
    if (Exists(p))
        return p;
    Run("mkdir -p " + Dir());
    std::string const ppm = Dir() + "/imf-src-" + std::to_string(Side) + ".ppm";
    {
        std::ofstream o(ppm, std::ios::binary);
        o << "P6\n" << Side << " " << Side << "\n255\n";
        std::vector<char> row(size_t(Side) * 3);
        uint32_t seed = 1;
        for (int y = 0; y < Side; ++y) {
            for (int x = 0; x < Side; ++x) {
                seed = seed * 1103515245u + 12345u;
                int const noise = int((seed >> 16) & 3);
                char* q = row.data() + size_t(x) * 3;
                q[0] = char((x / 40 + noise) & 0xFF);
                q[1] = char(((x + y) / 60 + noise) & 0xFF);
                q[2] = char((y / 30) & 0xFF);
            }
            o.write(row.data(), std::streamsize(row.size()));
        }
    }
    Run("vips tiffsave " + ppm + " " + p + " --compression none --tile --tile-width " + std::to_string(Tile) +
        " --tile-height " + std::to_string(Tile));
    return p;
}

// The image of the file, its tiles the file's tiles.
class FileState : public ImfLeafNode {
public:
    explicit FileState(ImfFile* file) : file_(file)
    {
        IgcRect const r = file->rect(1.0);
        IgcBag* const bag = props().bag();
        bag->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), r.mx() - r.mn()));
        bag->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), file->pixelType()));
    }
    int tileRun(ImfTile& tile, IgcWorkSupplierList__::Iter b, IgcWorkSupplierList__::Iter e) override
    {
        return file_->tileRun_(tile, b, e);
    }
    IgcSmartPointer<ImfTile> tileCreate_(ImfTileAddr const& a) override { return file_->tileCreate_(a); }
    IgcXY tileDim_(double scale) const override { return file_->tileDim(scale); }
    IgcSmartPointer<ImfNode> clone_() const override { return nullptr; }

private:
    ImfFile::Ptr file_;
};

void BM_TiffFileTiles(benchmark::State& state, bool async)
{
    std::string const path = File();
    IgcWork__::SchedulerSafe().numWorkers(Workers);
    ImfFile_Grab();
    ImfFile_AsyncTileSizeLimit(async ? 65536 : 0);
    double ours = 0, vips = 0;
    int n = 0;
    {
        ImfFile::Ptr const file =
            ImfFileTiff::Open(IgcFileRaw::FindCreate(IgcFilePath(path.c_str()), IgcIo::ReadOnly).get());
        for (auto _ : state) {
            // A fresh state: no tile of the last iteration is found cached.
            IgcSmartPointer<FileState> s(new FileState(file.get()));
            s->freeze();
            auto const t0 = std::chrono::steady_clock::now();
            if (!ImfBenchGraph::PullAll(s.get()))
                state.SkipWithError("a tile failed");
            double const t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            state.SetIterationTime(t);
            ours += t;
            s = nullptr;
            auto const v0 = std::chrono::steady_clock::now();
            Run("VIPS_CONCURRENCY=" + std::to_string(Workers) + " vips copy " + path + " " + Dir() + "/imf-copy.v");
            vips += std::chrono::duration<double>(std::chrono::steady_clock::now() - v0).count();
            ++n;
        }
    }
    ImfFile_AsyncTileSizeLimit(65536);
    ImfFile_Drop();
    int const tiles = (Side / Tile) * (Side / Tile);
    state.counters["tiles/s"] = ours > 0 ? double(tiles) * n / ours : 0;
    state.counters["vips_copy_ms"] = n ? 1000 * vips / n : 0;
    state.counters["vips_tiles/s"] = vips > 0 ? double(tiles) * n / vips : 0;
    state.counters["of_vips"] = ours > 0 ? vips / ours : 0;
}

BENCHMARK_CAPTURE(BM_TiffFileTiles, async, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_CAPTURE(BM_TiffFileTiles, sync, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace
