// Matte kernels: Mpixel/s of the common members on rows of 4096 pixels, a
// plain composite (b over a by b's alpha) and one matte, 8 and 16 bits, 3
// and 4 interleaved components (8 bits also 1) with the alpha in a plane of
// its own, into a separate destination and in place. pixman's OVER on
// a8r8g8b8 rows of the same length (and OVER through an a8 mask for the
// matte) is the speed reference, when it was found at configure time.

#include "IgcBenchThreads.h"

#include "Irs/IrsMatteKernels.h"

#if RM_HAVE_PIXMAN
#include <pixman.h>
#endif

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kWidth = 4096;

IrsMatteFunc ColorMember(std::string_view name)
{
    for (int s = 0; s < IrsMatteTables::kColorSlots; ++s)
        if (IrsMatteTables::ColorName(s) == name)
            return IrsMatteTables::Color(s);
    return nullptr;
}

// Premultiplied b (no component above its alpha), random a and matte.
template <class T>
struct Rows {
    std::vector<T> a, b, d, ba, m;

    Rows(int nc, uint32_t max)
        : a(std::size_t(kWidth) * nc), b(a.size()), d(a.size()), ba(kWidth), m(kWidth)
    {
        std::mt19937 rng(42);
        std::uniform_int_distribution<uint32_t> any(0, max);
        for (int i = 0; i < kWidth; ++i) {
            ba[i] = T(any(rng));
            m[i] = T(any(rng));
            for (int c = 0; c < nc; ++c) {
                a[std::size_t(i) * nc + c] = T(any(rng));
                b[std::size_t(i) * nc + c] = T(std::uniform_int_distribution<uint32_t>(0, ba[i])(rng));
            }
        }
    }
};

template <class T>
void Matte(benchmark::State& state, char const* name, int nc, bool inPlace)
{
    IrsMatteFunc const f = ColorMember(name);
    if (!f) {
        state.SkipWithError("no such member");
        return;
    }
    Rows<T> r(nc, sizeof(T) == 1 ? 255 : 65535);
    IrsMatteS s;
    s.rect = IgcRect::FromCorners({0, 0}, {kWidth, 1});
    s.nComps = nc;
    s.a = {r.a.data(), 0, nc, 0, 0};
    s.b = {r.b.data(), 0, nc, 0, 0};
    s.ba = {r.ba.data(), 0, 1, 0, 0};
    s.m1 = {r.m.data(), 0, 1, 0, 0};
    s.dst = inPlace ? s.a : IrsMatteOperand{r.d.data(), 0, nc, 0, 0};
    // In place the row changes every pass; the work does not, as no member
    // branches on a sample.
    for (auto _ : state) {
        f(s);
        benchmark::DoNotOptimize(r.a.data());
        benchmark::DoNotOptimize(r.d.data());
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel/s"] = benchmark::Counter(double(kWidth) * 1e-6 * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

void Matte8(benchmark::State& state, char const* name, int nc, bool inPlace)
{
    Matte<uint8_t>(state, name, nc, inPlace);
}
void Matte16(benchmark::State& state, char const* name, int nc, bool inPlace)
{
    Matte<uint16_t>(state, name, nc, inPlace);
}

BENCHMARK_CAPTURE(Matte8, IrsM__dR_aR_m0_bR_baR_8_c1, "IrsM__dR_aR_m0_bR_baR_8", 1, false);
BENCHMARK_CAPTURE(Matte8, IrsM__dR_aR_mR_bR_baR_8_c1, "IrsM__dR_aR_mR_bR_baR_8", 1, false);
BENCHMARK_CAPTURE(Matte8, IrsM__dR_aR_m0_bR_baR_8_c4, "IrsM__dR_aR_m0_bR_baR_8", 4, false);
BENCHMARK_CAPTURE(Matte8, IrsM__dR_aR_m0_bR_baR_8_c4_inplace, "IrsM__dR_aR_m0_bR_baR_8", 4, true);
BENCHMARK_CAPTURE(Matte8, IrsM__dR_aR_m0_bR_baR_8_c3, "IrsM__dR_aR_m0_bR_baR_8", 3, false);
BENCHMARK_CAPTURE(Matte8, IrsM__dR_aR_m0_bR_baR_8_c3_inplace, "IrsM__dR_aR_m0_bR_baR_8", 3, true);
BENCHMARK_CAPTURE(Matte8, IrsM__dR_aR_mR_bR_baR_8_c4, "IrsM__dR_aR_mR_bR_baR_8", 4, false);
BENCHMARK_CAPTURE(Matte8, IrsM__dR_aR_mR_bR_baR_8_c3, "IrsM__dR_aR_mR_bR_baR_8", 3, false);
BENCHMARK_CAPTURE(Matte16, IrsM__dR_aR_m0_bR_baR_16_c4, "IrsM__dR_aR_m0_bR_baR_16", 4, false);
BENCHMARK_CAPTURE(Matte16, IrsM__dR_aR_m0_bR_baR_16_c4_inplace, "IrsM__dR_aR_m0_bR_baR_16", 4, true);
BENCHMARK_CAPTURE(Matte16, IrsM__dR_aR_m0_bR_baR_16_c3, "IrsM__dR_aR_m0_bR_baR_16", 3, false);
BENCHMARK_CAPTURE(Matte16, IrsM__dR_aR_mR_bR_baR_16_c4, "IrsM__dR_aR_mR_bR_baR_16", 4, false);
BENCHMARK_CAPTURE(Matte16, IrsM__dR_aR_mR_bR_baR_16_c3, "IrsM__dR_aR_mR_bR_baR_16", 3, false);

#if RM_HAVE_PIXMAN
// Premultiplied a8r8g8b8 source over a destination row, optionally through
// an a8 mask, as the reference for the 8-bit members.
void PixmanOver(benchmark::State& state, bool masked)
{
    std::mt19937 rng(42);
    std::uniform_int_distribution<uint32_t> any(0, 255);
    std::vector<uint32_t> src(kWidth), dst(kWidth), dst0(kWidth);
    std::vector<uint8_t> mask(kWidth + 4);
    for (int i = 0; i < kWidth; ++i) {
        uint32_t const alpha = any(rng);
        std::uniform_int_distribution<uint32_t> under(0, alpha);
        src[i] = alpha << 24 | under(rng) << 16 | under(rng) << 8 | under(rng);
        dst0[i] = any(rng) << 24 | any(rng) << 16 | any(rng) << 8 | any(rng);
        mask[i] = uint8_t(any(rng));
    }
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, 1, src.data(), kWidth * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, 1, dst.data(), kWidth * 4);
    pixman_image_t* m =
        masked ? pixman_image_create_bits(PIXMAN_a8, kWidth, 1, reinterpret_cast<uint32_t*>(mask.data()), kWidth + 4)
               : nullptr;
    dst = dst0;
    // pixman skips runs of clear and copies runs of opaque source pixels; the
    // source stays the same, so every pass does the same work.
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, s, m, d, 0, 0, 0, 0, 0, 0, kWidth, 1);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel/s"] = benchmark::Counter(double(kWidth) * 1e-6 * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    if (m)
        pixman_image_unref(m);
    pixman_image_unref(d);
    pixman_image_unref(s);
}
BENCHMARK_CAPTURE(PixmanOver, a8r8g8b8, false);
BENCHMARK_CAPTURE(PixmanOver, a8r8g8b8_mask_a8, true);
#endif

// ---- The same 8-bit members over a whole 4096 x 4096 image per iteration,
// on one thread and on all, each thread taking a band of rows, beside memcpy
// of the same bytes (the rows above stay in cache; these do not).

constexpr int kSide = 4096;

// One set of planes, sized for four components and shared by the cases.
struct Planes8 {
    std::vector<uint8_t> a, b, d, ba, m;

    Planes8() : a(std::size_t(kSide) * kSide * 4), b(a.size()), d(a.size()), ba(a.size() / 4), m(ba.size())
    {
        uint64_t x = 0x9E3779B97F4A7C15u;
        auto next = [&x] {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            return x;
        };
        for (std::size_t i = 0; i < ba.size(); ++i) {
            uint64_t const r = next();
            ba[i] = uint8_t(r);
            m[i] = uint8_t(r >> 8);
            for (int c = 0; c < 4; ++c) {
                a[i * 4 + c] = uint8_t(r >> (16 + 8 * c));
                b[i * 4 + c] = uint8_t((r >> (48 + 4 * c) & 255) % (ba[i] + 1u));
            }
        }
    }
};

void Matte8Whole(benchmark::State& state, int threads, char const* name, int nc, bool matte)
{
    IrsMatteFunc const f = ColorMember(name);
    if (!f) {
        state.SkipWithError("no such member");
        return;
    }
    static Planes8 p;
    int64_t const px = int64_t(kSide) * kSide;
    IgcBenchSize const size{px, px * (2 * nc + 1 + (matte ? 1 : 0)), px * nc};
    IgcBenchWhole(state, threads, size, [&](int i, int n) {
        IgcRect const r = IgcBenchBand(IgcRect(IgcXY(0, 0), IgcXY(kSide, kSide)), i, n);
        std::size_t const at = std::size_t(r.mn().y) * kSide;
        int32_t const row = kSide * nc;
        IrsMatteS s;
        s.rect = IgcRect::FromCorners({0, 0}, {kSide, r.mx().y - r.mn().y});
        s.nComps = nc;
        s.a = {p.a.data() + at * nc, 0, nc, row, 0};
        s.b = {p.b.data() + at * nc, 0, nc, row, 0};
        s.ba = {p.ba.data() + at, 0, 1, kSide, 0};
        s.m1 = {p.m.data() + at, 0, 1, kSide, 0};
        s.dst = {p.d.data() + at * nc, 0, nc, row, 0};
        f(s);
    });
}

struct WholeRegistrar {
    WholeRegistrar()
    {
        for (char const* m : {"m0", "mR"})
            for (int nc : {4, 3, 1}) {
                std::string const name = std::string("IrsM__dR_aR_") + m + "_bR_baR_8";
                bool const matte = m[1] == 'R';
                IgcBenchRegisterWhole("Matte8Whole/" + name + "_c" + std::to_string(nc),
                                      [name, nc, matte](benchmark::State& s, int threads) {
                                          Matte8Whole(s, threads, name.c_str(), nc, matte);
                                      });
            }
    }
} const wholeRegistrar;

}  // namespace
