// The EPS reader from memory: the header and comments, then every strip of
// the image data (binary, hex, ASCII85 or JPEG), from the reader and from a
// copy of it.

#include "FuzzKit.h"

#include "IgcFfEps/IgcFfEpsReader.h"

#include <memory>

namespace {

void ReadAll(IgcFfEpsReader_& r)
{
    for (int i = 0; i < 4096 && r.readStripRas(IgcSmartPointer<IgcAllocator>()).hasBuf(); ++i) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    RmFuzz::Start();
    for (int window : {64, 4096})
        RmFuzz::Run([&] {
            auto r = std::make_unique<IgcFfEpsReader_>(
                IgcSmartPointer<IgcFileRaw>(RmFuzz::MemFile::Make(data, size).get()), 0, window);
            r->stripRows = 16;
            IgcFfEpsReader_ copy(*r);
            RmFuzz::Run([&] { ReadAll(*r); });
            RmFuzz::Run([&] { ReadAll(copy); });
        });
    return 0;
}
