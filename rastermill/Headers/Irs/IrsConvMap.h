#pragma once
// Value-map steps: carry the samples of a run of pixels from one value map
// into another, one step for every ordered pair of different maps among
// Normal1, Normal2, Normal4, Normal8, Normal16, DS228 and MapDouble. The
// meaning of the samples (group, order, premultiplication) stays as it is.
//
// A step reads the component count of its argument block and nothing else;
// counts outside 1..6 leave the pixels untouched. The alpha record is never
// read. Source and destination runs must not overlap: the samples differ in
// size, so these are the only steps that cannot run in place.

#include "Irs/IrsConvStep.h"
#include "Irs/IrsTypes.h"

// X(source short name, destination short name) for the 42 steps, named
// IrsConvMap<source>To<destination>.
#define IRS_CONV_MAP_STEP_LIST(X)                                                                          \
    X(Normal1, Normal2) X(Normal1, Normal4) X(Normal1, Normal8) X(Normal1, Normal16) X(Normal1, DS228)     \
    X(Normal1, Double)                                                                                     \
    X(Normal2, Normal1) X(Normal2, Normal4) X(Normal2, Normal8) X(Normal2, Normal16) X(Normal2, DS228)     \
    X(Normal2, Double)                                                                                     \
    X(Normal4, Normal1) X(Normal4, Normal2) X(Normal4, Normal8) X(Normal4, Normal16) X(Normal4, DS228)     \
    X(Normal4, Double)                                                                                     \
    X(Normal8, Normal1) X(Normal8, Normal2) X(Normal8, Normal4) X(Normal8, Normal16) X(Normal8, DS228)     \
    X(Normal8, Double)                                                                                     \
    X(Normal16, Normal1) X(Normal16, Normal2) X(Normal16, Normal4) X(Normal16, Normal8)                   \
    X(Normal16, DS228) X(Normal16, Double)                                                                 \
    X(DS228, Normal1) X(DS228, Normal2) X(DS228, Normal4) X(DS228, Normal8) X(DS228, Normal16)            \
    X(DS228, Double)                                                                                       \
    X(Double, Normal1) X(Double, Normal2) X(Double, Normal4) X(Double, Normal8) X(Double, Normal16)        \
    X(Double, DS228)

#define IRS_CONV_MAP_DECLARE_(src, dst)                                                                    \
    void IrsConvMap##src##To##dst(IrsConvPAndI const* out, IrsConvConstPAndI const* in,                   \
                                  IrsConvConstPAndI const* alpha, int count, IrsConvArgU const* arg);
IRS_CONV_MAP_STEP_LIST(IRS_CONV_MAP_DECLARE_)
#undef IRS_CONV_MAP_DECLARE_

// The step from samples of map src into samples of map dst (destination
// first). A pair without a step (equal maps, MapFloat, MapComplex, the index
// maps, a value outside the enumeration) throws IgcEx_LogicError
// "No Map Function Found".
IrsConvFP IrsConvMapFP(Irs::Map dst, Irs::Map src);
