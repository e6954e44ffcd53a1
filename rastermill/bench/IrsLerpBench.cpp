// The blend by a fraction (IrsLerp) on 4096 x 2048 rasters, 8-bit and 16-bit
// RGB and 8-bit RGB with an alpha plane, at the weight of a 0.9 scale
// (0.8) and at a weight whose shares no fixed-point factor rounds alike (the
// table path), on one thread and on all, a band of rows each, beside memcpy
// of the same bytes (two sources read, one destination written).

#include "IgcBenchThreads.h"

#include "Irs/IrsCreate.h"
#include "Irs/IrsLerp.h"
#include "Irs/IrsRas.h"

#include <cstdint>
#include <string>

namespace {

constexpr int kW = 4096, kH = 2048;

IrsRas Noise(Irs::PixelTypeId pt, bool alpha, uint64_t seed)
{
    IgcRect const r(IgcXY(0, 0), IgcXY(kW, kH));
    IrsRas ras = IrsCreateNormal(IrsSpec(IrsPixelType(pt), r, 1.0), alpha, false, nullptr);
    uint64_t x = seed;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    IgcRect const br = IgcRect::FromCorners(r.mn() + ras.offset(), r.mx() + ras.offset());
    int const n = IrsPixelType(pt).numComps();
    auto fill = [&](auto& acc, bool plane, int comps, auto value) {
        acc.access(ras.bufRawConst(), br, br.mn());
        for (int64_t j = 0; j < kH; ++j)
            for (int64_t i = 0; i < kW; ++i)
                for (int k = 0; k < comps; ++k)
                    acc.ptr()[j * acc.incs().y + i * acc.incs().x + k] = value(next());
        acc.unaccess();
        (void)plane;
    };
    if (IrsPixelType(pt).datatype() == IgcDtBit16Id) {
        IrsTAccessR<IgcDtBit16Id> a;
        fill(a, false, n, [](uint64_t v) { return IgcUShort(v >> 16); });
    } else {
        IrsTAccessR<IgcDtBit8Id> a;
        fill(a, false, n, [](uint64_t v) { return IgcUChar(v >> 24); });
        if (alpha) {
            IrsTAccessR<IgcDtBit8Id> aa(true, false, true);
            fill(aa, true, 1, [](uint64_t v) { return IgcUChar(v >> 24); });
        }
    }
    return ras;
}

void BM_Lerp(benchmark::State& state, int threads, Irs::PixelTypeId pt, bool alpha, double t)
{
    IrsRas const a = Noise(pt, alpha, 0x2545F4914F6CDD1Du);
    IrsRas const b = Noise(pt, alpha, 0x9E3779B97F4A7C15u);
    IrsRas const d = Noise(pt, alpha, 1);
    int64_t const px = int64_t(kW) * kH;
    int64_t const bytes = px * IrsPixelType(pt).numComps() * (IrsPixelType(pt).datatype() == IgcDtBit16Id ? 2 : 1) +
                          (alpha ? px : 0);
    IgcRect const whole(IgcXY(0, 0), IgcXY(kW, kH));
    auto op = [&](int i, int n) {
        IgcRect const band = IgcBenchBand(whole, i, n);
        IrsRas dd = d;
        IrsRasConst aa = a, bb = b;
        dd.rect(band);
        aa.rect(band);
        bb.rect(band);
        IrsLerp(dd, aa, t, bb);
    };
    IgcBenchWhole(state, threads, {px, 2 * bytes, bytes}, op);
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(px) * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

int RegisterAll()
{
    struct Case {
        char const* name;
        Irs::PixelTypeId pt;
        bool alpha;
        double t;
    } const cases[] = {
        {"RGB8/t0.8", Irs::RGB, false, 0.8},
        {"RGB8/t100.5of255_table", Irs::RGB, false, 100.5 / 255.0},
        {"RGB8_alpha/t0.8", Irs::RGB, true, 0.8},
        {"RGB16/t0.8", Irs::RGB16, false, 0.8},
    };
    for (Case const& c : cases)
        IgcBenchRegisterWhole(std::string("BM_Lerp/") + c.name,
                              [c](benchmark::State& s, int n) { BM_Lerp(s, n, c.pt, c.alpha, c.t); });
    return 0;
}
int const registered = RegisterAll();

}  // namespace
