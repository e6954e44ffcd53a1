#pragma once
// Posterize: every 8-bit sample, pads included, up to six components,
// reduced to one of L evenly spaced levels. Other widths are left as they
// are. L is taken within 2 .. 256. An indexed image keeps its index samples:
// freeze posterizes its colour map instead.

#include "Igc/IgcSampleTypes.h"
#include "IgcMath/IgcRectArea.h"
#include "ImfOp/ImfOp_Filter1x1.h"

class ImfOp_Posterize : public ImfOp_Filter1x1 {
public:
    using Ptr = IgcSmartPointer<ImfOp_Posterize>;

    ImfOp_Posterize(IgcRectArea area, int level);
    ImfOp_Posterize(ImfOp_Posterize const& o);
    ~ImfOp_Posterize() override;

    static Ptr Create(IgcRectArea const& area, int level) { return Ptr(new ImfOp_Posterize(area, level)); }

    // As given; below 2 it acts as 2, above 256 as 256.
    int level() const noexcept { return level_; }

    // The table of `level` levels: level k is 255 k / (L - 1) rounded half
    // up, and value i takes level (i (L - 1) + 127) / 255.
    static void MakeTable(int level, IgcUChar table[256]) noexcept;

    // Posterizes an inherited colour map, then freezes the leaf.
    void freeze() override;
    void filter_(IrsRas const& ras) const override;
    // The alpha plane is never changed.
    void filterAlpha_(IrsRas const& alpha) const override;
    IgcSmartPointer<ImfNode> clone_() const override;

private:
    int level_;
};
