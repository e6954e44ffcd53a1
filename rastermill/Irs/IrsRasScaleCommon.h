#pragma once
// What the whole-factor scalings share: the store behind a handle, floor and
// ceiling division, the refusal of data types without a sample loop, and the
// check that a source can be read in the destination's layout.

#include "Irs/IrsRas.h"

#include "Igc/IgcException.h"

#include <cstdint>

namespace IrsScale_detail {

inline IrsBuf& StoreOf(IrsRasConst const& h)
{
    IrsBuf const* b = h.bufRawConst();
    if (!b)
        Irs::ThrowUnsupported("IrsRas with no underlying buffer", IGC_WHERE);
    return const_cast<IrsBuf&>(*b);
}

// C++ division truncates; these round toward minus and plus infinity.
inline int64_t FloorDiv(int64_t a, int64_t b) noexcept { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
inline int64_t CeilDiv(int64_t a, int64_t b) noexcept { return -FloorDiv(-a, b); }

inline IgcRect Moved(IgcRect const& r, IgcXY d) { return IgcRect::FromCorners(r.mn() + d, r.mx() + d); }

[[noreturn]] inline void UnexpectedDataType()
{
    Irs::ThrowUnsupported("Unexpected IgcDataTypeId", IgcWhere::CreateRaw("IrsSwitchDataType", 60));
}

// The loops read the source as samples of the destination's data type and
// component count: a source of another layout would be misread.
inline void CheckSameLayout(IrsBuf const& dst, IrsBuf const& src, char const* what)
{
    if (dst.datatype() != src.datatype() || dst.numComps() != src.numComps())
        Irs::ThrowLogicError(what, IGC_WHERE);
}

// f(std::integral_constant<IgcDataTypeId, D>{}) for the data types with a
// sample loop; the others are refused.
template <class F>
void OnLoopDataType(IgcDataTypeId dt, F&& f)
{
    switch (dt) {
    case IgcDtBit1Id: f(std::integral_constant<IgcDataTypeId, IgcDtBit1Id>{}); return;
    case IgcDtBit2Id: f(std::integral_constant<IgcDataTypeId, IgcDtBit2Id>{}); return;
    case IgcDtBit4Id: f(std::integral_constant<IgcDataTypeId, IgcDtBit4Id>{}); return;
    case IgcDtBit8Id: f(std::integral_constant<IgcDataTypeId, IgcDtBit8Id>{}); return;
    case IgcDtBit16Id: f(std::integral_constant<IgcDataTypeId, IgcDtBit16Id>{}); return;
    case IgcDtDoubleId: f(std::integral_constant<IgcDataTypeId, IgcDtDoubleId>{}); return;
    default: UnexpectedDataType();
    }
}

// f(std::integral_constant<int, N>{}) for N = 1 .. 6 components.
template <class F>
void OnComps(int n, F&& f)
{
    switch (n) {
    case 1: f(std::integral_constant<int, 1>{}); return;
    case 2: f(std::integral_constant<int, 2>{}); return;
    case 3: f(std::integral_constant<int, 3>{}); return;
    case 4: f(std::integral_constant<int, 4>{}); return;
    case 5: f(std::integral_constant<int, 5>{}); return;
    case 6: f(std::integral_constant<int, 6>{}); return;
    default: Irs::ThrowUnsupported("Unexpected number of components", IGC_WHERE);
    }
}

}  // namespace IrsScale_detail
