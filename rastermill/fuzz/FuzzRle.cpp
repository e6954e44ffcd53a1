// The run-length readers of BMP (RLE4 and RLE8, or any BMP the input is) and
// PCX from memory: strips from the top, then one out of order, then the
// first again (both keep per-row decoder states).

#include "FuzzKit.h"

#include "IgcFf/IgcFfBmp.h"
#include "IgcFf/IgcFfPcx.h"

#include <algorithm>

#if defined(RM_FUZZ_BMP) == defined(RM_FUZZ_PCX)
#error "the build names the reader (RM_FUZZ_BMP or RM_FUZZ_PCX)"
#endif

namespace {

template <class R, class Read>
void Strips(R& r, Read&& read)
{
    IgcXY const d = r.dim();
    if (d.x <= 0 || d.y <= 0 || int64_t(d.x) * d.y > RmFuzz::MaxPixels)
        return;
    int const step = 16;
    for (int y = 0; y < d.y; y += step)
        RmFuzz::Run([&] { read(IgcExtent(y, std::min(d.y, y + step))); });
    RmFuzz::Run([&] { read(IgcExtent(d.y / 2, std::min(d.y, d.y / 2 + 3))); });
    RmFuzz::Run([&] { read(IgcExtent(0, std::min(d.y, step))); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    RmFuzz::Start();
    IgcSmartPointer<RmFuzz::MemFile> const f = RmFuzz::MemFile::Make(data, size);
    RmFuzz::Run([&] {
        IgcSmartPointer<IgcFileRaw> const raw(f.get());
#if defined(RM_FUZZ_BMP)
        if (!IgcFfBmp::QuickFormatTest(raw))
            return;
        IgcFfBmp r;
        r.open(f.get(), nullptr);
        Strips(r, [&](IgcExtent rows) { (void)r.readStripRas(rows); });
#else
        if (!IgcFfPcx::QuickFormatTest(raw))
            return;
        IgcFfPcx r;
        r.open(f.get(), nullptr);
        Strips(r, [&](IgcExtent rows) { (void)r.readStrip(rows); });
#endif
    });
    return 0;
}
