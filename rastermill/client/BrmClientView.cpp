/*
 * Turns the repaired pixels of a document's image into one tightly packed buffer that the host
 * reads. Drawing reaches the buffer through put_ and drawBackground_, or through a UserViewPort
 * whose flush copies its raster over; UserWindowPort::put does the copying under the port's lock.
 * rasterWidth and rasterHeight follow the view's rectangle and are the size those draws ask the
 * buffer for. OnInitialUpdate has to run before Undo or Redo, which go through the view it
 * registers, and GetRasterData waits for repair before it hands out the pointer.
 */
#include "client/BrmClientView.h"

#include "Igc/IgcException.h"
#include "IgcMath/IgcXY.h"
#include "IgcWork/IgcCacheable.h"
#include "IgcWork/IgcWork.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfException.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfTile.h"
#include "ImfCore/ImfTileAddr.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsDerive.h"
#include "Irs/IrsPixelValue.h"
#include "Irs/IrsSpec.h"
#include "client/BrmClientDoc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The pixel sticks while it is read: the purger cannot take it meanwhile.
IgcPri const PixelPri = IgcWork::Make(3, IgcPri::Half().raw());

// The sum is formed in double, so corners near the int32 limits do not overflow. (0, 0)-(800, 600)
// gives (400, 300).
IgcXY RoundedCentre(IgcRect const& r)
{
    return IgcXY(int32_t(IgcFXY::round((double(r.mn().x) + r.mx().x) * 0.5)),
                 int32_t(IgcFXY::round((double(r.mn().y) + r.mx().y) * 0.5)));
}

// (0, 0)-(trunc(w / (1 / s)), trunc(h / (1 / s))).
IgcRect ScaledRect(IgcXY dim, double s)
{
    // Dividing by the inverse is not the same as multiplying by s: the two can round to different
    // sides of a whole number, and trunc turns that into a pixel. 1000 x 600 at 0.25 gives 250 x
    // 150.
    double const inv = 1.0 / s;
    return IgcRect(IgcXY(0, 0), IgcXY(int32_t(std::trunc(dim.x / inv)), int32_t(std::trunc(dim.y / inv))));
}

// The first n 8-bit samples of a one-pixel raster.
void ReadSamples(IrsRasConst const& r, int n, int32_t* out)
{
    IrsTAccessConst<IgcDtBit8Id> acc;
    // The raster's offset takes its rectangle into the coordinates of its store, which is what the
    // accessor expects.
    IgcRect const inStore(r.rect().mn() + r.offset(), r.rect().mx() + r.offset());
    acc.access(r.bufRawConst(), inStore, inStore.mn());
    for (int i = 0; i < n; ++i)
        out[i] = acc[i];
    acc.unaccess();
}

void PushTileSize(BrmClientDoc const* doc)
{
    // Tolerates a null document, and a size of 0 or less leaves the shared value as it was.
    if (doc && doc->GetTileSize() > 0)
        ImfCore::TileSize_.store(int(doc->GetTileSize()), std::memory_order_relaxed);
}

}  // namespace

// ---- UserWindowPort

UserWindowPort::~UserWindowPort() { L_freeRasterData(); }

unsigned long UserWindowPort::getWidth() const
{
    std::lock_guard<std::mutex> const hold(lock_);
    return mWidth;
}

unsigned long UserWindowPort::getHeight() const
{
    std::lock_guard<std::mutex> const hold(lock_);
    return mHeight;
}

// The lock covers reading the pointer, not its later use: the buffer lasts until the next free,
// resize or destruction of the port.
void* UserWindowPort::getRasterData() const
{
    std::lock_guard<std::mutex> const hold(lock_);
    return rasterData;
}

unsigned long UserWindowPort::getRasterDataLength() const
{
    std::lock_guard<std::mutex> const hold(lock_);
    return dataLen;
}

bool UserWindowPort::freeRasterData()
{
    std::lock_guard<std::mutex> const hold(lock_);
    L_freeRasterData();
    return true;
}

// Takes no lock itself: freeRasterData and InitUserWindowPort call it with lock_ held, and a
// std::mutex cannot be taken twice by one thread. Width, height and type stay, so a later
// InitUserWindowPort of the same size allocates afresh.
void UserWindowPort::L_freeRasterData() noexcept
{
    if (dataLen != 0) {
        dataLen = 0;
        std::free(rasterData);
    }
    rasterData = nullptr;
}

// Makes sure a buffer of this size and type exists. With one already there it returns at once and
// the pixels stay; a change of size or type drops them. Failure is an exception, so the result is
// true whenever there is one.
bool UserWindowPort::InitUserWindowPort(unsigned long pWidth, unsigned long pHeight, IrsPixelType const& pixelType)
{
    std::lock_guard<std::mutex> const hold(lock_);
    if (pWidth == mWidth && pHeight == mHeight && pixelType == rasterPixelType) {
        if (dataLen != 0)
            return true;
    } else {
        mWidth = pWidth;
        mHeight = pHeight;
        // Written only when it changes: repair reads it without the lock.
        if (!(pixelType == rasterPixelType))
            rasterPixelType = pixelType;
        L_freeRasterData();
    }
    // One byte is counted per component, so 800 x 600 in BGR takes 1,440,000 bytes. A type without
    // an id counts as no components and gets no buffer.
    unsigned long const comps = pixelType.id() == Irs::NoPixelTypeId ? 0 : unsigned(pixelType.numComps());
    unsigned long size = 0;
    bool const overflow = __builtin_mul_overflow(pWidth, pHeight, &size) || __builtin_mul_overflow(size, comps, &size);
    if (!overflow && size == 0)
        return true;
    // The host and put rely on dataLen bytes being there whenever it is not
    // 0: a buffer that cannot be had leaves none.
    void* const p = overflow || size > uint64_t(PTRDIFF_MAX) ? nullptr : std::malloc(size);
    // The new size and type are already recorded and dataLen is 0, so the next call with the same
    // arguments tries the allocation again.
    if (p == nullptr)
        throw new IgcEx_Alloc(IGC_WHERE);
    rasterData = p;
    dataLen = size;
    return true;
}

// Changes the size while keeping the pixels both sizes share, anchored at the top left. The new
// buffer is allocated before a member changes, so an exception leaves the old buffer and size in
// place.
void UserWindowPort::resizeKeeping(unsigned long pWidth, unsigned long pHeight)
{
    std::lock_guard<std::mutex> const hold(lock_);
    if (pWidth == mWidth && pHeight == mHeight)
        return;
    // Without a buffer only the size is recorded; the next InitUserWindowPort allocates.
    if (dataLen == 0) {
        mWidth = pWidth;
        mHeight = pHeight;
        return;
    }
    unsigned long const comps = rasterPixelType.id() == Irs::NoPixelTypeId ? 0 : unsigned(rasterPixelType.numComps());
    unsigned long size = 0;
    bool const overflow = __builtin_mul_overflow(pWidth, pHeight, &size) || __builtin_mul_overflow(size, comps, &size);
    void* const p = overflow || size > uint64_t(PTRDIFF_MAX) ? nullptr : size == 0 ? nullptr : std::malloc(size);
    if (p == nullptr && (overflow || size != 0))
        throw new IgcEx_Alloc(IGC_WHERE);
    // From 800 x 600 to 640 x 700 with three components, 600 rows of 1920 bytes are copied. Source
    // and destination rows advance by their own widths.
    size_t const keepRow = size_t(std::min(pWidth, mWidth)) * comps;
    unsigned long const keepRows = std::min(pHeight, mHeight);
    for (unsigned long y = 0; y < keepRows && keepRow > 0; ++y)
        std::memcpy(static_cast<uint8_t*>(p) + size_t(y) * pWidth * comps,
                    static_cast<uint8_t const*>(rasterData) + size_t(y) * mWidth * comps, keepRow);
    std::free(rasterData);
    rasterData = p;
    dataLen = size;
    mWidth = pWidth;
    mHeight = pHeight;
}

void UserWindowPort::put(IgcRect const& viewRect, IrsRasConst const& pTileRas)
{
    // Held to the last byte copied: a free or resize waits for it.
    std::lock_guard<std::mutex> const hold(lock_);
    if (dataLen == 0 || !pTileRas.hasBuf())
        return;
    // Destination: viewRect within the buffer, no larger than the raster.
    IgcRect const src0 = pTileRas.rect();
    // Starts with the raster's size at viewRect's corner, then is cut to viewRect and to the
    // buffer. A 200 x 200 raster for (700, 500)-(900, 700) in an 800 x 600 buffer leaves (700,
    // 500)-(800, 600).
    IgcRect dst(viewRect.mn(), viewRect.mn() + (src0.mx() - src0.mn()));
    IgcRect const whole(IgcXY(0, 0), IgcXY(int32_t(mWidth), int32_t(mHeight)));
    dst.intersect1D(viewRect, IgcCoordIndex_X).intersect1D(viewRect, IgcCoordIndex_Y);
    dst.intersect1D(whole, IgcCoordIndex_X).intersect1D(whole, IgcCoordIndex_Y);
    if (dst.isEmpty())
        return;
    IrsRasConst src = pTileRas;
    // Leads from buffer coordinates back to the raster's own, so the source is cut by the same
    // amount as the destination.
    IgcXY const shift = src0.mn() - viewRect.mn();
    src.rect(IgcRect(dst.mn() + shift, dst.mx() + shift));

    // Bits rounded up to whole bytes: 24 bits give 3.
    int const b = (Irs::BitsOf(rasterPixelType.id()) + 7) / 8;
    int64_t const w = dst.width();
    // Rows may lie any distance apart; pixels must lie b bytes apart in a
    // raster store of the buffer's type.
    IrsBuf const& store = *src.bufRawConst();
    if (store.pixelType() != rasterPixelType || store.incs().x != b || store.valueCase() != Irs::Raster)
        src = IrsCreatePixelTypeAndIncs(src, rasterPixelType, IgcXY(b, int32_t(b * w)), {});

    IrsTAccessConst<IgcDtBit8Id> acc;
    IgcRect const inStore(src.rect().mn() + src.offset(), src.rect().mx() + src.offset());
    acc.access(src.bufRawConst(), inStore, inStore.mn());
    uint8_t const* from = acc.ptr();
    int64_t const fromRow = acc.incs().y;
    int64_t const toRow = int64_t(mWidth) * b;
    int64_t const rowBytes = w * b;
    // For the corner (700, 500) in a buffer 800 wide with 3 bytes a pixel, the offset is (500 *
    // 800 + 700) * 3 = 1,202,100.
    uint8_t* to = static_cast<uint8_t*>(rasterData) + (int64_t(dst.mn().y) * int64_t(mWidth) + dst.mn().x) * b;
    int64_t const rows = dst.height();
    // A single copy is right only when the piece spans full buffer rows and the source has no gap
    // between rows; otherwise it would write over neighbouring pixels or copy padding.
    if (rowBytes == toRow && fromRow == toRow) {
        std::memcpy(to, from, size_t(rowBytes * rows));
    } else {
        for (int64_t y = 0; y < rows; ++y, from += fromRow, to += toRow)
            std::memcpy(to, from, size_t(rowBytes));
    }
    acc.unaccess();
}

// ---- UserViewPort

UserViewPort::UserViewPort(UserWindowPort* winPort, IgcRect pImgRect, double pScale)
    : buffer(winPort), mImgRect(pImgRect), mScale(pScale)
{
    // The port gets a raster of its own in the window's type. What is drawn there reaches the
    // window buffer at flush.
    ras(IrsCreateStandard(IrsSpec(winPort->pixelType(), pImgRect, pScale), {}));
}

void UserViewPort::flush() { buffer->put(mImgRect, ras()); }

// ---- BrmClientView

BrmClientView::BrmClientView() : mRasterPixelType(Irs::BGR)
{
    // Pixels are never shown above full size, the same limit docScale_ keeps.
    scaleMax(1.0);
    // Records the pixel type; a size of zero allocates nothing.
    windowPort.InitUserWindowPort(0, 0, mRasterPixelType);
}

BrmClientView::~BrmClientView()
{
    // Repair of the view and its layers is switched off first, because windowPort, which repair
    // draws into, is destroyed after this body.
    repairOff();
    for (ImfView_Layer* l : {&underLayer(), &editLayer(), &overLayer()})
        l->repairOff();
    // Cleared only when it points here, so closing an older view does not unregister a newer one.
    if (currentView_ == this)
        currentView_ = nullptr;
}

// The document's scale if it lies in (0, 1], else 1: a factor of 2.0, 0 or NaN shows at full size.
double BrmClientView::docScale_() const
{
    double const s = brmClientDoc_ ? brmClientDoc_->GetScaleFactor() : 1.0;
    return s > 0.0 && s <= 1.0 ? s : 1.0;
}

void BrmClientView::OnInitialUpdate()
{
    fitToAppWindow();
    image(brmClientDoc_->image(), nullptr);
    // The view initialised last is the one whose document Undo and Redo act on.
    currentView_ = this;
}

void BrmClientView::fitToAppWindow()
{
    IgcRect const r = brmClientDoc_->GetImageScaledRect();
    view(r, docScale_(), RoundedCentre(r));
}

// Halves the scale until the window holds the whole image, keeping the window's size and centring
// it on the image. A 4000 x 3000 image in an 800 x 600 window goes from 1 to 0.125, where it
// measures 500 x 375, if scaleMin allows that.
void BrmClientView::fitToViewWindow()
{
    IgcRect const present = rect();
    IgcXY const size = present.mx() - present.mn();
    IgcXY const half = RoundedCentre(present) - present.mn();
    ImfImageProps const& props = image()->props();
    IgcXY const dim = props.dim();
    IgcFXY const centre(IgcFXY::round(dim.x * 0.5), IgcFXY::round(dim.y * 0.5));
    double s = scale();
    IgcRect r = present;
    // Ends at the smallest scale the view takes, at the latest.
    while (!r.includes(IgcRect(IgcXY(0, 0), props.dim(s))) && s * 0.5 >= scaleMin()) {
        s *= 0.5;
        IgcXY const at(int32_t(IgcFXY::round(centre.x * s)), int32_t(IgcFXY::round(centre.y * s)));
        r = IgcRect(at - half, at - half + size);
    }
    // When the image already fitted, nothing has changed and the view is left alone.
    if (!(r == present) || s != scale())
        view(r, s, RoundedCentre(r));
}

void BrmClientView::Zoom(double scaleFactor)
{
    // The new rectangle goes through the document, and the scale given to view is docScale_()
    // rather than scaleFactor, so it stays within (0, 1].
    IgcXY const dim = image()->props().dim();
    brmClientDoc_->SetImageScaledRect(ScaledRect(dim, scaleFactor));
    PushTileSize(brmClientDoc_);
    IgcRect const r = brmClientDoc_->GetImageScaledRect();
    view(r, docScale_(), RoundedCentre(r));
}

void BrmClientView::Undo(int count)
{
    // Lives until the function returns, so both the undo and the new tile size are in place before
    // it ends.
    ImfViewRepairSuspend suspend(this, LevelEdit);
    BrmClientDoc* const doc = currentView_->brmClientDoc_;
    // A count of 0 or less leaves the history alone, though the tile size is still stored.
    if (count > 0)
        doc->image()->collect(count);
    PushTileSize(doc);
}

void BrmClientView::Redo(int count)
{
    if (count > 0)
        currentView_->brmClientDoc_->image()->reapply(count);
}

int BrmClientView::undoLen() const { return image()->collectLen(); }
int BrmClientView::redoLen() const { return image()->reapplyLen(); }

// Hands a repair failure back instead of throwing it, because the document has to be closed in
// either case and only after the wait.
IgcSmartPointer<IgcException> BrmClientView::WaitForRepair()
{
    IgcSmartPointer<IgcException> failed = test_wait();
    brmClientDoc_->close();
    return failed;
}

void* BrmClientView::GetRasterData()
{
    IgcSmartPointer<IgcException> const failed = WaitForRepair();
    // A view that cannot be repaired has no pixels to give: its buffer would
    // pass for the image.
    if (failed) {
        // Without an image or a state the exception carries the id 0.
        ImfImageState const* const s = image() ? image()->stateRef() : nullptr;
        IgcThrow(new ImfEx_StateFailed(s ? s->id() : 0, IGC_WHERE, failed.get()));
    }
    return windowPort.getRasterData();
}

bool BrmClientView::freeLocalRasterMem() { return windowPort.freeRasterData(); }

// Reads one pixel from a tile that is already there; it does not compute a missing one. On false
// neither colour has been written.
bool BrmClientView::GetCMYKImagePixel(long mouseXPt, long mouseYPt, Brastomil::BoxBackgroundColor& rgbColor,
                                      Brastomil::BoxBackgroundCMYKColor& cmykColor, double, unsigned char useMaxScale)
{
    double const s = useMaxScale ? 1.0 : brmClientDoc_->GetScaleFactor();
    if (!(s > 0.0))
        return false;
    // The point comes in full-size pixels and is taken to the scale being read: (1001, 500) at 0.5
    // becomes (500, 250).
    IgcXY const p(int32_t(std::trunc(double(mouseXPt) * s)), int32_t(std::trunc(double(mouseYPt) * s)));
    IgcSmartPointer<ImfImageState> const state = image()->state();
    if (!state || p.x < 0 || p.y < 0)
        return false;
    // The tiles the view was served: the state's own tile dimension at s,
    // which is (mTileSize, mTileSize) unless the image's file brings strips.
    IgcXY const tileDim = state->tileDim(s);
    if (tileDim.x <= 0 || tileDim.y <= 0)
        return false;
    IgcXY index = p;
    index.scaleInv(tileDim);
    ImfTileAddr addr(ImfTileAddrSpatial(s, IgcUnitSquare(index), tileDim), state.get(), IrsPixelType(),
                     ImfTileAddr::EncodingNone);
    addr.setDefaultPixelType();
    IrsPixelType const def = addr.pixelType();

    IgcSmartPointer<ImfTile> tile;
    IgcSticker sticker;
    // On success the tile is stuck and stays so until the pixel has been converted below.
    auto tryType = [&](IrsPixelType t) {
        addr.pixelType(t);
        tile = addr.find();
        return tile && sticker.stick(tile.get(), PixelPri) != 0 && tile->hasRas();
    };
    // The tile may be held in another type than the state's default. An 8-bit CMYK default is
    // looked up as CMYK, then RGB, then 16-bit CMYK.
    bool found = tryType(def) || tryType(def == Irs::RGB ? IrsPixelType(Irs::BGR) : IrsPixelType(Irs::RGB));
    Irs::ColorGroup const g = def.group();
    bool const plainGroup = g == Irs::CG_RGB || g == Irs::CG_CMYK || g == Irs::CG_Matte || g == Irs::CG_Mono;
    if (!found && def.id() != Irs::NoPixelTypeId && plainGroup) {
        Irs::Map const m = Irs::MapOf(def.comp(0)) == Irs::Normal8 ? Irs::Normal16 : Irs::Normal8;
        found = tryType(IrsPixelType(def.group(), m));
    }
    if (!found)
        return false;

    IrsRasConst px = tile->ras();
    IgcRect const one(p, p + IgcXY(1, 1));
    if (!px.rect().includes(one))
        return false;
    px.rect(one);
    IrsRas const rgb = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), one, 1.0), {});
    rgb.convertFrom(px, Irs::DitherNearest);
    IrsRas const cmyk = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::CMYK), one, 1.0), {});
    // Converted from the tile's pixel, not from the RGB result, so the rounding of the first
    // conversion does not enter the second.
    cmyk.convertFrom(px, Irs::DitherNearest);
    // Not before this point: both conversions read the tile's raster.
    sticker.unstick();

    int32_t v[4];
    ReadSamples(rgb, 3, v);
    rgbColor.redColor = v[0];
    rgbColor.greenColor = v[1];
    rgbColor.blueColor = v[2];
    ReadSamples(cmyk, 4, v);
    // 0..255 to whole percent, cut off rather than rounded: 128 gives 50, 254 gives 99, and only
    // 255 gives 100.
    auto percent = [](int32_t c) { return int32_t(std::trunc(c / 255.0 * 100.0)); };
    cmykColor.cyanColor = percent(v[0]);
    cmykColor.magentaColor = percent(v[1]);
    cmykColor.yellowColor = percent(v[2]);
    cmykColor.blackColor = percent(v[3]);
    return true;
}

// ---- the window

void BrmClientView::put_(IrsRas const& ras)
{
    // Costs little when the buffer already fits; after freeLocalRasterMem it allocates a new one,
    // without which put would copy nothing.
    windowPort.InitUserWindowPort(rasterWidth, rasterHeight, mRasterPixelType);
    windowPort.put(ras.rect(), ras);
}

void BrmClientView::putScaled_(IrsRas const& ras, double, IgcRect const*) { put_(ras); }

void BrmClientView::drawBackground_(IgcRectArea const& area)
{
    if (area.isEmpty())
        return;
    // Into the buffer of the present size: one made later would lose it.
    windowPort.InitUserWindowPort(rasterWidth, rasterHeight, mRasterPixelType);
    for (IgcRect const& r : area)
        windowPort.put(r, background_(r, pixelType_()));
}

IrsRas BrmClientView::background_(IgcRect const& r, IrsPixelType const&)
{
    // Opaque black, in the window's type.
    IrsPixelValue v(IrsPixelType(Irs::BGR), 0, 0, 0, 0, 0);
    // Black is set in BGR and then converted, since zeros in every component are not black in a
    // type such as CMYK.
    v.pixelType(pixelType_());
    return IrsCreateSolidReadOnly(v, r, 1.0);
}

ImfWindowPort* BrmClientView::windowPort_(IgcRect const& imageRect, double scale)
{
    return new UserViewPort(&windowPort, imageRect, scale);
}

ImfWindowPort* BrmClientView::windowPortWriteOnly_(IgcRect const& imageRect, double scale)
{
    // The buffer is made ready before the port exists, as flush does not allocate one.
    windowPort.InitUserWindowPort(rasterWidth, rasterHeight, mRasterPixelType);
    return windowPort_(imageRect, scale);
}

bool BrmClientView::viewChanged_(IgcRect const& oldRect, double, IgcRect const*)
{
    IgcRect const& now = rect();
    if (!(oldRect.mn() == now.mn()) || !(oldRect.mx() == now.mx())) {
        // Updated before the resize so that later draws ask InitUserWindowPort for the size the
        // buffer now has; a different size would make it drop the kept pixels. A view that only
        // moved keeps its buffer as it is.
        rasterHeight = static_cast<unsigned long>(now.height());
        rasterWidth = static_cast<unsigned long>(now.width());
        // Nothing may be drawn again (a window that shrank shows only what
        // it held): the buffer takes the new size now, with those pixels.
        if (now.width() != oldRect.width() || now.height() != oldRect.height())
            windowPort.resizeKeeping(rasterWidth, rasterHeight);
    }
    return false;
}
