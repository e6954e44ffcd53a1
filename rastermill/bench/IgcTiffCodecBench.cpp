// The TIFF codecs on a 4000 x 3000 RGB image held in memory: decoding and
// encoding of LZW (with and without the predictor), PackBits and Deflate,
// beside a memcpy of the same decoded bytes; Group 3 and Group 4 on a
// bilevel text page of 4960 x 7016 (A4 at 600 dpi), beside its memcpy. With RM_TIFF_BENCH_DIR set the
// encoded files are left there, so that libtiff's tiffcp can be timed on
// the same bytes from outside.

#include <benchmark/benchmark.h>

#include "IgcFfBenchKit.h"
#include "IgcTiff/IgcTiff.h"
#include "IgcTiff/IgcTiffDir.h"
#include "IgcTiff/IgcTiffModule.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using IgcFfBenchKit::MemFile;

// A synthetic image is made once, encoded strip by strip through IgcTiff into a MemFile, and the
// encoded bytes are cached by scheme. The decode benchmarks read that cached file back into one
// buffer and compare it with the source once timing is over; the encode benchmarks build a whole
// new file in each iteration and use the cached one for the label. The bilevel half follows the
// same path with its own page, cache and label. Images and caches are function statics and the
// maps have no lock, so the benchmarks are registered to run on one thread.
constexpr int W = 4000, H = 3000, Rows = 8;

// A photograph-like image: smooth gradients with a little noise.
std::vector<unsigned char> const& Source()
{
    // Built on the first call and kept until exit, so callers may hold the reference. The fixed
    // seed gives the same pixels in each run, which keeps ratios and timings comparable.
    static std::vector<unsigned char> const img = [] {
        std::vector<unsigned char> v(size_t(W) * H * 3);
        uint32_t seed = 1;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Unsigned arithmetic wraps modulo 2^32, as this generator needs. From seed 1 the
                // first step gives 1103527590; shifted right by 16 that is 16838, whose low two
                // bits make the noise 2, so the first pixel is (2, 2, 0). The lowest bits of the
                // seed itself would repeat after a few steps.
                seed = seed * 1103515245u + 12345u;
                int const noise = int((seed >> 16) & 3);
                unsigned char* p = v.data() + (size_t(y) * W + size_t(x)) * 3;
                // Red peaks at 3999 / 16 + 3 = 252 and does not wrap. Green reaches 6998 / 24 + 3
                // = 294, so the mask wraps it and leaves a sharp edge across the gradient. Blue
                // carries no noise.
                p[0] = static_cast<unsigned char>((x / 16 + noise) & 0xFF);
                p[1] = static_cast<unsigned char>(((x + y) / 24 + noise) & 0xFF);
                p[2] = static_cast<unsigned char>((y / 12) & 0xFF);
            }
        return v;
    }();
    return img;
}

// JPEG (7) too, YCbCr 2 x 2 with shared tables and RGB: its second value
// is the PhotometricInterpretation.
struct Scheme {
    unsigned compression, predictor;
};

bool IsJpeg(Scheme s)
{
    return s.compression == 7;
}

// JPEG's YCbCr 2 x 2 blocks are 16 rows high.
int RowsOf(Scheme s)
{
    // Describe, Encode and BM_TiffDecode must agree on the strip height, because they compute
    // offsets into the image from it; all three take it from here.
    return IsJpeg(s) ? 16 : Rows;
}

void Describe(IgcTiffDir* d, Scheme s)
{
    uint32_t const bits[3] = {8, 8, 8};
    d->imageWidth_.set(W);
    d->imageLength_.set(H);
    d->bitsPerSample_.setArray(3, bits);
    d->samplesPerPixel_.set(3);
    // Photometric 2 is RGB and 6 is YCbCr. For JPEG the value comes from the scheme's second
    // field, which holds no predictor there.
    d->photometric_.set(IsJpeg(s) ? s.predictor : 2);
    d->compression_.set(s.compression);
    // libtiff knows no Predictor in JPEG files.
    if (!IsJpeg(s))
        d->predictor_.set(s.predictor);
    // 1 means interleaved samples, the R, G, B order in which Source lays out its bytes.
    d->planarConfig_.set(1);
    d->rowsPerStrip_.set(uint32_t(RowsOf(s)));
    if (IsJpeg(s) && s.predictor == 6) {
        uint32_t const sub[2] = {2, 2};
        d->ycbcrSubsampling_.setArray(2, sub);
    }
}

// Encodes the whole image into a new file in memory.
IgcSmartPointer<MemFile> Encode(Scheme s)
{
    IgcSmartPointer<MemFile> m(new MemFile);
    IgcSmartPointer<IgcTiff> const t = IgcTiff::Create(m, 0, false);
    IgcTiffDir* d = t->append();
    Describe(d, s);
    std::vector<unsigned char> const& src = Source();
    int const row = W * 3, per = RowsOf(s);
    // The last strip may be short. With 16 rows a strip, strip 187 starts at row 2992 and has 8
    // rows left; with 8 rows a strip, 3000 divides evenly into 375 full strips.
    for (int strip = 0; strip * per < H; ++strip) {
        int const rows = std::min(per, H - strip * per);
        // The cast drops const from an image that later benchmarks and the decode check share, so
        // the call must leave the samples unchanged.
        d->writeEncodedStrip(strip, const_cast<unsigned char*>(src.data()) + size_t(strip) * per * row, rows * row);
    }
    t->flush();
    return m;
}

// The returned reference stays valid while further schemes are added, since std::map does not move
// its elements. Both callers grab the TIFF module before they come here, as a first call encodes.
std::string const& Encoded(Scheme s)
{
    static std::map<std::pair<unsigned, unsigned>, std::string> files;
    // A new key starts as an empty string, which serves as the mark for not yet encoded.
    auto& f = files[{s.compression, s.predictor}];
    if (f.empty()) {
        f = Encode(s)->bytes;
        // The file is written only when the scheme is first encoded. LZW with the predictor, for
        // example, goes to ours_5_2.tif.
        if (char const* dir = std::getenv("RM_TIFF_BENCH_DIR")) {
            std::ofstream out(std::string(dir) + "/ours_" + std::to_string(s.compression) + "_" +
                                  std::to_string(s.predictor) + ".tif",
                              std::ios::binary);
            out.write(f.data(), std::streamsize(f.size()));
        }
    }
    return f;
}

Scheme SchemeOf(benchmark::State const& st)
{
    return {unsigned(st.range(0)), unsigned(st.range(1))};
}

void Label(benchmark::State& st, std::string const& file)
{
    static char const* const names[] = {"LZW", "LZW+pred2", "PackBits", "Deflate", "JPEG YCbCr", "JPEG RGB"};
    Scheme const s = SchemeOf(st);
    // Any compression not named here falls through to the JPEG labels, so a new entry in Schemes
    // needs its own branch and name.
    int const k = s.compression == 5       ? (s.predictor == 2 ? 1 : 0)
                  : s.compression == 32773 ? 2
                  : s.compression == 8     ? 3
                                           : (s.predictor == 6 ? 4 : 5);
    // The ratio is encoded size over decoded size, headers and tags included, so smaller is
    // better. to_string gives six decimals and substr cuts, not rounds: 0.512789 becomes 0.512.
    st.SetLabel(std::string(names[k]) + " ratio " +
                std::to_string(double(file.size()) / double(Source().size())).substr(0, 5));
    // Decoded bytes are counted whatever the scheme, which makes the rates directly comparable
    // with the memcpy.
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(Source().size()));
}

// Mean absolute difference of two images: JPEG decodes near its source.
double MeanError(std::vector<unsigned char> const& a, std::vector<unsigned char> const& b)
{
    // Walks the length of a, so b must be at least as long. Differences of 0, 2 and 4 give a mean
    // of 2.
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return a.empty() ? 0 : sum / double(a.size());
}

void BM_TiffDecode(benchmark::State& st)
{
    IgcTiff_Grab();
    // A first call encodes the image here, before the timed loop.
    std::string const& file = Encoded(SchemeOf(st));
    IgcSmartPointer<IgcTiff> const t = IgcTiff::Create(IgcFfBenchKit::Over(file), 0, false);
    IgcTiffDir* d = t->dir(0);
    std::vector<unsigned char> out(Source().size());
    int const row = W * 3, per = RowsOf(SchemeOf(st));
    int64_t const strips = d->numberOfStrips();
    for (auto _ : st) {
        for (int64_t s = 0; s < strips; ++s) {
            int const rows = std::min<int>(per, H - int(s) * per);
            d->readEncodedStrip(int(s), out.data() + size_t(s) * per * row, rows * row);
        }
        benchmark::DoNotOptimize(out.data());
    }
    // The lossless schemes must match byte for byte, while JPEG may be off by 4 levels on average.
    // The check sees the output of the last iteration and is not timed.
    if (IsJpeg(SchemeOf(st)) ? MeanError(out, Source()) > 4.0 : out != Source())
        st.SkipWithError("decoded image differs");
    Label(st, file);
    IgcTiff_Drop();
}

void BM_TiffEncode(benchmark::State& st)
{
    IgcTiff_Grab();
    std::string const& file = Encoded(SchemeOf(st));
    // An iteration covers the new MemFile, the tags, all strips and the flush, not the codec
    // alone.
    for (auto _ : st)
        benchmark::DoNotOptimize(Encode(SchemeOf(st))->bytes.size());
    Label(st, file);
    IgcTiff_Drop();
}

// The limit: the decoded bytes copied once.
void BM_TiffMemcpy(benchmark::State& st)
{
    // Asking for the size also builds the source, which keeps its construction out of the timing.
    std::vector<unsigned char> out(Source().size());
    for (auto _ : st) {
        std::memcpy(out.data(), Source().data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(Source().size()));
}

// ------------------------------------------------ bilevel page, CCITT

constexpr int FaxW = 4960, FaxH = 7016, FaxRows = 128, FaxRowBytes = (FaxW + 7) / 8;

// A text page: margins, lines of glyphs made of stems, bars and bowls.
std::vector<unsigned char> const& FaxPage()
{
    static std::vector<unsigned char> const img = [] {
        std::vector<unsigned char> v(size_t(FaxRowBytes) * FaxH, 0);
        // Sets the pixels from x0 up to but not including x1. The highest bit is the leftmost
        // pixel: x = 10 falls in byte 1 with mask 0x20. The OR lets strokes of one glyph cross.
        auto span = [&](int x0, int x1, int y) {
            for (int x = x0; x < x1; ++x)
                v[size_t(y) * FaxRowBytes + size_t(x >> 3)] |= static_cast<unsigned char>(0x80u >> (x & 7));
        };
        uint32_t seed = 5;
        auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
        // Lines start every 100 rows from 400 to 6500. Glyphs are at most 65 rows high, so lines
        // never touch and the bottom margin stays white.
        for (int top = 400; top + 80 < FaxH - 400; top += 100) {
            for (int x = 400; x + 60 < FaxW - 400;) {
                if (next() % 7 == 0) {  // a space
                    x += 40;
                    continue;
                }
                // Widths run from 30 to 53 and heights from 56 to 65. Even a diagonal stroke,
                // which can pass the width by 6 pixels, stays within the 60 columns the loop
                // condition reserves.
                int const gw = 30 + int(next() % 24), gh = 56 + int(next() % 10);
                // The low four bits choose the strokes independently. If all four are clear the
                // glyph is blank but still takes up its width.
                unsigned const shape = next();
                for (int y = top; y < top + gh; ++y) {
                    if (shape & 1)
                        span(x, x + 7, y);
                    // Bars 6 rows thick at the top and the middle: for a height of 60, rows 0 to 5
                    // and 30 to 35. An odd height adds a one-row bar at the bottom, as 57 / 2 = 28
                    // and row 56 is again a multiple.
                    if ((shape & 2) && ((y - top) % (gh / 2) < 6))
                        span(x, x + gw, y);
                    if (shape & 4)
                        span(x + gw - 7, x + gw, y);
                    if (shape & 8) {
                        // Moves from the left edge to the right over the glyph's height; 30 rows
                        // down a glyph 40 wide and 60 high, d is x + 20.
                        int const d = x + (y - top) * gw / gh;
                        span(d, d + 7, y);
                    }
                }
                x += gw + 10;
            }
        }
        return v;
    }();
    return img;
}

IgcSmartPointer<MemFile> EncodeFax(unsigned compression, unsigned t4)
{
    IgcSmartPointer<MemFile> m(new MemFile);
    IgcSmartPointer<IgcTiff> const t = IgcTiff::Create(m, 0, false);
    IgcTiffDir* d = t->append();
    uint32_t const one = 1;
    d->imageWidth_.set(FaxW);
    d->imageLength_.set(FaxH);
    d->bitsPerSample_.setArray(1, &one);
    d->samplesPerPixel_.set(1);
    // 0 means that zero bits are white, matching FaxPage, which starts all zero and sets bits for
    // ink.
    d->photometric_.set(0);
    d->compression_.set(compression);
    // Zero is the tag's default and is left out. Bit 0 selects two-dimensional Group 3 coding.
    if (t4)
        d->t4Options_.set(t4);
    d->yResolution_.set(600);
    d->xResolution_.set(600);
    d->resolutionUnit_.set(2);
    d->rowsPerStrip_.set(FaxRows);
    std::vector<unsigned char> const& src = FaxPage();
    // 7016 rows make 55 strips; the last starts at row 6912 and has 104 rows.
    for (int strip = 0; strip * FaxRows < FaxH; ++strip) {
        int const rows = std::min(FaxRows, FaxH - strip * FaxRows);
        d->writeEncodedStrip(strip, const_cast<unsigned char*>(src.data()) + size_t(strip) * FaxRows * FaxRowBytes,
                             rows * FaxRowBytes);
    }
    t->flush();
    return m;
}

// Works as Encoded does, with a cache of its own keyed by compression and T4 options.
std::string const& FaxEncoded(unsigned compression, unsigned t4)
{
    static std::map<std::pair<unsigned, unsigned>, std::string> files;
    auto& f = files[{compression, t4}];
    if (f.empty()) {
        f = EncodeFax(compression, t4)->bytes;
        if (char const* dir = std::getenv("RM_TIFF_BENCH_DIR")) {
            std::ofstream out(std::string(dir) + "/ours_fax_" + std::to_string(compression) + "_" +
                                  std::to_string(t4) + ".tif",
                              std::ios::binary);
            out.write(f.data(), std::streamsize(f.size()));
        }
    }
    return f;
}

void FaxLabel(benchmark::State& st, std::string const& file)
{
    unsigned const c = unsigned(st.range(0)), t4 = unsigned(st.range(1));
    std::string const name = c == 4 ? "G4" : t4 & 1 ? "G3 2D" : "G3 1D";
    st.SetLabel(name + " ratio " + std::to_string(double(file.size()) / double(FaxPage().size())).substr(0, 5));
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(FaxPage().size()));
}

void BM_FaxDecode(benchmark::State& st)
{
    IgcTiff_Grab();
    std::string const& file = FaxEncoded(unsigned(st.range(0)), unsigned(st.range(1)));
    IgcSmartPointer<IgcTiff> const t = IgcTiff::Create(IgcFfBenchKit::Over(file), 0, false);
    IgcTiffDir* d = t->dir(0);
    std::vector<unsigned char> out(FaxPage().size());
    int64_t const strips = d->numberOfStrips();
    for (auto _ : st) {
        for (int64_t s = 0; s < strips; ++s) {
            int const rows = std::min<int>(FaxRows, FaxH - int(s) * FaxRows);
            d->readEncodedStrip(int(s), out.data() + size_t(s) * FaxRows * FaxRowBytes, rows * FaxRowBytes);
        }
        benchmark::DoNotOptimize(out.data());
    }
    // CCITT coding is lossless, so the whole page must match. 4960 pixels fill exactly 620 bytes,
    // which leaves no padding bits that could differ.
    if (out != FaxPage())
        st.SkipWithError("decoded page differs");
    FaxLabel(st, file);
    IgcTiff_Drop();
}

void BM_FaxEncode(benchmark::State& st)
{
    IgcTiff_Grab();
    std::string const& file = FaxEncoded(unsigned(st.range(0)), unsigned(st.range(1)));
    for (auto _ : st)
        benchmark::DoNotOptimize(EncodeFax(unsigned(st.range(0)), unsigned(st.range(1)))->bytes.size());
    FaxLabel(st, file);
    IgcTiff_Drop();
}

void BM_FaxMemcpy(benchmark::State& st)
{
    std::vector<unsigned char> out(FaxPage().size());
    for (auto _ : st) {
        std::memcpy(out.data(), FaxPage().data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(FaxPage().size()));
}

void FaxSchemes(benchmark::internal::Benchmark* b)
{
    // Each pair is compression and T4 options: Group 3 one-dimensional, Group 3 two-dimensional,
    // Group 4.
    b->Args({3, 0})->Args({3, 1})->Args({4, 0})->Unit(benchmark::kMillisecond);
}

void Schemes(benchmark::internal::Benchmark* b)
{
    // Each pair is compression and predictor, except for compression 7, where the second value is
    // the photometric.
    b->Args({5, 1})->Args({5, 2})->Args({32773, 1})->Args({8, 1})->Args({7, 6})->Args({7, 2});
    b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_TiffMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffDecode)->Apply(Schemes);
BENCHMARK(BM_TiffEncode)->Apply(Schemes);
BENCHMARK(BM_FaxMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaxDecode)->Apply(FaxSchemes);
BENCHMARK(BM_FaxEncode)->Apply(FaxSchemes);
