// The raster factory: choosing the kind and placing the handle.

#include "Irs/IrsCreate.h"

#include "Irs/IrsBuf_Raster.h"
#include "Irs/IrsBuf_RasterAlpha.h"
#include "Irs/IrsBuf_Solid.h"
#include "Irs/IrsBuf_Standard.h"

#include <utility>

namespace {

// A handle over the whole store, its minimum corner moved to corner.
class PlacedRas_ : public IrsRas {
public:
    // Placed returns this object as a plain IrsRas. That slicing loses nothing, because the class
    // adds no fields and exists only to reach the protected rect_ and scale_.
    PlacedRas_(IgcSmartPointer<IrsBuf> const& buf, IgcXY corner, double scale) : IrsRas(buf)
    {
        // The corner is added to where the fresh handle already starts: a start of (0, 0) and a
        // corner of (10, 20) put the handle at (10, 20). The size stays that of the store.
        pos(rect_.mn() + corner);
        scale_ = scale;
    }
};

// Only the minimum corner of rect is used here; its extent must already have gone into making buf.
IrsRas Placed(IgcSmartPointer<IrsBuf> const& buf, IgcRect const& rect, double scale)
{
    return PlacedRas_(buf, rect.mn(), scale);
}

IrsRas Placed(IgcSmartPointer<IrsBuf> const& buf, IrsSpec const& spec)
{
    return Placed(buf, spec.rect(), spec.scale());
}

}  // namespace

// Returns the bare store, so the position and scale of spec are not put on a handle here, as
// IrsCreateNormal does.
IgcSmartPointer<IrsBuf> IrsBufCreateNormal(IrsSpec const& spec, bool alpha, bool solid,
                                           IgcSmartPointer<IgcAllocator> allocator)
{
    // Solid is tested first, so it wins over alpha, and the allocator goes unused. The cast gives
    // the null colour pointer a type for overload resolution.
    if (solid)
        return IrsBuf_Solid::Create(spec, nullptr, static_cast<IrsBufSolid const*>(nullptr));
    // Asking for alpha is not enough: with a pixel type that has none, alpha = true still ends in
    // the plain raster below.
    if (alpha && spec.pixelType().hasAlpha())
        return IrsBuf_RasterAlpha::Create(spec, std::move(allocator), IgcXY(0, 0), IgcXY(0, 0));
    return IrsBuf_Raster::Create(spec, std::move(allocator), IgcXY(0, 0));
}

// Makes the same choice in the same order as IrsBufCreateNormal, but through the handle-returning
// functions; a change to one rule belongs in both.
IrsRas IrsCreateNormal(IrsSpec const& spec, bool alpha, bool solid, IgcSmartPointer<IgcAllocator> allocator)
{
    if (solid)
        return IrsCreateSolid(spec);
    if (alpha && spec.pixelType().hasAlpha())
        return IrsCreateRasterAlpha(spec, std::move(allocator), IgcXY(0, 0), IgcXY(0, 0));
    return IrsCreateRaster(spec, std::move(allocator), IgcXY(0, 0));
}

IrsRas IrsCreateStandard(IrsSpec const& spec, IgcSmartPointer<IgcAllocator> allocator)
{
    return Placed(IrsBuf_Standard::Create(spec, std::move(allocator), IgcXY(0, 0), nullptr), spec);
}

IrsRas IrsCreateStandard(IrsPixelValue const& value, IgcRect const& rect, double scale)
{
    IrsSpec const spec(value.pixelType(), rect, scale);
    IrsRas const r = Placed(IrsBuf_Standard::Create(spec, IgcXY(0, 0), nullptr), spec);
    // The store is created without a value, so the fill must come before the handle is returned.
    // It works on a const handle because constness covers the handle's fields, not the pixels.
    r.fill(value);
    return r;
}

IrsRas IrsCreateRasterAlpha(IrsSpec const& spec, IgcSmartPointer<IgcAllocator> allocator, IgcXY incs,
                            IgcXY alphaIncs)
{
    return Placed(IrsBuf_RasterAlpha::Create(spec, std::move(allocator), incs, alphaIncs), spec);
}

IrsRas IrsCreateRasterAlpha(IrsSpec const& spec, IgcXY incs, IrsBufP const* memory, IgcXY alphaIncs,
                            IrsBufP const* alphaMemory)
{
    return Placed(IrsBuf_RasterAlpha::Create(spec, incs, memory, alphaIncs, alphaMemory), spec);
}

IrsRas IrsCreateRaster(IrsSpec const& spec, IgcSmartPointer<IgcAllocator> allocator, IgcXY incs)
{
    return Placed(IrsBuf_Raster::Create(spec, std::move(allocator), incs), spec);
}

IrsRas IrsCreateRaster(IrsSpec const& spec, IgcXY incs, IrsBufP const* memory)
{
    return Placed(IrsBuf_Raster::Create(spec, incs, memory), spec);
}

IrsRas IrsCreateSolid(IrsSpec const& spec)
{
    return Placed(IrsBuf_Solid::Create(spec, nullptr, static_cast<IrsBufSolid const*>(nullptr)), spec);
}

IrsRas IrsCreateSolid(IrsPixelValue const& value, IgcRect const& rect, double scale)
{
    IrsSpec const spec(value.pixelType(), rect, scale);
    IrsRas const r = Placed(IrsBuf_Solid::Create(spec, nullptr, static_cast<IrsBufSolid const*>(nullptr)), spec);
    r.fill(value);
    return r;
}

IrsRas IrsCreateSolidReadOnly(IrsSpec const& spec, IrsBufSolid const* colour, IrsBufSolid1 const* alpha)
{
    return Placed(IrsBuf_SolidReadOnly::Create(spec, colour, alpha), spec);
}

IrsRas IrsCreateSolidReadOnly(IrsPixelValue const& value, IgcRect const& rect, double scale)
{
    // The value goes in at creation, with no fill afterwards as in IrsCreateSolid, since this
    // store is read-only.
    return Placed(IrsBuf_SolidReadOnly::Create(value, rect), rect, scale);
}
