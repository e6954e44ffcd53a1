#pragma once
// Solarize: every sample beyond a threshold complemented within its width,
// as a photographic solarization does. One to three samples: those above the
// threshold; four samples of ink (CMYK and the like): those below it; RGB
// with a pad takes the additive rule. The threshold is compared as it is
// with 8- and 16-bit samples; other widths are left as they are. Five and six
// samples are refused at freeze. An indexed image keeps its index samples:
// freeze solarizes its colour map instead.

#include "IgcMath/IgcRectArea.h"
#include "ImfOp/ImfOp_Filter1x1.h"

class ImfOp_Solarize : public ImfOp_Filter1x1 {
public:
    using Ptr = IgcSmartPointer<ImfOp_Solarize>;

    ImfOp_Solarize(IgcRectArea area, int threshold);
    ImfOp_Solarize(ImfOp_Solarize const& o);
    ~ImfOp_Solarize() override;

    static Ptr Create(IgcRectArea const& area, int threshold) { return Ptr(new ImfOp_Solarize(area, threshold)); }

    int threshold() const noexcept { return m_Threshold; }

    // Refuses five and six samples, solarizes an inherited colour map, then
    // freezes the leaf.
    void freeze() override;
    void filter_(IrsRas const& ras) const override;
    // The alpha plane is never changed.
    void filterAlpha_(IrsRas const& alpha) const override;
    IgcSmartPointer<ImfNode> clone_() const override;

    // Whether the rule covers the type (other widths are covered: they stay).
    static bool Supports(IrsPixelType t) noexcept;

private:
    int m_Threshold;
};
