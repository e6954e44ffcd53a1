// The TIFF library from memory: the header and the directory chain (lenient
// and strict), then every strip or tile of the first directories and their
// sub-directories, raw and decoded, into buffers sized as a caller sizes them.

#include "FuzzKit.h"

#include "IgcTiff/IgcTiff.h"
#include "IgcTiff/IgcTiffDir.h"

#include <algorithm>
#include <vector>

namespace {

// A caller refuses to make a buffer for a strip or tile larger than this.
constexpr int64_t BufferCap = int64_t(1) << 20;

void Touch(IgcTiffDir* d)
{
    std::vector<unsigned char> buf;
    bool const tiled = d->isTiled();
    int64_t const size = tiled ? d->tileSize() : d->stripSize();
    if (size <= 0 || size > BufferCap)
        return;
    buf.assign(size_t(size), 0);
    int64_t const n = std::min<int64_t>(tiled ? d->numberOfTiles() : d->numberOfStrips(), 64);
    for (int k = 0; k < n; ++k) {
        if (tiled) {
            RmFuzz::Run([&] { d->readEncodedTile(k, buf.data(), int(size)); });
            RmFuzz::Run([&] { d->readRawTile(k, buf.data(), int(size), 0); });
        } else {
            RmFuzz::Run([&] { d->readEncodedStrip(k, buf.data(), int(size)); });
            RmFuzz::Run([&] { d->readRawStrip(k, buf.data(), int(size)); });
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    RmFuzz::Start();
    for (bool lenient : {false, true}) {
        IgcSmartPointer<RmFuzz::MemFile> const f = RmFuzz::MemFile::Make(data, size);
        RmFuzz::Run([&] {
            IgcSmartPointer<IgcTiff> const t = IgcTiff::Create(IgcSmartPointer<IgcFileRaw>(f.get()), 0, lenient);
            for (unsigned i = 0; i < t->numDirs() && i < 8; ++i) {
                Touch(t->dir(i));
                for (unsigned k = 1; k <= 4 && t->dir(i, k); ++k)
                    Touch(t->dir(i, k));
            }
        });
    }
    return 0;
}
