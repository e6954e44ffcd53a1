#pragma once
// The per-pixel effect that replaces every component by its complement
// within its width (pads included, alpha never). Integer samples of 1 to 16
// bits and up to six components are inverted; other sample types are
// refused at freeze. An indexed image keeps its index samples: freeze gives
// the node an 8-bit RGB colour map of complemented entries instead.

#include "IgcMath/IgcRectArea.h"
#include "ImfOp/ImfOp_Filter1x1.h"

#include <iosfwd>

class IgcLoadRefList;
class IgcStoreRefList;

class ImfOp_Invert : public ImfOp_Filter1x1 {
public:
    using Ptr = IgcSmartPointer<ImfOp_Invert>;

    explicit ImfOp_Invert(IgcRectArea area);
    ImfOp_Invert(ImfOp_Invert const& o);
    ~ImfOp_Invert() override;

    static Ptr Create(IgcRectArea const& area) { return Ptr(new ImfOp_Invert(area)); }

    // Refuses a floating-point type, inverts the colour map if there is one,
    // then freezes the leaf.
    void freeze() override;
    void filter_(IrsRas const& ras) const override;
    // The alpha plane is never changed.
    void filterAlpha_(IrsRas const& alpha) const override;
    void storeSelf_(std::ostream& os, IgcStoreRefList& refs) override;
    IgcSmartPointer<ImfNode> clone_() const override;

    static IgcSmartPointer<ImfNode> LoadSelf(std::istream& is, IgcLoadRefList& refs);
    static void DropSelf(void* node);

    // Whether invert covers the type: integer samples, one to six components.
    static bool Supports(IrsPixelType t) noexcept;
};
