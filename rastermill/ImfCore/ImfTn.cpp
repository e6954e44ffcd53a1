// Thumbnails, their addresses and stickers, and the state's thumbnail entry.

#include "ImfCore/ImfTn.h"

#include "Igc/IgcException.h"
#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfRasSupplier.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsSpec.h"

ImfTn::ImfTn() = default;

// The address is not kept: the raster stays default until attachBuffer() supplies one.
ImfTn::ImfTn(ImfTnAddr const&) {}

ImfTn::ImfTn(IrsRas const& r) : ras__(r)
{
    if (!r.hasBuf())
        IgcThrow(new IgcEx_LogicError("ImfTn needs a raster with a buffer", IGC_WHERE));
    ras__.buf()->allocator(allocator());
    ras__.rasterize();
}

ImfTn::ImfTn(IrsSpec const& s) : ras__(IrsCreateNormal(s, false, false, allocator())) {}

ImfTn::~ImfTn() = default;

ImfTn::Ptr ImfTn::Create(ImfTnAddr const& a) { return Ptr(new ImfTn(a)); }
ImfTn::Ptr ImfTn::Create(IrsRas const& r) { return Ptr(new ImfTn(r)); }
ImfTn::Ptr ImfTn::Create(IrsSpec const& s) { return Ptr(new ImfTn(s)); }

// Unlike the raster constructor, this leaves the buffer's allocator alone, so the caller should
// have loaded the pixels through allocator(), as ImfAnchor_File::thumbnail_ does.
void ImfTn::attachBuffer(IrsRas const& r)
{
    ras__ = r;
    isDone(true);
}

bool ImfTn::isValid() const
{
    return ras__.hasBuf() && ras__.bufRawConst()->hasContents();
}

IgcSmartPointer<IgcAllocator> ImfTn::allocator()
{
    return IgcCacheable::allocator(ImfRasSupplier::Allocator().get());
}

void ImfTn::purgeSync_()
{
    // Only the raster goes and the done flag is not touched here, so holders must ask isValid()
    // before using the pixels.
    ras__ = IrsRas();
}

ImfTnAddr::ImfTnAddr(ImfImageState const* s, IgcXY dim, IrsPixelType t) : dim__(dim), pixelType__(t)
{
    state(s);
}

ImfTnAddr::ImfTnAddr(ImfTnAddr const& o) : state__(o.state__), dim__(o.dim__), pixelType__(o.pixelType__) {}

ImfTnAddr& ImfTnAddr::operator=(ImfTnAddr const& o)
{
    state(o.state__.get());
    dim__ = o.dim__;
    pixelType__ = o.pixelType__;
    return *this;
}

ImfTnAddr::~ImfTnAddr() = default;

void ImfTnAddr::state(ImfImageState const* s)
{
    // The soft pointer takes the new state before it releases the old one.
    state__ = const_cast<ImfImageState*>(s);
}

IgcSmartPointer<ImfTn> ImfTnAddr::tn() const
{
    ImfImageState* const s = state__.get();
    // Null means no state or one that supplies no thumbnail; callers must test for it.
    if (s == nullptr || !s->suppliesThumbnail())
        return nullptr;
    return s->thumbnail(*this);
}

int ImfTnSticker::stick(ImfTn* tn, IgcPri pri)
{
    // The reference is taken before the pin and, in unstick(), dropped after it, so the thumbnail
    // outlives its pin.
    tn__ = tn;
    return sticker__.stick(tn, pri);
}

void ImfTnSticker::unstick()
{
    sticker__.unstick();
    tn__ = nullptr;
}

ImfTnSticker::operator bool() const
{
    // A pin alone is not enough: the thumbnail may be null, or purged before it was stuck, and
    // then there are no pixels to use.
    return sticker__.sticky() != 0 && tn__ != nullptr && tn__->isValid();
}

IgcSmartPointer<ImfTn> ImfImageState::thumbnail(ImfTnAddr const& a)
{
    return thumbnail_(a);
}
