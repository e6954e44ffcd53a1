#pragma once
// Small helpers the raster copies share: clipping, refusals, reads of one
// constant value.

#include "Irs/IrsLoopDispatch.h"
#include "Irs/IrsRas.h"

#include "IrsRasCopyKernels.h"

#include "Igc/IgcException.h"

namespace IrsCopy_detail {

// Shared with the scalings' loops.
using IrsLoop_detail::BadDataType;
using IrsLoop_detail::Clip;
using IrsLoop_detail::Moved;
using IrsLoop_detail::OnDataType;
using IrsLoop_detail::Store;

// The part of clip (handle coordinates) whose pixels lie inside the buffer
// of a handle with that offset: the loops address memory directly.
inline IgcRect InsideBuf(IgcRect const& clip, IrsBuf const& b, IgcXY offset)
{
    return Clip(clip, Moved(b.rdim(), IgcXY(0, 0) - offset));
}

[[noreturn]] inline void Refuse(char const* message, char const* file, int line)
{
    Irs::ThrowUnsupported(message, IgcWhere::CreateRaw(file, line));
}

[[noreturn]] inline void BadMap(char const* file, int line)
{
    Refuse("Unexpected Irs::Map", file, line);
}

// p moved into the buffer: a constant plane holds one value everywhere, and
// the one-pixel reads leave a value alone outside the buffer.
inline IgcUnitSquare Inside(IgcXY p, IrsBuf const& b)
{
    IgcXY const d = b.dim();
    if (d.x > 0)
        p.x = p.x < 0 ? 0 : (p.x >= d.x ? d.x - 1 : p.x);
    if (d.y > 0)
        p.y = p.y < 0 ? 0 : (p.y >= d.y ? d.y - 1 : p.y);
    return IgcUnitSquare(p);
}

// f(MapT<M>{}) for every map with a complement; with ds228 false DS228 is
// refused too.
template <class F>
void OnInvertMap(Irs::Map m, bool ds228, char const* file, int line, F&& f)
{
    switch (m) {
    case Irs::Normal1: f(MapT<Irs::Normal1>{}); return;
    case Irs::Normal2: f(MapT<Irs::Normal2>{}); return;
    case Irs::Normal4: f(MapT<Irs::Normal4>{}); return;
    case Irs::Normal8: f(MapT<Irs::Normal8>{}); return;
    case Irs::Normal16: f(MapT<Irs::Normal16>{}); return;
    case Irs::DS228:
        if (ds228) {
            f(MapT<Irs::DS228>{});
            return;
        }
        break;
    case Irs::MapDouble: f(MapT<Irs::MapDouble>{}); return;
    default: break;
    }
    BadMap(file, line);
}

}  // namespace IrsCopy_detail
