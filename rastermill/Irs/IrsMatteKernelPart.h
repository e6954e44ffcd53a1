#pragma once
// The definition of a part of a column, included only by the units that
// instantiate parts, so that no other unit instantiates a member (a unit that
// included it and assembled a column would instantiate all the parts again).

#include "IrsMatteKernel.h"

namespace IrsMatteKernel {

template <class Tr, bool kColor, int kPart>
constinit Part<kColor> const Parts<Tr, kColor, kPart>::kTable = MakePart<Tr, kColor, kPart>();

}  // namespace IrsMatteKernel
