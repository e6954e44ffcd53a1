#pragma once
// Thumbnails: small ready-made rasters a state hands out without running its
// tiles. A thumbnail is cached and purgeable: once its pixels are purged it is
// invalid, and its owner makes a new one on the next request. An address names
// the wanted thumbnail (a state and a size); a sticker keeps one from being
// purged while it is read.

#include "Igc/IgcRefCount.h"
#include "Igc/IgcSoftPointer.h"
#include "IgcMath/IgcPri.h"
#include "IgcMath/IgcXY.h"
#include "IgcWork/IgcCacheable.h"
#include "Irs/IrsPixelType.h"
#include "Irs/IrsRas.h"

class IgcAllocator;
class ImfImageState;
class ImfTnAddr;
class IrsSpec;

class ImfTn : public IgcCacheable {
public:
    using Ptr = IgcSmartPointer<ImfTn>;

    // Empty, hence invalid; the address is not kept.
    ImfTn();
    explicit ImfTn(ImfTnAddr const& a);
    // Shares r's buffer (which must exist), accounts its memory to the
    // thumbnail and makes it addressable in place.
    explicit ImfTn(IrsRas const& r);
    // A plain buffer for s from the thumbnail's allocator, pixels unwritten.
    explicit ImfTn(IrsSpec const& s);
    ~ImfTn() override;

    static Ptr Create(ImfTnAddr const& a);
    static Ptr Create(IrsRas const& r);
    static Ptr Create(IrsSpec const& s);

    // The raster becomes r, and the thumbnail is done (onto the purge queue).
    void attachBuffer(IrsRas const& r);
    IrsRas ras() const { return ras__; }
    // A buffer with contents.
    bool isValid() const;
    void isDone() { IgcCacheable::isDone(true); }
    void isDone(bool b) { IgcCacheable::isDone(b); }
    // The thumbnail's accounting allocator over that of raster suppliers.
    IgcSmartPointer<IgcAllocator> allocator();

    // The pixels go; the thumbnail stays, invalid.
    void purgeSync_() override;

private:
    IrsRas ras__;
};

class ImfTnAddr {
public:
    ImfTnAddr() noexcept = default;
    ImfTnAddr(ImfImageState const* s, IgcXY dim, IrsPixelType t = IrsPixelType());
    ImfTnAddr(ImfTnAddr const& o);
    ImfTnAddr& operator=(ImfTnAddr const& o);
    ~ImfTnAddr();

    ImfImageState* state() const noexcept { return state__.get(); }
    // Takes s before letting go of the state held, so the same state again
    // is safe; null clears the address's state.
    void state(ImfImageState const* s);
    IgcXY const& dim() const noexcept { return dim__; }
    void dim(IgcXY const& d) noexcept { dim__ = d; }
    IrsPixelType const& pixelType() const noexcept { return pixelType__; }
    void pixelType(IrsPixelType const& t) noexcept { pixelType__ = t; }

    // The state's thumbnail; null without asking when the state supplies none.
    IgcSmartPointer<ImfTn> tn() const;

    // States by identity.
    bool operator==(ImfTnAddr const& o) const noexcept
    {
        return state__.get() == o.state__.get() && dim__ == o.dim__ && pixelType__ == o.pixelType__;
    }

private:
    IgcSoftPointer<ImfImageState> state__;
    IgcXY dim__;
    IrsPixelType pixelType__;
};

class ImfTnSticker {
public:
    ImfTnSticker() noexcept = default;
    ImfTnSticker(ImfTnSticker const&) = delete;
    ImfTnSticker& operator=(ImfTnSticker const&) = delete;

    // Lets go of what was held and sticks tn at pri; 1 when it is stuck.
    int stick(ImfTn* tn, IgcPri pri);
    void unstick();
    ImfTn* tn() const noexcept { return tn__; }

    // Stuck and valid: its pixels may be read.
    explicit operator bool() const;

private:
    IgcSticker sticker__;
    ImfTn* tn__ = nullptr;
};
