#pragma once
// IrsSpec: what a raster is to be: its pixel type, the rectangle it covers
// and its scale value (1.0 for a buffer's own spec). It carries no colour
// space and no alpha. A plain value.

#include "IgcMath/IgcRect.h"
#include "Irs/IrsPixelType.h"

class IrsSpec : public Irs {
public:
    // No pixel type, the unit rectangle, scale 1.
    IrsSpec() noexcept = default;
    IrsSpec(IrsPixelType pixelType, IgcRect const& rect, double scale) noexcept
        : pixelType_(pixelType), rect_(rect), scale_(scale) {}
    IrsSpec(IrsSpec const&) noexcept = default;
    IrsSpec& operator=(IrsSpec const&) noexcept = default;

    IrsPixelType const& pixelType() const noexcept { return pixelType_; }
    IgcRect const& rect() const noexcept { return rect_; }
    double scale() const noexcept { return scale_; }
    void pixelType(IrsPixelType const& pt) noexcept { pixelType_ = pt; }
    void rect(IgcRect const& r) noexcept { rect_ = r; }
    void scale(double s) noexcept { scale_ = s; }

    // Scales compare as doubles: a NaN scale makes a spec unequal to itself.
    bool operator==(IrsSpec const& o) const noexcept
    {
        return pixelType_ == o.pixelType_ && rect_ == o.rect_ && scale_ == o.scale_;
    }
    bool operator!=(IrsSpec const& o) const noexcept { return !(*this == o); }

    PixelTypeId pixelTypeId() const noexcept { return pixelType_.id(); }
    PixelTypeId pixelTypeBaseId() const noexcept { return pixelType_.baseId(); }
    IrsPixelType assocAlphaPixelType() const noexcept { return pixelType_.assocAlphaPixelType(); }
    int depthLog2() const noexcept { return pixelType_.depthLog2(); }
    int depth() const noexcept { return pixelType_.depth(); }
    int depthPow2() const noexcept { return pixelType_.depthPow2(); }
    IgcDataTypeId datatype() const noexcept { return pixelType_.datatype(); }
    Map map() const noexcept { return pixelType_.map(); }
    int map0() const noexcept { return pixelType_.map0(); }
    int map1() const noexcept { return pixelType_.map1(); }
    bool isMatte() const noexcept { return pixelType_.isMatte(); }
    ColorGroup group() const noexcept { return pixelType_.group(); }
    int numComps() const noexcept { return pixelType_.numComps(); }
    int numCompsUsed() const noexcept { return pixelType_.numCompsUsed(); }
    int index(CompSemantics s) const noexcept { return pixelType_.index(s); }
    int indexOfFirst() const noexcept { return pixelType_.indexOfFirst(); }
    int indexOfLast() const noexcept { return pixelType_.indexOfLast(); }
    bool isInverted() const noexcept { return pixelType_.isInverted(); }
    bool isPremul() const noexcept { return pixelType_.isPremul(); }
    bool isAdditive() const noexcept { return pixelType_.isAdditive(); }
    bool isIndexed() const noexcept { return pixelType_.isIndexed(); }
    bool hasAlpha() const noexcept { return pixelType_.hasAlpha(); }

private:
    IrsPixelType pixelType_;
    IgcRect rect_ = IgcRect(IgcXY(0, 0), IgcXY(1, 1));
    double scale_ = 1.0;
};
