// The Photoshop image-resource reader from memory: every query a format makes
// of a resource block (clipping and embedded paths, resolution, alpha
// parameters, IPTC record, thumbnail, ICC profile).

#include "FuzzKit.h"

#include "IgcFf/IgcFfPhotoshopResourceContainers.h"
#include "IgcMath/IgcPath.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    RmFuzz::Start();
    IgcFfMemoryPhotoshopResourceReader r(RmFuzz::Buf(data, size));
    RmFuzz::Run([&] { r.clipPath(); });
    RmFuzz::Run([&] { r.dpi(); });
    RmFuzz::Run([&] { r.alphaParameters(); });
    RmFuzz::Run([&] { r.iptcRecord(); });
    RmFuzz::Run([&] { r.offsetToThumbnail(); });
    RmFuzz::Run([&] { r.iccProfile(); });
    RmFuzz::Run([&] {
        IgcPath paths[5];
        r.getEmbeddedPath(paths);
    });
    return 0;
}
