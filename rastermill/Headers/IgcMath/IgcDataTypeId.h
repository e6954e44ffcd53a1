#pragma once
// The storage type of one sample, shared by the core, the value maps and the
// raster module.

// Each value is log2 of the sample's width in bits. The underlying type is
// fixed so that any stored number, not only an enumerator, is a valid value.
enum IgcDataTypeId : int {
    IgcDtBit1Id = 0,
    IgcDtBit2Id = 1,
    IgcDtBit4Id = 2,
    IgcDtBit8Id = 3,
    IgcDtBit16Id = 4,
    IgcDtFloatId = 5,
    IgcDtDoubleId = 6,
    IgcDtComplexId = 7,
    IgcDtMinId = IgcDtBit1Id,  // the first and the last value
    IgcDtMaxId = IgcDtComplexId,
};
