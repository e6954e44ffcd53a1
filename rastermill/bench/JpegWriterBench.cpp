// The JPEG writer on a 24-Mpixel RGB image at quality 75 (strips of 64 rows
// into memory) against libjpeg-turbo's own jpeg_write_scanlines loop on the
// same pixels with turbo's memory destination, and a memcpy of the same
// bytes as the limit. With RM_JPEG_WRITE_PPM set the image is left there as
// a PPM, for `cjpeg -quality 75` timed outside on the same pixels.
// Opening a 50 MB JPEG without Photoshop resources (the signature search
// reads the whole file) is timed with its read calls counted.

#include "Igc/IgcBagItem.h"
#include "Igc/IgcKey.h"
#include "IgcIo/IgcFilePath.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcMath/IgcMathBagItems.h"
#include "Irs/IrsCreate.h"
#include "JpegFile/IgcFfJpegCompressor.h"
#include "JpegFile/IgcFfJpegDecompressor.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Times JPEG encoding of one synthetic image and, separately, the opening of a large file. Pixels
// builds the packed samples once and Image copies them into a raster, so the strip compressor, the
// library's scanline loop and the memory copy all work on the same data. Rate turns their totals
// into throughput and mean output size. The opening cases share the file BigFile writes and take
// the difference of two ReadCalls snapshots around their loops.
constexpr int W = 6000, H = 4000;

std::vector<JSAMPLE> const& Pixels()
{
    // Built on the first call, which the benchmarks make before their timed loops, so neither
    // generation nor the optional PPM write is measured.
    static std::vector<JSAMPLE> const px = [] {
        std::vector<JSAMPLE> v(size_t(W) * H * 3);
        uint32_t r = 1;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W * 3; ++x) {
                r = r * 1664525u + 1013904223u;
                int const smooth = ((x / 3 * (x % 3 + 1) + y * 2) / 7) & 255;
                // The weighted sum stays in range: at most (255 * 7 + 15 * 8) / 8 = 238. The fixed
                // seed gives the same noise on every run.
                v[size_t(y) * W * 3 + size_t(x)] = JSAMPLE((smooth * 7 + int(r >> 28) * 8) / 8);
            }
        if (char const* path = std::getenv("RM_JPEG_WRITE_PPM"))
            if (FILE* f = std::fopen(path, "wb")) {
                std::fprintf(f, "P6\n%d %d\n255\n", W, H);
                // The samples are packed RGB without row padding, just as P6 stores them, so one
                // write covers the image.
                std::fwrite(v.data(), 1, v.size(), f);
                std::fclose(f);
            }
        return v;
    }();
    return px;
}

IrsRas const& Image()
{
    static IrsRas const r = [] {
        IrsRas const ras = IrsCreateStandard(IrsSpec(Irs::RGB, IgcRect(IgcXY(0, 0), IgcXY(W, H)), 1.0), nullptr);
        IrsTAccessR<IgcDtBit8Id> acc(true);
        acc.access(ras.bufRawConst(), ras.rect(), IgcXY(0, 0));
        // Copied row by row because the raster's row step, incs().y, need not equal the packed W *
        // 3.
        for (int y = 0; y < H; ++y)
            std::memcpy(acc.ptr() + std::ptrdiff_t(y) * acc.incs().y, Pixels().data() + size_t(y) * W * 3,
                        size_t(W) * 3);
        acc.unaccess();
        return ras;
    }();
    return r;
}

void Rate(benchmark::State& state, int64_t bytes)
{
    // The rate counts raw input, 72,000,000 bytes an iteration, not encoded output. The cast comes
    // first because 30 iterations already exceed a 32-bit int.
    state.SetBytesProcessed(int64_t(state.iterations()) * W * H * 3);
    state.counters["out_B"] = benchmark::Counter(double(bytes) / double(state.iterations()));
}

void BM_IgcFfJpegCompressor(benchmark::State& state)
{
    IrsRas const& image = Image();
    IgcSmartPointer<IgcBag> bag = IgcBag::Create(nullptr);
    bag->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), IgcXY(W, H)));
    bag->set(new IgcBagItemT_<IrsPixelType>(IGC_KEY_ID(IgcKey_ImagePixelType), IrsPixelType(Irs::RGB)));
    int64_t bytes = 0;
    for (auto _ : state) {
        IgcFfJpegCompressor c(IgcSmartPointer<IgcAllocator>(), bag);
        // 4000 rows make 63 strips; the last starts at 3968 and the min cuts it to 32 rows.
        for (int y = 0; y < H; y += 64) {
            IrsRasConst s = image;
            // Narrows only the local s; image keeps its full rect for the next strip.
            s.rect(IgcRect(IgcXY(0, y), IgcXY(W, std::min(y + 64, H))));
            c.writeStrip(s);
        }
        bytes += c.buf()->count();
        benchmark::DoNotOptimize(c.buf()->bufConst());
    }
    Rate(state, bytes);
}

void BM_TurboWriteScanlines(benchmark::State& state)
{
    std::vector<JSAMPLE> const& px = Pixels();
    int64_t bytes = 0;
    for (auto _ : state) {
        jpeg_compress_struct c;
        jpeg_error_mgr err;
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        // With a null pointer and zero size the library allocates the block and grows it as
        // needed. The caller owns the result: size is valid after jpeg_finish_compress, and
        // destroying c does not free out.
        unsigned char* out = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&c, &out, &size);
        c.image_width = W;
        c.image_height = H;
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, 75, TRUE);
        jpeg_start_compress(&c, TRUE);
        while (c.next_scanline < c.image_height) {
            JSAMPROW row = const_cast<JSAMPLE*>(px.data()) + size_t(c.next_scanline) * W * 3;
            jpeg_write_scanlines(&c, &row, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        bytes += int64_t(size);
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    Rate(state, bytes);
}

void BM_MemcpyImage(benchmark::State& state)
{
    std::vector<JSAMPLE> const& px = Pixels();
    std::vector<JSAMPLE> dst(px.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), px.data(), dst.size());
        benchmark::DoNotOptimize(dst.data());
        // Makes the compiler treat the copied bytes as observed, so no copy can be dropped.
        benchmark::ClobberMemory();
    }
    // Nothing is encoded, so out_B shows 0.
    Rate(state, 0);
}

// ---- Opening

// The read calls of this process so far (/proc/self/io).
long long ReadCalls()
{
    // Opened afresh on each call to get current counts. They cover the whole process, so a few
    // reads of this file itself are included.
    std::ifstream io("/proc/self/io");
    std::string key;
    long long v = 0;
    while (io >> key >> v)
        if (key == "syscr:")
            return v;
    // Without a readable syscr entry both snapshots are -1 and the reported difference is 0.
    return -1;
}

// A small stream followed by bytes up to 50 MB; the file holds no "8BIM".
std::string const& BigFile()
{
    static std::string const path = [] {
        std::string p = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/rm_jpeg_50mb.jpg");
        jpeg_compress_struct c;
        jpeg_error_mgr err;
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&c, &out, &size);
        c.image_width = 64;
        c.image_height = 64;
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        jpeg_set_defaults(&c);
        jpeg_start_compress(&c, TRUE);
        std::vector<JSAMPLE> row(64 * 3, 128);
        while (c.next_scanline < c.image_height) {
            JSAMPROW r = row.data();
            jpeg_write_scanlines(&c, &r, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        // Copied by explicit size, since JPEG data contains zero bytes, and before out is freed.
        std::string s(reinterpret_cast<char*>(out), size);
        std::free(out);
        // Behind the image's end: only the signature search reads it.
        s += std::string((50u << 20) - s.size(), 'c');
        // The temporary stream closes at the end of this statement, so the file is completely
        // written before its path is returned and opened.
        std::ofstream(p, std::ios::binary).write(s.data(), std::streamsize(s.size()));
        return p;
    }();
    return path;
}

void BM_Open50MBWithout8BIM(benchmark::State& state)
{
    std::string const& p = BigFile();
    IgcSmartPointer<IgcFileRaw> const f = IgcFileRaw::FindCreate(IgcFilePath(p.c_str()), IgcIo::ReadOnly);
    // Taken after the file object exists, so its creation is not counted.
    long long const before = ReadCalls();
    for (auto _ : state) {
        IgcFfJpegDecompressor r(f, {}, 0, IgcXY(0, 0));
        benchmark::DoNotOptimize(r.dim());
    }
    state.counters["reads"] = benchmark::Counter(double(ReadCalls() - before) / double(state.iterations()));
    state.counters["file_MB"] = double(f->length()) / (1 << 20);
}

// The same file searched in 100-byte reads, as a search without larger
// blocks would.
void BM_Search100ByteBlocks(benchmark::State& state)
{
    std::string const& p = BigFile();
    IgcSmartPointer<IgcFileRaw> const f = IgcFileRaw::FindCreate(IgcFilePath(p.c_str()), IgcIo::ReadOnly);
    long long const before = ReadCalls();
    unsigned const n = f->length();
    for (auto _ : state) {
        char block[100];
        unsigned pos = 0;
        bool found = false;
        // The file is 50 * 2^20 = 52,428,800 bytes, so a full pass asks for 524,288 blocks.
        for (; pos + 100 <= n && !found; pos += 100) {
            f->read(block, 100, pos);
            // Start offsets 0 to 96 keep the four-byte comparison inside the block: 96 + 4 = 100.
            for (int i = 0; i < 97 && !found; ++i)
                found = std::memcmp(block + i, "8BIM", 4) == 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["reads"] = benchmark::Counter(double(ReadCalls() - before) / double(state.iterations()));
}

}  // namespace

BENCHMARK(BM_IgcFfJpegCompressor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurboWriteScanlines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open50MBWithout8BIM)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search100ByteBlocks)->Unit(benchmark::kMillisecond);
