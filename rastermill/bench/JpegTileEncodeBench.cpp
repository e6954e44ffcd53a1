// Encoding 256 x 256 RGB tiles the way the image graph keeps them
// (IrsCreateEncodedJpeg at quality 75, then dataWithTables for one complete
// stream), against libjpeg-turbo's own jpeg_write_scanlines loop writing a
// complete stream of the same settings with one reused compress object (as
// tjbench -tile does), and a memcpy of the tile's bytes as the limit.
// tjbench itself runs outside on the same pixels: with RM_JPEG_TILE_PPM set
// the sixteen tiles are left there as one 1024 x 1024 PPM for
// `tjbench that.ppm 75 -tile -subsamp 420 -benchtime 2`.

#include "Irs/IrsCreate.h"
#include "Jpeg/IgcJpeg.h"
#include "JpegFile/IrsBuf_Jpeg.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int T = 256;
constexpr int Tiles = 16;

// Sixteen tiles of a smooth picture with some noise, packed RGB.
std::vector<std::vector<JSAMPLE>> const& Pixels()
{
    static std::vector<std::vector<JSAMPLE>> tiles = [] {
        std::vector<std::vector<JSAMPLE>> v(Tiles);
        uint32_t r = 1;
        for (int t = 0; t < Tiles; ++t) {
            v[size_t(t)].resize(size_t(T) * T * 3);
            for (int y = 0; y < T; ++y)
                for (int x = 0; x < T * 3; ++x) {
                    r = r * 1664525u + 1013904223u;
                    int const gx = (t % 4) * T + x / 3, gy = (t / 4) * T + y;
                    int const smooth = ((gx * (x % 3 + 1) + gy * 2) / 5) & 255;
                    v[size_t(t)][size_t(y) * T * 3 + size_t(x)] = JSAMPLE((smooth * 7 + int(r >> 28) * 8) / 8);
                }
        }
        if (char const* path = std::getenv("RM_JPEG_TILE_PPM")) {
            if (FILE* f = std::fopen(path, "wb")) {
                std::fprintf(f, "P6\n%d %d\n255\n", 4 * T, 4 * T);
                for (int y = 0; y < 4 * T; ++y)
                    for (int tx = 0; tx < 4; ++tx)
                        std::fwrite(v[size_t((y / T) * 4 + tx)].data() + size_t(y % T) * T * 3, 1, size_t(T) * 3, f);
                std::fclose(f);
            }
        }
        return v;
    }();
    return tiles;
}

std::vector<IrsRas> const& Rasters()
{
    static std::vector<IrsRas> rs = [] {
        std::vector<IrsRas> v;
        for (int t = 0; t < Tiles; ++t) {
            IrsRas const r = IrsCreateStandard(IrsSpec(Irs::RGB, IgcRect(IgcXY(0, 0), IgcXY(T, T)), 1.0), nullptr);
            IrsTAccessR<IgcDtBit8Id> acc(true);
            acc.access(r.bufRawConst(), r.rect(), IgcXY(0, 0));
            std::memcpy(acc.ptr(), Pixels()[size_t(t)].data(), size_t(T) * T * 3);
            acc.unaccess();
            v.push_back(r);
        }
        return v;
    }();
    return rs;
}

void Rate(benchmark::State& state, int64_t bytes)
{
    state.counters["tiles/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["out_B"] = benchmark::Counter(double(bytes) / double(state.iterations()));
}

void BM_IrsCreateEncodedJpeg(benchmark::State& state)
{
    std::vector<IrsRas> const& rs = Rasters();
    IrsEncoderSpecJpeg const spec;
    int64_t bytes = 0;
    size_t i = 0;
    for (auto _ : state) {
        IrsRasConst const enc = IrsCreateEncodedJpeg(rs[i++ % Tiles], spec, nullptr);
        IgcSmartPointer<IgcBufBase> const s =
            static_cast<IrsBuf_Jpeg const*>(enc.bufRawConst())->dataWithTables(nullptr);
        bytes += s->count();
        benchmark::DoNotOptimize(s->bufConst());
    }
    Rate(state, bytes);
}

void BM_TurboWriteScanlines(benchmark::State& state)
{
    auto const& px = Pixels();
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    c.image_width = T;
    c.image_height = T;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 75, TRUE);
    // One output block large enough for any tile, reused.
    unsigned long const cap = 1ul << 20;
    unsigned char* out = static_cast<unsigned char*>(std::malloc(cap));
    unsigned long size = 0;
    int64_t bytes = 0;
    size_t i = 0;
    JSAMPROW rows[16];
    for (auto _ : state) {
        size = cap;
        jpeg_mem_dest(&c, &out, &size);
        jpeg_start_compress(&c, TRUE);
        JSAMPLE const* tile = px[i++ % Tiles].data();
        while (c.next_scanline < c.image_height) {
            for (int r = 0; r < 16; ++r)
                rows[r] = const_cast<JSAMPLE*>(tile) + size_t(c.next_scanline + JDIMENSION(r)) * T * 3;
            jpeg_write_scanlines(&c, rows, 16);
        }
        jpeg_finish_compress(&c);
        bytes += int64_t(size);
        benchmark::DoNotOptimize(out);
    }
    jpeg_destroy_compress(&c);
    std::free(out);
    Rate(state, bytes);
}

void BM_MemcpyTile(benchmark::State& state)
{
    auto const& px = Pixels();
    std::vector<JSAMPLE> dst(size_t(T) * T * 3);
    size_t i = 0;
    for (auto _ : state) {
        std::memcpy(dst.data(), px[i++ % Tiles].data(), dst.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    Rate(state, int64_t(dst.size()) * int64_t(state.iterations()));
}

}  // namespace

BENCHMARK(BM_IrsCreateEncodedJpeg);
BENCHMARK(BM_TurboWriteScanlines);
BENCHMARK(BM_MemcpyTile);
