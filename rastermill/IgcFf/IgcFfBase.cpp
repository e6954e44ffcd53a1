// The format base: its bag, copy rule and setters, and the property
// accessors every format reads its request through.

#include "IgcFf/IgcFfBase.h"

#include "Igc/IgcKey.h"

#include <ostream>

namespace {

// The visible value of kind T under the key, or the default.
template <class T>
T Get(IgcBag const* bag, int key, T const& otherwise)
{
    // T comes from the type of the default, so 0 looks for an int item and false for a bool item.
    // The default must therefore have the type that the matching setter stores.
    IgcBagItemT_<T> const* const item = IgcBag::GetAs<T>(bag, key);
    return item ? item->value : otherwise;
}

// Item stands first so that callers name only the item class and T is deduced from v.
template <class Item, class T>
void Set(IgcBag* bag, int key, T const& v)
{
    bag->set(new Item(key, v));
}

}  // namespace

// ---- Accessors.

IgcFXY IgcFf_Dpi_(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_ImageDpi), IgcFXY(0, 0)); }
// An unset property and one set to the default look alike to the caller, here and in the other
// accessors.
IrsPixelType IgcFf_PixelType_(IgcBag const* bag)
{
    return Get(bag, IGC_KEY_ID(IgcKey_ImagePixelType), IrsPixelType());
}
IrsPixelType IgcFf_Orig_PixelType_(IgcBag const* bag)
{
    return Get(bag, IGC_KEY_ID(IgcKey_ImageOriginalPixelType), IrsPixelType());
}
// An absent size reads as (0, 0), which IgcFfBmp::create_ refuses as out of range.
IgcXY IgcFf_Dim_(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_ImageDim), IgcXY(0, 0)); }
int IgcFf_FileDepth_(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_ImageFileDepth), 0); }
int IgcFf_FileFormat_(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_ImageFileFormat), 0); }
bool IgcFf_HasAlpha_(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_ImageHasAlpha), false); }
bool IgcFf_DoAlpha_(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_ImageDoAlpha), false); }
// Callers test the result with hasBuf(); IgcFfBmp::create_ writes true colour when there is no
// buffer.
IrsRas IgcFf_ColorMap_(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_ImageColorMap), IrsRas()); }
IgcPath IgcFf_ClipPath(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_ImageClipPath), IgcPath()); }
// Unset is -1 rather than 0, because 0 is itself an index. The other index and colour accessors
// follow the same rule.
int IgcFf_ImageTransIndexColor_(IgcBag const* bag)
{
    return Get(bag, IGC_KEY_ID(IgcKey_ImageTransIndexColor), -1);
}
IgcSmartPointer<IgcBufBase> IgcFf_IccProfile(IgcBag const* bag)
{
    return Get(bag, IGC_KEY_ID(IgcKey_ImageIccProfile), IgcSmartPointer<IgcBufBase>());
}
IgcPath IgcFf_EmbeddedPath1(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_ImageEmbeddedPath1), IgcPath()); }
IgcPath IgcFf_EmbeddedPath2(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_ImageEmbeddedPath2), IgcPath()); }
IgcPath IgcFf_EmbeddedPath3(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_ImageEmbeddedPath3), IgcPath()); }
IgcPath IgcFf_EmbeddedPath4(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_ImageEmbeddedPath4), IgcPath()); }
IgcPath IgcFf_EmbeddedPath5(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_ImageEmbeddedPath5), IgcPath()); }
int IgcFf_DitherType_(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_ImageDitherType), -1); }
bool IgcFf_DoInterlace_(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_ImageDoInterlace), false); }
int IgcFf_TransparencyToColor_(IgcBag const* bag)
{
    return Get(bag, IGC_KEY_ID(IgcKey_ImageTransparencyToColor), -1);
}
int IgcFf_TransIndex_(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_ImageTransIndex), -1); }
int IgcFf_ImageNumAlphaChannels_(IgcBag const* bag)
{
    return Get(bag, IGC_KEY_ID(IgcKey_ImageNumAlphaChannels), 0);
}
alphaChannelParams IgcFf_ImageAlphaChannelParams_(IgcBag const* bag)
{
    return Get(bag, IGC_KEY_ID(IgcKey_ImageAlphaChannelParams), alphaChannelParams());
}

// ---- alphaChannelParams.

std::ostream& operator<<(std::ostream& os, alphaChannelParams const& p)
{
    // The name is a fixed array: never read past it, even unterminated.
    size_t n = 0;
    while (n < sizeof p.name && p.name[n])
        ++n;
    os << "Channel Nmae is ";
    os.write(p.name, std::streamsize(n));
    os << '\n';
    os << "color indicates " << char(p.colorIndicates) << '\n';
    os << "color is " << p.color[0] << ' ' << p.color[1] << ' ' << p.color[2] << ' ' << p.color[3] << '\n';
    // The cast makes the opacity print as a number, where a byte type would print as a character.
    os << "opacity is" << unsigned(p.opacity) << '\n';
    return os;
}

// The level is ignored. The prefix goes before the first line only, and the operator already ends
// its last line, so a blank line follows.
void IgcDump(alphaChannelParams const& p, std::ostream& os, IgcDumpable::Level, IgcDumpPrefix prefix)
{
    os << prefix << p << '\n';
}

// ---- IgcFfBase.

IgcFfBase::IgcFfBase() : bag_(IgcBag::Create(nullptr)) {}

// The copy starts unfrozen even when the other is frozen. It shares the raw file but gets a bag of
// its own, created from the other's, so its setters write to the new bag.
IgcFfBase::IgcFfBase(IgcFfBase const& other)
    : IgcFf_Types(), frozen_(false), rawFile_(other.rawFile_), bag_(IgcBag::Create(other.bag_.get()))
{
}

// Drops the bag before the file, an order fixed here rather than left to the order in which the
// members are declared.
IgcFfBase::~IgcFfBase()
{
    bag_ = nullptr;
    rawFile_ = nullptr;
}

IgcSmartPointer<IgcFileRaw> IgcFfBase::file_() const { return rawFile_; }

// May be called again without freezing the bag twice. IgcFfBmp calls it as the last step of both
// open and create_, once every property is set.
void IgcFfBase::freeze_()
{
    if (!bag_->isFrozen())
        bag_->freeze();
    frozen_ = true;
}

// Must run before anything that goes through rawFile_, such as the header reading in
// IgcFfBmp::open.
void IgcFfBase::attach_(IgcFileRaw* file)
{
    if (rawFile_.get() != file)
        rawFile_ = file;
}

void IgcFfBase::CheckRequiredPropsSet(IgcBag const* bag)
{
    (void)IgcFf_PixelType_(bag);
    (void)IgcFf_FileDepth_(bag);
    (void)IgcFf_Dim_(bag);
    (void)IgcFf_FileFormat_(bag);
}

// Each setter writes to this object's own bag, under the key that the accessor of the same
// property reads. The item class must hold the type which that accessor asks for.
void IgcFfBase::setDpi(IgcFXY v) { Set<IgcBagItem_IgcFXY>(bag_.get(), IGC_KEY_ID(IgcKey_ImageDpi), v); }
void IgcFfBase::setPixelType(IrsPixelType v)
{
    Set<IgcBagItem_IrsPixelType>(bag_.get(), IGC_KEY_ID(IgcKey_ImagePixelType), v);
}
// Size and rectangle are stored together so that they agree: (640, 480) also gives the rectangle
// from (0, 0) to (640, 480). Setting the size key directly would leave the old rectangle behind.
void IgcFfBase::setDim(IgcXY v)
{
    Set<IgcBagItem_IgcXY>(bag_.get(), IGC_KEY_ID(IgcKey_ImageDim), v);
    Set<IgcBagItem_IgcRect>(bag_.get(), IGC_KEY_ID(IgcKey_ImageRectXxx), IgcRect(IgcXY(0, 0), v));
}
void IgcFfBase::setFileDepth(int bits) { Set<IgcBagItem_int>(bag_.get(), IGC_KEY_ID(IgcKey_ImageFileDepth), bits); }
// Stored as an int because IgcFf_FileFormat_ looks for an int item.
void IgcFfBase::setFileFormat(Format f)
{
    Set<IgcBagItem_int>(bag_.get(), IGC_KEY_ID(IgcKey_ImageFileFormat), int(f));
}
void IgcFfBase::setHasAlpha(bool v) { Set<IgcBagItem_bool>(bag_.get(), IGC_KEY_ID(IgcKey_ImageHasAlpha), v); }
void IgcFfBase::setDoAlpha(bool v) { Set<IgcBagItem_bool>(bag_.get(), IGC_KEY_ID(IgcKey_ImageDoAlpha), v); }
void IgcFfBase::setColorMapRas(IrsRas v)
{
    Set<IgcBagItem_IrsRas>(bag_.get(), IGC_KEY_ID(IgcKey_ImageColorMap), v);
}
// Passing -1 reads back the same as never having set the property.
void IgcFfBase::setTransIndexColor(int v)
{
    Set<IgcBagItem_int>(bag_.get(), IGC_KEY_ID(IgcKey_ImageTransIndexColor), v);
}
void IgcFfBase::setDitherType(int v) { Set<IgcBagItem_int>(bag_.get(), IGC_KEY_ID(IgcKey_ImageDitherType), v); }
void IgcFfBase::setDoInterlace(bool v)
{
    Set<IgcBagItem_bool>(bag_.get(), IGC_KEY_ID(IgcKey_ImageDoInterlace), v);
}
void IgcFfBase::setTransparencyToColor(int v)
{
    Set<IgcBagItem_int>(bag_.get(), IGC_KEY_ID(IgcKey_ImageTransparencyToColor), v);
}
void IgcFfBase::setTransIndex(int v) { Set<IgcBagItem_int>(bag_.get(), IGC_KEY_ID(IgcKey_ImageTransIndex), v); }
// The count and the channel parameters are separate properties; setting one leaves the other as it
// was.
void IgcFfBase::setNumAlphaChannels(int v)
{
    Set<IgcBagItem_int>(bag_.get(), IGC_KEY_ID(IgcKey_ImageNumAlphaChannels), v);
}
void IgcFfBase::setAlphaChannelParams(alphaChannelParams const& v)
{
    Set<IgcBagItem_alphaChannelParameters>(bag_.get(), IGC_KEY_ID(IgcKey_ImageAlphaChannelParams), v);
}
