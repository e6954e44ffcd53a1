#pragma once
// The view through which a client looks at an image: a rectangle of the
// image at a scale, a focus, three layers (Under, Edit, Over) that keep pixel
// buffers of the image at the layer scale, the area still to be shown again,
// the repair switch and level, the window's colour settings and a priority.
// Abstract: the client derives from it and supplies the window.
//
// Coordinates (y down):
//   image        pixels of the view's image at scale 1
//   view         image x scale; `rect` is the shown part, its min corner `pos`
//   window       view - pos
//   layer        image x layerScale; view = layer x layerRelS
//   edit         image - the Edit layer's attribute position
//   layer-offset per layer, see ImfView_Layer
// Damage areas are held in layer coordinates (the view's pending area) and in
// layer-offset coordinates (each layer's `damaged`). While the Edit layer is a
// proxy it holds the pending area itself, in its own offset coordinates (as
// its repair reads it); X_delta() picks the field anew at every use, and
// X_toPending / X_pendingInLayer convert to and from layer coordinates.
//
// The repair switch and level are atomics: a change notice may suspend
// repair on the thread that changed the image while the client reads them.

#include "Igc/IgcMutex.h"
#include "Igc/IgcRefCount.h"
#include "Igc/IgcSender.h"
#include "IgcMath/IgcPri.h"
#include "IgcMath/IgcRect.h"
#include "IgcMath/IgcRectArea.h"
#include "IgcMath/IgcXY.h"
#include "ImfCore/ImfLayer.h"
#include "ImfCore/ImfWindowPort.h"
#include "ImfView/ImfView_Layer.h"
#include "Irs/IrsPixelType.h"
#include "Irs/IrsRas.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <mutex>

class ImfImage;
class ImfMsgNotifyDelta;

// Which layers a flush composites into the window, read at every flush;
// non-zero is on. Under and Over count only when they hold an image.
extern std::atomic<int> Imf_CompositeUnder;
extern std::atomic<int> Imf_CompositeEdit;
extern std::atomic<int> Imf_CompositeOver;
class VccColorSpace;
class VccOptions;

// Counted, so that clients may hold views through smart pointers.
class ImfView : public IgcReceiver, public IgcSender, public IgcRefCount {
public:
    // Repair levels: edits, placements and window changes; the view's own
    // change notices; none.
    static constexpr int32_t LevelEdit = 1000;
    static constexpr int32_t LevelNotice = 100;
    static constexpr int32_t LevelNone = -1;
    // As LevelEdit, after the client restored what it could.
    static constexpr int32_t LevelRestore = 1001;

    ImfView();
    // Detaches from the image, sends the closing message, then the layers
    // (Over, Edit, Under) send theirs.
    ~ImfView() override;
    ImfView(ImfView const&) = delete;
    ImfView& operator=(ImfView const&) = delete;

    // ---- Window operations, in slot order after the destructor.
    void receive(IgcMessage const& m) override;
    // Switches repair off and stops each used layer's asynchronous repair;
    // returns at once when repair is off.
    virtual void repairOff();
    virtual void asynchRemainingChanged() {}
    virtual void put_(IrsRas const& ras) = 0;
    virtual void putScaled_(IrsRas const& ras, double scale, IgcRect const* clip) = 0;
    virtual void eraseTrash_(IgcRectArea const& area) { drawBackground_(area); }
    virtual void drawBackground_(IgcRectArea const& area) = 0;
    virtual IrsPixelType const& pixelType_() = 0;
    virtual IrsRas background_(IgcRect const& r, IrsPixelType const& pt) = 0;
    // New ports, owned by the caller.
    virtual ImfWindowPort* windowPort_(IgcRect const& r, double scale) = 0;
    virtual ImfWindowPort* windowPortWriteOnly_(IgcRect const& r, double scale) = 0;
    // Told after a placement, with the previous rectangle and scale.
    virtual bool viewChanged_(IgcRect const& oldRect, double oldScale, IgcRect const* clip);
    // The part of `area` still to repair after the client restored what it could.
    virtual IgcRectArea restore_(IgcRectArea const& area) { return area; }
    virtual bool interruptSyncUpdate_() { return false; }
    // On turning 16-bit on, the whole Edit layer rectangle becomes damaged.
    virtual void is16Bit_(bool on);
    virtual void suggestPixelType_(IrsPixelType const&) {}

    // ---- Accessors.
    IgcRect const& rect() const noexcept { return rect_; }
    IgcXY pos() const noexcept { return rect_.mn(); }
    double scale() const noexcept { return scale_; }
    IgcXY const& focus() const noexcept { return focus_; }
    double scaleMin() const noexcept { return scaleMin_; }
    double scaleMax() const noexcept { return scaleMax_; }
    IgcPri priority() const noexcept { return priority_; }
    double layerScale() const noexcept { return layerScale_; }
    int32_t layerRelS() const noexcept { return layerRelS_; }
    IgcRect const& layerRect() const noexcept { return layerRect_; }
    IgcXY layerPos() const noexcept { return layerRect_.mn(); }
    IgcXY const& layerFocus() const noexcept { return layerFocus_; }
    bool repairIsOn() const noexcept { return repairIsOn_.load(std::memory_order_acquire); }
    int32_t repairLevel() const noexcept { return repairLevel_.load(std::memory_order_acquire); }
    bool is16Bit() const noexcept { return is16Bit_v; }
    bool layerSelfCopy() const noexcept { return layerSelfCopy_; }
    IgcSmartPointer<VccOptions> const& vccOptions() const noexcept { return vccOptions_; }
    IgcSmartPointer<VccColorSpace> const& colorSpace() const noexcept { return colorSpace_; }
    ImfLayerKey const& test_editLayerList() const noexcept { return editLayerKey_; }
    // The view's own pending area, whichever field X_delta() picks.
    IgcRectArea const& test_delta() const noexcept { return delta_; }
    // A share, 0..1.
    double asynchRemaining() const noexcept { return asynchRemaining_.load(std::memory_order_relaxed) / 100.0; }
    IgcSmartPointer<ImfImage> image();
    IgcSmartPointer<ImfImage> image() const;
    IgcSmartPointer<ImfImage> editImage();
    IgcSmartPointer<ImfImage> editImage() const;
    IgcRect editRect() const;
    double editScale() const;
    // The pending area: the Edit layer's `damaged` while it is a proxy (in
    // that layer's offset coordinates), else the view's own.
    IgcRectArea& X_delta() noexcept { return editLayer_.isProxy() ? editLayer_.damaged : delta_; }
    IgcRectArea const& X_delta() const noexcept { return editLayer_.isProxy() ? editLayer_.damaged : delta_; }
    // A layer-coordinate area in the coordinates of X_delta(), and back.
    IgcRectArea X_toPending(IgcRectArea const& a) const;
    IgcRectArea X_pendingInLayer() const;
    IrsRas background(IgcRect const& r, IrsPixelType const& pt) { return background_(r, pt); }
    void resetBackground() {}

    ImfView_Layer& underLayer() noexcept { return underLayer_; }
    ImfView_Layer& editLayer() noexcept { return editLayer_; }
    ImfView_Layer& overLayer() noexcept { return overLayer_; }
    ImfView_Layer const& underLayer() const noexcept { return underLayer_; }
    ImfView_Layer const& editLayer() const noexcept { return editLayer_; }
    ImfView_Layer const& overLayer() const noexcept { return overLayer_; }

    // Guards the layers' asynchronous repair bookkeeping and the pending
    // area. Not nestable: one thread must never take it twice.
    IgcMutex_Static__& viewLock() const noexcept { return viewLock_.lock; }

    // ---- Setters without placement: none clamps, repairs or damages.
    // The caller keeps repair off while it changes the placement.
    void rect(IgcRect const& r);
    void pos(IgcXY p);
    // s must be positive.
    void scale(double s);
    void focus(IgcXY const& f);
    void scaleMin(double s) noexcept { scaleMin_ = s; }
    void scaleMax(double s) noexcept { scaleMax_ = s; }
    void setLayerRect();
    void setLayerFocus();
    void repairIsOn(bool on) noexcept { repairIsOn_.store(on, std::memory_order_release); }
    // Only ever raises the level, also against a concurrent raise.
    void setRepairLevel(int32_t n) noexcept
    {
        int32_t l = repairLevel_.load(std::memory_order_relaxed);
        while (n > l && !repairLevel_.compare_exchange_weak(l, n, std::memory_order_acq_rel)) {
        }
    }
    void clearRepairLevel() noexcept { repairLevel_.store(LevelNone, std::memory_order_release); }
    void X_asynchRemaining(double f);
    void layerSelfCopyEnable() noexcept { layerSelfCopy_ = true; }
    void priority(IgcPri p) noexcept { priority_ = p; }
    void colorSpace(IgcSmartPointer<VccColorSpace> const& cs);
    void vccOptions(IgcSmartPointer<VccOptions> const& o);

    // ---- The image. Holds it, listens to it and splits it over the layers.
    // `attr` are the attributes the image is shown with when it is not split.
    void image(IgcSmartPointer<ImfImage> const& img, ImfLayerAttr const* attr);
    // A group image whose edit key names a layer goes Under (the layers
    // behind), Edit (that layer) and Over (the layers in front); any other
    // image goes whole to the Edit layer, which then stands for the view.
    void imageSplit(ImfLayerAttr const* attr);
    // The layer the edit key names in the image, or null.
    IgcSmartPointer<ImfLayer> groupEditLayer() const;
    // The deepest layer `key` reaches in `img` (indices count from the back;
    // one below 0 counts as 0), or null when its first index names none.
    IgcSmartPointer<ImfLayer> groupEditLayer_(ImfLayerKey const& key, IgcSmartPointer<ImfImage> const& img) const;
    // A new edit key, cut back to the indices that name layers, and a new
    // split; the current key changes nothing.
    void groupEditLayer(ImfLayerKey const& key);
    // The Edit layer's image (null when none), for a clone tool; offset (0, 0).
    IgcSmartPointer<ImfImage> cloneSourceImage(IgcXY& offset);
    // Change notices of the image: pending damage and a new split.
    void notifyDelta(ImfMsgNotifyDelta const& n);
    // The window lost `area` (window coordinates): what restore_ leaves
    // becomes pending.
    void windowTrashed(IgcRectArea const& area);

    // ---- Placement: each ends in view(R, s, F) with the missing values
    // filled in (the current scale; the current size at a new min corner; the
    // centre of R, halves rounded down).
    void view(IgcRect const& r, double s, IgcXY f);
    void view(IgcRect const& r, double s);
    void view(IgcRect const& r, IgcXY f);
    void view(IgcRect const& r);
    void view(IgcXY p, double s, IgcXY f);
    void view(IgcXY p, double s);
    void view(IgcXY p, IgcXY f);
    void view(IgcXY p);
    void view(double s);
    // Moves by an offset.
    void viewMove(IgcXY d);
    void viewMove(IgcXY d, IgcXY f);
    // Places the min corner at (x, y).
    void viewMove(int x, int y);
    void viewMove(int x, int y, IgcXY f);

    // ---- Zoom: keeps the image point under view point f at its window place.
    void zoomXxx(double s, IgcXY f);
    void zoomInXxx(IgcXY f) { zoomXxx(scale_ * 2, f); }
    void zoomOutXxx(IgcXY f) { zoomXxx(scale_ * 0.5, f); }
    void zoom(double s);

    // ---- Layer buffers of the layers with an image: made afresh, grown or
    // shrunk keeping their pixels, or moved without moving a pixel.
    void resetLayerBufs();
    void resizeLayerBufs();
    void repositionLayerBufs();
    // Copies the pixels of r by o in every layer buffer (view coordinates).
    void selfCopyLayers(IgcRect const& r, IgcXY o);

    // ---- Coordinate conversions; results are not rounded. A division by the
    // scale is a multiplication by its reciprocal.
    static IgcFXY viewToEdit(IgcFXY const& p, double const& s, IgcXY const& e);
    static IgcFRect viewToEdit(IgcFRect const& r, double const& s, IgcXY const& e);
    static IgcFXY editToView(IgcFXY const& p, double const& s, IgcXY const& e);
    static IgcFRect editToView(IgcFRect const& r, double const& s, IgcXY const& e);
    static IgcFXY windowToEditLayer(IgcFXY const& p, double const& s, IgcXY const& v, IgcXY const& e);
    static IgcFRect windowToEditLayer(IgcFRect const& r, double const& s, IgcXY const& v, IgcXY const& e);
    static IgcFXY editLayerToWindow(IgcFXY const& p, double const& s, IgcXY const& v, IgcXY const& e);
    static IgcFRect editLayerToWindow(IgcFRect const& r, double const& s, IgcXY const& v, IgcXY const& e);
    // With this view's scale, pos and the Edit layer's position.
    IgcFXY viewToEdit(IgcXY const& v) const;
    IgcFRect viewToEdit(IgcFRect const& r) const;
    IgcFXY editToView(IgcFXY const& q) const;
    IgcFRect editToView(IgcFRect const& r) const;
    IgcFXY windowToEditLayer(IgcFXY const& w);
    IgcFRect windowToEditLayer(IgcFRect const& r);
    IgcFXY editLayerToWindow(IgcFXY const& q);
    IgcFRect editLayerToWindow(IgcFRect const& r);
    // The Edit layer's image in layer coordinates, clipped to a group image;
    // empty without an image or an Edit layer image.
    IgcRect clipRect() const;

    // ---- Damage (layer coordinates unless said otherwise).
    // A view-coordinate area, clipped to `rect`, added to the pending area
    // inside a repair scope of `level`.
    void addDelta(IgcRectArea const& area, int32_t level);
    void deltasSet(IgcRectArea const& area);
    void deltasAdd(IgcRectArea const& area);
    void deltasClip(IgcRect const& r);
    void damageLayers(IgcRectArea const& area);
    // The part of the pending area outside the image; the pending area is kept.
    IgcRectArea deltaOutsideArea() const;

    // ---- Repair and ports.
    // Repairs synchronously at repairLevel, starts the used layers'
    // asynchronous repair and switches repair on.
    void repairOn();
    void syncRepair(int32_t level);
    // Composites the layers over `area` into the window, announces it with
    // `kind` and takes it from the pending area.
    void flushLayersToWindow(IgcRectArea const& area, int32_t kind);
    // As above without touching the pending area; the notices go out also
    // for an empty area.
    void X_flushLayersToWindow(IgcRectArea const& area, int32_t kind);
    // One rectangle through one write-only port; no notice.
    void X_flushLayersToWindow(IgcRect const& r, int32_t kind);
    // The share of the view still pending; called under viewLock.
    void X_checkAsynchRemaining();
    // A port through which the caller writes the Edit layer's pixels for r;
    // the caller deletes it.
    ImfWindowPort* editPort(IgcRect const& r);
    void blatUnderLayerXxx() { blatLayerXxx(underLayer_); }
    void blatEditLayerXxx() { blatLayerXxx(editLayer_); }
    void blatOverLayerXxx() { blatLayerXxx(overLayer_); }
    void blatLayerXxx(ImfView_Layer& layer);
    // Waits for each used layer's asynchronous repair (Under, Edit, Over);
    // the first layer's failure, or null when all are repaired.
    IgcSmartPointer<IgcException> test_wait();

    // ---- Dump.
    void dumpDelta(std::ostream& os) const;
    void dumpFocus(std::ostream& os) const;

private:
    // Binds the Edit layer to that very image object.
    void showInEdit_(IgcSmartPointer<ImfImage> const& img, ImfLayerAttr const* attr);

    IgcRect rect_;
    double scale_ = 1.0;
    IgcXY focus_;
    double layerScale_ = 1.0;
    int32_t layerRelS_ = 1;
    IgcRect layerRect_;
    IgcXY layerFocus_;
    IgcRectArea delta_;
    double scaleMin_ = 0.0009765625;
    double scaleMax_ = 64.0;
    bool is16Bit_v = false;
    std::atomic<bool> repairIsOn_{false};
    // Held while the layers' asynchronous repair is started or stopped, so
    // that a repairOff finding repair already off returns only once a stop
    // under way on another thread is complete. Nothing under it calls the
    // client.
    std::recursive_mutex switch_;
    // The repair suspensions under way, on any thread, and whether repair
    // was on when the first of them began; the last to end switches it on
    // again. Held across the switching, taken before switch_.
    friend class ImfViewRepairSuspend;
    void beginSuspension_(int32_t level, bool& wasOn);
    void endSuspension_();
    std::recursive_mutex suspendLock_;
    int32_t suspensions_ = 0;  // suspendLock_
    bool suspendedOn_ = false;  // suspendLock_
    // Set up before the layers and torn down after them.
    struct ViewLock_ {
        ViewLock_() noexcept { lock.initNonStatic(); }
        ~ViewLock_() { lock.uninitNonStatic(); }
        ViewLock_(ViewLock_ const&) = delete;
        ViewLock_& operator=(ViewLock_ const&) = delete;
        mutable IgcMutex_Static__ lock;
    };
    ViewLock_ viewLock_;
    IgcSmartPointer<ImfImage> image_;
    // Declared Under, Edit, Over so that they are destroyed Over, Edit, Under.
    ImfView_Layer underLayer_;
    ImfView_Layer editLayer_;
    ImfView_Layer overLayer_;
    ImfLayerKey editLayerKey_;
    std::atomic<int32_t> repairLevel_{LevelEdit};
    std::atomic<int32_t> asynchRemaining_{0};
    IgcSmartPointer<VccOptions> vccOptions_;
    IgcSmartPointer<VccColorSpace> colorSpace_;
    IgcPri priority_ = IgcPri::Raw(0x38000000);
    bool layerSelfCopy_ = false;
};

// "View:" and the rectangle, scale, pending area and focus, one a line.
std::ostream& operator<<(std::ostream& os, ImfView const& v);
// "ViewPtr: " and the dump, or "<NULL>".
std::ostream& operator<<(std::ostream& os, IgcSmartPointer<ImfView> const& v);

// Suspends a view's repair and raises its repair level for a scope. Scopes
// nest, also across threads: they are counted under one lock, and only the
// last to end, when repair was on as the first began, switches repair on
// again (repairing at the level) and then clears the level. wasOn: repair
// was on as this scope began.
class ImfViewRepairSuspend {
public:
    ImfViewRepairSuspend(ImfView* v, int32_t n);
    ~ImfViewRepairSuspend();
    ImfViewRepairSuspend(ImfViewRepairSuspend const&) = delete;
    ImfViewRepairSuspend& operator=(ImfViewRepairSuspend const&) = delete;

    bool wasOn;
    ImfView* view;
};

// Prepares a view for rendering a preview into its Edit layer: picks the
// 16-bit mode and holds the Edit port, which its user deletes.
class ImfPreviewRenderPort {
public:
    ImfPreviewRenderPort(ImfView* v, IgcRect const& r, int depth);

    ImfView* view;
    ImfWindowPort* port;
};

// A port onto the Edit layer's buffer.
class ImfLayerPort : public ImfWindowPort {
public:
    ImfLayerPort(ImfView_Layer& layer, IgcRect const& r);
    ~ImfLayerPort() override;
    void flush() override;
    // The view's layer scale when the port was made.
    double scale() const override { return scale_; }

private:
    double scale_;
    ImfView_Layer* layer_;
};

// A port straight onto the window, for an opaque Edit layer with nothing
// over it. Owns the window port.
class ImfEditDirectPort : public ImfWindowPort {
public:
    ImfEditDirectPort(ImfView_Layer& layer, ImfWindowPort* windowPort);
    // Deletes the window port first.
    ~ImfEditDirectPort() override;
    void flush() override;
    double scale() const override;

private:
    ImfWindowPort* windowPort_;
    ImfView_Layer* layer_;
};
