// The standard buffer: premultiplication in place, and the change of the
// premultiplied flag.

#include "IrsBuf_StandardScale.h"

using namespace IrsStd_detail;

template void IrsBuf_Standard::scaleByAlpha_<true>();

void IrsBuf_Standard::premulBuf()
{
    scaleByAlpha_<true>();
}

void IrsBuf_Standard::mutatePremul_(bool premul)
{
    if (pixelType_().isPremul() == premul)
        return;
    // Alpha disabled means opaque everywhere: the samples already are their
    // own (un)premultiplied form, and only the type changes.
    if (!alphaEnabledFlag()) {
        IrsPixelType twin = pixelTypeD;
        twin.swapPremul();
        WriteHold hold(structLockD);
        pixelTypeD = twin;
        return;
    }
    if (premul)
        premulBuf();
    else
        unpremulBuf();
}
