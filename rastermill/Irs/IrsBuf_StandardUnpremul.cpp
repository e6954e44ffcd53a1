// The standard buffer: unpremultiplication in place.

#include "IrsBuf_StandardScale.h"

template void IrsBuf_Standard::scaleByAlpha_<false>();

void IrsBuf_Standard::unpremulBuf()
{
    scaleByAlpha_<false>();
}
