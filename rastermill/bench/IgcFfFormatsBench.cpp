// BMP (24-bit and RLE8), Scitex CT and 8-bit RGB PNG decode, and BMP and
// PNG encode, of a 4000 x 3000 image held in memory, in MB/s of pixels.
// With RM_FF_BENCH_DIR set the encoded files are also written there, so
// that bmptopnm, pngtopnm and convert-im6.q16 can be timed on the same
// bytes with hyperfine.

#include "IgcFf/IgcFfBmp.h"
#include "IgcFf/IgcFfPng.h"
#include "IgcFf/IgcFfSct.h"
#include "Igc/IgcKey.h"
#include "IgcIo/IgcFilePath.h"
#include "IgcIo/IgcFileSpec.h"
#include "IgcIo/IgcFileTime.h"
#include "IgcIo/IgcIoException.h"
#include "Irs/IrsCreate.h"

#include "IgcFfBenchKit.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int W = 4000, H = 3000;

using namespace IgcFfBenchKit;

// A photo-like RGB raster: smooth gradients with some texture.
IrsRas Source()
{
    // Built once, so that every file and both encode benchmarks start from the same pixels.
    static IrsRas r = [] {
        IrsRas s = IrsCreateRaster(IrsSpec(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(W, H)), 1.0),
                                   IgcSmartPointer<IgcAllocator>(), IgcXY(0, 0));
        IrsTAccessR<IgcDtBit8Id> a;
        a.access(s.bufRawConst(), IgcRect(IgcXY(0, 0), IgcXY(W, H)), IgcXY(0, 0));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Both strides come from the accessor, so the code does not assume that rows are
                // packed.
                IgcUChar* p = a.ptr() + std::ptrdiff_t(y) * a.incs().y + std::ptrdiff_t(x) * a.incs().x;
                // The product adds a noise of 0 to 7 to the red gradient. Near the right edge the
                // sum can wrap: at x = 3985, y = 7 it is 249 + 7 = 256, stored as 0. Green and
                // blue stop at 249.
                p[0] = IgcUChar(x / 16 + ((x * y) & 7));
                p[1] = IgcUChar(y / 12);
                p[2] = IgcUChar((x + y) / 28);
            }
        a.unaccess();
        s.buf()->setHasContents();
        return s;
    }();
    return r;
}

IgcSmartPointer<IgcBag> Request(IrsRas const& cmap = IrsRas())
{
    IgcSmartPointer<IgcBag> bag = IgcBag::Create(nullptr);
    bag->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), IrsPixelType(Irs::RGB)));
    bag->set(new IgcBagItemT_<IgcXY>(IGC_KEY_ID(IgcKey_ImageDim), IgcXY(W, H)));
    bag->set(new IgcBagItemT_<IgcFXY>(IGC_KEY_ID(IgcKey_ImageDpi), IgcFXY(72, 72)));
    // A raster without a buffer means no colour map, and the key is then left out of the bag
    // altogether.
    if (cmap.hasBuf())
        bag->set(new IgcBagItem_IrsRas(IGC_KEY_ID(IgcKey_ImageColorMap), cmap));
    return bag;
}

void Save(char const* name, std::string const& bytes)
{
    // The string is inserted by its length, so zero bytes survive, and the temporary stream closes
    // the file at the end of the statement.
    if (char const* dir = std::getenv("RM_FF_BENCH_DIR"))
        std::ofstream(std::string(dir) + "/" + name, std::ios::binary) << bytes;
}

std::string const& BmpFile()
{
    static std::string const f = [] {
        IgcSmartPointer<MemFile> m(new MemFile);
        IgcFfBmp b;
        // The temporary smart pointer holds the bag until the statement ends, which covers the
        // whole create call.
        b.create(m.get(), Request().get());
        b.writeStrip(Source());
        Save("bench24.bmp", m->bytes);
        return m->bytes;
    }();
    return f;
}

// RLE8 written here: each row as repeat runs of its bytes' index (a 200-entry
// grey-ish palette keyed by the red byte), then an end of line.
std::string const& RleFile()
{
    static std::string const f = [] {
        std::string body;
        IrsTAccessConst<IgcDtBit8Id> a;
        IrsRas const s = Source();
        a.access(s.bufRawConst(), IgcRect(IgcXY(0, 0), IgcXY(W, H)), IgcXY(0, 0));
        // A BMP of positive height stores its bottom row first, so the rows are written from the
        // last to the first.
        for (int y = H - 1; y >= 0; --y) {
            int x = 0;
            while (x < W) {
                // The remainder keeps the index below 200: a red of 249 becomes 49.
                IgcUChar const v = IgcUChar(a.ptr()[std::ptrdiff_t(y) * a.incs().y + std::ptrdiff_t(x) * a.incs().x] % 200);
                int n = 1;
                // The column is checked first, so a run does not read beyond its row. It stops at
                // 255 because the count is one byte. Row 0 has no noise and gives runs of 16
                // pixels; in row 1 each pixel differs from the next, so each takes two bytes.
                while (x + n < W && n < 255 &&
                       a.ptr()[std::ptrdiff_t(y) * a.incs().y + std::ptrdiff_t(x + n) * a.incs().x] % 200 == v)
                    ++n;
                body += char(n);
                body += char(v);
                x += n;
            }
            body += std::string(2, '\0');
        }
        a.unaccess();
        // The length is given because the literal starts with a zero byte and would otherwise make
        // an empty string. The pair 0, 1 ends the bitmap.
        body += std::string("\0\1", 2);
        // Appends the low n bytes of v, lowest first, as BMP fields need: 1078 in four bytes
        // becomes 36 04 00 00 in hex.
        auto le = [](std::string& s, uint32_t v, int n) {
            for (int i = 0; i < n; ++i)
                s += char(v >> (8 * i));
        };
        std::string h = "BM";
        // The pixels start after the 14-byte file header, the 40-byte info header and 256 palette
        // entries of four bytes, at 1078.
        uint32_t const off = 14 + 40 + 256 * 4;
        le(h, off + uint32_t(body.size()), 4);
        le(h, 0, 4);
        le(h, off, 4);
        le(h, 40, 4);
        le(h, W, 4);
        le(h, H, 4);
        le(h, 1, 2);
        le(h, 8, 2);
        le(h, 1, 4);
        le(h, uint32_t(body.size()), 4);
        le(h, 2835, 4);
        le(h, 2835, 4);
        le(h, 256, 4);
        le(h, 0, 4);
        // Lowest byte first, an entry comes out as blue, green, red, zero: i = 100 gives 50, 155,
        // 100, 0. All 256 entries are written, although the rows use indices below 200.
        for (uint32_t i = 0; i < 256; ++i)
            le(h, i << 16 | (255 - i) << 8 | i / 2, 4);
        // The sum is a temporary, so h is still the bare header when the body is appended to it in
        // the return.
        Save("bench_rle8.bmp", h + body);
        return h += body;
    }();
    return f;
}

std::string const& SctFile()
{
    static std::string const f = [] {
        IgcSmartPointer<MemFile> m(new MemFile);
        IgcFfSct s;
        s.create(m.get(), Request().get());
        s.writeStrip(Source());
        Save("bench.sct", m->bytes);
        return m->bytes;
    }();
    return f;
}

std::string const& PngFile()
{
    static std::string const f = [] {
        IgcSmartPointer<MemFile> m(new MemFile);
        IgcFfPng p;
        p.create(m.get(), Request().get());
        p.writeStrip(Source());
        // Must come before the bytes are saved and copied, so that the cached file is a finished
        // PNG.
        p.writeFinalize();
        Save("bench.png", m->bytes);
        return m->bytes;
    }();
    return f;
}

// Three bytes per pixel whatever the file stores, so the RLE8 figure, from one-byte indices, can
// be set beside the 24-bit ones.
void Rate(benchmark::State& st) { st.SetBytesProcessed(int64_t(st.iterations()) * W * H * 3); }

void BM_BmpDecode24(benchmark::State& st)
{
    // The file is made and copied before the loop, outside the timing.
    auto m = Over(BmpFile());
    for (auto _ : st) {
        IgcFfBmp b;
        b.open(m.get(), nullptr);
        for (int y = 0; y < H; y += 256)
            benchmark::DoNotOptimize(b.readStripRas(IgcExtent(y, y + 256)));
    }
    Rate(st);
}
BENCHMARK(BM_BmpDecode24)->Unit(benchmark::kMillisecond);

void BM_BmpDecodeRle8(benchmark::State& st)
{
    auto m = Over(RleFile());
    for (auto _ : st) {
        IgcFfBmp b;
        b.open(m.get(), nullptr);
        for (int y = 0; y < H; y += 256)
            benchmark::DoNotOptimize(b.readStripRas(IgcExtent(y, y + 256)));
    }
    Rate(st);
}
BENCHMARK(BM_BmpDecodeRle8)->Unit(benchmark::kMillisecond);

void BM_SctDecode(benchmark::State& st)
{
    auto m = Over(SctFile());
    for (auto _ : st) {
        IgcFfSct s;
        s.open(m.get(), nullptr);
        for (int y = 0; y < H; y += 256)
            benchmark::DoNotOptimize(s.readStrip(IgcExtent(y, y + 256)));
    }
    Rate(st);
}
BENCHMARK(BM_SctDecode)->Unit(benchmark::kMillisecond);

void BM_PngDecode(benchmark::State& st)
{
    auto m = Over(PngFile());
    for (auto _ : st) {
        IgcFfPng p;
        p.open(m.get(), nullptr);
        // Set before the first read, because readStrip takes no extent: the reader moves on by
        // itself and y just counts twelve calls.
        p.stripSize(256);
        for (int y = 0; y < H; y += 256)
            benchmark::DoNotOptimize(p.readStrip());
    }
    Rate(st);
}
BENCHMARK(BM_PngDecode)->Unit(benchmark::kMillisecond);

void BM_BmpEncode24(benchmark::State& st)
{
    IrsRas const s = Source();
    for (auto _ : st) {
        // Each iteration starts from an empty file, so the growth of the string is part of the
        // encode time.
        IgcSmartPointer<MemFile> m(new MemFile);
        IgcFfBmp b;
        b.create(m.get(), Request().get());
        b.writeStrip(s);
        // Makes the output count as used, so that the optimizer cannot drop the work behind it.
        benchmark::DoNotOptimize(m->bytes.data());
    }
    Rate(st);
}
BENCHMARK(BM_BmpEncode24)->Unit(benchmark::kMillisecond);

void BM_PngEncode(benchmark::State& st)
{
    IrsRas const s = Source();
    for (auto _ : st) {
        IgcSmartPointer<MemFile> m(new MemFile);
        IgcFfPng p;
        p.create(m.get(), Request().get());
        p.writeStrip(s);
        // Finishing the file is timed too, since the PNG is not complete without it.
        p.writeFinalize();
        benchmark::DoNotOptimize(m->bytes.data());
    }
    Rate(st);
}
BENCHMARK(BM_PngEncode)->Unit(benchmark::kMillisecond);

}  // namespace
