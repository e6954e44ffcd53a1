// The attributes a save-as carries from the document's image into the new
// file's option bag, and the colour-model comparison that decides whether
// the ICC profile goes with them.

#include "client/BrmClientDoc.h"

#include "IgcFf/IgcFfBase.h"
#include "IgcMath/IgcMathBagItems.h"
#include "IgcMath/IgcPath.h"
#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfNode.h"
#include "ImfFile/ImfAnchor_File.h"
#include "ImfFile/ImfFile.h"

namespace {

// The file the image's current node is anchored on; none when the anchor is
// no file anchor (the image was not opened from a file).
ImfFile::Ptr SourceFile(ImfImage const* image)
{
    // The setters below use an empty result as their signal to leave the option bag untouched.
    if (!image)
        return nullptr;
    IgcSmartPointer<ImfNode> const anchor = image->node()->anchor();
    auto* const fa = dynamic_cast<ImfAnchor_File*>(anchor.get());
    return fa ? fa->file() : nullptr;
}

// The properties of the current node's state: they follow the edits.
IgcSmartPointerConst<IgcBag> CurrentProps(ImfImage const& image)
{
    // The returned smart pointer keeps the bag alive after the local state reference is gone.
    IgcSmartPointer<ImfImageState> const state = image.node()->state();
    return IgcSmartPointerConst<IgcBag>(state->props().bag());
}

// The result points into the bag's own item, so the caller must hold the bag for as long as it
// uses the path. A missing item and an empty path both give null.
IgcPath const* NonEmptyPath(IgcBag const* bag, int key)
{
    auto const* item = IgcBag::GetAs<IgcPath>(bag, key);
    return item && item->value.len() != 0 ? &item->value : nullptr;
}

}  // namespace

// Paths come from the current state and not from the file, so they match the image as edited. Each
// keeps its own key: if only slots 1 and 3 are filled, slot 2 is not set here and nothing moves
// up.
void BrmClientDoc::SetEmbeddedPath(IgcSmartPointer<IgcBag>& bag)
{
    if (!SourceFile(image_.get()))
        return;
    IgcSmartPointerConst<IgcBag> const props = CurrentProps(*image_);
    int const keys[] = {IGC_KEY_ID(IgcKey_ImageEmbeddedPath1), IGC_KEY_ID(IgcKey_ImageEmbeddedPath2),
                        IGC_KEY_ID(IgcKey_ImageEmbeddedPath3), IGC_KEY_ID(IgcKey_ImageEmbeddedPath4),
                        IGC_KEY_ID(IgcKey_ImageEmbeddedPath5)};
    for (int const key : keys)
        if (IgcPath const* p = NonEmptyPath(props.get(), key))
            bag->set(new IgcBagItem_IgcPath(key, *p));
}

void BrmClientDoc::SetClippingPath(IgcSmartPointer<IgcBag>& bag)
{
    if (!SourceFile(image_.get()))
        return;
    IgcSmartPointerConst<IgcBag> const props = CurrentProps(*image_);
    IgcPath const* const clip = NonEmptyPath(props.get(), IGC_KEY_ID(IgcKey_ImageClipPath));
    if (!clip)
        return;
    double const flatness = props->getValue<double>(IGC_KEY_ID(IgcKey_ImageClipPathFlatness), 0.0);
    // A flatness outside 0.2 to 100 is left out, but the path still goes. A missing value reads as
    // 0.0 and so falls under the same rule.
    if (flatness >= 0.2 && flatness <= 100.0)
        bag->set(new IgcBagItem_double(IGC_KEY_ID(IgcKey_ImageClipPathFlatness), flatness));
    bag->set(new IgcBagItem_IgcPath(IGC_KEY_ID(IgcKey_ImageClipPath), *clip));
}

// Takes the index from the document's field, which open fills with -1 when the file names none.
void BrmClientDoc::SetTransparency(IgcSmartPointer<IgcBag>& bag)
{
    if (!SourceFile(image_.get()))
        return;
    // An index of 0 is not passed on; "none" (-1) is.
    if (imageTransIndex != 0)
        bag->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_ImageTransIndex), imageTransIndex));
}

// Returns 2 when the source file states more than one alpha channel and 0 otherwise: a count of 3
// gives 2, a count of 1 gives 0. Having no source file also gives 0, so the result alone doesn't
// tell these cases apart.
int BrmClientDoc::SetAlphaChannel(IgcSmartPointer<IgcBag>& bag)
{
    ImfFile::Ptr const file = SourceFile(image_.get());
    if (!file)
        return 0;
    int result = 0;
    if (hasAlpha) {
        IgcSmartPointerConst<IgcBag> const props = file->props();
        auto const* n = props->getAs<int>(IGC_KEY_ID(IgcKey_ImageNumAlphaChannels));
        // The channel parameters are passed on only along with a positive count; the alpha flag by
        // itself is not enough.
        if (n && n->value > 0) {
            result = n->value > 1 ? 2 : 0;
            if (auto const* params = props->getAs<alphaChannelParams>(IGC_KEY_ID(IgcKey_ImageAlphaChannelParams)))
                bag->set(new IgcBagItem_alphaChannelParameters(IGC_KEY_ID(IgcKey_ImageAlphaChannelParams),
                                                               params->value));
        }
    }
    // Set even when hasAlpha is false, so the bag states the choice explicitly whenever there is a
    // source file.
    bag->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_ImageDoAlpha), hasAlpha));
    return result;
}

// The profile is read from the source file, not from the edited state, and the target colour mode
// is not tested here. The caller has to make that decision, for which IsSameImagePixelType exists.
void BrmClientDoc::SetEmbeddedColorProfile(IgcSmartPointer<IgcBag>& bag)
{
    ImfFile::Ptr const file = SourceFile(image_.get());
    if (!file)
        return;
    IgcSmartPointerConst<IgcBag> const props = file->props();
    auto const* icc = props->getAs<IgcSmartPointer<IgcBufBase>>(IGC_KEY_ID(IgcKey_ImageIccProfile));
    if (icc && icc->value)
        bag->set(new IgcBagItem_IgcBufBase_Ptr(IGC_KEY_ID(IgcKey_ImageIccProfile), icc->value));
}

// The two numberings differ: colorMode counts 1 CMYK, 2 RGB, 3 mono, as in ChangePixelType, while
// pixelType holds 1, 0 and 2 for these. Mode 0 matches every image, and a mode without a case,
// such as 4, matches none.
bool BrmClientDoc::IsSameImagePixelType(long colorMode) const
{
    switch (colorMode) {
    case 0:
        return true;
    case 1:
        return pixelType == 1;
    case 2:
        return pixelType == 0;
    case 3:
        return pixelType == 2;
    default:
        return false;
    }
}
