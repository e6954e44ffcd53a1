#pragma once
// The per-pixel effect that turns the hue of every colour by whole degrees
// and raises or lowers its saturation and lightness by whole percentages,
// over the whole image. RGB samples of 8 or 16 bits are adjusted on their
// red, green and blue (a pad is left alone); CMYK pixels go to RGB, are
// adjusted and come back with their black unchanged. Other groups, other
// widths and one- or two-component types pass unchanged; five and six
// components are refused at freeze. An indexed image keeps its index
// samples and gets an adjusted 8-bit RGB colour map.

#include "ImfOp/ImfOp_Filter1x1.h"

#include <iosfwd>

class IgcLoadRefList;
class IgcStoreRefList;

class ImfOp_HueSaturation : public ImfOp_Filter1x1 {
public:
    using Ptr = IgcSmartPointer<ImfOp_HueSaturation>;

    // Note the order: hue in degrees, then lightness and saturation as
    // fractions (0.25 for 25 %). Each is kept as a whole number: the hue
    // truncated, the fractions times 100 truncated after a nudge of 1e-7
    // away from zero (the client passes whole percentages divided by 100,
    // and 0.29 * 100 lies just below 29). No area: freeze covers the image.
    ImfOp_HueSaturation(double hue, double lightness, double saturation);
    ImfOp_HueSaturation(ImfOp_HueSaturation const& o);
    ~ImfOp_HueSaturation() override;

    static Ptr Create(double hue, double lightness, double saturation);

    inline int hue() const noexcept;
    inline int saturation() const noexcept;
    inline int lightness() const noexcept;

    // Refuses five and six components, takes the whole image as its area,
    // adjusts an inherited colour map, then freezes the leaf.
    void freeze() override;
    void filter_(IrsRas const& ras) const override;
    // The alpha plane is never changed.
    void filterAlpha_(IrsRas const& alpha) const override;
    // Area, then "hue saturation lightness".
    void storeSelf_(std::ostream& os, IgcStoreRefList& refs) override;
    IgcSmartPointer<ImfNode> clone_() const override;

    static IgcSmartPointer<ImfNode> LoadSelf(std::istream& is, IgcLoadRefList& refs);
    static void DropSelf(void* node);

    // Whether freeze lets the type through (it passes the types it does not
    // adjust, refuses five and six components).
    static bool Supports(IrsPixelType t) noexcept;

private:
    struct Stored_ {};
    // The three whole settings as stored.
    ImfOp_HueSaturation(Stored_, int hue, int saturation, int lightness);

    int hue_;
    int saturation_;
    int lightness_;
};

#include "ImfFilter1/ImfOp_HueSaturation_il.h"
