#pragma once
// The per-pixel effect that shifts every sample lighter or darker
// (brightness) and stretches or flattens it about a mid value (contrast),
// through a table built at freeze: 256 entries for 8-bit samples, 65,536 for
// 16-bit ones. Every sample is treated alike, pads included, up to six
// components; alpha never changes. Inks and white-is-zero grey take the
// brightness the other way round. An indexed image keeps its index samples:
// its colour map goes through the 8-bit table instead.
//
// Settings are fractions (-1 .. 1); freeze clamps them in place.

#include "Igc/IgcBufBase.h"
#include "Igc/IgcSampleTypes.h"
#include "IgcMath/IgcRectArea.h"
#include "ImfOp/ImfOp_Filter1x1.h"

#include <iosfwd>

class IgcLoadRefList;
class IgcStoreRefList;

class ImfOp_BrightnessContrast : public ImfOp_Filter1x1 {
public:
    using Ptr = IgcSmartPointer<ImfOp_BrightnessContrast>;

    ImfOp_BrightnessContrast(double brightness, double contrast);
    // Whole percentages; the area is not kept (freeze covers the image).
    ImfOp_BrightnessContrast(IgcRectArea area, int brightness, int contrast);
    // The settings only: no shift, no tables, no delta area.
    ImfOp_BrightnessContrast(ImfOp_BrightnessContrast const& o);
    ~ImfOp_BrightnessContrast() override;

    static Ptr Create(double brightness, double contrast) { return Ptr(new ImfOp_BrightnessContrast(brightness, contrast)); }

    double brightness() const noexcept { return brightness_; }
    double contrast() const noexcept { return contrast_; }
    // Take effect at the next freeze.
    void brightness(double b) noexcept { brightness_ = b; }
    void contrast(double c) noexcept { contrast_ = c; }

    // The tables; valid after a freeze that built them (null otherwise).
    IgcUChar const* lut8() const noexcept;
    IgcUShort const* lut16() const noexcept;

    // The transfer function on the scale 0 .. 1.
    double bcCalc(double x, double pivot) const;
    void initLut8();
    void initLut16();

    // Whole image, clamped settings, shift, the tables (8-bit always,
    // 16-bit for 16-bit images) and the colour map; refuses samples other
    // than 8 and 16 bits.
    void freeze() override;
    void filter_(IrsRas const& ras) const override;
    // The alpha plane is never changed.
    void filterAlpha_(IrsRas const& alpha) const override;
    void storeSelf_(std::ostream& os, IgcStoreRefList& refs) override;
    IgcSmartPointer<ImfNode> clone_() const override;

    static IgcSmartPointer<ImfNode> LoadSelf(std::istream& is, IgcLoadRefList& refs);
    static void DropSelf(void* node);

    double test_shift() const noexcept { return shift_; }

private:
    double brightness_;
    double contrast_;
    double shift_ = 0.0;
    IgcSmartPointer<IgcBufBase> lut8Buf_;
    IgcSmartPointer<IgcBufBase> lut16Buf_;
};
