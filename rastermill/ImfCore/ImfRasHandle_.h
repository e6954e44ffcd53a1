#pragma once
// A raster handle put together from its four parts, for the suppliers that
// hand out views of a shared store under their own rectangle and scale.

#include "Irs/IrsRas.h"

class ImfRasHandle_ : public IrsRasConst {
public:
    ImfRasHandle_(IgcSmartPointerConst<IrsBuf> const& buf, IgcRect const& rect, IgcXY offset, double scale)
    {
        buf_ = buf;
        rect_ = rect;
        offset_ = offset;
        scale_ = scale;
    }
};

class ImfRasHandleW_ : public IrsRas {
public:
    ImfRasHandleW_(IgcSmartPointer<IrsBuf> const& buf, IgcRect const& rect, IgcXY offset, double scale)
    {
        buf_ = buf;
        rect_ = rect;
        offset_ = offset;
        scale_ = scale;
    }
};
