#pragma once
// The attributes every node and image state carries (dimension, position,
// resolution, pixel type, file format, tile order, clip path and any format
// option), held in a property bag that may inherit from the predecessor's.
// Freezing fills the defaults every image must have, caches the attributes
// the engine reads constantly and freezes the bag; from then on the cached
// values are read without touching the bag.
//
// No lock of its own: the props are written only by the thread that builds
// the node, before it is frozen, and read by many afterwards.

#include "Igc/IgcBag.h"
#include "Igc/IgcDumpable.h"
#include "Igc/IgcRefCount.h"
#include "IgcMath/IgcXY.h"
#include "ImfCore/ImfTileAddrSpatialOrder.h"
#include "Irs/IrsPixelType.h"

#include <iosfwd>

class ImfImageProps {
public:
    ImfImageProps() = default;
    ImfImageProps(ImfImageProps const&) = delete;
    ImfImageProps& operator=(ImfImageProps const&) = delete;

    // The own bag, else the parent bag, else the shared frozen empty bag;
    // never null.
    IgcBag const* bag() const noexcept;
    // The own bag, created (inheriting from the parent bag) when there is
    // none yet.
    IgcBag* bag();
    // Reparents the own bag, or sets the parent bag when there is none yet.
    void inheritFrom(IgcBag const* parent);

    void freeze();
    bool isFrozen() const noexcept { return isFrozen_; }

    // Unfrozen props read the bag; a missing item reads as (0, 0).
    IgcXY dim() const;
    // (ceil(x * scale), ceil(y * scale)); exact at scale 1.
    IgcXY dim(double scale) const;
    IgcXY position() const { return position(1.0); }
    // (floor(x * scale), floor(y * scale)); exact at scale 1.
    IgcXY position(double scale) const;
    IgcFXY dpi() const;
    IrsPixelType pixelType() const;
    // 0 ("No format") when the bag names none.
    int fileFormat() const;
    ImfTileAddrSpatialOrder order() const;

    // "{", the bag one level deeper, "}", each behind the prefix.
    void dump_(std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix) const;

private:
    IgcSmartPointer<IgcBag> local_;
    IgcSmartPointerConst<IgcBag> pred_;
    IgcXY dim_;
    IgcXY position_;
    IgcFXY dpi_;
    IrsPixelType imagePixelType_;
    int fileFormat_ = 0;
    ImfTileAddrSpatialOrder order_;
    bool isFrozen_ = false;
};

void IgcDump(ImfImageProps const& props, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix);
// Level 1, empty prefix.
std::ostream& operator<<(std::ostream& os, ImfImageProps const& props);
