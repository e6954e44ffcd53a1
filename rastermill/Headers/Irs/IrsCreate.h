#pragma once
// The raster factory: each call makes one new store and hands it back bare
// (IrsBufCreateNormal) or as a writable handle over the whole store, placed
// at the rectangle asked for (offset its minimum corner negated) with the
// scale value asked for. Increments (0, 0) ask the store for its normal
// ones; null memory lets it allocate; an empty allocator means the engine
// heap. A store's own refusals pass through unchanged, and nothing is left
// behind.

#include "Igc/IgcBufBase.h"
#include "Irs/IrsBufP.h"
#include "Irs/IrsBufSolid.h"
#include "Irs/IrsPixelValue.h"
#include "Irs/IrsRas.h"
#include "Irs/IrsSpec.h"

// The kind, first test deciding: solid when asked (alpha and allocator not
// looked at); a raster with alpha plane when alpha is asked and the pixel
// type can carry it; else a plain raster.
IgcSmartPointer<IrsBuf> IrsBufCreateNormal(IrsSpec const& spec, bool alpha, bool solid,
                                           IgcSmartPointer<IgcAllocator> allocator);
IrsRas IrsCreateNormal(IrsSpec const& spec, bool alpha, bool solid, IgcSmartPointer<IgcAllocator> allocator);

// The standard in-memory store.
IrsRas IrsCreateStandard(IrsSpec const& spec, IgcSmartPointer<IgcAllocator> allocator);
// Filled with the value.
IrsRas IrsCreateStandard(IrsPixelValue const& value, IgcRect const& rect, double scale);

IrsRas IrsCreateRasterAlpha(IrsSpec const& spec, IgcSmartPointer<IgcAllocator> allocator, IgcXY incs,
                            IgcXY alphaIncs);
IrsRas IrsCreateRasterAlpha(IrsSpec const& spec, IgcXY incs, IrsBufP const* memory, IgcXY alphaIncs,
                            IrsBufP const* alphaMemory);

IrsRas IrsCreateRaster(IrsSpec const& spec, IgcSmartPointer<IgcAllocator> allocator, IgcXY incs);
IrsRas IrsCreateRaster(IrsSpec const& spec, IgcXY incs, IrsBufP const* memory);

// Zero colour, opaque alpha.
IrsRas IrsCreateSolid(IrsSpec const& spec);
// Filled with the value; the store takes no colour space.
IrsRas IrsCreateSolid(IrsPixelValue const& value, IgcRect const& rect, double scale);

// The alpha becomes component 0 of the store's alpha; a null colour leaves
// the zero.
IrsRas IrsCreateSolidReadOnly(IrsSpec const& spec, IrsBufSolid const* colour, IrsBufSolid1 const* alpha);
// Colour and alpha from the value.
IrsRas IrsCreateSolidReadOnly(IrsPixelValue const& value, IgcRect const& rect, double scale);
