#pragma once
// Derived rasters: a raster that differs from a given one in one property.
// Three ways, none of which ever changes the source handle or its store:
// - IrsCreate*: a new store holding a changed copy, owned by the result
//   alone, at the source's rect with the source's scale value (symmetry and
//   slice: the rect of their view, scale 1.0); no colour space unless the
//   function sets one.
// - IrsAlias*: a view of the same store (IrsBuf_Alias::CreateOptimum); no
//   pixel is copied, writes through an IrsRas view reach the source store.
//   The view keeps the source rect's minimum corner, has scale 1.0 and no
//   colour space of its own but for IrsAliasColorSpace.
// - IrsEnsure*: the source itself (same store, rect, offset and scale) when
//   its store already has the property, else the matching create.
// The allocator, last, serves the memory of a new store; a function that
// returns its source does not touch it.

#include "Igc/IgcBufBase.h"
#include "IgcMath/IgcRect.h"
#include "IgcMath/IgcSymmetry.h"
#include "IgcMath/IgcXY.h"
#include "Irs/IrsPixelType.h"
#include "Irs/IrsRas.h"
#include "Irs/Vcc.h"

// ---- Create.

// Plain normal increments (alpha plane too when the store has alpha).
IrsRas IrsCreateRasterize(IrsRasConst const& src, IgcSmartPointer<IgcAllocator> allocator);
// Normal increments and always a separate alpha plane.
IrsRas IrsCreateRasterizePlusAlpha(IrsRasConst const& src, IgcSmartPointer<IgcAllocator> allocator);
// The colour plane laid out by incs; an alpha plane, when the store has
// alpha, with its normal increments.
IrsRas IrsCreateIncs(IrsRasConst const& src, IgcXY incs, IgcSmartPointer<IgcAllocator> allocator);
// Always a separate alpha plane, laid out by alphaIncs.
IrsRas IrsCreateIncs(IrsRasConst const& src, IgcXY incs, IgcXY alphaIncs, IgcSmartPointer<IgcAllocator> allocator);
// Converted into pt.
IrsRas IrsCreatePixelType(IrsRasConst const& src, IrsPixelType pt, IgcSmartPointer<IgcAllocator> allocator);
IrsRas IrsCreatePixelTypeAndIncs(IrsRasConst const& src, IrsPixelType pt, IgcXY incs,
                                 IgcSmartPointer<IgcAllocator> allocator);
IrsRas IrsCreatePixelTypeAndIncs(IrsRasConst const& src, IrsPixelType pt, IgcXY incs, IgcXY alphaIncs,
                                 IgcSmartPointer<IgcAllocator> allocator);
// Converted into the premultiplied (or unpremultiplied) twin when the flag
// differs.
IrsRas IrsCreatePremul(IrsRasConst const& src, bool premul, IgcSmartPointer<IgcAllocator> allocator);
// The source handle over the store's decoded copy: same rect, offset and
// scale value.
IrsRas IrsCreateDecode(IrsRasConst const& src, IgcSmartPointer<IgcAllocator> allocator);
// A separate alpha plane when enable and the pixel type can carry one; else
// a plain raster, the alpha dropped (not applied).
IrsRas IrsCreateAlphaEnabled(IrsRasConst const& src, bool enable, IgcSmartPointer<IgcAllocator> allocator);
// The colour space is set before the copy; values are not converted.
IrsRas IrsCreateColorSpace(IrsRasConst const& src, IgcSmartPointer<VccColorSpace>& cs,
                           IgcSmartPointer<IgcAllocator> allocator);
// Only the overlap with the source is copied.
IrsRas IrsCreateRect(IrsRasConst const& src, IgcRect const& rect, IgcSmartPointer<IgcAllocator> allocator);
// The stored values read as pt.
IrsRas IrsCreatePun(IrsRasConst const& src, IrsPixelType pt, IgcSmartPointer<IgcAllocator> allocator);
// The stored values read as the inverted twin; never an alpha plane.
IrsRas IrsCreateInvertMatte(IrsRasConst const& src, IgcSmartPointer<IgcAllocator> allocator);
// A raw copy of the view IrsAliasSymmetry (IrsAliasSlice) would give.
IrsRas IrsCreateSymmetry(IrsRasConst const& src, IgcSymmetry& sym, IgcSmartPointer<IgcAllocator> allocator);
IrsRas IrsCreateSlice(IrsRasConst const& src, IrsPixelType pt, int firstPlane,
                      IgcSmartPointer<IgcAllocator> allocator);

// ---- Alias. The IrsRas forms give the same store, rect, offset and scale.

// Switching alpha off disables it in the view; switching it on gives the
// view a fresh alpha plane of its own (not yet written).
IrsRasConst IrsAliasAlphaEnabled(IrsRasConst const& src, bool enable);
IrsRas IrsAliasAlphaEnabled(IrsRas const& src, bool enable);
IrsRasConst IrsAliasColorSpace(IrsRasConst const& src, IgcSmartPointer<VccColorSpace> const& cs);
IrsRas IrsAliasColorSpace(IrsRas const& src, IgcSmartPointer<VccColorSpace> const& cs);
// rect in handle coordinates, not clipped.
IrsRasConst IrsAliasRect(IrsRasConst const& src, IgcRect const& rect);
IrsRas IrsAliasRect(IrsRas const& src, IgcRect const& rect);
IrsRasConst IrsAliasPun(IrsRasConst const& src, IrsPixelType pt);
IrsRas IrsAliasPun(IrsRas const& src, IrsPixelType pt);
IrsRasConst IrsAliasInvertMatte(IrsRasConst const& src);
IrsRas IrsAliasInvertMatte(IrsRas const& src);
// The turned raster keeps the source rect's minimum corner.
IrsRasConst IrsAliasSymmetry(IrsRasConst const& src, IgcSymmetry const& sym);
IrsRas IrsAliasSymmetry(IrsRas const& src, IgcSymmetry sym);
// Components firstPlane.. of each pixel as pt; a matte slice of a raster
// that is not a matte has no alpha.
IrsRasConst IrsAliasSlice(IrsRasConst const& src, IrsPixelType pt, int firstPlane);
IrsRas IrsAliasSlice(IrsRas const& src, IrsPixelType pt, int firstPlane);

// ---- Ensure.

// Raster colour, and raster alpha when the store has alpha.
IrsRasConst IrsEnsureIsRaster(IrsRasConst const& src, IgcSmartPointer<IgcAllocator> allocator);
// Raster colour and raster alpha, whether or not the store has alpha.
IrsRasConst IrsEnsureIsRasterPlusAlpha(IrsRasConst const& src, IgcSmartPointer<IgcAllocator> allocator);
IrsRasConst IrsEnsureIncs(IrsRasConst const& src, IgcXY incs, IgcSmartPointer<IgcAllocator> allocator);
IrsRasConst IrsEnsureIncs(IrsRasConst const& src, IgcXY incs, IgcXY alphaIncs,
                          IgcSmartPointer<IgcAllocator> allocator);
IrsRasConst IrsEnsureNormalIncs(IrsRasConst const& src, IgcSmartPointer<IgcAllocator> allocator);
IrsRasConst IrsEnsurePixelType(IrsRasConst const& src, IrsPixelType pt, IgcSmartPointer<IgcAllocator> allocator);
IrsRasConst IrsEnsurePixelTypeAndIncs(IrsRasConst const& src, IrsPixelType pt, IgcXY incs,
                                      IgcSmartPointer<IgcAllocator> allocator);
IrsRasConst IrsEnsurePixelTypeAndIncs(IrsRasConst const& src, IrsPixelType pt, IgcXY incs, IgcXY alphaIncs,
                                      IgcSmartPointer<IgcAllocator> allocator);
IrsRasConst IrsEnsurePremul(IrsRasConst const& src, bool premul, IgcSmartPointer<IgcAllocator> allocator);
IrsRasConst IrsEnsureDecoded(IrsRasConst const& src, IgcSmartPointer<IgcAllocator> allocator);
// The very colour-space object (two nulls are the same); an equal one is not.
IrsRasConst IrsEnsureColorSpace(IrsRasConst const& src, IgcSmartPointer<VccColorSpace>& cs,
                                IgcSmartPointer<IgcAllocator> allocator);
