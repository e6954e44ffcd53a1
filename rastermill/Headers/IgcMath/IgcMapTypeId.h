#pragma once
// The value maps of samples: what a stored code stands for, and how wide it is.
//
// A Normal code k of b bits stands for k/(2^b - 1). A DS228 code k (8 bits)
// stands for (k - 28)/200: 28 is 0.0, 228 is 1.0, and the codes around them
// keep overshoot below 0 and above 1.

#include "IgcMath/IgcDataTypeId.h"

// Numbered as the first nine values of the raster module's map enumeration.
// The underlying type is fixed so that out-of-range numbers stay well defined
// (IgcDataTypeOf accepts them).
enum IgcMapTypeId : int {
    IgcMapTypeNormal1 = 0,
    IgcMapTypeNormal2 = 1,
    IgcMapTypeNormal4 = 2,
    IgcMapTypeNormal8 = 3,
    IgcMapTypeNormal16 = 4,
    IgcMapTypeDS228 = 5,
    IgcMapTypeFloat = 6,
    IgcMapTypeDouble = 7,
    IgcMapTypeComplex = 8,
};

// Storage width of a map's samples; a value outside the maps gives 8 bits.
constexpr IgcDataTypeId IgcDataTypeOf(IgcMapTypeId map) noexcept
{
    switch (map) {
    case IgcMapTypeNormal1: return IgcDtBit1Id;
    case IgcMapTypeNormal2: return IgcDtBit2Id;
    case IgcMapTypeNormal4: return IgcDtBit4Id;
    case IgcMapTypeNormal8: return IgcDtBit8Id;
    case IgcMapTypeNormal16: return IgcDtBit16Id;
    case IgcMapTypeDS228: return IgcDtBit8Id;
    case IgcMapTypeFloat: return IgcDtFloatId;
    case IgcMapTypeDouble: return IgcDtDoubleId;
    case IgcMapTypeComplex: return IgcDtComplexId;
    }
    return IgcDtBit8Id;
}

// Tags through which kernel templates are instantiated per map.
class IgcMapNormal8 {};
class IgcMapNormal16 {};
class IgcMapDS228 {};
class IgcMapDouble {};
