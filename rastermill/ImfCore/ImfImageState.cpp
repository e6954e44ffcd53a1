#include "ImfCore/ImfImageState.h"

#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfImageProps.h"
#include "ImfCore/ImfTile.h"
#include "IgcMath/IgcPow2.h"

#include <cmath>
#include <ostream>

// The record, reduction, the tile hash and the suppliers come with the tile
// classes; until then the members that need them refuse.
namespace {
[[noreturn]] void NotYet_(char const* what)
{
    ImfCore::ThrowUnsupported(what, IGC_WHERE);
}

bool IsPow2_(double s)
{
    int n = 0;
    return IgcIsPow2Portable_(s, n);
}
}  // namespace

ImageStateImp__::ImageStateImp__(int id, ImfImageState* s) : IgcIdNode(id), state(s)
{
    tileLock.initNonStatic();
}

ImageStateImp__::~ImageStateImp__()
{
    tiles.removeAllEntries();
    tileLock.uninitNonStatic();
}

void ImageStateImp__::die_() { state = nullptr; }

IgcSmartPointer<ImfTile> ImageStateImp__::hashPrimary(ImfTileAddr const&)
{
    NotYet_("ImageStateImp__::hashPrimary");
}

void ImageStateImp__::hashSecondary(IgcSmartPointer<ImfTile> const&, ImfTileAddr const&)
{
    NotYet_("ImageStateImp__::hashSecondary");
}

ImfImageState::ImfImageState() = default;

ImfImageState::~ImfImageState()
{
    if (predRaw_ != nullptr)
        predRaw_->delSoftRef();
}

ImfImageState::ImfImageState(ImfImageState const&) : IgcPolyBase(), IgcRefCount2()
{
    IgcHurl__(IgcWhere::CreateRaw("ImfImageState.h", 1042));
}

ImfImageState& ImfImageState::operator=(ImfImageState const&)
{
    IgcHurl__(IgcWhere::CreateRaw("ImfImageState.h", 1043));
}

IgcSmartPointer<ImfTile> ImfImageState::tileCreate_(ImfTileAddr const&) { NotYet_("ImfImageState::tileCreate_"); }
bool ImfImageState::tileNeedsBackground(ImfTile&) const { return false; }

int ImfImageState::scaleHandling_(double scale) const { return IsPow2_(scale) ? TileRun : TileDownsample; }

IgcXY ImfImageState::tileDim_(double) const
{
    int const t = ImfCore::TileSize_.load(std::memory_order_relaxed);
    return {t, t};
}

int ImfImageState::tileEncoding_(double) const { return ImfTileAddr::EncodingNone; }
void ImfImageState::tilePurge(ImfTile&) const {}
void ImfImageState::tileNotifyDone(ImfTile&) const {}
void ImfImageState::freeze() { NotYet_("ImfImageState::freeze"); }
bool ImfImageState::reduceSpecial_(ImfTileAddr&) const { return false; }

bool ImfImageState::tileIsPrimary_(ImfTileAddr const& a) const
{
    double const s = a.scale();
    if (a.pixelType().id() != renderPixelType().id() || scaleHandling(s) != TileRun ||
        a.encoding() != tileEncoding_(s))
        return false;
    return a.dim() == (IsPow2_(s) ? tileDim_(s) : props().dim(s));
}

void ImfImageState::getRasSuppliers_(IgcWorkSupplierList&, ImfRasSupplierSpec const&) const
{
    NotYet_("ImfImageState::getRasSuppliers_");
}

bool ImfImageState::suppliesThumbnail_() const { return false; }
bool ImfImageState::suppliesTn_(ImfTnAddr&) const { return false; }
bool ImfImageState::hasThumbnail_(ImfTnAddr&) const { return false; }

IgcSmartPointer<ImfTn> ImfImageState::thumbnail_(ImfTnAddr const&)
{
    IgcHurl__(IgcWhere::CreateRaw("ImfImageState.h", 984));
}

char const* ImfImageState::stateName_() const { return className(); }
void ImfImageState::installTn(IgcSmartPointer<ImfTn> const&) {}
void ImfImageState::fileRenamed_(char const*) {}
void ImfImageState::openFile_() {}
void ImfImageState::closeFile_() {}

void ImfImageState::destroy()
{
    predState_ = nullptr;
}

int ImfImageState::id() const { return imp_()->id; }

IgcSmartPointer<ImfImageState> ImfImageState::Find(long) { NotYet_("ImfImageState::Find"); }

ImageStateImp__* ImfImageState::imp_() const
{
    if (!isFrozen_ || imp__ == nullptr)
        ImfCore::ThrowLogicError("ImageState not frozen", IgcWhere::CreateRaw("ImfImageState", 84));
    return imp__;
}

void ImfImageState::predState(ImfImageState const* pred)
{
    ImfImageState* const p = const_cast<ImfImageState*>(pred);
    if (p != nullptr)
        p->addSoftRef();
    if (predRaw_ != nullptr)
        predRaw_->delSoftRef();
    predRaw_ = p;
    predState_ = p;
}

IgcSmartPointer<ImfImageState> ImfImageState::predState() const
{
    return predRaw_ == nullptr || predRaw_->isDead() ? IgcSmartPointer<ImfImageState>() : predState_;
}

IrsPixelType ImfImageState::renderPixelType() const
{
    if (!renderPixelTypeIsSet_) {
        // Concurrent first calls store the same value.
        auto* self = const_cast<ImfImageState*>(this);
        self->renderPixelType_ = props().pixelType();
        self->renderPixelTypeIsSet_ = true;
    }
    return renderPixelType_;
}

void ImfImageState::renderPixelType(IrsPixelType const& t)
{
    renderPixelType_ = t;
    renderPixelTypeIsSet_ = true;
}

int ImfImageState::scaleHandling(double scale) const
{
    if (scale > 1.0)
        return IsPow2_(scale) && ImfCore::SupportUpsampling_.load(std::memory_order_relaxed) ? TileUpsample
                                                                                             : TileUnavailable;
    if (scale < tileScaleMin())
        return TileDownsample;
    return scaleHandling_(scale);
}

IgcXY ImfImageState::tileDim(double scale) const { return IsPow2_(scale) ? tileDim_(scale) : props().dim(scale); }

double ImfImageState::tileScaleMin() const
{
    return std::ldexp(1.0, 1 - ImfCore::TileLevels_.load(std::memory_order_relaxed));
}

void ImfImageState::deltaArea(IgcRectArea const& area)
{
    deltaArea_ = area;
    deltaAreaIsSet_ = true;
}

IgcRectArea ImfImageState::deltaArea(double scale) const
{
    IgcRectArea a = deltaArea_;
    if (scale != 1.0)
        a *= scale;
    return a;
}

IgcSmartPointer<ImfTile> ImfImageState::reduce(ImfTileAddr&) const { NotYet_("ImfImageState::reduce"); }

void ImfImageState::reduce(IgcSmartPointer<ImfTile>&, ImfTileAddr&) const { NotYet_("ImfImageState::reduce"); }

std::ostream& operator<<(std::ostream& os, ImfImageState const& state)
{
    return os << "ImfImageState: type " << state.className() << '\n';
}
