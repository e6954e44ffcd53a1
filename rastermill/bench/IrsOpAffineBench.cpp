// Affine resampling of a 4096 x 4096 image, one thread: every filter on
// 8-bit, 16-bit, DS228 and double samples (3 components; DS228 CMYK has 4:
// the time per pixel grows with the components, so the others add little
// but minutes), for the identity, a 30 degree rotation about the centre and
// a 0.7 reduction, once into the whole destination and once tile by tile
// (128 x 128 handles on the same destination). The source is noise over the union of the
// destinations' preimages, so the resampler reads it in place (the padding
// path is not timed). Items are destination pixels.
//
// BM_AffineRows8: the 8-bit rows on one thread and on all, a whole
// destination per iteration in bands of rows, each band 128 x 128 tiles as
// the image graph asks for them, beside memcpy of the same bytes (the source
// pixels read, the destination written): bilinear scaling by 0.9 and by 1.8
// (the rows along the axes) and the 30 degree turn (pixel by pixel) for
// grey, RGB, CMYK and DS228 CMYK; the windowed filters at 0.9 and Lanczos2
// for the turn.
//
// BM_AffineTableBuild times the first build of a filter's tables; it means
// something only as the first benchmark of its process (run it alone with
// --benchmark_filter).
//
// With RM_HAVE_VIPS (IrsOpVipsPeerBench) vips_affine on the same 8-bit RGB
// pixels with one worker thread is the reference for the rotation: nearest,
// bilinear, and bicubic beside the engine's filters on the same turn (that
// program registers only those rows of the engine's: the sweep and the row
// benchmarks are IrsBench's). vips writes the rotated image's bounding box;
// its items are its own output pixels.

#include "IgcBenchThreads.h"

#include "Irs/IrsCreate.h"
#include "Irs/IrsRas.h"
#include "IrsOp/IrsOpAffine.h"

#if RM_HAVE_VIPS
#include <vips/vips.h>
#endif

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 4096;
constexpr int kTile = 128;

IgcRect Square(int n) { return IgcRect(IgcXY(0, 0), IgcXY(n, n)); }

enum Geometry { Identity, Rotate30, Scale07 };

IgcMat3x2 Matrix(Geometry g)
{
    switch (g) {
    case Identity: return IgcMat3x2();
    case Rotate30: {
        double const c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
        // About the centre: (x, y) -> (x c - y s, x s + y c), centre kept.
        double const h = kSide / 2.0;
        return IgcMat3x2(c, s, -s, c, h - (h * c - h * s), h - (h * s + h * c));
    }
    default: return IgcMat3x2(0.7, 0, 0, 0.7, 0, 0);
    }
}

IgcRect DstRect(Geometry g) { return g == Scale07 ? Square(int(std::lround(kSide * 0.7))) : Square(kSide); }

// Noise of the pixel type over every source pixel the three geometries read
// with the widest filter. One type is kept at a time (the double sources
// are large); benchmarks of one type are registered together.
IrsRasConst const& Source(Irs::PixelTypeId pt)
{
    static Irs::PixelTypeId held = Irs::NoPixelTypeId;
    static IrsRas ras;
    if (held == pt)
        return ras;
    ras = IrsRas();
    IgcRect r = Square(kSide);
    for (Geometry g : {Identity, Rotate30, Scale07}) {
        IgcRect const b = IrsOpAffinePreimageBounds(Irs::Lanczos3, DstRect(g), Matrix(g));
        r = IgcRect(IgcXY(std::min(r.mn().x, b.mn().x), std::min(r.mn().y, b.mn().y)),
                    IgcXY(std::max(r.mx().x, b.mx().x), std::max(r.mx().y, b.mx().y)));
    }
    IrsPixelType const t(pt);
    ras = IrsCreateNormal(IrsSpec(t, r, 1.0), false, false, nullptr);
    IgcRect const br = IgcRect::FromCorners(r.mn() + ras.offset(), r.mx() + ras.offset());
    uint64_t x = 0x2545F4914F6CDD1Du;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    int const n = t.numComps();
    int64_t const w = r.width(), h = r.height();
    auto fill = [&](auto acc, auto value) {
        acc->access(ras.bufRawConst(), br, br.mn());
        for (int64_t j = 0; j < h; ++j)
            for (int64_t i = 0; i < w; ++i)
                for (int k = 0; k < n; ++k)
                    acc->ptr()[j * acc->incs().y + i * acc->incs().x + k] = value(next());
        acc->unaccess();
    };
    switch (t.datatype()) {
    case IgcDtBit8Id: {
        IrsTAccessR<IgcDtBit8Id> a;
        bool const ds = t.map() == Irs::DS228;
        fill(&a, [ds](uint64_t v) { return IgcUChar(ds ? 28 + (v >> 24) % 201 : v >> 24); });
        break;
    }
    case IgcDtBit16Id: {
        IrsTAccessR<IgcDtBit16Id> a;
        fill(&a, [](uint64_t v) { return IgcUShort(v >> 16); });
        break;
    }
    default: {
        IrsTAccessR<IgcDtDoubleId> a;
        fill(&a, [](uint64_t v) { return double(v >> 11) / double(uint64_t(1) << 53); });
        break;
    }
    }
    held = pt;
    return ras;
}

void BM_Affine(benchmark::State& state, Irs::FilterId f, Irs::PixelTypeId pt, Geometry g, bool tiles)
{
    IrsRasConst const& src = Source(pt);
    IgcRect const dr = DstRect(g);
    IrsRas const dst = IrsCreateNormal(IrsSpec(IrsPixelType(pt), dr, 1.0), false, false, nullptr);
    IgcMat3x2 const m = Matrix(g);
    std::vector<IrsRas> parts;
    if (tiles) {
        for (int y = 0; y < dr.mx().y; y += kTile)
            for (int x = 0; x < dr.mx().x; x += kTile) {
                IrsRas t = dst;
                t.rect(IgcRect(IgcXY(x, y), IgcXY(std::min(x + kTile, dr.mx().x), std::min(y + kTile, dr.mx().y))));
                parts.push_back(t);
            }
    } else {
        parts.push_back(dst);
    }
    IrsAffine(dst, f, m, src);  // tables and destination pages made before timing
    for (auto _ : state)
        for (IrsRas const& p : parts)
            IrsAffine(p, f, m, src);
    state.SetItemsProcessed(state.iterations() * dr.width() * dr.height());
}

struct Type {
    Irs::PixelTypeId id;
    char const* name;
};

int RegisterAll()
{
#if RM_HAVE_VIPS
    // The rows vips_affine is compared with.
    Type const types[] = {{Irs::RGB, "Normal8_n3"}};
    char const* const geometries[] = {"identity", "rot30", "scale0.7"};
    bool const wanted[] = {false, true, false};
    bool const tileCases[] = {false};
#else
    Type const types[] = {
        {Irs::RGB, "Normal8_n3"},
        {Irs::RGB16, "Normal16_n3"},
        {Irs::CMYK228, "DS228_n4"},
        {Irs::RGBD, "Double_n3"},
    };
    char const* const geometries[] = {"identity", "rot30", "scale0.7"};
    bool const wanted[] = {true, true, true};
    bool const tileCases[] = {false, true};
#endif
    struct Filter {
        Irs::FilterId id;
        char const* name;
    } const filters[] = {{Irs::FourierBox, "FourierBox"},
                         {Irs::Bilinear, "Bilinear"},
                         {Irs::Biquadric, "Biquadric"},
                         {Irs::Lanczos2, "Lanczos2"},
                         {Irs::Lanczos3, "Lanczos3"}};
    for (Type const& t : types)
        for (Filter const& f : filters)
            for (int g = 0; g < 3; ++g)
                for (bool tiles : tileCases) {
                    if (!wanted[g])
                        continue;
                    std::string const name = std::string("BM_Affine/") + f.name + "/" + t.name + "/" +
                                             geometries[g] + (tiles ? "/tiles128" : "/whole");
                    benchmark::RegisterBenchmark(name.c_str(), BM_Affine, f.id, t.id, Geometry(g), tiles)
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime();
                }
    return 0;
}
int const registered = RegisterAll();

void BM_AffineRows8(benchmark::State& state, int threads, Irs::FilterId f, Irs::PixelTypeId pt, IgcMat3x2 const& m,
                    IgcRect const& dr)
{
    IrsRasConst const& src = Source(pt);
    IrsRas const dst = IrsCreateNormal(IrsSpec(IrsPixelType(pt), dr, 1.0), false, false, nullptr);
    IrsAffine(dst, f, m, src);  // tables and destination pages made before timing
    int64_t const px = int64_t(dr.width()) * dr.height(), n = IrsPixelType(pt).numComps();
    // The source pixels a scale reads are about those of the destination
    // over the scale's area.
    double const area = std::fabs(m.a * m.d - m.b * m.c);
    int64_t const srcBytes = int64_t(double(px) * double(n) / area);
    auto op = [&](int i, int nb) {
        IgcRect const band = IgcBenchBand(dr, i, nb);
        for (int y = band.mn().y; y < band.mx().y; y += kTile)
            for (int x = band.mn().x; x < band.mx().x; x += kTile) {
                IrsRas t = dst;
                t.rect(IgcRect(IgcXY(x, y), IgcXY(std::min(x + kTile, band.mx().x), std::min(y + kTile, band.mx().y))));
                IrsAffine(t, f, m, src);
            }
    };
    IgcBenchWhole(state, threads, {px, srcBytes, px * n}, op);
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(px) * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

int RegisterRows8()
{
#if RM_HAVE_VIPS
    return 0;
#endif
    IgcMat3x2 const s09(0.9, 0, 0, 0.9, 0, 0);
    IgcRect const d09 = Square(int(kSide * 0.9));
    struct Case {
        char const* name;
        Irs::FilterId f;
        Irs::PixelTypeId pt;
        IgcMat3x2 m;
        IgcRect dr;
    } const cases[] = {
        {"Bilinear/Normal8_n3/scale0.9", Irs::Bilinear, Irs::RGB, s09, d09},
        {"Bilinear/Normal8_n1/scale0.9", Irs::Bilinear, Irs::BW, s09, d09},
        {"Bilinear/Normal8_n1/rot30", Irs::Bilinear, Irs::BW, Matrix(Rotate30), Square(kSide)},
        {"Bilinear/DS228_n4/scale0.9", Irs::Bilinear, Irs::CMYK228, s09, d09},
        {"Bilinear/DS228_n4/rot30", Irs::Bilinear, Irs::CMYK228, Matrix(Rotate30), Square(kSide)},
        {"Bilinear/Normal8_n3/scale1.8", Irs::Bilinear, Irs::RGB, IgcMat3x2(1.8, 0, 0, 1.8, 0, 0), Square(kSide)},
        {"Bilinear/Normal8_n3/rot30", Irs::Bilinear, Irs::RGB, Matrix(Rotate30), Square(kSide)},
        {"Biquadric/Normal8_n3/scale0.9", Irs::Biquadric, Irs::RGB, s09, d09},
        {"Lanczos2/Normal8_n3/scale0.9", Irs::Lanczos2, Irs::RGB, s09, d09},
        {"Bilinear/Normal8_n4/rot30", Irs::Bilinear, Irs::CMYK, Matrix(Rotate30), Square(kSide)},
        {"Lanczos2/Normal8_n4/rot30", Irs::Lanczos2, Irs::CMYK, Matrix(Rotate30), Square(kSide)},
        {"Lanczos3/Normal8_n3/scale0.9", Irs::Lanczos3, Irs::RGB, s09, d09},
    };
    for (Case const& k : cases)
        IgcBenchRegisterWhole(std::string("BM_AffineRows8/") + k.name,
                              [k](benchmark::State& st, int n) { BM_AffineRows8(st, n, k.f, k.pt, k.m, k.dr); });
    return 0;
}
int const registeredRows8 = RegisterRows8();

// The first build of a filter's tables, timed once.
void BM_AffineTableBuild(benchmark::State& state, Irs::FilterId f)
{
    if (IrsKernelGroup::BuildCount(f) != 0) {
        state.SkipWithError("tables already built in this process: run this benchmark alone");
        for (auto _ : state) {
        }
        return;
    }
    for (auto _ : state) {
        auto const t0 = std::chrono::steady_clock::now();
        IrsKernelGroup const g(f);
        benchmark::DoNotOptimize(g.ki);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}
BENCHMARK_CAPTURE(BM_AffineTableBuild, Lanczos3, Irs::Lanczos3)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AffineTableBuild, Lanczos2, Irs::Lanczos2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AffineTableBuild, Biquadric, Irs::Biquadric)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

#if RM_HAVE_VIPS
// The 4096 x 4096 8-bit RGB noise, the middle of the engine's RGB source.
std::vector<unsigned char>& VipsBytes()
{
    static std::vector<unsigned char> bytes = [] {
        IrsRasConst const& s = Source(Irs::RGB);
        std::vector<unsigned char> b(size_t(kSide) * kSide * 3);
        IrsTAccessConst<IgcDtBit8Id> acc;
        IgcRect const r = IgcRect::FromCorners(Square(kSide).mn() + s.offset(), Square(kSide).mx() + s.offset());
        acc.access(s.bufRawConst(), r, r.mn());
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                for (int k = 0; k < 3; ++k)
                    b[(size_t(y) * kSide + x) * 3 + k] =
                        acc.ptr()[std::ptrdiff_t(y) * acc.incs().y + std::ptrdiff_t(x) * acc.incs().x + k];
        acc.unaccess();
        return b;
    }();
    return bytes;
}

void BM_VipsAffineRot30(benchmark::State& state, char const* interpolator)
{
    static bool const ready = [] {
        VIPS_INIT("IrsOpAffineBench");
        vips_cache_set_max(0);
        return true;
    }();
    (void)ready;
    vips_concurrency_set(1);
    std::vector<unsigned char>& bytes = VipsBytes();
    double const c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    int64_t pixels = 0;
    for (auto _ : state) {
        VipsImage* in = vips_image_new_from_memory(bytes.data(), bytes.size(), kSide, kSide, 3, VIPS_FORMAT_UCHAR);
        VipsInterpolate* interp = vips_interpolate_new(interpolator);
        VipsImage* out = nullptr;
        if (vips_affine(in, &out, c, -s, s, c, "interpolate", interp, NULL) != 0)
            state.SkipWithError(vips_error_buffer());
        size_t size = 0;
        void* mem = out ? vips_image_write_to_memory(out, &size) : nullptr;
        if (out)
            pixels += int64_t(out->Xsize) * out->Ysize;
        g_free(mem);
        if (out)
            g_object_unref(out);
        g_object_unref(interp);
        g_object_unref(in);
    }
    state.SetItemsProcessed(pixels);
}
BENCHMARK_CAPTURE(BM_VipsAffineRot30, nearest, "nearest")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_VipsAffineRot30, bilinear, "bilinear")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_VipsAffineRot30, bicubic, "bicubic")->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
