#pragma once
// One of a view's three layers (Under, Edit, Over): the image it shows, its
// own copy of the layer attributes, and a pixel buffer of that image at the
// view's layer scale over the view's layer rectangle, with the part of it
// that is out of date (`damaged`).
//
// Layer-offset coordinates are the layer's own image at the layer scale:
// layer-offset = layer - o, o = attribute position x layerScale rounded with
// halves down. Only the Edit layer ever has attributes, so for the others the
// two systems coincide. The buffer rectangle and `damaged` are held in
// layer-offset coordinates.
//
// A layer that holds an image is attached to that image's sender (and to no
// other), so it hears the image's change notices. Buffer changes go out as
// ImfBufUpdateMessage through the layer's own sender.

#include "Igc/IgcException.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcRefCount.h"
#include "Igc/IgcSemaphore.h"
#include "Igc/IgcSender.h"
#include "IgcMath/IgcRect.h"
#include "IgcMath/IgcRectArea.h"
#include "IgcMath/IgcXY.h"
#include "ImfView/ImfView_LayerRoot.h"
#include "Irs/IrsPixelType.h"
#include "Irs/IrsRas.h"

#include <cstdint>
#include <memory>

class ImfView;
class ImfImage;
class ImfLayerAttr;
class ImfMsgNotifyDelta;

// Sent by a view or a layer when buffer pixels changed.
class ImfBufUpdateMessage : public IgcMessage {
public:
    // What changed; `secondCode` is 1 only in the closing message.
    enum UpdateCode : int32_t {
        Closing = 0,     // the sender goes away; empty area
        Resized = 1,     // a buffer was replaced; the old buffer's rectangle
        AsynchTile = 2,  // asynchronous repair of a tile
        SyncRepair = 3,  // synchronous repair and clearing
        SelfCopy = 4,    // self-copy of a buffer
    };

    ImfBufUpdateMessage(IgcRectArea const& area, int32_t updateCode, int32_t secondCode = 0)
        : area(area), updateCode(updateCode), secondCode(secondCode) {}
    ~ImfBufUpdateMessage() override;

    IgcRectArea area;
    int32_t updateCode;
    int32_t secondCode;
};

class ImfView_Layer : public IgcReceiver, public IgcSender {
public:
    explicit ImfView_Layer(ImfView* v);
    // Detaches from the image, then sends the closing message.
    ~ImfView_Layer() override;
    ImfView_Layer(ImfView_Layer const&) = delete;
    ImfView_Layer& operator=(ImfView_Layer const&) = delete;

    // ---- Which layer: by address among the view's three members.
    void setWhichLayer();
    bool isUnder() const noexcept { return whichLayer == 1; }
    bool isEdit() const noexcept { return whichLayer == 2; }
    bool isOver() const noexcept { return whichLayer == 3; }
    char const* layerName() const noexcept;

    // ---- Accessors.
    ImfView* view() const noexcept { return view_; }
    IgcSmartPointer<ImfImage> const& image() const noexcept { return image_; }
    ImfLayerAttr const* attr() const noexcept { return attr_; }
    bool isProxy() const noexcept { return proxy_; }
    bool isUsed() const noexcept { return !image_.isNull(); }
    bool attrIsOpaque() const;
    int attrEffectiveOpacity() const;
    IgcXY attrXY() const;
    bool needsBackground(IrsRas const&, IrsRas const&) const noexcept { return false; }

    // ---- Binding (the view's image splitting is the only caller). Either may
    // be null; the layer keeps its own copy of the attributes.
    void image(ImfImage* img, ImfLayerAttr const* a);
    // Change notices of the held image.
    void receive(IgcMessage const& m) override;
    void notifyDelta(ImfMsgNotifyDelta const& n);

    // ---- Proxy and buffer.
    // A proxy keeps no buffer: turning it on drops the buffer.
    void isProxy(bool p);
    bool wantsBuf() const noexcept { return isUsed() && !proxy_; }
    void deleteBuf();
    // The buffer, made on first use. The reference is the layer's own member.
    IrsRas const& ras();
    // Whether a buffer exists, without making one.
    bool test_hasBuf() const;
    // With bufLock held: keep and move the buffer when it still fits the
    // geometry, otherwise make a new one.
    void L_resetBuf();
    void resetBuf();
    // Called while the view's repair is off.
    void resizeBuf();
    void repositionBuf();

    // ---- Synchronous repair, clearing, moving and compositing. The first
    // three run while the view's repair is off; compositeOnto only reads the
    // buffer. A proxy draws its repairs into the window and has no buffer to
    // clear, move or composite.
    // Repairs `wanted` (layer coordinates) from rasters already in memory;
    // `missing` gets what no raster was found for, and is left alone when
    // there is nothing to do.
    void syncRepair(IgcRectArea& missing, IgcRectArea const& wanted, int level);
    // Clears the damaged part outside the image to transparent black and
    // adds it to `cleared`. Needs an image.
    void clearOutside(IgcRectArea& cleared);
    // Writes `rect` of the buffer from the buffer moved so that its top-left
    // pixel lies at `origin`, as if every pixel were read before any is
    // written.
    void selfCopy(IgcRect const& rect, IgcXY origin);
    // The buffer over dst (layer coordinates), at the layer's opacity; a
    // mask buffer as its mask colour.
    void compositeOnto(IrsRas& dst);

    // ---- Asynchronous repair. repairOn starts a root over `damaged` (none
    // when it is empty); repairOff drops it and returns once no tile of it is
    // being written and none will start. Neither from a tile repair or a
    // receiver of the view's notices.
    void repairOn();
    void repairOff();
    // Waits until the current root is done; null then, else the failure
    // that ended the wait (a tile that could not be made).
    IgcSmartPointer<IgcException> test_wait();
    // Writes one finished tile delivered by `from`; only the root's runs call it.
    void X_repair(ImfView_LayerRoot* from, IrsRasConst const& tile);

    // The pixel type of the buffer.
    IrsPixelType pixelType() const;

    // ---- Layer <-> layer-offset coordinates.
    IgcXY layerToLayerOff(IgcXY x) const;
    IgcRect layerToLayerOff(IgcRect const& x) const;
    IgcRectArea layerToLayerOff(IgcRectArea const& x) const;
    IgcXY layerOffToLayer(IgcXY x) const;
    IgcRect layerOffToLayer(IgcRect const& x) const;
    IgcRectArea layerOffToLayer(IgcRectArea const& x) const;

    // ---- Geometry, in layer-offset coordinates where it is a place.
    double layerScale() const;
    int32_t layerRelS() const;
    IgcXY layerFocus() const;
    IgcRect layerRect() const;
    IgcRect layerRectPad() const;
    IgcXY layerPos() const;

    // ---- Fields that the view and the repair share.
    // Its read and write sides are one mutex: never take one inside the other.
    IgcRWLock_Static__ bufLock;
    IgcRectArea damaged;
    IgcSmartPointer<ImfView_LayerRoot> root;
    int32_t repairsRunning = 0;
    int32_t repairWaiters = 0;
    IgcSemaphore repairDone{0};
    int32_t whichLayer = 0;
    // Under viewLock: what this layer's tile repairs have taken out of
    // `damaged` and not yet finished flushing (layer coordinates).
    IgcRectArea repairing;

private:
    // Under viewLock: what the other used layers still have to write over a
    // (layer coordinates), damaged or in progress.
    IgcRectArea L_othersPending_(IgcRectArea const& a) const;

    // The layer offset o (zero for a layer without attributes).
    IgcXY offset_() const;
    bool shifted_() const;
    // A new buffer over layerRectPad() in pixelType(), not yet installed.
    IrsRas makeBuf_() const;
    // Moves the buffer so that its min corner is `to`; pixels stay in memory.
    void moveBuf_(IgcXY to);
    void setDamagedWhole_();

    ImfView* view_;
    IgcSmartPointer<ImfImage> image_;
    ImfLayerAttr* attr_ = nullptr;
    bool proxy_ = false;
    IrsRas ras_;
    // The gate of the current root, closed by repairOff.
    std::shared_ptr<ImfView_LayerGate> gate_;
};
