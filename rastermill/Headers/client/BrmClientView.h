#pragma once
// The object behind the host's view handle: an engine view that composes its
// document's image into a BGR pixel buffer in memory instead of a window,
// never magnified. Beside the window overrides it fits and zooms the view,
// undoes and redoes on the document's image, hands out the finished buffer
// and reads one cached pixel as RGB and CMYK.

#include "IgcMath/IgcRect.h"
#include "IgcMath/IgcRectArea.h"
#include "ImfCore/ImfWindowPort.h"
#include "ImfView/ImfView.h"
#include "Irs/IrsPixelType.h"
#include "Irs/IrsRas.h"

#include "client/Brastomil.h"

#include <mutex>

class BrmClientDoc;

// The pixel buffer the host reads: rows top to bottom, each directly after
// the previous one, pixels left to right, one byte per component.
//
// Repair makes, fills and resizes the buffer on a worker while the host may
// free it or ask its size: lock_ guards the buffer, its length and its size.
// Nothing under it calls the view or takes a view lock. Members named L_...
// run with lock_ held. The pixel type changes only on the thread that sets
// the view up, before any repair.
class UserWindowPort {
public:
    UserWindowPort() = default;
    ~UserWindowPort();
    UserWindowPort(UserWindowPort const&) = delete;
    UserWindowPort& operator=(UserWindowPort const&) = delete;

    // Keeps the buffer when size and type are unchanged and it exists, else
    // allocates one of width x height x components bytes (none for an empty
    // size). A failed allocation leaves no buffer and raises IgcEx_Alloc.
    bool InitUserWindowPort(unsigned long pWidth, unsigned long pHeight, IrsPixelType const& pixelType);
    // A window whose size changed keeps the pixels it showed where the two
    // sizes meet (rows and columns from the top left); a part newly shown
    // holds garbage until it is drawn. Without a buffer only the size is
    // taken. A failed allocation keeps the old buffer and raises IgcEx_Alloc.
    void resizeKeeping(unsigned long pWidth, unsigned long pHeight);
    // Copies the raster into the buffer at viewRect, converting it into the
    // buffer's type first; the part outside the buffer is left out.
    void put(IgcRect const& viewRect, IrsRasConst const& pTileRas);

    unsigned long getWidth() const;
    unsigned long getHeight() const;
    void* getRasterData() const;
    unsigned long getRasterDataLength() const;
    IrsPixelType const& pixelType() const noexcept { return rasterPixelType; }
    bool freeRasterData();

private:
    void L_freeRasterData() noexcept;

    mutable std::mutex lock_;
    void* rasterData = nullptr;  // lock_
    unsigned long mWidth = 0;    // lock_
    unsigned long mHeight = 0;   // lock_
    unsigned long dataLen = 0;   // lock_
    IrsPixelType rasterPixelType;
};

// The port the engine view renders one rectangle into; flush copies it into
// the window port's buffer.
class UserViewPort : public ImfWindowPort {
public:
    UserViewPort(UserWindowPort* winPort, IgcRect pImgRect, double pScale);
    ~UserViewPort() override = default;

    void flush() override;
    double scale() const override { return mScale; }
    IgcRect const& getImgRect() const noexcept { return mImgRect; }
    IgcRect& imgRect() noexcept { return mImgRect; }

private:
    UserWindowPort* buffer;
    IgcRect mImgRect;
    double mScale;
};

class BrmClientView : public ImfView {
public:
    BrmClientView();
    // Repair goes off first, so that no tile reaches a view being taken apart.
    ~BrmClientView() override;

    virtual void OnInitialUpdate();

    // Shows the document's scaled image rectangle at its scale.
    void fitToAppWindow();
    // Halves the scale until the whole image fits the present window.
    void fitToViewWindow();
    void Zoom(double scaleFactor);
    void Undo(int count);
    void Redo(int count);
    int undoLen() const;
    int redoLen() const;

    // Waits until the view is repaired, closes the document's file and gives
    // the buffer (null when there is none). A repair that failed (a tile
    // that could not be read) raises ImfEx_StateFailed with that failure.
    void* GetRasterData();
    // The same wait and close; the repair's failure (null when repaired) is
    // returned, not raised.
    IgcSmartPointer<IgcException> WaitForRepair();
    unsigned long GetDataLength() const noexcept { return windowPort.getRasterDataLength(); }
    bool freeLocalRasterMem();
    // One pixel of the tiles already computed, as RGB levels and CMYK
    // percentages; false, both records untouched, when no tile is cached.
    // Starts no work.
    bool GetCMYKImagePixel(long mouseXPt, long mouseYPt, Brastomil::BoxBackgroundColor& rgbColor,
                           Brastomil::BoxBackgroundCMYKColor& cmykColor, double docScale,
                           unsigned char useMaxScale);

    BrmClientView* GetView() const noexcept { return currentView_; }
    BrmClientDoc* GetDocument() const noexcept { return brmClientDoc_; }
    void SetDocument(BrmClientDoc* doc) noexcept { brmClientDoc_ = doc; }
    void SetRepairOff() { repairOff(); }
    void SetRepairOn() { repairOn(); }

    UserWindowPort& GetWindowPort() noexcept { return windowPort; }

    // ---- the window
    void put_(IrsRas const& ras) override;
    void putScaled_(IrsRas const& ras, double scale, IgcRect const* clip) override;
    void eraseTrash_(IgcRectArea const&) override {}
    // The background where the image has no pixels (beside a cropped or
    // shrunk image): what an earlier image left there, or a new buffer's
    // garbage, would pass for the image's pixels.
    void drawBackground_(IgcRectArea const& area) override;
    IrsPixelType const& pixelType_() override { return windowPort.pixelType(); }
    IrsRas background_(IgcRect const& r, IrsPixelType const& pixelType) override;
    ImfWindowPort* windowPort_(IgcRect const& imageRect, double scale) override;
    ImfWindowPort* windowPortWriteOnly_(IgcRect const& imageRect, double scale) override;
    bool viewChanged_(IgcRect const& oldRect, double oldScale, IgcRect const* copyClip) override;

private:
    // The scale the document asks for; a scale level of 0 (a ratio outside
    // (0, 1]) shows the image at full scale.
    double docScale_() const;

    UserWindowPort windowPort;
    IrsPixelType mRasterPixelType;
    unsigned long rasterHeight = 0;
    unsigned long rasterWidth = 0;
    BrmClientDoc* brmClientDoc_ = nullptr;
    BrmClientView* currentView_ = nullptr;
};
