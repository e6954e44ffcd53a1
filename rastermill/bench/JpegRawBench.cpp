// Raw decoding with the engine's expansion against turbo's own scanline
// decoding without smoothing (the path of djpeg -nosmooth and tjbench
// -fastupsample), for 24-Mpixel 4:2:0, 4:2:2 and 4:4:4 images; and the cost
// of one clone against decoding up to the same row group.

#include "IgcFfBenchKit.h"
#include "JpegFile/IgcFfJpegDecompressor.h"
#include "Jpeg/IgcJpeg.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Times JPEG decoding of streams that Stream encodes once per sampling and keeps in memory, so
// encoding stays out of the timed loops. Open takes a decompressor up to the parsed header; from
// there either RawRows pulls raw planes group by group and expands them, or ScanlinesToEnd lets
// the library deliver finished rows. Both paths advance output_scanline, which ends their loops.
// Further cases time the strip reader, a plain memory copy and cloning in mid-image.
constexpr int W = 6000, H = 4000;

struct Err : jpeg_error_mgr {};

// A 24-Mpixel stream at quality 90 with the given luma sampling.
std::string const& Stream(int h, int v)
{
    // The key packs both factors into two decimal digits, the form the benchmark arguments use. An
    // empty string marks a stream not built yet, and returned references stay valid because
    // std::map does not move elements on insertion.
    static std::map<int, std::string> cache;
    std::string& s = cache[h * 10 + v];
    if (!s.empty())
        return s;
    jpeg_compress_struct c;
    Err err;
    c.err = IgcJpeg_StdError(&err);
    IgcJpeg_CreateCompress(&c);
    IgcSmartPointer<IgcJpegDstMem> dst(new IgcJpegDstMem(IgcBufSpec(1 << 20, 8)));
    dst->attach(&c);
    c.image_width = W;
    c.image_height = H;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. They also write quality tables
    // and sampling factors, so both are changed afterwards. Chroma stays at 1x1, which makes 2x2
    // luma 4:2:0.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    c.comp_info[0].h_samp_factor = h;
    c.comp_info[0].v_samp_factor = v;
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(size_t(W) * 3);
    uint32_t r = 1;
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < W * 3; ++x) {
            r = r * 1664525u + 1013904223u;
            row[size_t(x)] = JSAMPLE(((x / 3 + int(c.next_scanline)) & 255) / 2 + int(r >> 27));
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    IgcSmartPointer<IgcBufBase> out = dst->takeBuffer();
    IgcJpeg_DestroyCompress(&c);
    s.assign(reinterpret_cast<char const*>(out->bufConst()), size_t(out->count()));
    return s;
}

void Open(IgcJpegDecompress& d, Err& err, std::string const& s, bool raw)
{
    // Set before creation, which may already report errors through it. d keeps the pointer, so the
    // caller's err must live until d is destroyed.
    d.err = IgcJpeg_StdError(&err);
    IgcJpeg_CreateDecompress(&d);
    IgcBufSpec spec(int(s.size()), 8);
    IgcSmartPointer<IgcBufBase> buf(new (spec) IgcBufBase(spec));
    std::memcpy(buf->buf(), s.data(), s.size());
    IgcJpegSrcMem::Create(buf.get())->attach(&d);
    jpeg_read_header(&d, TRUE);
    // jpeg_read_header resets the decoding parameters, so these choices must follow it, and they
    // must precede the start call, which builds the pipeline from them.
    d.raw_data_out = raw ? TRUE : FALSE;
    d.do_fancy_upsampling = FALSE;
    d.dct_method = JDCT_ISLOW;
}

// Buffers for one row group, reused for the whole image. Build it after the start call, when
// output_width and the scaled block sizes are final. The pointer tables aim into this object's own
// vectors, so a copy would still point at the original's samples.
struct RawRows {
    std::vector<std::vector<JSAMPLE>> planes;
    std::vector<std::vector<JSAMPROW>> rows;
    JSAMPARRAY comp[MAX_COMPONENTS];
    std::vector<JSAMPLE> out;
    std::vector<JSAMPROW> outRows;
    JDIMENSION group;
    explicit RawRows(j_decompress_ptr d) : planes(size_t(d->num_components)), rows(size_t(d->num_components))
    {
        for (int c = 0; c < d->num_components; ++c) {
            jpeg_component_info const& ci = d->comp_info[c];
            // For 4:2:0 at full size, luma has 750 blocks of 8, so 6000 samples by 2 * 8 = 16
            // rows; chroma has 375 blocks, so 3000 by 8.
            size_t const w = size_t(ci.width_in_blocks) * size_t(ci.DCT_scaled_size);
            size_t const h = size_t(ci.v_samp_factor) * size_t(ci.DCT_scaled_size);
            planes[size_t(c)].assign(w * h, 0);
            for (size_t r = 0; r < h; ++r)
                rows[size_t(c)].push_back(planes[size_t(c)].data() + r * w);
            // Taken once all rows are pushed, since push_back may move the array.
            comp[c] = rows[size_t(c)].data();
        }
        // Output rows per raw read: 16 for 4:2:0, 8 for 4:2:2 and 4:4:4. jpeg_read_raw_data raises
        // an error when offered room for fewer.
        group = JDIMENSION(d->max_v_samp_factor * d->min_DCT_scaled_size);
        out.resize(size_t(d->output_width) * 3 * group);
        for (JDIMENSION r = 0; r < group; ++r)
            outRows.push_back(out.data() + size_t(r) * d->output_width * 3);
    }
    void next(j_decompress_ptr d)
    {
        // Moves output_scanline on by one group, so 4000 rows take 250 calls at 16. The next call
        // overwrites the planes, hence the expansion straight after.
        jpeg_read_raw_data(d, comp, group);
        jpeg_upsample_raw_data(d, outRows.data(), group, comp);
    }
};

// Turbo's scanlines, 16 rows a call, over the whole opened image; then the
// decompressor goes.
void ScanlinesToEnd(IgcJpegDecompress& d)
{
    jpeg_start_decompress(&d);
    std::vector<JSAMPLE> rows(size_t(d.output_width) * 3 * 16);
    JSAMPROW p[16];
    for (int i = 0; i < 16; ++i)
        p[i] = rows.data() + size_t(i) * d.output_width * 3;
    // A call may return fewer rows than the 16 offered, so progress is read from output_scanline
    // instead of being counted here.
    while (d.output_scanline < d.output_height)
        jpeg_read_scanlines(&d, p, 16);
    benchmark::DoNotOptimize(rows.data());
    IgcJpeg_DestroyDecompress(&d);
}

// The rate in source pixels, whatever the scale decoded.
void PixelRate(benchmark::State& state)
{
    // Each iteration counts as 24 Mpixel: 10 iterations in 2 s show 120.
    state.counters["Mpixel/s"] = benchmark::Counter(double(W) * H * 1e-6 * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

void Sampling(benchmark::State& state, int& h, int& v)
{
    h = int(state.range(0)) / 10;
    v = int(state.range(0)) % 10;
}

void BM_RawPlusOurUpsampling(benchmark::State& state)
{
    int h, v;
    Sampling(state, h, v);
    std::string const& s = Stream(h, v);
    for (auto _ : state) {
        IgcJpegDecompress d;
        Err err;
        Open(d, err, s, true);
        jpeg_start_decompress(&d);
        RawRows r(&d);
        while (d.output_scanline < d.output_height)
            r.next(&d);
        benchmark::DoNotOptimize(r.out.data());
        IgcJpeg_DestroyDecompress(&d);
    }
    PixelRate(state);
}

void BM_TurboScanlinesNoSmoothing(benchmark::State& state)
{
    int h, v;
    Sampling(state, h, v);
    std::string const& s = Stream(h, v);
    for (auto _ : state) {
        IgcJpegDecompress d;
        Err err;
        Open(d, err, s, false);
        ScanlinesToEnd(d);
    }
    PixelRate(state);
}

// The reader's strips (64 rows, new rasters) over a file in memory, at full
// size and reduced to 1/8 (fast DCT), against turbo's scanlines with the
// same settings.
void BM_ReaderStrips(benchmark::State& state)
{
    int h, v;
    Sampling(state, h, v);
    bool const reduced = state.range(1) != 0;
    IgcSmartPointer<IgcFileRaw> const file(IgcFfBenchKit::Over(Stream(h, v)).get());
    for (auto _ : state) {
        IgcFfJpegDecompressor d(file, {}, 0, reduced ? IgcXY(W / 8, H / 8) : IgcXY(0, 0));
        while (d.readStripRas().hasBuf()) {
        }
    }
    PixelRate(state);
}

void BM_TurboScanlines(benchmark::State& state)
{
    int h, v;
    Sampling(state, h, v);
    bool const reduced = state.range(1) != 0;
    std::string const& s = Stream(h, v);
    for (auto _ : state) {
        IgcJpegDecompress d;
        Err err;
        Open(d, err, s, false);
        if (reduced) {
            // Replaces what Open chose, still ahead of the start call. One eighth gives 750 x 500,
            // the size BM_ReaderStrips asks for.
            d.scale_denom = 8;
            d.dct_method = JDCT_IFAST;
        }
        ScanlinesToEnd(d);
    }
    PixelRate(state);
}

// One memcpy of the decoded bytes: the limit no decoder passes.
void BM_MemcpyDecodedBytes(benchmark::State& state)
{
    // Both vectors are written on construction, so first-touch page faults stay out of the timed
    // copies.
    std::vector<unsigned char> a(size_t(W) * H * 3, 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
    PixelRate(state);
}

// Decoding to the middle row group from the start, against cloning a
// decompressor that stands there.
void BM_DecodeToMiddle(benchmark::State& state)
{
    std::string const& s = Stream(2, 2);
    for (auto _ : state) {
        IgcJpegDecompress d;
        Err err;
        Open(d, err, s, true);
        IgcJpeg_StartDecompress(&d);
        RawRows r(&d);
        // The middle, row 2000, is reached exactly after 125 groups of 16.
        while (d.output_scanline < d.output_height / 2)
            r.next(&d);
        IgcJpeg_DestroyDecompress(&d);
    }
}

void BM_CloneAtMiddle(benchmark::State& state)
{
    std::string const& s = Stream(2, 2);
    IgcJpegDecompress d;
    Err err;
    Open(d, err, s, true);
    IgcJpeg_StartDecompress(&d);
    RawRows r(&d);
    while (d.output_scanline < d.output_height / 2)
        r.next(&d);
    // d stays at row 2000 because nothing here decodes, so each iteration clones from the same
    // position. The time includes destroying the clone.
    for (auto _ : state) {
        IgcJpegDecompress c;
        jpeg_clone_decompress(&d, &c);
        IgcJpeg_DestroyDecompress(&c);
    }
    IgcJpeg_DestroyDecompress(&d);
}

}  // namespace

// 22: 4:2:0, 21: 4:2:2, 11: 4:4:4; contenders alternate.
BENCHMARK(BM_RawPlusOurUpsampling)->Arg(22)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurboScanlinesNoSmoothing)->Arg(22)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPlusOurUpsampling)->Arg(21)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurboScanlinesNoSmoothing)->Arg(21)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPlusOurUpsampling)->Arg(11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurboScanlinesNoSmoothing)->Arg(11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeToMiddle)->Unit(benchmark::kMillisecond);
// The reader; second argument 1: reduced to 1/8. Contenders alternate.
BENCHMARK(BM_ReaderStrips)->Args({22, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurboScanlines)->Args({22, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderStrips)->Args({21, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurboScanlines)->Args({21, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderStrips)->Args({11, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurboScanlines)->Args({11, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderStrips)->Args({22, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurboScanlines)->Args({22, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyDecodedBytes)->Unit(benchmark::kMillisecond);
// In microseconds, where BM_DecodeToMiddle reports milliseconds: scale by 1000 before comparing.
BENCHMARK(BM_CloneAtMiddle)->Unit(benchmark::kMicrosecond);
