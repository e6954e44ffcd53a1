#pragma once
// Shared by the derived-raster files: handles with chosen fields and the
// source store.

#include "Irs/IrsRas.h"

namespace IrsDerive_detail {

// A writable handle with every field given.
class Handle : public IrsRas {
public:
    Handle(IgcSmartPointerConst<IrsBuf> const& buf, IgcRect const& rect, IgcXY offset, double scale)
    {
        buf_ = buf;
        rect_ = rect;
        offset_ = offset;
        scale_ = scale;
    }
};

// The source's store, or the refusal of an empty handle.
inline IrsBuf const& Store(IrsRasConst const& src)
{
    if (!src.hasBuf())
        Irs::ThrowUnsupported("IrsRas with no underlying buffer", IGC_WHERE);
    return *src.bufRawConst();
}

}  // namespace IrsDerive_detail
