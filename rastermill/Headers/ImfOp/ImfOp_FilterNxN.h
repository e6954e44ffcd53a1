#pragma once
// The base of every operation whose output pixel depends on a square
// neighbourhood of input pixels (the 3x3 convolution, the neighbourhood
// effects). A leaf node that does not work in place: a tile's first run asks
// the predecessor for one raster grown by the kernel's half size on every
// side (edges replicated, not cut to the image) and attaches it; the second
// run hands the tile's fresh raster (zero colour, alpha one) and that source
// to the subclass's filter_.
//
// Reduced scales are built from this node's own finer tiles (scaleHandling_
// answers 1 below 1.0), never by running the kernel on reduced input.

#include "ImfCore/ImfLeafNode.h"
#include "ImfOp/ImfOp_TypeRule.h"
#include "Irs/IrsPixelType.h"

class IrsRas;
class ImfTile;

class ImfOp_FilterNxN : public ImfLeafNode {
public:
    // Half size 1 (a 3x3 kernel).
    ImfOp_FilterNxN();
    // Takes the other's half size; the subclass copies the rest.
    ImfOp_FilterNxN(ImfOp_FilterNxN const&);
    ~ImfOp_FilterNxN() override;

    int halfK() const noexcept { return halfK__; }
    int kernelSize() const noexcept { return 2 * halfK__ + 1; }

    // First run (empty range): requests and attaches the source. Second run:
    // the first supplier's raster filtered into the tile. A first supplier
    // that is not a raster supplier is a bad cast (std::bad_cast).
    int tileRun(ImfTile& tile, IgcWorkSupplierList__::Iter first, IgcWorkSupplierList__::Iter last) override;
    // False for every tile.
    bool tileNeedsBackground(ImfTile& tile) const override;
    // 1 below 1.0 (a NaN scale included), else 0.
    int scaleHandling_(double scale) const override;

    // Reads src, writes dst, in the working types constrainDstSrc chooses:
    // alpha first (unless dst's working type is a matte or either alpha is
    // disabled), then the colour; a converted working destination is
    // converted back into dst.
    void filter(IrsRas const& dst, IrsRas const& src) const;

    // ---- the four operations this class adds, in table order
    virtual void filter_(IrsRas const& dst, IrsRas const& src) const = 0;
    // A solid, all-zero or all-one source alpha is copied; any other goes
    // through filter_.
    virtual void filterAlpha_(IrsRas const& dst, IrsRas const& src) const;
    // Both working types; unchanged here.
    virtual void constrainDstSrc(IrsPixelType& dst, IrsPixelType& src) const;
    // 1e-6; nothing in the engine reads it.
    virtual double costPerPixel() const;
    // Whether filter_ writes every colour sample of its destination or
    // throws, so that a new tile need not be cleared first. False here.
    virtual bool filterWritesAll_() const { return false; }

    // Whether the last guard has logged its warning.
    bool test_warned() const noexcept { return warned_.warned(); }

protected:
    // For subclass constructors only.
    void halfK_(int k) noexcept { halfK__ = k; }
    // The last guard of the pixel-type rule: the source's centre (the
    // rectangle of dst, alpha with it) is copied into dst and the operation
    // logs its one warning.
    void leaveUnchanged_(IrsRas const& dst, IrsRas const& src) const;
    // The plain copy of the source alpha into dst's the subclasses use as
    // their alpha routine (no conversion).
    static void copyAlpha_(IrsRas const& dstAlpha, IrsRas const& srcAlpha);

private:
    int halfK__ = 1;
    ImfOp_WarnOnce warned_;
};
