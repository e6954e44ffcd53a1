// File-format throughput: GIF decode and encode, PCX 8-bit and 24-bit
// decode, PICT decode of a 4000 x 3000 image held in memory, and the cost of
// a GIF snapshot beside re-decoding up to the same strip. With
// RM_FF_BENCH_DIR set, the files are also written there, so that the
// reference tools (giftopnm, gifsicle, pcxtoppm, convert-im6.q16) can be
// timed on the same bytes with hyperfine.

#include "IgcFf/IgcFfGif.h"
#include "IgcFf/IgcFfPcx.h"
#include "IgcFf/IgcFfPict.h"
#include "IgcIo/IgcFilePath.h"
#include "IgcIo/IgcFileSpec.h"
#include "IgcIo/IgcFileTime.h"
#include "IgcIo/IgcIoException.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsLoopDispatch.h"

#include "IgcFfBenchKit.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// With strips of 256 rows, 3000 rows make twelve strips, and the last runs from row 2816 to 3000,
// 184 rows high.
constexpr int W = 4000, H = 3000;

using namespace IgcFfBenchKit;

// A smooth picture with texture: what a photograph reduced to 256 colours
// or kept in 24 bits compresses like, more or less.
IrsRas Picture(int y0, int y1)
{
    IrsRas r = IrsCreateRaster(IrsSpec(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, y0), IgcXY(W, y1)), 1.0), {}, IgcXY(0, 0));
    IrsTAccessR<IgcDtBit8Id> acc;
    acc.access(&IrsLoop_detail::Store(r), IgcRect(IgcXY(0, 0), IgcXY(W, y1 - y0)), IgcXY(0, 0));
    // The colours come from the absolute row y, while the buffer is addressed by y - y0, so strips
    // drawn one by one join into the same picture as one drawn whole.
    for (int y = y0; y < y1; ++y) {
        unsigned char* p = acc.ptr() + std::ptrdiff_t(y - y0) * acc.incs().y;
        for (int x = 0; x < W; ++x) {
            // Red changes every 16 columns and wraps: at x = 96 it is 6 * 51 = 306, stored as 50.
            // Blue is reduced modulo 6 before the multiplication, so it stays on the six levels 0,
            // 51, ... 255.
            p[3 * x] = (unsigned char)((x / 16) * 51 % 256);
            p[3 * x + 1] = (unsigned char)((y / 16) * 51 % 256);
            p[3 * x + 2] = (unsigned char)(((x + y) / 64 % 6) * 51);
        }
    }
    acc.unaccess();
    return r;
}

IgcFfBase Request(bool palette)
{
    IgcFfBase q;
    q.setPixelType(IrsPixelType(Irs::RGB));
    q.setDim(IgcXY(W, H));
    // The pixel type is RGB either way; the colour map alone sets the palette request apart from
    // the 24-bit one.
    if (palette)
        q.setColorMapRas(IgcFfGifCompressor::DefaultColorMap());
    return q;
}

void Save(std::string const& name, std::string const& bytes)
{
    // Without the variable nothing is written. The directory has to exist beforehand, since
    // opening the stream does not create it.
    if (char const* dir = std::getenv("RM_FF_BENCH_DIR")) {
        std::ofstream out(std::string(dir) + "/" + name, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
}

std::string const& GifFile()
{
    // Encoded on the first call and kept until the program ends, so callers can hold the reference
    // and later calls cost nothing.
    static std::string const bytes = [] {
        IgcSmartPointer<MemFile> f(new MemFile);
        IgcFfBase q = Request(false);
        IgcFfGifCompressor gif(IgcSmartPointer<IgcFileRaw>(f.get()), IgcSmartPointer<IgcBag>(q.bag()));
        for (int y = 0; y < H; y += 256)
            gif.writeStrip(Picture(y, std::min(H, y + 256)));
        // Finalizing comes before the bytes are saved and returned, so that whatever it still
        // writes is in both copies.
        gif.writeFinalize();
        Save("bench.gif", f->bytes);
        return f->bytes;
    }();
    return bytes;
}

std::string const& PcxFile(bool palette)
{
    // Slot 0 holds the 24-bit file and slot 1 the palette file, and an empty string means not made
    // yet. The slots are filled without a lock, which relies on the benchmarks here each running
    // on one thread.
    static std::string files[2];
    std::string& bytes = files[palette];
    if (bytes.empty()) {
        IgcSmartPointer<MemFile> f(new MemFile);
        IgcFfBase q = Request(palette);
        IgcFfPcx pcx;
        pcx.create(f.get(), q.bag());
        for (int y = 0; y < H; y += 256)
            pcx.writeStrip(Picture(y, std::min(H, y + 256)));
        bytes = f->bytes;
        Save(palette ? "bench8.pcx" : "bench24.pcx", bytes);
    }
    return bytes;
}

std::string const& PictFile()
{
    static std::string const bytes = [] {
        IgcSmartPointer<MemFile> f(new MemFile);
        IgcFfBase q = Request(false);
        IgcFfPict pict;
        pict.create(f.get(), q.bag());
        for (int y = 0; y < H; y += 256)
            pict.writeStrip(Picture(y, std::min(H, y + 256)));
        Save("bench.pict", f->bytes);
        return f->bytes;
    }();
    return bytes;
}

void Pixels(benchmark::State& state)
{
    // Counts decoded pixels, 36,000,000 bytes per iteration, not file bytes, so that formats of
    // different compression can be compared. The cast comes first because 60 iterations already
    // exceed a 32-bit int.
    state.SetBytesProcessed(int64_t(state.iterations()) * W * H * 3);
}

void BM_GifDecode(benchmark::State& state)
{
    auto f = Over(GifFile());
    for (auto _ : state) {
        // Strip reads take no position and carry on from the last one, so each pass over the image
        // needs a new decompressor.
        IgcFfGifDecompressor g(IgcSmartPointer<IgcFileRaw>(f.get()), {});
        g.stripRows = 256;
        // Here y just counts the twelve calls; the step has to agree with stripRows for the loop
        // to cover the image once.
        for (int y = 0; y < H; y += 256)
            benchmark::DoNotOptimize(g.readStripRas());
    }
    Pixels(state);
}
BENCHMARK(BM_GifDecode)->Unit(benchmark::kMillisecond);

void BM_GifEncode(benchmark::State& state)
{
    // The strips are drawn before the loop, so that the time is of encoding and not of making the
    // picture.
    std::vector<IrsRas> strips;
    for (int y = 0; y < H; y += 256)
        strips.push_back(Picture(y, std::min(H, y + 256)));
    for (auto _ : state) {
        IgcSmartPointer<MemFile> f(new MemFile);
        // Room for a finished file of the same picture, so that the string need not be moved again
        // and again as the encoder appends.
        f->bytes.reserve(GifFile().size());
        IgcFfBase q = Request(false);
        IgcFfGifCompressor gif(IgcSmartPointer<IgcFileRaw>(f.get()), IgcSmartPointer<IgcBag>(q.bag()));
        for (IrsRas const& s : strips)
            gif.writeStrip(s);
        gif.writeFinalize();
    }
    Pixels(state);
}
BENCHMARK(BM_GifEncode)->Unit(benchmark::kMillisecond);

// Strip k of 256 rows again: from a snapshot taken before it, or decoding
// from the first row (state.range(0) = k).
void BM_GifSnapshotStrip(benchmark::State& state)
{
    auto f = Over(GifFile());
    IgcFfGifDecompressor g(IgcSmartPointer<IgcFileRaw>(f.get()), {});
    g.stripRows = 256;
    // With k = 10 this consumes rows 0 to 2559 untimed and leaves g standing before row 2560.
    for (int i = 0; i < state.range(0); ++i)
        g.readStripRas();
    for (auto _ : state) {
        // The read advances the copy and not g, so each iteration decodes strip k again. The cost
        // of copying the decompressor is part of the figure.
        IgcFfGifDecompressor copy(g);
        benchmark::DoNotOptimize(copy.readStripRas());
    }
}
BENCHMARK(BM_GifSnapshotStrip)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_GifRedecodeStrip(benchmark::State& state)
{
    auto f = Over(GifFile());
    for (auto _ : state) {
        IgcFfGifDecompressor g(IgcSmartPointer<IgcFileRaw>(f.get()), {});
        g.stripRows = 256;
        // The bound is inclusive: for k = 10 eleven strips are decoded, and the last is the one
        // that the snapshot benchmark reads.
        for (int i = 0; i <= state.range(0); ++i)
            benchmark::DoNotOptimize(g.readStripRas());
    }
}
BENCHMARK(BM_GifRedecodeStrip)->Arg(10)->Unit(benchmark::kMillisecond);

void PcxDecode(benchmark::State& state, bool palette, bool bottomUp)
{
    auto f = Over(PcxFile(palette));
    for (auto _ : state) {
        IgcFfPcx pcx;
        pcx.open(f.get(), nullptr);
        for (int i = 0; i < (H + 255) / 256; ++i) {
            // Bottom up, i = 0 gives y = 2816 and i = 11 gives y = 0, so both orders read the same
            // twelve extents, each clamped to the image height.
            int const y = bottomUp ? ((H + 255) / 256 - 1 - i) * 256 : i * 256;
            benchmark::DoNotOptimize(pcx.readStrip(IgcExtent(y, std::min(H, y + 256))));
        }
    }
    Pixels(state);
}
void BM_Pcx8Decode(benchmark::State& s) { PcxDecode(s, true, false); }
void BM_Pcx24Decode(benchmark::State& s) { PcxDecode(s, false, false); }
// PCX rows are run-length coded and differ in length, so this order shows what it costs to reach
// rows out of file order.
void BM_Pcx24DecodeBottomUp(benchmark::State& s) { PcxDecode(s, false, true); }
BENCHMARK(BM_Pcx8Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcx24Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcx24DecodeBottomUp)->Unit(benchmark::kMillisecond);

void BM_PictDecode(benchmark::State& state)
{
    auto f = Over(PictFile());
    for (auto _ : state) {
        IgcFfPict pict;
        // Opening is inside the loop, so its cost counts towards the decode time.
        pict.open(f.get(), nullptr);
        for (int y = 0; y < H; y += 256)
            benchmark::DoNotOptimize(pict.readStrip(IgcExtent(y, std::min(H, y + 256))));
    }
    Pixels(state);
}
BENCHMARK(BM_PictDecode)->Unit(benchmark::kMillisecond);

}  // namespace
