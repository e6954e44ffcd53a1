#pragma once
// The per-pixel effect that shifts the balance between red and cyan, green
// and magenta, blue and yellow, separately in the shadows, midtones and
// highlights. Nine signed settings (shadows, midtones, highlights; red,
// green, blue each) are adjusted once by the mode; every red, green and blue
// sample (the complement of cyan, magenta and yellow in a CMYK image, black
// never) then goes through a clipped power curve: the shadow setting moves
// the black point, the highlight setting the white point, the midtone
// setting gives the exponent. Only the RGB and CMYK groups at 8 and 16 bits
// are mapped; those groups at other widths are refused at freeze, other
// groups pass unchanged. An indexed image keeps its index samples and gets
// an adjusted 8-bit RGB colour map.

#include "IgcMath/IgcRectArea.h"
#include "ImfOp/ImfOp_Filter1x1.h"

#include <cstdint>

class ImfOp_ColorBalance : public ImfOp_Filter1x1 {
public:
    using Ptr = IgcSmartPointer<ImfOp_ColorBalance>;

    // Reads the nine bytes of settings (shadows, midtones, highlights; red,
    // green, blue each) and adjusts them by mode.
    ImfOp_ColorBalance(IgcRectArea area, int8_t const* settings, int mode);
    // Copies the adjusted settings without adjusting them again.
    ImfOp_ColorBalance(ImfOp_ColorBalance const& o);
    ~ImfOp_ColorBalance() override;

    static Ptr Create(IgcRectArea const& area, int8_t const* settings, int mode)
    {
        return Ptr(new ImfOp_ColorBalance(area, settings, mode));
    }

    // Adjusts the settings in place by the mode; the constructor runs it once.
    void RecalculateSettings();

    // Refuses an RGB or CMYK type of other widths, maps an inherited colour
    // map, then freezes the leaf.
    void freeze() override;
    void filter_(IrsRas const& ras) const override;
    // The alpha plane is never changed.
    void filterAlpha_(IrsRas const& alpha) const override;
    IgcSmartPointer<ImfNode> clone_() const override;

    int mode() const noexcept { return mode_; }
    // The nine adjusted settings.
    int const* settings() const noexcept { return settings_; }

    // The curve's exponent for a midtone value.
    static double Exponent(int midtone) noexcept;
    // Whether colour balance covers the type (freeze refuses the others).
    static bool Supports(IrsPixelType t) noexcept;

private:
    int mode_;
    int settings_[9];
};
