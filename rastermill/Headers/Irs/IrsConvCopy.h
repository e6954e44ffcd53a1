#pragma once
// The steps that change no colour group: copies (one per map), inversion of
// every component or of premultiplied grey, and the alpha-plane steps
// between one alpha and three; with the selectors of the plan builder.
//
// Copies and IrsConvInvert move the first nComps components of each pixel
// (1 to 6, six-component types included); any other count writes nothing.
// Every step reads all samples of a pixel before it writes it, so out == in
// is safe. Only IrsConvInvertPre reads the alpha row.

#include "Irs/IrsConvStep.h"
#include "Irs/IrsTypes.h"

#define IRS_CONV_COPY_STEP_LIST(X)                                                                         \
    X(IrsConvCopyNormal1) X(IrsConvCopyNormal2) X(IrsConvCopyNormal4) X(IrsConvCopyNormal8)               \
    X(IrsConvCopyNormal16) X(IrsConvCopyDS228) X(IrsConvCopyDouble) X(IrsConvInvert) X(IrsConvInvertPre)  \
    X(IrsConvNA1To3) X(IrsConvNA1To3I) X(IrsConvNA3To1) X(IrsConvNA3To1I) X(IrsConvNA3ITo1)               \
    X(IrsConvNA3ITo1I)

#define IRS_CONV_DECLARE_COPY_(name)                                                                       \
    void name(IrsConvPAndI const* out, IrsConvConstPAndI const* in, IrsConvConstPAndI const* alpha,        \
              int count, IrsConvArgU const* arg);
IRS_CONV_COPY_STEP_LIST(IRS_CONV_DECLARE_COPY_)
#undef IRS_CONV_DECLARE_COPY_

// The copy step of a map; a map without one (MapFloat, MapComplex, the index
// maps) throws IgcEx_Unsupported "Unexpected Irs::Map".
IrsConvFP IrsConvCopyFP(Irs::Map map);
// The alpha-plane step between two matte types whose component counts
// differ (one and three), chosen by the source's count and both inverted
// flags.
IrsConvFP IrsConvNAFP(Irs::PixelTypeId dst, Irs::PixelTypeId src);
// The unpadded twin of a padded type (xRGB, xBGR, BGRx and their U forms),
// any other type itself.
Irs::PixelTypeId IrsConvEffPixelType(Irs::PixelTypeId t);
