#pragma once
// The spatial part of a tile address: the scale of the tile's level, its
// index and its size at that level. The tile with index (x, y) and size
// (w, h) covers [x*w, x*w + w) x [y*h, y*h + h) of the image scaled by the
// scale. A plain value.

#include "Igc/IgcDumpable.h"
#include "IgcMath/IgcRect.h"
#include "IgcMath/IgcXY.h"

#include <cstdint>
#include <iosfwd>

class ImfImageState;

class ImfTileAddrSpatial {
public:
    constexpr ImfTileAddrSpatial() noexcept = default;
    constexpr ImfTileAddrSpatial(double scale, IgcUnitSquare xy, IgcXY dim) noexcept
        : scl_(scale), xy_(xy), dim_(dim) {}

    constexpr IgcUnitSquare xy() const noexcept { return xy_; }
    constexpr double scale() const noexcept { return scl_; }
    constexpr IgcXY dim() const noexcept { return dim_; }
    void scale_(double s) noexcept { scl_ = s; }
    void xy(IgcUnitSquare xy) noexcept { xy_ = xy; }
    void dim(IgcXY d) noexcept { dim_ = d; }

    // The tile's rectangle at its scale, unclipped: (xy*dim, xy*dim + dim).
    // IgcEx_Overflow when a corner leaves the 32-bit range.
    IgcRect rect() const;
    // The tile's pixel rectangle at its scale, clipped to the state's image
    // dimension at that scale.
    IgcRect rasRect(ImfImageState const* state) const;
    // The tile's rectangle in full-resolution pixels, rounded outward.
    IgcRect rectFullScale() const;
    // Wholly beyond the full-resolution image of the state.
    bool isOutside(ImfImageState const* state) const;

    // The bucket hash of tile hashes, hashed lists and hotlists.
    uint32_t hash() const noexcept;

    // Index, size and scale equal.
    friend constexpr bool operator==(ImfTileAddrSpatial const& a, ImfTileAddrSpatial const& b) noexcept
    {
        return a.scl_ == b.scl_ && a.xy_ == b.xy_ && a.dim_ == b.dim_;
    }

protected:
    double scl_ = 1.0;
    IgcUnitSquare xy_;
    IgcXY dim_;
};

// "1/2^k" for a scale 2^-k, the plain number otherwise; then " ", the index,
// " ", the size and " ".
std::ostream& operator<<(std::ostream& os, ImfTileAddrSpatial const& a);
void IgcDump(ImfTileAddrSpatial const& a, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix);
