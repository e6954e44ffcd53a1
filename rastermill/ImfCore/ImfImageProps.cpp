#include "ImfCore/ImfImageProps.h"

#include "Igc/IgcBagItem.h"
#include "Igc/IgcKey.h"
#include "IgcMath/IgcMathBagItems.h"
#include "IgcMath/IgcRect.h"

#include <cmath>
#include <ostream>

namespace {

// Shared by every props without bags; frozen, released at exit.
IgcBag const* EmptyBag_()
{
    static IgcSmartPointerConst<IgcBag> const empty = [] {
        IgcSmartPointer<IgcBag> b = IgcBag::Create(nullptr);
        b->freeze();
        return IgcSmartPointerConst<IgcBag>(b);
    }();
    return empty.get();
}

// The visible value of the kind over T, or `otherwise`.
template <class T>
T Read_(IgcBag const* bag, int key, T const& otherwise)
{
    return bag->getValue<T>(key, otherwise);
}

int32_t CeilTimes_(int32_t v, double s) { return IgcMath_detail::NarrowWhole(std::ceil(v * s)); }
int32_t FloorTimes_(int32_t v, double s) { return IgcMath_detail::NarrowWhole(std::floor(v * s)); }

}  // namespace

IgcBag const* ImfImageProps::bag() const noexcept
{
    if (local_)
        return local_.get();
    if (pred_)
        return pred_.get();
    return EmptyBag_();
}

IgcBag* ImfImageProps::bag()
{
    if (!local_) {
        local_ = IgcBag::Create(pred_.get());
        pred_ = nullptr;
    }
    return local_.get();
}

void ImfImageProps::inheritFrom(IgcBag const* parent)
{
    // A frozen bag that never held an item adds nothing to a lookup, and
    // frozen props stay read-only: inheriting past such bags keeps a long
    // history's chains short (an edit's lookups and freeze would otherwise
    // walk every earlier edit) while every lookup sees the same items.
    while (parent != nullptr && parent->isFrozen() && parent->neverFilled() && parent->parent() != nullptr)
        parent = parent->parent();
    if (local_) {
        if (local_->parent() != parent)
            local_->inheritFrom(parent);
    } else if (pred_.get() != parent) {
        pred_ = parent;
    }
}

void ImfImageProps::freeze()
{
    int const orderKey = IGC_KEY_ID(IgcKey_ImageOrder);
    int const dpiKey = IGC_KEY_ID(IgcKey_ImageDpi);
    int const positionKey = IGC_KEY_ID(IgcKey_ImagePosition);
    int const dimKey = IGC_KEY_ID(IgcKey_ImageDim);
    int const pixelTypeKey = IGC_KEY_ID(IgcKey_ImagePixelType);
    int const formatKey = IGC_KEY_ID(IgcKey_ImageFileFormat);
    ImfImageProps const& self = *this;

    // The defaults every image has, looked up through the whole chain and
    // stored into the own bag; a second freeze finds them present.
    if (!self.bag()->isSet(orderKey))
        bag()->set(new IgcBagItem_ImfTileAddrSpatialOrder(orderKey, ImfTileAddrSpatialOrder()));
    if (!self.bag()->isSet(dpiKey))
        bag()->set(new IgcBagItem_IgcFXY(dpiKey, IgcFXY(0.0, 0.0)));
    if (!self.bag()->isSet(positionKey))
        bag()->set(new IgcBagItem_IgcXY(positionKey, IgcXY(0, 0)));

    // Each cached only when the bag holds it; an absent key leaves its field.
    IgcBag const* const b = self.bag();
    auto cache = [b]<class T>(int key, T& field) {
        if (IgcBagItemT_<T> const* const item = b->getAs<T>(key))
            field = item->value;
    };
    cache(dimKey, dim_);
    cache(positionKey, position_);
    cache(dpiKey, dpi_);
    cache(pixelTypeKey, imagePixelType_);
    cache(formatKey, fileFormat_);
    cache(orderKey, order_);

    bag()->freeze();
    isFrozen_ = true;
}

IgcXY ImfImageProps::dim() const
{
    if (isFrozen_)
        return dim_;
    return Read_(bag(), IGC_KEY_ID(IgcKey_ImageDim), IgcXY());
}

IgcXY ImfImageProps::dim(double scale) const
{
    IgcXY const d = dim();
    if (scale == 1.0)
        return d;
    return {CeilTimes_(d.x, scale), CeilTimes_(d.y, scale)};
}

IgcXY ImfImageProps::position(double scale) const
{
    IgcXY const p = isFrozen_ ? position_ : Read_(bag(), IGC_KEY_ID(IgcKey_ImagePosition), IgcXY());
    if (scale == 1.0)
        return p;
    return {FloorTimes_(p.x, scale), FloorTimes_(p.y, scale)};
}

IgcFXY ImfImageProps::dpi() const
{
    if (isFrozen_)
        return dpi_;
    return Read_(bag(), IGC_KEY_ID(IgcKey_ImageDpi), IgcFXY());
}

IrsPixelType ImfImageProps::pixelType() const
{
    if (isFrozen_)
        return imagePixelType_;
    return Read_(bag(), IGC_KEY_ID(IgcKey_ImagePixelType), IrsPixelType());
}

int ImfImageProps::fileFormat() const
{
    if (isFrozen_)
        return fileFormat_;
    return Read_(bag(), IGC_KEY_ID(IgcKey_ImageFileFormat), 0);
}

ImfTileAddrSpatialOrder ImfImageProps::order() const
{
    if (isFrozen_)
        return order_;
    return Read_(bag(), IGC_KEY_ID(IgcKey_ImageOrder), ImfTileAddrSpatialOrder());
}

void ImfImageProps::dump_(std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix) const
{
    os << prefix << "{\n";
    bag()->dump_(os, level, prefix.deeper());
    os << prefix << "}\n";
}

void IgcDump(ImfImageProps const& props, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix)
{
    props.dump_(os, level, prefix);
}

std::ostream& operator<<(std::ostream& os, ImfImageProps const& props)
{
    props.dump_(os, 1, IgcDumpPrefix());
    return os;
}
