// The JPEG reader from memory and from an open file (whole image and a
// thumbnail-sized decode): strips until the image is out, and a copy of the
// reader made after the first strip read to its end too.

#include "FuzzKit.h"

#include "JpegFile/IgcFfJpegDecompressor.h"

#include <functional>
#include <memory>

namespace {

constexpr int MaxStrips = 64;

void Exercise(std::function<IgcFfJpegDecompressor*()> const& open)
{
    std::unique_ptr<IgcFfJpegDecompressor> d;
    RmFuzz::Run([&] { d.reset(open()); });
    if (!d)
        return;
    if (int64_t(d->dim().x) * d->dim().y > RmFuzz::MaxPixels)
        return;
    std::unique_ptr<IgcFfJpegDecompressor> copy;
    RmFuzz::Run([&] {
        for (int i = 0; i < MaxStrips && d->readStripRas().hasBuf(); ++i)
            if (i == 0)
                copy.reset(new IgcFfJpegDecompressor(*d));
    });
    RmFuzz::Run([&] {
        for (int i = 0; copy && i < MaxStrips && copy->readStripRas().hasBuf(); ++i) {
        }
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    RmFuzz::Start();
    Exercise([&] { return new IgcFfJpegDecompressor(RmFuzz::Buf(data, size), {}, 0, JCS_UNKNOWN, JCS_UNKNOWN); });
    for (IgcXY thumb : {IgcXY(0, 0), IgcXY(9, 9)})
        Exercise([&] {
            return new IgcFfJpegDecompressor(IgcSmartPointer<IgcFileRaw>(RmFuzz::MemFile::Make(data, size).get()), {},
                                             0, thumb);
        });
    return 0;
}
