#pragma once
// The per-pixel effect that adds or removes cyan, magenta, yellow and black
// ink in nine colour ranges (reds, yellows, greens, cyans, blues, magentas,
// whites, neutrals, blacks), each in proportion to how far the unchanged
// pixel lies in the range. 40 signed bytes: four corrections (cyan, magenta,
// yellow, black, in percent) per range, then four that the effect keeps but
// never uses. Absolute or relative mode. RGB and CMYK samples of 8 and 16
// bits are corrected (by their roles; a pad is never touched); RGB or CMYK
// types of other widths are refused at freeze; a CMYK type lacking inks and
// every other group pass unchanged, and the colour map is left alone.

#include "IgcMath/IgcRectArea.h"
#include "ImfOp/ImfOp_Filter1x1.h"

#include <cstdint>
#include <iosfwd>

class IgcLoadRefList;
class IgcStoreRefList;

class ImfOp_SelectiveColor : public ImfOp_Filter1x1 {
public:
    using Ptr = IgcSmartPointer<ImfOp_SelectiveColor>;
    static constexpr int SettingsBytes = 40;

    // Copies exactly 40 bytes of settings; relative 0 is absolute mode.
    ImfOp_SelectiveColor(IgcRectArea area, int8_t const* settings, int relative);
    ImfOp_SelectiveColor(ImfOp_SelectiveColor const& o);
    ~ImfOp_SelectiveColor() override;

    static Ptr Create(IgcRectArea const& area, int8_t const* settings, int relative)
    {
        return Ptr(new ImfOp_SelectiveColor(area, settings, relative));
    }

    int relative() const noexcept { return relative_; }
    int8_t const* colorSettings() const noexcept { return colorSettings_; }

    // Refuses RGB or CMYK types of other widths, then freezes the leaf.
    void freeze() override;
    void filter_(IrsRas const& ras) const override;
    // The alpha plane is never changed.
    void filterAlpha_(IrsRas const& alpha) const override;
    // Area, an empty line, the mode, the 40 bytes each followed by a blank.
    void storeSelf_(std::ostream& os, IgcStoreRefList& refs) override;
    IgcSmartPointer<ImfNode> clone_() const override;

    static IgcSmartPointer<ImfNode> LoadSelf(std::istream& is, IgcLoadRefList& refs);
    static void DropSelf(void* node);

    static bool Supports(IrsPixelType t) noexcept;

private:
    int relative_;
    int8_t colorSettings_[SettingsBytes];
};
