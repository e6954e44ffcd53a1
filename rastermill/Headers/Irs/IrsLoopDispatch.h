#pragma once
// What the sample loops of the raster operations share: the store behind a
// handle, rects moved into buffer coordinates and clipped, floor and ceiling
// division, and the once-per-call choice of a loop by data type and
// component count.

#include "Irs/IrsRas.h"

#include "Igc/IgcException.h"

#include <cstdint>
#include <type_traits>

namespace IrsLoop_detail {

template <IgcDataTypeId D>
using DT = std::integral_constant<IgcDataTypeId, D>;
// The sample pointers of the direct access, for writing and for reading.
template <IgcDataTypeId D>
using Ptr = typename IrsAccessPtr_<D>::Ptr;
template <IgcDataTypeId D>
using CPtr = typename IrsAccessPtr_<D>::Const;

// The store behind a handle, or the refusal of an empty one.
inline IrsBuf& Store(IrsRasConst const& h)
{
    IrsBuf const* b = h.bufRawConst();
    if (!b)
        Irs::ThrowUnsupported("IrsRas with no underlying buffer", IGC_WHERE);
    return const_cast<IrsBuf&>(*b);
}

inline IgcRect Moved(IgcRect const& r, IgcXY d) { return IgcRect::FromCorners(r.mn() + d, r.mx() + d); }

// a clipped to b, along x and then along y.
inline IgcRect Clip(IgcRect a, IgcRect const& b) noexcept
{
    a.intersect1D(b, IgcCoordIndex_X);
    a.intersect1D(b, IgcCoordIndex_Y);
    return a;
}

// C++ division truncates; these round toward minus and plus infinity.
inline int64_t FloorDiv(int64_t a, int64_t b) noexcept { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
inline int64_t CeilDiv(int64_t a, int64_t b) noexcept { return -FloorDiv(-a, b); }

[[noreturn]] inline void BadDataType(char const* file, int line)
{
    Irs::ThrowUnsupported("Unexpected IgcDataTypeId", IgcWhere::CreateRaw(file, line));
}

// f(DT<D>{}) for every data type with a sample loop; the others are refused
// with the given location.
template <class F>
void OnDataType(IgcDataTypeId dt, char const* file, int line, F&& f)
{
    switch (dt) {
    case IgcDtBit1Id: f(DT<IgcDtBit1Id>{}); return;
    case IgcDtBit2Id: f(DT<IgcDtBit2Id>{}); return;
    case IgcDtBit4Id: f(DT<IgcDtBit4Id>{}); return;
    case IgcDtBit8Id: f(DT<IgcDtBit8Id>{}); return;
    case IgcDtBit16Id: f(DT<IgcDtBit16Id>{}); return;
    case IgcDtDoubleId: f(DT<IgcDtDoubleId>{}); return;
    default: BadDataType(file, line);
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

// OnDataType refusing at the location of the engine's data-type switch.
template <class F>
void OnLoopDataType(IgcDataTypeId dt, F&& f)
{
    OnDataType(dt, "IrsSwitchDataType", 60, static_cast<F&&>(f));
}

// Write access to dr of db and read access to sr of sb, both of the colour
// plane or both of the alpha plane, chosen by the destination's data type
// and component count: f(DT<D>{}, integral_constant<int, N>{}, dst pointer,
// dst incs, src pointer, src incs). The accesses end when f returns.
template <class F>
void OnPlanes(IrsBuf const& db, IgcRect const& dr, IrsBuf const& sb, IgcRect const& sr, bool alpha, F&& f)
{
    IgcDataTypeId const dt = alpha ? db.alphaPixelType().datatype() : db.datatype();
    int const n = alpha ? db.alphaNumComps() : db.numComps();
    OnLoopDataType(dt, [&](auto dtc) {
        constexpr IgcDataTypeId D = decltype(dtc)::value;
        OnComps(n, [&](auto nc) {
            IrsTAccessR<D> da(true, false, alpha);
            IrsTAccessConst<D> sa(false, alpha);
            da.access(&db, dr, dr.mn());
            sa.access(&sb, sr, sr.mn());
            f(dtc, nc, da.ptr(), da.incs(), sa.ptr(), sa.incs());
            sa.unaccess();
            da.unaccess();
        });
    });
}

}  // namespace IrsLoop_detail
