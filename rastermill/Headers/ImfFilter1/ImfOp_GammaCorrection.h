#pragma once
// Gamma correction: every sample, pads included, up to six components,
// mapped through out = in^(1/gamma) on its full scale by table look-up. The
// 8-bit table is built at construction; the 65,536-entry 16-bit one only
// when the first 16-bit tile needs it, once per operation, under the
// operation's own lock. Samples of other widths are left as they are. An
// indexed image keeps its index samples: freeze maps its colour map instead.

#include "Igc/IgcBufBase.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcSampleTypes.h"
#include "IgcMath/IgcRectArea.h"
#include "ImfOp/ImfOp_Filter1x1.h"

#include <atomic>

class ImfOp_GammaCorrection : public ImfOp_Filter1x1 {
public:
    using Ptr = IgcSmartPointer<ImfOp_GammaCorrection>;

    ImfOp_GammaCorrection(IgcRectArea area, double gamma);
    // Copies the gamma, the area and the 8-bit table; the 16-bit table is
    // built again when needed.
    ImfOp_GammaCorrection(ImfOp_GammaCorrection const& o);
    ~ImfOp_GammaCorrection() override;

    static Ptr Create(IgcRectArea const& area, double gamma) { return Ptr(new ImfOp_GammaCorrection(area, gamma)); }

    double gamma() const noexcept { return gamma_; }

    IgcUChar const* table8() const noexcept { return table8_->bufConst(); }
    // Null until a 16-bit tile built it.
    IgcUShort const* table16() const noexcept;

    // Builds table16 in place of any earlier one; runs with tableMutex held
    // and does not take it.
    void setupShortTable() const;

    // Maps an inherited colour map, then freezes the leaf.
    void freeze() override;
    void filter_(IrsRas const& ras) const override;
    // The alpha plane is never changed.
    void filterAlpha_(IrsRas const& alpha) const override;
    IgcSmartPointer<ImfNode> clone_() const override;

    // How many times this operation built its 16-bit table.
    int test_shortTablesBuilt() const noexcept { return shortTablesBuilt_.load(std::memory_order_relaxed); }

private:
    // The 16-bit table, built under tableMutex_ and published through the
    // atomic so that tiles that find it built take no lock.
    IgcUShort const* shortTable_() const;

    IgcMutex_Static__ tableMutex_;
    IgcSmartPointer<IgcBufBase> table8_;
    mutable IgcSmartPointer<IgcBufBase> table16_;  // written under tableMutex_
    mutable std::atomic<IgcUShort const*> table16Ptr_{nullptr};
    mutable std::atomic<int> shortTablesBuilt_{0};
    double gamma_;
};
