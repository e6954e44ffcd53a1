#pragma once
// The image state of an affine node: it keeps a copy of the node's completed
// specification and works out once, when frozen, everything its tiles read:
// the new position and dimension, the delta area, the six image paths
// carried through the transform (or the path edit the specification asks
// for), the power-of-two level of the predecessor's pyramid to read from,
// the matrix from that level into this state and the residual scale.
//
// A scale within AffineScaleEpsilon (in base-2 logarithm) of a power of two
// is read at that level and resampled once; any other is read at the next
// finer level and at the one below it, and the two are blended. Square
// symmetries of a level at or above full scale switch to FourierBox: they
// are copies.
//
// A singular or non-finite transform has no level to read from: its state
// reads nothing and every tile is the background value.
//
// Frozen by init_, then only read, by many tile runs at once.

#include "IgcMath/IgcMat3x2.h"
#include "IgcMath/IgcPath.h"
#include "IgcMath/IgcPow2.h"
#include "ImfCore/ImfImageProps.h"
#include "ImfCore/ImfImageState.h"
#include "ImfOp/ImfOp_AffineSpec.h"
#include "Irs/IrsRas.h"

class IrsPixelValue;
class ImfRasSupplier;

// How close log2 of a transform's scale must lie to a whole number for the
// scale to count as a power of two.
extern double AffineScaleEpsilon;

class ImfOp_AffineState_ : public ImfImageState {
public:
    using Ptr = IgcSmartPointer<ImfOp_AffineState_>;

    // Path slots: 1 the clip path, 2 to 6 the embedded paths 1 to 5; 7 all.
    static constexpr int ClipSlot = 1;
    static constexpr int SlotCount = 6;
    static constexpr int AllSlots = 7;
    // The property key of slot 1 to 6.
    static int SlotKey(int slot);

    ImfOp_AffineState_();
    ~ImfOp_AffineState_() override;

    // A new state initialised (hence frozen) over pred; none when it died
    // meanwhile.
    static Ptr Create(ImfImageState const* pred, ImfOp_AffineSpec const& spec);
    // Takes the specification and the predecessor, then freezes.
    void init_(ImfImageState const* pred, ImfOp_AffineSpec const& spec);

    void freeze() override;
    ImfImageProps& props_() override { return props_own_; }
    // False: the tile run fetches its own source.
    bool tileNeedsBackground(ImfTile& tile) const override;
    // First call: the requests to the predecessor; second: the tile from
    // their rasters (a copy, a re-oriented copy, one resampling, or the blend
    // of two levels).
    int tileRun(ImfTile& tile, IgcWorkSupplierList__::Iter first, IgcWorkSupplierList__::Iter last) override;
    void destroy() override;
    // A single raster of pixels that are the predecessor's moved by whole
    // pixels is the predecessor's raster shown moved (ImfRasSupplierView),
    // not an assembly of copies; every other request as the base gives it.
    void getRasSuppliers_(IgcWorkSupplierList& list, ImfRasSupplierSpec const& spec) const override;
    // For a consumer that places a raster itself: where getRasSuppliers_
    // would give such a view, the predecessor's raster itself (true), with
    // no view node between; movedPlace then shows a raster that came from
    // the same spec where the view would (others stay as they are).
    bool movedSupply(IgcWorkSupplierList& list, ImfRasSupplierSpec const& spec) const;
    IrsRasConst movedPlace(IrsRasConst r, ImfRasSupplierSpec const& spec) const;
    // Whether spec is the predecessor's pixels moved by whole pixels (d);
    // q the request of one raster of them from the predecessor.
    bool movedRequest(ImfRasSupplierSpec const& spec, IgcXY& d, ImfRasSupplierSpec& q) const;

    ImfOp_AffineSpec const& spec() const noexcept { return spec_; }
    IgcPow2 level() const noexcept { return level_; }
    double residualScale() const noexcept { return residualScale_; }
    IgcMat3x2 const& reducedMat() const noexcept { return reducedMat_; }
    bool exactLevel() const noexcept { return exactLevel_ != 0; }
    bool skewRot() const noexcept { return skewRot_ != 0; }
    // The transform has no finite, non-zero scale: tiles are background.
    bool degenerate() const noexcept { return degenerate_; }
    // The value outside the source when the transform uncovers any: the
    // specification's, else clear with alpha and white without; a
    // transparency colour of the image wins over both.
    IrsPixelValue backgroundValue() const;

    // ---- the path step's operations
    // The slot whose path carries the name, 1 when none does, 7 for the
    // delete-all edit.
    int getPathNumber(char const* name) const;
    // Slot n (1 to 6), or all for 7, holds the empty path.
    void deletePath(int n);
    // Stores the path, named, in the first embedded slot that is absent (add)
    // or whose path has the name (replace); nothing when none qualifies.
    void setEmbeddedPathProperties(char const* name, bool add, IgcPath path);

private:
    // backgroundValue, or the render type's zero where no colour transform
    // leads from it into the image's type.
    IrsPixelValue requestBackground_() const;
    // getRasSuppliers_ through a view; false when the request is not one.
    bool viewSupply_(IgcWorkSupplierList& list, ImfRasSupplierSpec const& spec) const;
    // The predecessor's raster for spec (held by from), or null.
    ImfRasSupplier* movedSource_(IgcWorkSupplierList& from, ImfRasSupplierSpec const& spec, IgcXY& d) const;
    void pathStep_();
    bool slotPresent_(int slot) const;
    IgcPath slotPath_(int slot) const;
    void storeSlot_(int slot, IgcPath const& path);

    ImfOp_AffineSpec spec_;
    ImfImageProps props_own_;
    IgcPow2 level_;
    double residualScale_ = 1.0;
    IgcMat3x2 reducedMat_;
    int32_t exactLevel_ = 0;
    int32_t skewRot_ = 0;
    bool degenerate_ = false;
};
