// One format through the opening path: the input written to a file, opened
// as that format (its quick test, then its constructor), an anchor over it,
// and every tile computed on the scheduler at full and at half scale (half
// scale from the file's own level or reduced from full scale).

#include "FuzzKit.h"

#include "Igc/IgcBag.h"
#include "Igc/IgcKey.h"
#include "IgcFf/IgcFf_Types.h"
#include "IgcWork/IgcPurger.h"
#include "IgcWork/IgcWaiter.h"
#include "IgcWork/IgcWork.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfTile.h"
#include "ImfCore/ImfTileAddr.h"
#include "ImfFile/ImfAnchor_File.h"
#include "ImfFile/ImfFile.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#ifndef RM_FUZZ_FORMAT
#error "the build names the format (RM_FUZZ_FORMAT)"
#endif

namespace {

void ReadTiles(ImfAnchor_File& anchor, double scale)
{
    IgcRect const r = ImfFile::ScaledRect(anchor.fileRaw()->rect(1.0), scale);
    IgcXY const d = anchor.tileDim(scale);
    if (d.x <= 0 || d.y <= 0)
        return;
    IgcPri const pri = IgcWork::Make(3, 1000);
    for (int ty = 0; int64_t(ty) * d.y < r.mx().y; ++ty)
        for (int tx = 0; int64_t(tx) * d.x < r.mx().x; ++tx) {
            ImfTileAddr const a(ImfTileAddrSpatial(scale, IgcUnitSquare(tx, ty), d), &anchor,
                                anchor.renderPixelType(), ImfTileAddr::Encoding(anchor.tileEncoding(scale)));
            IgcSmartPointer<ImfTile> const t = a.findCreate();
            if (!t)
                continue;
            IgcWaiter w(t.get());
            (void)w.wait(pri);
        }
}

// Lets go of the cached tiles, so that one input's results never serve the next.
void PurgeAll()
{
    IgcPurger_Static& p = ThePurger();
    double const old = p.kMemMax();
    p.kMemMax(-1.0);
    p.maybePurge();
    p.kMemMax(old);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    RmFuzz::Start();
    // A fresh name per input: the open-file registry may still hold the last.
    static unsigned serial = 0;
    std::string const path = "/tmp/rmfuzz-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    RmFuzz::Run([&] {
        IgcSmartPointer<IgcFileRaw> raw = IgcFileRaw::FindCreate(IgcFilePath(path.c_str()), IgcIo::ReadOnly);
        IgcSmartPointer<IgcBag> const bag = IgcBag::Create(nullptr);
        bag->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_ImageFileFormat), int(IgcFf_Types::RM_FUZZ_FORMAT)));
        ImfFile::Ptr file = ImfFile::Open(raw, bag.get());
        raw = nullptr;
        IgcRect const r = file->rect(1.0);
        if (int64_t(r.width()) * r.height() > RmFuzz::MaxPixels)
            return;
        ImfAnchor_File::Ptr const anchor = ImfAnchor_File::Create(file.get());
        file = nullptr;
        anchor->doSpeculativeWork(false);
        anchor->freeze();
        IgcSmartPointer<ImfImage> const image = ImfImage::Create(anchor.get());
        ReadTiles(*anchor, 1.0);
        ReadTiles(*anchor, 0.5);
    });
    PurgeAll();
    std::remove(path.c_str());
    return 0;
}
