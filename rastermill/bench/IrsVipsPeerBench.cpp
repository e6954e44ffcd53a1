// The engine beside libvips, in one process, on the same pixels: each
// iteration runs the engine's operation (the timed row), then libvips's
// counterpart and memcpy of the same bytes on as many threads (untimed,
// measured alone), so that the contenders alternate through the same load.
// Operations with a real counterpart only:
//   Composite     IrsMatte, premultiplied RGB + alpha plane over opaque RGB;
//                 vips_composite2 OVER, premultiplied, RGBA over RGB, the
//                 result's three colour bands written out.
//   RGB_to_RGB16  x * 257; vips_maplut through a table of x * 257 (the same
//                 result), and vips_cast with shift (x * 256: not the same).
//   Copy_RGB8     IrsRas::copyFrom; vips_copy.
//   Invert_RGB8   the inverting copy, 255 - x; vips_invert.
// vips images wrap memory (vips_image_new_from_memory) for input and output,
// so no file is read or written and no output page is new while timing;
// vips_concurrency_set gives it the same thread count, and the operation
// cache is off. Linked only into this program, only when libvips was found.

#include "IrsBenchComposite.h"

#include "Irs/IrsModule.h"
#include "Irs/IrsRas.h"

#include <vips/vips.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kSide = IrsBenchComposite::kSize;
constexpr int64_t kPixels = int64_t(kSide) * kSide;

void VipsReady()
{
    static bool const ready = [] {
        if (VIPS_INIT("IrsVipsPeerBench")) {
            std::fprintf(stderr, "libvips: %s\n", vips_error_buffer());
            std::exit(1);
        }
        vips_cache_set_max(0);
        Irs_Grab();
        return true;
    }();
    (void)ready;
}

// A packed image over memory that stays ours; sRGB, so that composite does
// no colour conversion of its own.
VipsImage* Wrap(void* data, int bands, VipsBandFormat format)
{
    std::size_t const bytes = std::size_t(kPixels) * bands * (format == VIPS_FORMAT_USHORT ? 2 : 1);
    VipsImage* raw = vips_image_new_from_memory(data, bytes, kSide, kSide, bands, format);
    VipsImage* out = nullptr;
    vips_copy(raw, &out, "interpretation",
              format == VIPS_FORMAT_USHORT ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB, nullptr);
    g_object_unref(raw);
    return out;
}

// Builds a pipeline (a function returning 0 and a new image, as vips's
// operations do) and writes it into `out`.
template <class Build>
bool Write(Build const& build, void* out, int bands, VipsBandFormat format)
{
    VipsImage* r = nullptr;
    if (build(&r) != 0)
        return false;
    std::size_t const bytes = std::size_t(kPixels) * bands * (format == VIPS_FORMAT_USHORT ? 2 : 1);
    VipsImage* d = vips_image_new_from_memory(out, bytes, kSide, kSide, bands, format);
    bool const ok = vips_image_write(r, d) == 0;
    g_object_unref(d);
    g_object_unref(r);
    return ok;
}

// The samples of an engine raster (its colour or its alpha), packed.
template <IgcDataTypeId D, class T>
std::vector<T> Pack(IrsRasConst const& r, int comps, bool alpha = false)
{
    std::vector<T> v(std::size_t(kPixels) * comps);
    IrsTAccessConst<D> acc(false, alpha);
    acc.access(r.bufRawConst(), r.rect(), r.rect().mn());
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            for (int k = 0; k < comps; ++k)
                v[(std::size_t(y) * kSide + x) * comps + k] =
                    T(acc.ptr()[std::ptrdiff_t(y) * acc.incs().y + std::ptrdiff_t(x) * acc.incs().x + k]);
    acc.unaccess();
    return v;
}

// How far vips's result is from the engine's: the largest sample difference
// and the share of samples that differ, as counters of the row.
template <class T>
void Compare(benchmark::State& state, std::string const& tag, std::vector<T> const& ours, std::vector<T> const& vips)
{
    int max = 0;
    int64_t differ = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        int const d = std::abs(int(ours[i]) - int(vips[i]));
        max = std::max(max, d);
        differ += d != 0;
    }
    state.counters[tag + "_maxdiff"] = max;
    state.counters[tag + "_differ"] = double(differ) / double(ours.size());
}

IrsRas Normal(Irs::PixelTypeId pt)
{
    return IrsCreateNormal(IrsSpec(IrsPixelType(pt), IgcRect(IgcXY(0, 0), IgcXY(kSide, kSide)), 1.0), false, false,
                           nullptr);
}

// An 8-bit RGB source of noise.
IrsRas const& Source()
{
    static IrsRas const r = [] {
        IrsRas s = Normal(Irs::RGB);
        IrsTAccessR<IgcDtBit8Id> acc;
        acc.access(s.bufRawConst(), s.rect(), s.rect().mn());
        uint64_t x = 0x2545F4914F6CDD1Du;
        for (int y = 0; y < kSide; ++y)
            for (int i = 0; i < kSide; ++i) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                IgcUChar* p = acc.ptr() + std::ptrdiff_t(y) * acc.incs().y + std::ptrdiff_t(i) * acc.incs().x;
                p[0] = IgcUChar(x);
                p[1] = IgcUChar(x >> 8);
                p[2] = IgcUChar(x >> 16);
            }
        acc.unaccess();
        return s;
    }();
    return r;
}

// A destination of the type, every sample written once so that no page is
// new while timing.
template <IgcDataTypeId D>
IrsRas Destination(Irs::PixelTypeId pt)
{
    IrsRas d = Normal(pt);
    IrsTAccessR<D> acc;
    acc.access(d.bufRawConst(), d.rect(), d.rect().mn());
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            for (int k = 0; k < 3; ++k)
                acc.ptr()[std::ptrdiff_t(y) * acc.incs().y + std::ptrdiff_t(x) * acc.incs().x + k] = 0;
    acc.unaccess();
    return d;
}

// The source packed for vips, and that as an sRGB image.
VipsImage* SourceImage()
{
    static std::vector<uint8_t> packed = Pack<IgcDtBit8Id, uint8_t>(Source(), 3);
    static VipsImage* const image = Wrap(packed.data(), 3, VIPS_FORMAT_UCHAR);
    return image;
}

// One of vips's pipelines: it builds a new image (0 on success, as vips's
// operations return) that is written into `out`, packed.
template <class T>
struct Peer {
    std::string tag;
    std::function<int(VipsImage**)> build;
    int bands;
    std::vector<T> out = std::vector<T>(std::size_t(kPixels) * bands);
};

// One row: `ours` (band i of n) is the timed operation, `result` packs its
// output for the comparison; each peer then runs on as many vips threads.
// speed_ours/<tag> is the peer's time / ours (above 1: ours is faster).
template <class T, class Op>
void Row(benchmark::State& state, int threads, IgcBenchSize const& size, Op const& ours,
         std::function<std::vector<T>()> const& result, std::vector<Peer<T>>& peers)
{
    VipsReady();
    vips_concurrency_set(threads);
    VipsBandFormat const format = sizeof(T) == 1 ? VIPS_FORMAT_UCHAR : VIPS_FORMAT_USHORT;
    IgcBenchPool::Get().run(threads, ours);
    std::vector<T> const mine = result();
    std::vector<std::function<void()>> runs;
    for (Peer<T>& p : peers) {
        if (!Write(p.build, p.out.data(), p.bands, format)) {
            state.SkipWithError(vips_error_buffer());
            return;
        }
        Compare(state, p.tag, mine, p.out);
        runs.push_back([&p, format] { Write(p.build, p.out.data(), p.bands, format); });
    }
    IgcBenchTimes const t = IgcBenchWhole(state, threads, size, ours, runs);
    for (std::size_t k = 0; k < peers.size(); ++k)
        if (t.op > 0)
            state.counters["speed_ours/" + peers[k].tag] = t.others[k] / t.op;
}

void Composite(benchmark::State& state, int threads)
{
    VipsReady();
    IrsBenchComposite const& im = IrsBenchComposite::Get();
    // vips's copies of the same pixels: RGB, and RGBA with the alpha plane
    // interleaved (libvips has no separate alpha plane).
    static std::vector<uint8_t> base = Pack<IgcDtBit8Id, uint8_t>(im.base, 3);
    static std::vector<uint8_t> over = [&] {
        std::vector<uint8_t> const c = Pack<IgcDtBit8Id, uint8_t>(im.over, 3);
        std::vector<uint8_t> const a = Pack<IgcDtBit8Id, uint8_t>(im.over, 1, true);
        std::vector<uint8_t> v(std::size_t(kPixels) * 4);
        for (std::size_t i = 0; i < std::size_t(kPixels); ++i) {
            for (int k = 0; k < 3; ++k)
                v[i * 4 + k] = c[i * 3 + k];
            v[i * 4 + 3] = a[i];
        }
        return v;
    }();
    static VipsImage* const vb = Wrap(base.data(), 3, VIPS_FORMAT_UCHAR);
    static VipsImage* const vo = Wrap(over.data(), 4, VIPS_FORMAT_UCHAR);
    std::vector<Peer<uint8_t>> peers;
    peers.push_back({"vips",
                     [](VipsImage** r) {
                         VipsImage* c = nullptr;
                         if (vips_composite2(vb, vo, &c, VIPS_BLEND_MODE_OVER, "premultiplied", TRUE, nullptr))
                             return -1;
                         int const e = vips_extract_band(c, r, 0, "n", 3, nullptr);
                         g_object_unref(c);
                         return e;
                     },
                     3});
    Row<uint8_t>(
        state, threads, IrsBenchComposite::Size(), [&](int i, int n) { im.band(i, n); },
        [&] { return Pack<IgcDtBit8Id, uint8_t>(im.out, 3); }, peers);
}

void RGBToRGB16(benchmark::State& state, int threads)
{
    VipsReady();
    static IrsRas const dst = Destination<IgcDtBit16Id>(Irs::RGB16);
    static std::vector<uint16_t> table = [] {
        std::vector<uint16_t> t(256);
        for (int i = 0; i < 256; ++i)
            t[i] = uint16_t(i * 257);
        return t;
    }();
    static VipsImage* const lut = vips_image_new_from_memory(table.data(), 512, 256, 1, 1, VIPS_FORMAT_USHORT);
    VipsImage* const in = SourceImage();
    std::vector<Peer<uint16_t>> peers;
    peers.push_back({"vips_maplut", [in](VipsImage** r) { return vips_maplut(in, r, lut, nullptr); }, 3});
    peers.push_back({"vips_cast_shift",
                     [in](VipsImage** r) { return vips_cast(in, r, VIPS_FORMAT_USHORT, "shift", TRUE, nullptr); },
                     3});
    Row<uint16_t>(
        state, threads, {kPixels, kPixels * 3, kPixels * 6},
        [&](int i, int n) {
            IrsRas band = dst;
            band.rect(IgcBenchBand(dst.rect(), i, n));
            band.convertFrom(Source(), Irs::DitherNearest);
        },
        [&] { return Pack<IgcDtBit16Id, uint16_t>(dst, 3); }, peers);
}

// The plain and the inverting copy of 8-bit RGB.
void Copy(benchmark::State& state, int threads, bool invert)
{
    VipsReady();
    static IrsRas const plain = Destination<IgcDtBit8Id>(Irs::RGB),
                        inverted = Destination<IgcDtBit8Id>(Irs::RGB);
    IrsRas const& dst = invert ? inverted : plain;
    VipsImage* const in = SourceImage();
    std::vector<Peer<uint8_t>> peers;
    if (invert)
        peers.push_back({"vips", [in](VipsImage** r) { return vips_invert(in, r, nullptr); }, 3});
    else
        peers.push_back({"vips", [in](VipsImage** r) { return vips_copy(in, r, nullptr); }, 3});
    Row<uint8_t>(
        state, threads, {kPixels, kPixels * 3, kPixels * 3},
        [&](int i, int n) {
            IrsRas band = dst;
            band.rect(IgcBenchBand(dst.rect(), i, n));
            if (invert)
                band.copyFromRaw_noAlpha_(Source(), true);
            else
                band.copyFrom(Source());
        },
        [&] { return Pack<IgcDtBit8Id, uint8_t>(dst, 3); }, peers);
}

struct Registrar {
    Registrar()
    {
        benchmark::AddCustomContext("speed_ours/X", "X's wall time per image / ours (above 1: ours is faster)");
        benchmark::AddCustomContext("X_maxdiff, X_differ",
                                    "largest sample difference of X's result from ours, share of samples differing");
        benchmark::AddCustomContext("vips_cast_shift", "x << 8 = x * 256, not the engine's x * 257: differs by design");
        benchmark::AddCustomContext("vips composite", "computes in float, RGBA over RGB; ours in integers, alpha plane");
        IgcBenchRegisterWhole("Peer_Composite", Composite);
        IgcBenchRegisterWhole("Peer_RGB_to_RGB16", RGBToRGB16);
        IgcBenchRegisterWhole("Peer_Copy_RGB8", [](benchmark::State& s, int n) { Copy(s, n, false); });
        IgcBenchRegisterWhole("Peer_Invert_RGB8", [](benchmark::State& s, int n) { Copy(s, n, true); });
    }
} const registrar;

}  // namespace
