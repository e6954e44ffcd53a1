#pragma once
// One plane of samples as the raster kinds lay it out: a pixel type, the
// dimensions, the increments and the origin. The raster store holds one, the
// raster with alpha plane its colour plane; both share these steps.

#include "Irs/IrsBuf.h"
#include "Irs/IrsBufP.h"
#include "Irs/IrsBufSolid.h"

#include <cstdint>
#include <iosfwd>

namespace IrsRasterPlane_detail {

// Zero, One or Solid for components 0 to n - 1 of v in the map; "Unexpected
// Irs::Map" for a map without zero and one.
Irs::ValueCase Classify(IrsBufSolid const& v, Irs::Map map, int n);

// Sets up a plane: normal increments when either is 0; with memory the origin
// is that memory (and true is returned: it has contents); otherwise a new
// block, the origin moved to pixel (0, 0) under negative increments.
bool InitPlane(IrsPixelType const& pt, IgcXY dim, IgcXY& incs, IgcSmartPointer<IgcAllocator> const& allocator,
               IrsBufP const* memory, IgcSmartPointer<IgcBufBase>& block, IrsBufP& origin);

Irs::ValueCase PlaneValueCase(IrsPixelType const& pt, IgcXY incs, IrsBufP const& origin);

// *out becomes the address of component 0 of pixel pos.
void PlaneAccess(IrsPixelType const& pt, IrsBufP const& origin, IgcXY incs, IgcXY pos, void* out);

// The rectangle, clipped to (0, 0)-dim, through a write access of the store.
void PlaneFill(IrsBuf const* store, IrsPixelType const& pt, IgcXY dim, IgcRect const& rect,
               IrsBufSolid const& value);

// One pixel (inside the plane; the caller tests), inverted for an inverted
// pixel type on the way in and out.
void PlaneSet(IrsPixelType const& pt, IrsBufP const& origin, IgcXY incs, IgcXY p, IrsBufSolid const& value);
void PlaneSet(IrsPixelType const& pt, IrsBufP const& origin, IgcXY incs, IgcXY p, IrsBufSolid1 const& value,
              int comp);
void PlaneGet(IrsPixelType const& pt, IrsBufP const& origin, IgcXY incs, IgcXY p, IrsBufSolid& out);
void PlaneGet(IrsPixelType const& pt, IrsBufP const& origin, IgcXY incs, IgcXY p, IrsBufSolid1& out, int comp);

// The layout that shows the plane under a symmetry, computed without
// changing anything; Apply then cannot fail.
struct Layout {
    IgcXY dim;
    IgcXY incs;
    int64_t originMove;  // samples
    void apply(IrsPixelType const& pt, IgcXY& dim, IgcXY& incs, IrsBufP& origin) const;
};
Layout SymmetryLayout(IgcSymmetry const& s, IgcXY dim, IgcXY incs);

// The dump lines from "pixelTypeD:  " to the origin's bytes.
void DumpFields(std::ostream& os, IrsPixelType const& pt, IgcXY dim, IgcXY incs, IgcAllocator const* allocator,
                IgcBufBase const* block, IrsBufP const& origin);
// "Pixel values:", a line per row of the store's samples, an end of line.
void DumpPixels(std::ostream& os, IrsBuf const* store);
// The all-pixels rows of rect, read through the store's access.
std::ostream& ListPixels(std::ostream& os, IrsBuf const* store, IgcRect const& rect);

}  // namespace IrsRasterPlane_detail

// The pixel accessors of a store over one such plane (its members pixelTypeD,
// dimD, bufpD and incsD), written once for the raster store and the raster
// with alpha's colour plane: a write marks the store as having contents, and
// a pixel outside the plane is left alone.
#define IRS_RASTER_PLANE_PIXEL_ACCESSORS(Store)                                                  \
    void Store::fill_(IgcRect const& r, IrsBufSolid const& v)                                     \
    {                                                                                             \
        IrsRasterPlane_detail::PlaneFill(this, pixelTypeD, dimD, r, v);                           \
        setHasContents_();                                                                        \
    }                                                                                             \
    void Store::set_(IgcUnitSquare p, IrsBufSolid const& v)                                       \
    {                                                                                             \
        if (!rdim().includes(p))                                                                  \
            return;                                                                               \
        setHasContents_();                                                                        \
        IrsRasterPlane_detail::PlaneSet(pixelTypeD, bufpD, incsD, IgcXY(p.x, p.y), v);            \
    }                                                                                             \
    void Store::set_(IgcUnitSquare p, IrsBufSolid1 const& v, int comp)                            \
    {                                                                                             \
        if (!rdim().includes(p))                                                                  \
            return;                                                                               \
        setHasContents_();                                                                        \
        IrsRasterPlane_detail::PlaneSet(pixelTypeD, bufpD, incsD, IgcXY(p.x, p.y), v, comp);      \
    }                                                                                             \
    void Store::get_(IgcUnitSquare p, IrsBufSolid& v) const                                       \
    {                                                                                             \
        if (rdim().includes(p))                                                                   \
            IrsRasterPlane_detail::PlaneGet(pixelTypeD, bufpD, incsD, IgcXY(p.x, p.y), v);        \
    }                                                                                             \
    void Store::get_(IgcUnitSquare p, IrsBufSolid1& v, int comp) const                            \
    {                                                                                             \
        if (rdim().includes(p))                                                                   \
            IrsRasterPlane_detail::PlaneGet(pixelTypeD, bufpD, incsD, IgcXY(p.x, p.y), v, comp);  \
    }

// The plane's set-up and release in a store over one (its members
// pixelTypeD, dimD, incsD, allocatorD, physicalBufD, bufpD, colorSpaceD and
// contents_): the set-up takes the pixel type and the spec's dimensions, and
// a plane on memory given has contents; the release lets go of the block,
// the allocator and the colour space.
#define IRS_RASTER_PLANE_LIFETIME(Store)                                                          \
    void Store::initPlane_(IrsPixelType const& pt, IgcRect const& r, IgcXY incs, IrsBufP const* memory) \
    {                                                                                             \
        contents_.set(false);                                                                     \
        pixelTypeD = pt;                                                                          \
        dimD = IgcXY(IgcMath_detail::Narrow(r.width()), IgcMath_detail::Narrow(r.height()));     \
        incsD = incs;                                                                             \
        if (IrsRasterPlane_detail::InitPlane(pixelTypeD, dimD, incsD, allocatorD, memory, physicalBufD, bufpD)) \
            contents_.set(true);                                                                  \
    }                                                                                             \
    void Store::releasePlane_() noexcept                                                          \
    {                                                                                             \
        bufpD = IrsBufP();                                                                        \
        physicalBufD = nullptr;                                                                   \
        allocatorD = nullptr;                                                                     \
        colorSpaceD = nullptr;                                                                    \
    }
