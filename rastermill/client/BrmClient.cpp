// The exported boundary. Handles are not checked: a null or destroyed view
// is the host's error, as in every function below.

#include "client/BrmClient.h"

#include "Igc/IgcException.h"
#include "Igc/IgcModuleChain.h"
#include "IgcIo/IgcFilePath.h"
#include "IgcWork/IgcWaiter.h"
#include "IgcWork/IgcWork.h"
#include "IgcWork/IgcWork__.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfException.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfRasSupplier.h"
#include "ImfFile/ImfFileModule.h"
#include "ImfOp/ImfOp_Grab.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsDerive.h"
#include "client/BrmClientDoc.h"
#include "client/BrmClientView.h"
#include "client/PreviewReceiver.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

BrmClientView* ViewOf(long view) { return reinterpret_cast<BrmClientView*>(view); }
BrmClientDoc* DocOf(long view) { return ViewOf(view)->GetDocument(); }
long HandleOf(BrmClientView* v) { return reinterpret_cast<long>(v); }

// The view goes first (its repair stops), then the document it showed.
// Tiles the view's repair asked for are let finish first: a file anchor
// destroyed while a worker still reads one of its tiles would free the file
// object under that read.
void Destroy(BrmClientView* v)
{
    if (v->repairIsOn())
        v->test_wait();
    v->SetRepairOff();
    if (BrmClientDoc* const doc = v->GetDocument()) {
        v->SetDocument(nullptr);
        doc->image(nullptr);
        doc->SetIgcFileRawPtr(nullptr);
        doc->path(nullptr);
        delete doc;
    }
    delete v;
}

struct ViewDeleter {
    void operator()(BrmClientView* v) const { Destroy(v); }
};

long CodeOfGroup(Irs::ColorGroup g)
{
    switch (g) {
    case Irs::CG_CMYK: return 1;
    case Irs::CG_Mono: return 2;
    default: return 0;
    }
}

// The rows of a rasterised copy, each rowBytes long, one after another from
// the top. The store's row step counts samples of its own type, not bytes.
template <IgcDataTypeId D>
void CopyRows(IrsRasConst const& copy, IgcRect const& inStore, uint8_t* to, int64_t rowBytes, int64_t rows)
{
    IrsTAccessConst<D> acc;
    acc.access(copy.bufRawConst(), inStore, inStore.mn());
    auto from = acc.ptr();
    for (int64_t y = 0; y < rows; ++y, from += acc.incs().y, to += rowBytes)
        std::memcpy(to, from, size_t(rowBytes));
    acc.unaccess();
}

}  // namespace

// ---- start and stop

namespace {

void ImfOpGrab_() { ImfOp::Grab(); }
void ImfOpDrop_() { ImfOp::Drop(); }

constexpr IgcLowerModule Lower_[] = {
    {"ImfOp", ImfOpGrab_, ImfOpDrop_},
    {"ImfFile", ImfFile_Grab, ImfFile_Drop},
};
constinit IgcModuleChain Chain_(Lower_, 2);

// Without worker threads the releases of the last views' images wait in the
// scheduler's queue: run them before the modules go.
void Stop_()
{
    if (IgcWork::numWorkers() == 0)
        for (int i = 0; i < 1000000 && IgcWork::Step() == IgcWork::GraphNotDone; ++i) {
        }
}

}  // namespace

void Init() { Chain_.grab(nullptr); }

void DeInit() { Chain_.drop(Stop_); }

// ---- views and documents

long OpenImage(char const* pathName, Brastomil::ImageProperties* imageProperties)
{
    BrmClientDoc::LastFailure(nullptr);
    std::unique_ptr<BrmClientDoc> doc(new BrmClientDoc);
    if (!IgcFilePath(pathName).exists()) {
        if (imageProperties)
            imageProperties->unSupported = 1;
        return -9;
    }
    try {
        doc->open(pathName, -1.0);
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> const drop = IgcAdopt(e);
        BrmClientDoc::LastFailure(e);
        if (imageProperties)
            imageProperties->unSupported = 1;
        return 1;
    }
    if (Brastomil::ImageProperties* const p = imageProperties) {
        p->imageDepth = int32_t(doc->GetImageDepth());
        p->imageTransIndex = doc->GetImageTransIndex();
        p->hasAlpha = doc->HasAlpha() ? 1 : 0;
        p->pixelType = int32_t(doc->GetPixelType());
        p->imageIsIndexed = doc->IsImageIndexed();
        p->hasLayers = doc->IsImageLayered();
        p->pathCount = doc->GetImagePathCount();
        p->imageHasClipPath = doc->IsImageHavingClipPath();
        p->unSupported = 0;
    }
    doc->close();
    doc->image(nullptr);
    doc->SetIgcFileRawPtr(nullptr);
    return 0;
}

int CreateView(char const* pathName, double resolution, long& view)
{
    BrmClientDoc::LastFailure(nullptr);
    if (!IgcFilePath(pathName).exists())
        return -9;
    if (view != 0)
        return 0;
    std::unique_ptr<BrmClientView, ViewDeleter> made(new BrmClientView);
    BrmClientView* v = made.get();
    long const rc = CreatePictureSpecs(pathName, resolution, v);
    if (rc != 0)
        return int(rc);
    view = HandleOf(made.release());
    return 0;
}

long CreatePictureSpecs(char const* pathName, double resolution, BrmClientView*& brmClientView)
{
    BrmClientDoc::LastFailure(nullptr);
    std::unique_ptr<BrmClientDoc> doc(new BrmClientDoc);
    try {
        doc->open(pathName, resolution);
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> const drop = IgcAdopt(e);
        BrmClientDoc::LastFailure(e);
        return 1;
    }
    IgcRect const r = GetRect(doc.get());
    doc->SetOriginalImageWidth(long(r.width()));
    doc->SetOriginalImageHeight(long(r.height()));

    BrmClientView* const v = brmClientView;
    // A view opened again lets go of the document it had; its engine view
    // keeps showing the old image until the initial update below.
    if (BrmClientDoc* const old = v->GetDocument()) {
        v->SetDocument(nullptr);
        delete old;
    }
    BrmClientDoc* const d = doc.release();
    v->SetDocument(d);

    long const m = std::max(d->GetOriginalImageWidth(), d->GetOriginalImageHeight());
    if (m > 0)
        ImfCore::TileSize_.store(int(m), std::memory_order_relaxed);
    d->SetTileSize(m);
    v->OnInitialUpdate();
    v->SetRepairOn();
    return 0;
}

void CreateViewClone(long currentView, long& newView)
{
    BrmClientView* const src = ViewOf(currentView);
    std::unique_ptr<BrmClientView, ViewDeleter> made(new BrmClientView);
    BrmClientView* const v = made.get();
    src->freeLocalRasterMem();
    v->SetDocument(new BrmClientDoc);
    BrmClientDoc* const doc = v->GetDocument();
    *doc = *src->GetDocument();
    IgcSmartPointer<ImfImage> const img(new ImfImage(src->image()->node().get()));
    // The source's steps stay the source's: the clone's history starts empty.
    img->startHistoryHere();
    v->image(img, nullptr);
    doc->image(v->image());
    // Repair stays off: the clone is read through its image, not its window.
    v->OnInitialUpdate();
    newView = HandleOf(made.release());
}

void DeleteView(long& view)
{
    Destroy(ViewOf(view));
    view = 0;
}

IgcRect GetRect(BrmClientDoc* brmClientDoc)
{
    IgcSmartPointer<ImfImage> const img = brmClientDoc->image();
    return IgcRect(IgcXY(0, 0), img->props().dim());
}

// ---- queries

Brastomil::ImageRect GetOriginalWidthHeight(long view)
{
    BrmClientDoc const* const doc = DocOf(view);
    return {int32_t(doc->GetOriginalImageWidth()), int32_t(doc->GetOriginalImageHeight())};
}

Brastomil::ImageResolution GetDPI(long view)
{
    IgcFXY const r = DocOf(view)->GetOriginalResolution();
    return {r.x, r.y};
}

long GetImageDepth(long view) { return DocOf(view)->GetImageDepth(); }
unsigned char ImageHasTransIndex(long view) { return DocOf(view)->GetImageTransIndex() != -1 ? 1 : 0; }
unsigned char ImageHasAlpha(long view) { return DocOf(view)->HasAlpha() ? 1 : 0; }
long AlphaChannelCount(long view) { return DocOf(view)->GetAlphaChannelCount(); }

long GetPixelType(long view)
{
    IgcSmartPointer<ImfImage> const img = DocOf(view)->image();
    return CodeOfGroup(img->props().pixelType().group());
}

long UndoLength(long view) { return DocOf(view)->image()->collectLen(); }

// ---- pixels

void* GetImageData(long& width, long& height, long& colorDepth, long& dataLen, long& view)
{
    BrmClientView* const v = ViewOf(view);
    BrmClientDoc const* const doc = v->GetDocument();
    IgcRect const r = doc->GetImageScaledRect();
    width = long(r.width());
    height = long(r.height());
    void* const data = v->GetRasterData();
    dataLen = long(v->GetDataLength());
    colorDepth = doc->GetImageDepth();
    return data;
}

void FreeRasterData(long view) { ViewOf(view)->freeLocalRasterMem(); }

namespace {

// Bytes per pixel of the copy GetCurrentRasterData makes of a raster of
// this type: types below 8 bits per pixel come as one byte per pixel.
int32_t CopyBytesPerPixel(IrsPixelType const& pt)
{
    int const bits = Irs::BitsOf(pt.id());
    return bits >= 8 ? int32_t((bits + 7) / 8) : 1;
}

// Copies the current state; with a block size (not negative) nothing is
// written, and false returned, when the block is smaller than the copy.
bool CopyCurrentState(long view, void* rasterData, int64_t blockSize)
{
    BrmClientView* const v = ViewOf(view);
    IgcSmartPointer<ImfImage> const img = v->image();
    IgcSmartPointer<ImfImageState> const state = img->state();
    IgcSmartPointer<ImfRasSupplier> const supplier = state->rasSupplier();
    IgcWaiter waiter(supplier.get());
    if (!waiter.wait(IgcWork::Make(3, IgcPri::Half().raw()))) {
        IgcSmartPointer<IgcException> const cause = waiter->exception();
        throw new ImfEx_StateFailed(state->id(), IGC_WHERE, cause.get());
    }
    // Pixels that show a failure are not the image.
    if (IgcSmartPointer<IgcException> const failure = supplier->failedFrom())
        throw new ImfEx_StateFailed(state->id(), IGC_WHERE, failure.get());
    IrsRasConst const ras = supplier->ras();
    IrsPixelType const pt = ras.bufRawConst()->pixelType();
    // Types below 8 bits per pixel come as one byte per pixel, in their
    // group's 8-bit type, so that the host's w x h bytes are all written.
    IrsRas const copy = Irs::BitsOf(pt.id()) >= 8 ? IrsCreateRasterize(ras, {})
                        : pt.isIndexed()            ? IrsCreatePixelType(ras, IrsPixelType(Irs::Index), {})
                                                    : IrsCreatePixelType(ras, IrsPixelType(pt, Irs::Normal8), {});
    IrsPixelType const cpt = copy.bufRawConst()->pixelType();
    int64_t const rowBytes = int64_t((Irs::BitsOf(cpt.id()) + 7) / 8) * copy.rect().width();
    int64_t const rows = copy.rect().height();
    if (blockSize >= 0 && rowBytes > 0 && rows > 0 && rowBytes * rows > blockSize) {
        v->GetDocument()->close();
        return false;
    }
    if (rowBytes > 0 && rows > 0) {
        IgcRect const inStore(copy.rect().mn() + copy.offset(), copy.rect().mx() + copy.offset());
        uint8_t* const to = static_cast<uint8_t*>(rasterData);
        switch (cpt.datatype()) {
        case IgcDtBit8Id: CopyRows<IgcDtBit8Id>(copy, inStore, to, rowBytes, rows); break;
        case IgcDtBit16Id: CopyRows<IgcDtBit16Id>(copy, inStore, to, rowBytes, rows); break;
        case IgcDtDoubleId: CopyRows<IgcDtDoubleId>(copy, inStore, to, rowBytes, rows); break;
        default: IgcThrow(new IgcEx_Unsupported("Raster data of this sample type", IGC_WHERE));
        }
    }
    v->GetDocument()->close();
    return true;
}

}  // namespace

void GetCurrentRasterData(long view, void* rasterData) { CopyCurrentState(view, rasterData, -1); }

Brastomil::CurrentRasterInfo GetCurrentRasterInfo(long view)
{
    // From the state's properties, which its raster supplier is made from:
    // nothing is computed.
    IgcSmartPointer<ImfImage> const img = ViewOf(view)->image();
    IgcSmartPointer<ImfImageState> const state = img->state();
    IgcXY const dim = state->props().dim();
    int32_t const bpp = CopyBytesPerPixel(state->props().pixelType());
    int64_t const w = std::max<int64_t>(dim.x, 0), h = std::max<int64_t>(dim.y, 0);
    return {int32_t(w), int32_t(h), bpp, w * h * bpp};
}

long GetCurrentRasterDataChecked(long view, void* rasterData, int64_t rasterDataSize)
{
    return CopyCurrentState(view, rasterData, std::max<int64_t>(rasterDataSize, 0)) ? 0 : -10;
}

void CreateRasterData(long) {}

void GetCMYKImagePixel(long view, long mouseXPt, long mouseYPt, Brastomil::BoxBackgroundColor& rgbColor,
                       Brastomil::BoxBackgroundCMYKColor& cmykColor, double docScale, unsigned char useMaxScale)
{
    BrmClientView* const v = ViewOf(view);
    long const t = v->GetDocument()->GetTileSize();
    if (t > 0)
        ImfCore::TileSize_.store(int(t), std::memory_order_relaxed);
    v->GetCMYKImagePixel(mouseXPt, mouseYPt, rgbColor, cmykColor, docScale, useMaxScale);
}

// ---- history

void Undo(long view, int undoCount) { ViewOf(view)->Undo(undoCount); }
void Redo(long view, int redoCount) { ViewOf(view)->Redo(redoCount); }

void Clear(long view, int count)
{
    int const len = DocOf(view)->image()->collectLen();
    int const n = count == -1 ? len : count == -2 ? len - 1 : std::min(count, len);
    if (n > 0)
        Undo(view, n);
}

// ---- saving

void Save(long view) { DocOf(view)->save(); }

int SaveAs(long view, char const* pathName, long type, long colorMode, double picXScale, double picYScale,
           double resolution)
{
    BrmClientView* const v = ViewOf(view);
    // The buffer is not used: a view that failed to show the image leaves
    // the save to meet the same failure and report it as a code.
    v->WaitForRepair();
    return v->GetDocument()->saveAsResult(pathName, type, colorMode, picXScale, picYScale, resolution);
}

// ---- harness hook

void Test_NumWorkers(int count) { IgcWork__::SchedulerSafe().numWorkers(count); }

char const* Test_LastFailureMessage() { return BrmClientDoc::LastFailure().c_str(); }

char const* Test_ExceptionText(IgcException const* e)
{
    static std::string text;
    text = BrmClientDoc::FailureText(e);
    return text.c_str();
}

void Test_SaveProgressHook(void (*hook)(double fractionDone)) { PreviewReceiver::ProgressHook(hook); }
