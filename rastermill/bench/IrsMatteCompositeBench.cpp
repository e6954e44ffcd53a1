// A whole composite through IrsMatte: a 4096 x 4096 premultiplied RGB image
// with an alpha plane laid over an opaque RGB image into a third RGB raster,
// on one thread and on every hardware thread, the image split into tiles
// that the threads take in turn. The speed reference is
// `vips composite2 base overlay out over` on images of the same size, timed
// outside this program (VIPS_CONCURRENCY=1 for one thread).

#include <benchmark/benchmark.h>

#include "Irs/IrsCreate.h"
#include "Irs/IrsMatte.h"

#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int kSize = 4096;
constexpr int kTile = 256;

struct Images {
    IrsRas base, over, out;

    Images()
    {
        IgcRect const r(IgcXY(0, 0), IgcXY(kSize, kSize));
        IgcSmartPointer<IgcAllocator> const heap;
        base = IrsCreateNormal(IrsSpec(Irs::RGB, r, 1.0), false, false, heap);
        over = IrsCreateNormal(IrsSpec(Irs::RGB, r, 1.0), true, false, heap);
        out = IrsCreateNormal(IrsSpec(Irs::RGB, r, 1.0), false, false, heap);
        std::mt19937 rng(5);
        IrsTAccessR<IgcDtBit8Id> b, o, oa(true, false, true);
        b.access(base.bufRawConst(), r, r.mn());
        o.access(over.bufRawConst(), r, r.mn());
        oa.access(over.bufRawConst(), r, r.mn());
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                std::ptrdiff_t const p = std::ptrdiff_t(x) * b.incs().x + std::ptrdiff_t(y) * b.incs().y;
                std::ptrdiff_t const q = std::ptrdiff_t(x) * o.incs().x + std::ptrdiff_t(y) * o.incs().y;
                std::ptrdiff_t const qa = std::ptrdiff_t(x) * oa.incs().x + std::ptrdiff_t(y) * oa.incs().y;
                uint8_t const alpha = uint8_t(rng());
                oa.ptr()[qa] = alpha;
                for (int k = 0; k < 3; ++k) {
                    b.ptr()[p + k] = uint8_t(rng());
                    o.ptr()[q + k] = uint8_t(rng() % (alpha + 1u));
                }
            }
        oa.unaccess();
        o.unaccess();
        b.unaccess();
    }
};

Images& Shared()
{
    static Images images;
    return images;
}

IrsRasConst Cut(IrsRasConst h, IgcRect const& r)
{
    h.rect(r);
    return h;
}

void Composite(benchmark::State& state)
{
    Images& im = Shared();
    int const threads = int(state.range(0)) > 0 ? int(state.range(0)) : int(std::thread::hardware_concurrency());
    constexpr int tilesPerRow = kSize / kTile;
    for (auto _ : state) {
        std::atomic<int> next{0};
        auto work = [&] {
            for (int t; (t = next.fetch_add(1, std::memory_order_relaxed)) < tilesPerRow * tilesPerRow;) {
                IgcXY const mn((t % tilesPerRow) * kTile, (t / tilesPerRow) * kTile);
                IgcRect const r(mn, mn + IgcXY(kTile, kTile));
                IrsRas d = im.out;
                d.rect(r);
                IrsMatte(d, Cut(im.base, r), IrsRasConst(), IrsRasConst(), Cut(im.over, r));
            }
        };
        std::vector<std::thread> pool;
        for (int i = 1; i < threads; ++i)
            pool.emplace_back(work);
        work();
        for (std::thread& th : pool)
            th.join();
    }
    state.counters["threads"] = threads;
    state.SetItemsProcessed(state.iterations() * int64_t(kSize) * kSize);
}

}  // namespace

// 0: every hardware thread.
BENCHMARK(Composite)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
