// The GIF reader from memory: the screen and image descriptors, then the LZW
// data strip by strip to the end of the image, from the reader and from a
// copy made after the first strip.

#include "FuzzKit.h"

#include "IgcFf/IgcFfGif.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    RmFuzz::Start();
    IgcSmartPointer<RmFuzz::MemFile> const f = RmFuzz::MemFile::Make(data, size);
    RmFuzz::Run([&] {
        if (!IgcFfGif::QuickFormatTest(IgcSmartPointer<IgcFileRaw>(f.get())))
            return;
        IgcFfGifDecompressor g(IgcSmartPointer<IgcFileRaw>(f.get()), {});
        IgcXY const d = g.dim();
        if (d.x <= 0 || d.y <= 0 || int64_t(d.x) * d.y > RmFuzz::MaxPixels)
            return;
        g.stripRows = 16;
        int const strips = (d.y + 15) / 16;
        g.readStripRas();
        IgcFfGifDecompressor copy(g);
        for (int i = 1; i < strips; ++i)
            g.readStripRas();
        RmFuzz::Run([&] {
            for (int i = 1; i < strips; ++i)
                copy.readStripRas();
        });
    });
    return 0;
}
