// Saving a document: into its own file, or into a new file whose format,
// colour model and resolution the host chooses. The host's thread waits for
// the save's done notice in every case and learns its outcome.

#include "client/BrmClientDoc.h"
#include "client/PreviewReceiver.h"

#include "IgcMath/IgcMathBagItems.h"
#include "IgcMath/IgcPow2.h"
#include "IgcWork/IgcWaiter.h"
#include "IgcWork/IgcWork.h"
#include "ImfCore/ImfException.h"
#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfNode.h"
#include "ImfCore/ImfRasSupplier.h"
#include "ImfFile/ImfAnchor_File.h"
#include "ImfFile/ImfFile.h"
#include "ImfFile/ImfFileTiff.h"
#include "Irs/IrsRas.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// 2.5: the save's priority; 3.5: the GIF palette's raster wait.
constexpr IgcPri SavePri() { return IgcWork::Make(2, IgcWork::FractionOf(IgcPri::Half())); }
constexpr IgcPri PaletteWaitPri() { return IgcWork::Make(3, IgcWork::FractionOf(IgcPri::Half())); }

// Change notices stay off for the whole save and come back on every way out.
class NotifyOff {
public:
    explicit NotifyOff(ImfImage& image) : image_(image), was_(image.notifyDeltaIsOn())
    {
        image_.notifyDeltaIsOn(false);
    }
    ~NotifyOff() { image_.notifyDeltaIsOn(was_); }
    NotifyOff(NotifyOff const&) = delete;
    NotifyOff& operator=(NotifyOff const&) = delete;

private:
    ImfImage& image_;
    bool was_;
};

// The receiver of one save. A save abandoned before its notice may leave
// the receiver attached to the anchor the image jumped to: detach it there.
class SaveReceiver {
public:
    SaveReceiver() : r_(new PreviewReceiver(rcvrSemaphore)) {}
    PreviewReceiver* get() const noexcept { return r_.get(); }
    void abandon(ImfImage const& image)
    {
        IgcSmartPointer<ImfNode> const anchor = image.node()->anchor();
        if (auto* const fa = dynamic_cast<ImfAnchor_File*>(anchor.get()))
            fa->detachAndAwait(r_.get());
    }

private:
    std::unique_ptr<PreviewReceiver> r_;
};

// A resolution is the file's (-1) or a finite positive number: anything else
// would reach the writers' integer fields undefined or negative.
bool ResolutionRefused(double resolution)
{
    return resolution != -1.0 && !(std::isfinite(resolution) && resolution > 0.0);
}

// A document without an image has nothing to save.
[[noreturn]] void RefuseNoImage()
{
    IgcThrow(new IgcEx_LogicError("Save of a document without an image", IGC_WHERE));
}

// The host's format codes: TIFF (plain, LZW), JPEG at five qualities, BMP,
// EPS, GIF, PICT, PCX, PNG and Scitex CT.
constexpr ImfFile::Format CodeFormats[] = {
    ImfFile::FF_Tiff, ImfFile::FF_Tiff, ImfFile::FF_Jpeg, ImfFile::FF_Jpeg, ImfFile::FF_Jpeg,
    ImfFile::FF_Jpeg, ImfFile::FF_Jpeg, ImfFile::FF_Bmp,  ImfFile::FF_Eps,  ImfFile::FF_Gif,
    ImfFile::FF_Pict, ImfFile::FF_Pcx,  ImfFile::FF_Png,  ImfFile::FF_Sct,
};

void RefuseUnknownCodes(long type, long colorMode)
{
    if (type < 0 || type > 13)
        IgcThrow(new IgcEx_Unsupported("Unknown save format code", IGC_WHERE));
    if (colorMode < 0 || colorMode > 4)
        IgcThrow(new IgcEx_Unsupported("Unknown save colour code", IGC_WHERE));
}

// The codes and resolution a save-as accepts, checked before any file is
// touched. The option bag itself takes a resolution of 0 (a file without
// one, reached through -1).
void RefuseSaveAsArguments(long type, long colorMode, double resolution)
{
    RefuseUnknownCodes(type, colorMode);
    if (ResolutionRefused(resolution))
        IgcThrow(new IgcEx_Unsupported("Save resolution is neither -1 nor a finite positive number", IGC_WHERE));
}

IrsPixelType RequestedPixelType(long colorMode, IrsPixelType current)
{
    switch (colorMode) {
    case 0:
        return current;
    case 1:
        return IrsPixelType(Irs::CMYK);
    case 2:
        return IrsPixelType(Irs::BGR);
    case 3:
        return IrsPixelType(Irs::WB);
    case 4:
        return IrsPixelType(Irs::BW1);
    default:
        return IrsPixelType(Irs::NoPixelTypeId);
    }
}

int const JpegQualities[] = {95, 80, 70, 55, 40};

// The GIF's palette: the image's own colour map when it is indexed, else a
// selective palette of the whole image, computed now.
void GifPalette(ImfImage const& image, IgcBag& bag)
{
    ImfImageProps const& props = image.node()->props();
    auto const* cmap = IgcBag::GetAs<IrsRas>(props.bag(), IGC_KEY_ID(IgcKey_ImageColorMap));
    if (cmap && cmap->value.hasBuf()) {
        bag.set(new IgcBagItem_IrsRas(IGC_KEY_ID(IgcKey_ImageColorMap), cmap->value));
        bag.set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_PaletteIsCreated), false));
        bag.set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_ImageTransIndex),
                                   IgcBag::Get(props.bag(), IGC_KEY_ID(IgcKey_ImageTransIndex))
                                       ? props.bag()->getValue<int>(IGC_KEY_ID(IgcKey_ImageTransIndex), -1)
                                       : -1));
        return;
    }
    IgcSmartPointer<ImfImageState> const state = image.node()->state();
    IgcSmartPointer<ImfRasSupplier> const supplier = state->rasSupplier();
    IgcWaiter waiter(supplier.get());
    if (!waiter.wait(PaletteWaitPri())) {
        if (IgcSmartPointer<IgcException> const e = waiter->exception())
            IgcThrow(new ImfEx_SaveAsFailed(nullptr, state.get(), IGC_WHERE, e.get()));
        IgcThrow(new IgcEx_LogicError("The image for the GIF palette could not be computed", IGC_WHERE));
    }
    IrsRas whole;
    static_cast<IrsRasConst&>(whole) = supplier->ras();
    bag.set(new IgcBagItem_IrsRas(IGC_KEY_ID(IgcKey_ImageColorMap), whole.createPLTE(4, 256)));
    bag.set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_PaletteIsCreated), true));
    bag.set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_ImageTransIndex), -1));
}

// Only the formats whose files can become writeable (TIFF, PSD and BMP)
// save onto themselves; every other format's file refuses, and saving onto
// it is refused with that refusal as the cause, before anything is renamed
// or created.
void RefuseSaveOnto(ImfImage const& image)
{
    IgcSmartPointer<ImfNode> const anchor = image.node()->anchor();
    auto* const fa = dynamic_cast<ImfAnchor_File*>(anchor.get());
    ImfFile::Ptr const file = fa ? fa->file() : nullptr;
    if (!file)
        return;
    ImfFile::Format const format = file->format();
    if (format == ImfFile::FF_None || ImfFile::SavesOntoItself(format))
        return;
    IgcSmartPointer<ImfImageState> const state = image.node()->state();
    try {
        file->setWriteable();
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> const cause = IgcAdopt(e);
        IgcThrow(new ImfEx_SaveFailed(state.get(), IGC_WHERE, const_cast<IgcException*>(cause.get())));
    }
}

// A save moves the file aside and writes a new one at its path: another
// document still reading that file would read the new bytes once its idle
// descriptor opens the path again. Refused before anything is renamed, as a
// save-as onto a file the engine holds is.
void RefuseFileReadByAnother(ImfImage const& image, BrmClientDoc const& doc)
{
    IgcSmartPointer<ImfNode> const anchor = image.node()->anchor();
    auto* const fa = dynamic_cast<ImfAnchor_File*>(anchor.get());
    ImfFile::Ptr const file = fa ? fa->file() : nullptr;
    if (!file || !doc.fileReadByAnother(file->filePath()))
        return;
    IgcSmartPointer<ImfImageState> const state = image.node()->state();
    try {
        ImfFile::RefuseInUse(file->filePath().path());
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> const cause = IgcAdopt(e);
        IgcThrow(new ImfEx_SaveFailed(state.get(), IGC_WHERE, const_cast<IgcException*>(cause.get())));
    }
}

// The host's code for a failure: the first open or write failure along the
// cause chain decides.
int FailureCode(IgcException const* e)
{
    switch (ImfFile::FailureKindOf(e)) {
    case ImfFile::FailureKind::Open: return -8;
    case ImfFile::FailureKind::Write: return -7;
    case ImfFile::FailureKind::Other: break;
    }
    return -6;
}

}  // namespace

double BrmClientDoc::EpsPreviewScale(IgcXY dim)
{
    double s = 1.0;
    while (std::ceil(dim.x * s) * std::ceil(dim.y * s) > 307200.0)
        s /= 2.0;
    return s;
}

int BrmClientDoc::TiffStripHeight(IgcXY dim) { return ImfFileTiff::StripHeight(dim); }

IgcSmartPointer<IgcBag> BrmClientDoc::SaveAsOptions(long type, long colorMode, double resolution, int* alphaResult)
{
    RefuseUnknownCodes(type, colorMode);
    double const r = resolution == -1.0 ? originalResolution.x : resolution;
    ImfImageProps const& props = image_->node()->props();
    IgcXY const dim = props.dim();
    IgcXY const position = props.position();
    IrsPixelType const current = props.pixelType();
    IrsPixelType requested = RequestedPixelType(colorMode, current);

    IgcSmartPointer<IgcBag> bag = IgcBag::Create(nullptr);
    if (colorMode == 4)
        bag->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_ImageFileDepth), 1));
    bag->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), requested));
    bag->set(new IgcBagItem_IrsRas(IGC_KEY_ID(IgcKey_ImageColorMap), IrsRas()));
    bag->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), dim));
    bag->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImagePosition), position));
    bag->set(new IgcBagItem_IgcFXY(IGC_KEY_ID(IgcKey_ImageDpi), IgcFXY(r, r)));
    bag->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImageOriginalPixelType), current));

    SetEmbeddedPath(bag);
    SetClippingPath(bag);
    SetTransparency(bag);
    int const alpha = SetAlphaChannel(bag);
    if (IsSameImagePixelType(colorMode))
        SetEmbeddedColorProfile(bag);
    bag->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_FpxMultiRes), false));

    // The format's own adjustment of the pixel type asked for.
    ImfFile::AdjustPixelType(CodeFormats[type], requested);
    bag->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), requested));
    switch (type) {
    case 0:
    case 1:
        bag->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_TiffTileDim), IgcXY(dim.x, TiffStripHeight(dim))));
        bag->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_TiffPreallocate), false));
        bag->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_TiffCompression), type == 0 ? 1 : 5));
        break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
        bag->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_JpegQuality), JpegQualities[type - 2]));
        break;
    case 7:
        bag->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_BmpCompression), 0));
        break;
    case 8:
        if (r == 0.0)
            bag->set(new IgcBagItem_IgcFXY(IGC_KEY_ID(IgcKey_ImageDpi), IgcFXY(72.0, 72.0)));
        bag->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_EpsEncoding), 2));
        bag->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_EpsHasTiffPreview), true));
        bag->set(new IgcBagItem_double(IGC_KEY_ID(IgcKey_EpsTiffScale), EpsPreviewScale(dim)));
        break;
    case 9:
        GifPalette(*image_, *bag);
        break;
    case 13:
        if (r == 0.0)
            bag->set(new IgcBagItem_IgcFXY(IGC_KEY_ID(IgcKey_ImageDpi), IgcFXY(72.0, 72.0)));
        break;
    }
    if (alphaResult)
        *alphaResult = alpha;
    return bag;
}

void BrmClientDoc::save()
{
    IgcSmartPointer<ImfImage> const image = image_;
    if (!image)
        RefuseNoImage();
    NotifyOff const off(*image);
    IgcSmartPointer<ImfNode> const before = image->node();
    RefuseSaveOnto(*image);
    RefuseFileReadByAnother(*image, *this);
    SaveReceiver r;
    try {
        ImfFile::Save(image.get(), SavePri(), r.get());
    } catch (IgcException*) {
        r.abandon(*image);
        throw;
    }
    r.get()->wait();
    if (IgcSmartPointer<IgcException> const failure = r.get()->failure()) {
        // The new anchor's file is incomplete: keep reading the old state.
        IgcSmartPointer<ImfImageState> const state = before->state();
        image->jump(before.get());
        IgcThrow(new ImfEx_SaveFailed(state.get(), IGC_WHERE, failure.get()));
    }
    readOnly_ = false;
}

int BrmClientDoc::saveAs(char const* pathName, long type, long colorMode, double, double, double resolution)
{
    RefuseSaveAsArguments(type, colorMode, resolution);
    IgcSmartPointer<ImfImage> const image = image_;
    if (!image)
        RefuseNoImage();
    NotifyOff const off(*image);

    int alpha = 0;
    IgcSmartPointer<IgcBag> const bag = SaveAsOptions(type, colorMode, resolution, &alpha);
    // A file there stays as it was until the new one, finished and synced,
    // takes its place; a failure leaves it and removes the new one. No name
    // of the new set may be a file the engine holds.
    ImfFile::Ptr const out = ImfFile::CreateSaveAs(CodeFormats[type], bag.get(), pathName);

    IgcSmartPointer<ImfNode> const before = image->node();
    SaveReceiver r;
    try {
        out->saveAsFrom(image.get(), SavePri(), r.get());
    } catch (IgcException*) {
        r.abandon(*image);
        throw;
    }
    r.get()->wait();
    if (IgcSmartPointer<IgcException> const failure = r.get()->failure()) {
        // The new file is incomplete: the image goes on reading its old state.
        IgcSmartPointer<ImfImageState> const state = before->state();
        image->jump(before.get());
        IgcThrow(new ImfEx_SaveAsFailed(out.get(), state.get(), IGC_WHERE, failure.get()));
    }
    path(pathName);
    readOnly_ = false;
    return alpha;
}

int BrmClientDoc::saveAsResult(char const* pathName, long type, long colorMode, double picXScale,
                               double picYScale, double resolution)
{
    LastFailure(nullptr);
    if (type < 0 || type > 13 || colorMode < 0 || colorMode > 4 || ResolutionRefused(resolution))
        return -6;
    if (!pathName || !*pathName)
        return -8;
    // A directory or a pipe is no file to save into, and is never moved aside.
    if (ImfFile::SaveAsRefused(pathName))
        return -8;

    // An existing file the engine does not hold waits under a backup name
    // (never replacing anything) until the save has ended.
    bool const existed = ImfFile::Exists(pathName);
    std::string backup;
    if (existed && !ImfFile::MoveAside(pathName, backup))
        return -8;

    int code;
    try {
        code = saveAs(pathName, type, colorMode, picXScale, picYScale, resolution);
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> const failure = IgcAdopt(e);
        LastFailure(failure.get());
        code = FailureCode(failure.get());
        // Only a file this call created is deleted, and never under a name of
        // one character.
        if (existed)
            // The old file takes its name back over whatever this call left
            // there, whether or not that could be deleted by name.
            ImfFile::PutBack(backup.c_str(), pathName);
        else if (std::strlen(pathName) > 1)
            ImfFile::RemoveQuietly(pathName);
        return code;
    }
    if (existed)
        ImfFile::RemoveQuietly(backup.c_str());
    return code;
}
