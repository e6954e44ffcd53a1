// The EPS format class: the property accessors, the plate file names, the
// quick test, the stored pixel types, the JPEG qualities and the content
// checksum.

#include "IgcFf/IgcFfEps.h"

#include "Igc/IgcKey.h"

#include <cstring>

namespace {

template <class T>
T Get(IgcBag const* bag, int key, T const& otherwise)
{
    IgcBagItemT_<T> const* const item = IgcBag::GetAs<T>(bag, key);
    return item ? item->value : otherwise;
}

}  // namespace

// ---- Accessors.

int IgcFfEps_Encoding(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_EpsEncoding), int(IgcFfEpsImageData::Hex)); }
IgcFXY IgcFfEps_LowerLeft(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_EpsLowerLeft), IgcFXY(0.0, 0.0)); }
IgcString IgcFfEps_Title(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_EpsTitle), IgcString()); }
IgcString IgcFfEps_Creator(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_EpsCreator), IgcString()); }
bool IgcFfEps_IsDcs(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_EpsIsDcs), false); }
IgcPow2 IgcFfEps_DownSampleScale(IgcBag const* bag)
{
    return Get(bag, IGC_KEY_ID(IgcKey_EpsDownSampleScale), IgcPow2().n(1));
}
bool IgcFfEps_HasTiffPreview(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_EpsHasTiffPreview), false); }
double IgcFfEps_TiffScale(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_EpsTiffScale), 2.0); }
bool IgcFfEps_WriteLikePhotoshop(IgcBag const* bag)
{
    return Get(bag, IGC_KEY_ID(IgcKey_EpsWriteLikePhotoshop), false);
}
bool IgcFfEps_UseSepNames(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_EpsUseSeparationNames), false); }
IgcString IgcFfEps_CyanSeparation(IgcBag const* bag)
{
    return Get(bag, IGC_KEY_ID(IgcKey_EpsCyanSeparation), IgcString());
}
IgcString IgcFfEps_MagentaSeparation(IgcBag const* bag)
{
    return Get(bag, IGC_KEY_ID(IgcKey_EpsMagentaSeparation), IgcString());
}
IgcString IgcFfEps_YellowSeparation(IgcBag const* bag)
{
    return Get(bag, IGC_KEY_ID(IgcKey_EpsYellowSeparation), IgcString());
}
IgcString IgcFfEps_BlackSeparation(IgcBag const* bag)
{
    return Get(bag, IGC_KEY_ID(IgcKey_EpsBlackSeparation), IgcString());
}

// ---- IgcFfEps.

IgcFfEps::IgcFfEps() = default;
IgcFfEps::IgcFfEps(IgcFfEps const& other) : IgcFfBase(other), IgcEndian(), endianFlag_(other.endianFlag_) {}
IgcFfEps::~IgcFfEps() = default;

int IgcFfEps::Quality(int encoding) noexcept
{
    switch (encoding) {
    case IgcFfEpsImageData::Jpeg85:
        return 85;
    case IgcFfEpsImageData::Jpeg95:
        return 95;
    case IgcFfEpsImageData::Jpeg100:
        return 100;
    default:
        return 75;
    }
}

char* IgcFfEps_SeparationFilename(char*, char const*)
{
    IgcThrow(new IgcEx_Unsupported("not yet", IGC_WHERE));
}

bool IgcFfEps::QuickFormatTest(IgcSmartPointer<IgcFileRaw> const&)
{
    IgcThrow(new IgcEx_Unsupported("not yet", IGC_WHERE));
}

bool IgcFfEps::AdjustPixelType(IrsPixelType&)
{
    IgcThrow(new IgcEx_Unsupported("not yet", IGC_WHERE));
}

unsigned IgcFfEps::Crc16(IgcSmartPointer<IgcFileRaw> const&, TestImageFormat, unsigned, int)
{
    IgcThrow(new IgcEx_Unsupported("not yet", IGC_WHERE));
}

void CombineRgbAndGray(IrsRas const&, IrsRasConst const&, IrsRasConst const&)
{
    IgcThrow(new IgcEx_Unsupported("not yet", IGC_WHERE));
}

void CombineCmykAndGray(IrsRas const&, IrsRasConst const&, IrsRasConst const&)
{
    IgcThrow(new IgcEx_Unsupported("not yet", IGC_WHERE));
}
