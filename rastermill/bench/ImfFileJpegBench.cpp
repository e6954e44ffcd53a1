// Random strips of a 24-Mpixel JPEG (6000 x 4000, quality 90) read through
// the image file's chain of decoder states after every purgeable result has
// been purged, beside the same strips decoded from the file's start by a
// fresh reader, and djpeg of the whole file (timed between the iterations,
// reported as ms a file and ms per strip of the file).

#include "ImfBenchShell.h"

#include "Igc/IgcBag.h"
#include "Igc/IgcKey.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcMath/IgcMathBagItems.h"
#include "IgcWork/IgcPurger.h"
#include "IgcWork/IgcWaiter.h"
#include "IgcWork/IgcWork.h"
#include "ImfCore/ImfLeafNode.h"
#include "ImfCore/ImfTile.h"
#include "ImfFile/ImfFileJpeg.h"
#include "ImfFile/ImfFileModule.h"
#include "Irs/IrsBufSolid.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr int W = 6000, H = 4000;

// Makes the test JPEG on the first call and returns its path. The process id in the folder name
// keeps runs at the same time apart, and in.jpg stays on disk afterwards.
std::string const& Jpeg()
{
    // Set only once every command has succeeded, so a non-empty path means a finished file; Run
    // aborts otherwise.
    static std::string path;
    if (!path.empty())
        return path;
    std::string const dir = "/tmp/rm-jpegfile-bench-" + std::to_string(getpid());
    ImfBenchShell::Run("mkdir -p " + dir);
    {
        // The enclosing block closes the stream, and so flushes it, before cjpeg reads the file.
        std::ofstream o(dir + "/in.ppm", std::ios::binary);
        o << "P6\n" << W << " " << H << "\n255\n";
        std::string row(size_t(W) * 3, '\0');
        uint32_t r = 1;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W * 3; ++x) {
                r = r * 1664525u + 1013904223u;
                // A diagonal ramp of 0 to 127, shared by a pixel's three samples, plus noise of 0
                // to 31 from the top five bits of r, drawn anew for each sample. The sum is at
                // most 158 and fits a byte. The first sample: r becomes 1015568748, r >> 27 is 7,
                // the ramp is 0, so 7 is written.
                row[size_t(x)] = char(((x / 3 + y) & 255) / 2 + int(r >> 27));
            }
            o << row;
        }
    }
    ImfBenchShell::Run("/usr/bin/cjpeg -quality 90 -dct int -outfile " + dir + "/in.jpg " + dir + "/in.ppm");
    ImfBenchShell::Run("rm -f " + dir + "/in.ppm");
    path = dir + "/in.jpg";
    return path;
}

// The image of the file, its tiles run by the file (the anchor's part).
class FileState : public ImfLeafNode {
public:
    explicit FileState(ImfFile* f) : file_(f)
    {
        // The bag is filled here because the caller freezes the state before asking for tiles.
        IgcRect const r = f->rect(1.0);
        IgcBag* const bag = props().bag();
        bag->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), r.mx() - r.mn()));
        bag->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), f->pixelType()));
    }
    int tileRun(ImfTile& t, IgcWorkSupplierList__::Iter b, IgcWorkSupplierList__::Iter e) override
    {
        return file_->tileRun_(t, b, e);
    }
    IgcSmartPointer<ImfTile> tileCreate_(ImfTileAddr const& a) override { return file_->tileCreate_(a); }
    IgcXY tileDim_(double s) const override { return file_->tileDim(s); }
    IgcSmartPointer<ImfNode> clone_() const override { return nullptr; }
    // The address of strip k at scale 1: column 0, row k of the file's own tile grid, with this
    // node as the state, so that the tile's work comes back to tileRun above.
    ImfTileAddr strip(int k) const
    {
        return ImfTileAddr(ImfTileAddrSpatial(1.0, IgcUnitSquare(0, k), file_->tileDim(1.0)), this,
                           file_->pixelType(), ImfTileAddr::EncodingNone);
    }

private:
    ImfFile::Ptr file_;
};

// Lowers the memory limit below zero, under any amount in use, asks for a purge and restores the
// limit, three times over. The sleeps alone take at least 15 ms, so the timed loop calls it with
// the clock paused.
void PurgeAll()
{
    IgcPurger_Static& p = ThePurger();
    for (int i = 0; i < 3; ++i) {
        double const old = p.kMemMax();
        p.kMemMax(-1.0);
        p.maybePurge();
        p.kMemMax(old);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

IgcSmartPointer<IgcFileRaw> OpenRaw()
{
    return IgcFileRaw::FindCreate(IgcFilePath(Jpeg().c_str()), IgcIo::ReadOnly);
}

void BM_RandomStripAfterPurge(benchmark::State& st)
{
    ImfFile_Grab();
    {
        IgcSmartPointer<ImfFileJpeg> const f = ImfFileJpeg::Open(OpenRaw().get());
        IgcSmartPointer<FileState> const state(new FileState(f.get()));
        state->freeze();
        // The same seed and range as in BM_RandomStripFromTheStart, with one draw an iteration, so
        // both time the same sequence of strips.
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> pick(0, f->stripCount() - 1);
        // The retained states exist once every strip was decoded.
        for (int k = 0; k < f->stripCount(); ++k) {
            IgcSmartPointer<ImfTile> const t = state->strip(k).findCreate();
            IgcWaiter w(t.get());
            w.wait(IgcWork::Make(3, 1000));
        }
        for (auto _ : st) {
            st.PauseTiming();
            PurgeAll();
            int const k = pick(rng);
            st.ResumeTiming();
            // The tile and its waiter end with the loop body, so this function holds no earlier
            // tile when the next purge runs.
            IgcSmartPointer<ImfTile> const t = state->strip(k).findCreate();
            IgcWaiter w(t.get());
            if (!w.wait(IgcWork::Make(3, 1000)))
                st.SkipWithError("strip failed");
        }
        st.counters["strips"] = f->stripCount();
        st.counters["strip_rows"] = f->stripHeight();
        st.counters["strips_per_retained"] = f->stripsPerRetained();
    }
    // Runs after the block has released the state and the file, and before the module is dropped.
    PurgeAll();
    ImfFile_Drop();
}

void BM_RandomStripFromTheStart(benchmark::State& st)
{
    ImfFile_Grab();
    {
        IgcSmartPointer<ImfFileJpeg> const f = ImfFileJpeg::Open(OpenRaw().get());
        int const rows = f->stripHeight();
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> pick(0, f->stripCount() - 1);
        IgcSmartPointer<IgcFileRaw> const raw = OpenRaw();
        for (auto _ : st) {
            int const k = pick(rng);
            // Built inside the timed loop, so each iteration pays for opening the stream as well
            // as decoding.
            IgcFfJpegDecompressor d(raw, IgcSmartPointer<IgcBag>(), 0, IgcXY(0, 0));
            d.stripSize(rows);
            // Strips come in order, so reaching strip k takes k + 1 reads: one for k = 0, ten for
            // k = 9.
            for (int i = 0; i <= k; ++i)
                benchmark::DoNotOptimize(d.readStripRas());
        }
    }
    ImfFile_Drop();
}

void BM_DjpegWholeFile(benchmark::State& st)
{
    std::string const& jpg = Jpeg();
    ImfFile_Grab();
    int strips;
    {
        IgcSmartPointer<ImfFileJpeg> const f = ImfFileJpeg::Open(OpenRaw().get());
        strips = f->stripCount();
    }
    ImfFile_Drop();
    double total = 0;
    for (auto _ : st) {
        // The time includes starting the shell and djpeg.
        double const s = ImfBenchShell::Timed("/usr/bin/djpeg -dct int -nosmooth -ppm -outfile /dev/null " + jpg);
        st.SetIterationTime(s);
        total += s;
    }
    // For example, 1.0 s in total over 5 iterations with 100 strips gives 1000 / 5 / 100 = 2 ms.
    st.counters["ms_per_strip_of_file"] = total * 1000.0 / double(st.iterations()) / strips;
}

}  // namespace

// The iteration count matches the next benchmark's, so that both cover the same 40 picks.
BENCHMARK(BM_RandomStripAfterPurge)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_RandomStripFromTheStart)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_DjpegWholeFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
