/*
 * Converts its predecessor's pixels to another pixel type. freeze settles the target type,
 * publishes it as an image property and caches the predecessor's tile sizes, which tileDim_ later
 * answers from. tileRun works in two steps chosen by its supplier range: an empty range queues
 * requests to the predecessor, a filled one converts the rasters those suppliers hold. storeSelf_
 * and LoadSelf carry the target and the component depth as text.
 */
#include "ImfOp/ImfOp_ChangePixelType.h"

#include "Igc/IgcBag.h"
#include "Igc/IgcKey.h"
#include "Igc/IgcLoadRef.h"
#include "ImfCore/IgcStoreRefList.h"
#include "ImfCore/ImfException.h"
#include "ImfCore/ImfRasSupplier.h"
#include "ImfCore/ImfTile.h"
#include "ImfOp/ImfOp_Text.h"
#include "Irs/IrsRas.h"

#include <cmath>
#include <istream>
#include <ostream>
#include <string>
#include <typeinfo>

ImfOp_ChangePixelType::ImfOp_ChangePixelType() = default;

ImfOp_ChangePixelType::ImfOp_ChangePixelType(IrsPixelType target) : target_(target) {}

ImfOp_ChangePixelType::ImfOp_ChangePixelType(ImfOp_ChangePixelType const& o)
    : ImfLeafNode(o), target_(o.target_), depth_(o.depth_)
{
}

ImfOp_ChangePixelType::~ImfOp_ChangePixelType() = default;

ImfOp_ChangePixelType::Ptr ImfOp_ChangePixelType::Create() { return Ptr(new ImfOp_ChangePixelType); }

ImfOp_ChangePixelType::Ptr ImfOp_ChangePixelType::Create(IrsPixelType target)
{
    return Ptr(new ImfOp_ChangePixelType(target));
}

bool ImfOp_ChangePixelType::tileNeedsBackground(ImfTile&) const { return false; }

void ImfOp_ChangePixelType::freeze()
{
    ImfNode const* const pred = predNodeRaw();
    ImfImageState const* const predState = pred != nullptr ? pred->stateRef() : nullptr;
    // The target is settled before anything changes: a refusal leaves the
    // node as it was.
    IrsPixelType target = target_;
    int set = 1;
    if (target == Irs::NoPixelTypeId) {
        // The depth counts only when no target type was given; with an explicit target any value
        // passes here.
        if (depth_ != 8 && depth_ != 16) {
            std::string const text =
                "ImfOp_ChangePixelType: component depth " + std::to_string(depth_) + " not supported.";
            IgcThrow(new ImfOpEx_Unsupported(text.c_str(), IGC_WHERE));
        }
        // Only the depth changes: the predecessor's colour group is kept, or the default type's
        // group when there is no predecessor.
        IrsPixelType const from = pred != nullptr ? pred->props().pixelType() : IrsPixelType();
        target = IrsPixelType(from.group(), depth_);
        set = 0;
    }
    target_ = target;
    // Since target_ now holds a concrete type even when it was derived, this flag is what lets
    // storeSelf_ tell the two cases apart.
    targetSet_ = set;
    props().bag()->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), target_));
    // One entry per halving of the scale: level 0 is 1.0, level 1 is 0.5, level 2 is 0.25.
    for (int level = 0; level < Levels; ++level)
        tileDims_[level] = predState != nullptr ? predState->tileDim_(std::ldexp(1.0, -level)) : IgcXY(0, 0);
    IgcXY const dim = pred != nullptr ? pred->props().dim() : IgcXY(0, 0);
    deltaArea(dim.x > 0 && dim.y > 0 ? IgcRectArea(IgcRect(IgcXY(0, 0), dim)) : IgcRectArea());
    ImfLeafNode::freeze();
}

IgcXY ImfOp_ChangePixelType::tileDim_(double scale) const
{
    if (scale <= 1.0 && scale > 0.0) {
        int e = 0;
        // frexp yields a mantissa of exactly 0.5 only for powers of two. Scale 0.25 is 0.5 * 2^-1,
        // so e is -1 and the level is 2; scale 0.3 has mantissa 0.6 and takes the fallback size.
        double const m = std::frexp(scale, &e);
        int const level = 1 - e;
        if (m == 0.5 && level >= 0 && level < Levels)
            return tileDims_[level];
    }
    return IgcXY(128, 128);
}

int ImfOp_ChangePixelType::tileRun(ImfTile& tile, IgcWorkSupplierList__::Iter first, IgcWorkSupplierList__::Iter last)
{
    if (first == last) {
        IgcRect const r = tile.rasRect();
        // An empty request would mean the whole image; a node without a
        // predecessor has nothing to convert.
        if (r.isEmpty() || predStateRaw() == nullptr) {
            tile.ras(tile.rasSpec());
            return 0;
        }
        ImfRasSupplierSpec spec;
        spec.area = IgcRectArea(r);
        spec.scale = tile.scale();
        spec.singleRaster = 0;
        spec.alignedTiles = 0;
        IgcWorkSupplierList list;
        predStateRaw()->getRasSuppliers(list, spec);
        tile.attachSerialList(list);
        return 0;
    }
    // The predecessor may answer with several rasters, so each is converted into the tile in turn.
    for (auto i = first; i != last; ++i) {
        // Dereferencing a null object for the cast below would be undefined, so null is reported
        // with the same exception as a wrong supplier type.
        if (i->obj_ == nullptr)
            throw std::bad_cast();
        auto const& supplier = dynamic_cast<ImfRasSupplier const&>(*i->obj_);
        tile.ras(tile.rasSpec()).convertFrom(supplier.ras(), Irs::DitherNearest);
    }
    return 0;
}

void ImfOp_ChangePixelType::storeSelf_(std::ostream& os, IgcStoreRefList&)
{
    ImfOp_ClassicLocale const classic(os);
    os << "ImfOp_ChangePixelType " << uniqueStorageId_() << '\n';
    // A derived target is written as 0, not as the type freeze worked out.
    os << (targetSet_ == 1 ? int(target_.id()) : 0) << '\n';
    os << depth_ << '\n';
}

IgcSmartPointer<ImfNode> ImfOp_ChangePixelType::clone_() const
{
    return IgcSmartPointer<ImfNode>(new ImfOp_ChangePixelType(*this));
}

IgcSmartPointer<ImfNode> ImfOp_ChangePixelType::LoadSelf(std::istream& is, IgcLoadRefList& refs)
{
    ImfOp_ClassicLocale const classic(is);
    int id = 0, depth = 0;
    // Reading starts at the target number, so the class name and storage id that storeSelf_ writes
    // first must already be consumed.
    if (!(is >> id >> depth))
        return nullptr;
    // A number outside the enumeration would index past the type tables.
    if (id < 0 || id >= int(Irs::MaxPixelTypeId))
        return nullptr;
    // The smart pointer owns the node from here on, so a failed finalize releases it on return.
    Ptr const op(new ImfOp_ChangePixelType);
    op->pixelType(IrsPixelType(Irs::PixelTypeId(id)));
    op->componentDepth(depth);
    if (!op->loadSelfFinalize(is, refs))
        return nullptr;
    return IgcSmartPointer<ImfNode>(op);
}

// The cast from void* is valid only if the pointer was an ImfNode pointer when it became void*.
void ImfOp_ChangePixelType::DropSelf(void* node) { IgcRefCount_detail::Release(static_cast<ImfNode const*>(node)); }
