#pragma once
// Channel shuffles: reorder BGR, BGR16 and YMCK228 pixels into RGB, RGB16
// and CMYK228 order (and back), and widen a single ink (COnly ... KOnly) into
// CMYK with zero in the other inks, or narrow CMYK to one ink.
//
// A shuffle works in the map of its argument block (Normal1 ... Normal16,
// DS228, MapDouble; anything else throws IgcEx_Unsupported
// "Unexpected Irs::Map" before a pixel is written) and never reads the alpha
// row. Each reads what it needs of a pixel before writing it, so out == in is
// safe; an expansion in place needs pixel slots of at least four samples.

#include "Irs/IrsConvStep.h"
#include "Irs/IrsTypes.h"

#define IRS_CONV_SHUFFLE_STEP_LIST(X)                                                                      \
    X(IrsConvSwapRB) X(IrsConvSwapCY) X(IrsConvExpandCOnly) X(IrsConvExpandMOnly) X(IrsConvExpandYOnly)    \
    X(IrsConvExpandKOnly) X(IrsConvContractCOnly) X(IrsConvContractMOnly) X(IrsConvContractYOnly)          \
    X(IrsConvContractKOnly)

#define IRS_CONV_DECLARE_SHUFFLE_(name)                                                                    \
    void name(IrsConvPAndI const* out, IrsConvConstPAndI const* in, IrsConvConstPAndI const* alpha,        \
              int count, IrsConvArgU const* arg);
IRS_CONV_SHUFFLE_STEP_LIST(IRS_CONV_DECLARE_SHUFFLE_)
#undef IRS_CONV_DECLARE_SHUFFLE_

// The shuffle that turns pixels of type src into a standard type, or null
// when none is needed; *standard receives the type the pixels have after it
// (src's base, or the standard type, with src's premultiplication).
IrsConvFP IrsConvShuffleSrcFP(Irs::PixelTypeId src, Irs::PixelTypeId* standard);
// The shuffle that produces pixels of type dst from a standard type, or null;
// *standard receives the type the plan must produce before it.
IrsConvFP IrsConvShuffleDstFP(Irs::PixelTypeId dst, Irs::PixelTypeId* standard);
