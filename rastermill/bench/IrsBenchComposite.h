#pragma once
// The whole-image composite of the benchmarks: a 4096 x 4096 premultiplied
// RGB image with an alpha plane laid over an opaque RGB image into a third
// RGB raster, through IrsMatte. Shared by the engine's own table and the
// side-by-side run against libvips, so both time the same operation.

#include "IgcBenchThreads.h"

#include "Irs/IrsCreate.h"
#include "Irs/IrsMatte.h"

#include <cstdint>
#include <random>

class IrsBenchComposite {
public:
    static constexpr int kSize = 4096;

    // Made on first use, kept until the process ends.
    static IrsBenchComposite& Get()
    {
        static IrsBenchComposite images;
        return images;
    }

    static IgcRect Whole() { return IgcRect(IgcXY(0, 0), IgcXY(kSize, kSize)); }

    // Bytes read (base, overlay colour, overlay alpha) and written, per image.
    static IgcBenchSize Size()
    {
        int64_t const px = int64_t(kSize) * kSize;
        return {px, px * 7, px * 3};
    }

    // Band i of n of out = over OVER base.
    void band(int i, int n) const
    {
        IgcRect const r = IgcBenchBand(Whole(), i, n);
        IrsRas d = out;
        d.rect(r);
        IrsMatte(d, Cut(base, r), IrsRasConst(), IrsRasConst(), Cut(over, r));
    }

    IrsRas base, over, out;

private:
    IrsBenchComposite()
    {
        IgcRect const r = Whole();
        IgcSmartPointer<IgcAllocator> const heap;
        base = IrsCreateNormal(IrsSpec(Irs::RGB, r, 1.0), false, false, heap);
        over = IrsCreateNormal(IrsSpec(Irs::RGB, r, 1.0), true, false, heap);
        out = IrsCreateNormal(IrsSpec(Irs::RGB, r, 1.0), false, false, heap);
        std::mt19937 rng(5);
        IrsTAccessR<IgcDtBit8Id> b, o, oa(true, false, true), d;
        b.access(base.bufRawConst(), r, r.mn());
        o.access(over.bufRawConst(), r, r.mn());
        oa.access(over.bufRawConst(), r, r.mn());
        d.access(out.bufRawConst(), r, r.mn());
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                std::ptrdiff_t const p = std::ptrdiff_t(x) * b.incs().x + std::ptrdiff_t(y) * b.incs().y;
                std::ptrdiff_t const q = std::ptrdiff_t(x) * o.incs().x + std::ptrdiff_t(y) * o.incs().y;
                std::ptrdiff_t const qa = std::ptrdiff_t(x) * oa.incs().x + std::ptrdiff_t(y) * oa.incs().y;
                std::ptrdiff_t const pd = std::ptrdiff_t(x) * d.incs().x + std::ptrdiff_t(y) * d.incs().y;
                uint8_t const alpha = uint8_t(rng());
                oa.ptr()[qa] = alpha;
                for (int k = 0; k < 3; ++k) {
                    b.ptr()[p + k] = uint8_t(rng());
                    o.ptr()[q + k] = uint8_t(rng() % (alpha + 1u));
                    d.ptr()[pd + k] = 0;  // the pages are there before timing
                }
            }
        d.unaccess();
        oa.unaccess();
        o.unaccess();
        b.unaccess();
    }

    static IrsRasConst Cut(IrsRasConst h, IgcRect const& r)
    {
        h.rect(r);
        return h;
    }
};
