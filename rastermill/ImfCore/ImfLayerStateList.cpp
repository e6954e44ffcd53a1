// Layer-state lists: building, equality and hashing, the interned table,
// freezing and the per-tile reduction to the state that really supplies a
// tile. The compositing of a tile is in ImfLayerStateListTile.cpp.

#include "ImfCore/ImfLayerStateList.h"

#include "Igc/IgcKey.h"
#include "IgcMath/IgcMathBagItems.h"
#include "IgcMath/IgcRectArea.h"
#include "ImfCore/ImfTile.h"
#include "ImfCore/ImfTileAddrSpatial.h"

#include <algorithm>

// ---- holders

ImfLayerStateListPtr_LH::ImfLayerStateListPtr_LH(IgcSmartPointer<ImfLayerStateList> const& list) : list_(list) {}

ImfLayerStateListPtr_LH::~ImfLayerStateListPtr_LH()
{
    remove();
    list_ = nullptr;
}

ImfLayerStateList* ImfLayerStateListPtr_LH::list() const noexcept
{
    return static_cast<ImfLayerStateList*>(list_.get());
}

// ---- the list

ImfLayerStateList__::~ImfLayerStateList__()
{
    while (ImfLayerStateHanger* const h = layerStates_.removeHead())
        delete h;
    while (ImfLayerStateListPtr_LH* const h = reducedLists_.removeHead())
        delete h;
    reducedLock_.uninitNonStatic();
}

ImfLayerStateListProto::~ImfLayerStateListProto() = default;

ImfLayerStateList::~ImfLayerStateList() = default;

void ImfLayerStateList__::init_(ImfImageProps const& props) { listProps_.inheritFrom(props.bag()); }

void ImfLayerStateList__::init_(ImfLayerStateListProto const& proto)
{
    listProps_.inheritFrom(proto.props().bag());
    keepsDim_ = proto.keepsDim_;
    for (ImfLayerStateHanger const& h : proto)
        add_(h.layerState());
    freeze();
}

ImfLayerStateHanger* ImfLayerStateList__::add_(IgcSmartPointer<ImfLayerState> const& ls)
{
    ImfLayerStateHanger* const h = new ImfLayerStateHanger(ls);
    layerStates_.addTail(h);
    ++numLayerStates_;
    return h;
}

bool ImfLayerStateList__::includes(IgcSmartPointer<ImfLayerState> const& ls) const
{
    for (ImfLayerStateHanger const& h : *this)
        if (h.layerState().get() == ls.get())
            return true;
    return false;
}

bool ImfLayerStateList__::isAnyMask() const
{
    for (ImfLayerStateHanger const& h : *this)
        if (h->isMatte())
            return true;
    return false;
}

bool ImfLayerStateList__::isAllMask() const
{
    for (ImfLayerStateHanger const& h : *this)
        if (!h->isMatte())
            return false;
    return true;
}

IrsPixelType ImfLayerStateList__::pixelType() const { return props().pixelType(); }

int ImfLayerStateList__::numReducedLists() const
{
    IgcMutexLocker const hold(reducedLock_);
    return reducedLists_.count();
}

bool ImfLayerStateList__::operator==(ImfLayerStateList__ const& o) const
{
    if (this == &o)
        return true;
    if (numLayerStates_ != o.numLayerStates_ || pixelType().id() != o.pixelType().id() ||
        props().dim() != o.props().dim())
        return false;
    for (Iter a = begin(), b = o.begin(); a != end(); ++a, ++b)
        if (**a != **b)
            return false;
    return true;
}

unsigned int ImfLayerStateList__::hash() const
{
    uint32_t h = 0;
    for (ImfLayerStateHanger const& l : *this)
        h = h * 33u ^ l->hash();
    return h * 33u ^ static_cast<uint32_t>(pixelType().id());
}

void ImfLayerStateList__::freeze()
{
    if (keepsDim_ && listProps_.bag()->get(IGC_KEY_ID(IgcKey_ImageDim)) != nullptr) {
        listProps_.freeze();
        ImfImageState::freeze();
        return;
    }
    IgcRectArea area;
    for (ImfLayerStateHanger const& h : *this) {
        IgcXY const at = h->attr().xy();
        IgcRect const r = IgcRect::FromCorners(at, at + h->state()->props().dim());
        if (!r.isEmpty())
            area |= r;
    }
    // An empty stack still has a size to show.
    IgcXY const dim = isEmpty() ? IgcXY(640, 480) : area.rect().mx();
    listProps_.bag()->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), dim));
    listProps_.freeze();
    ImfImageState::freeze();
}

void ImfLayerStateList__::reduceList(ImfLayerStateListProto* proto, ImfTileAddr const& a) const
{
    IgcRect const tile = a.spatial().rectFullScale();
    for (ImfLayerStateHanger const& h : *this) {
        ImfLayerAttr const& attr = h->attr();
        if (attr.effectiveOpacity() == 0)
            continue;
        IgcXY const at = attr.xy();
        IgcRect const moved = IgcRect::FromCorners(tile.mn() - at, tile.mx() - at);
        IgcRect const own(IgcXY(0, 0), h->state()->props().dim());
        if (own.isEmpty() || moved.isEmpty() || !moved.overlaps(own))
            continue;
        ImfLayerState::Ptr const ls = new ImfLayerState(h->state(), attr);
        ls->normalize();
        ls->viewOnly();
        proto->add_(ls);
    }
}

bool ImfLayerStateList__::reduceSpecial_(ImfTileAddr& a) const
{
    IgcSmartPointer<ImfLayerStateListProto> const proto = new ImfLayerStateListProto;
    proto->init_(props());
    proto->keepsDim_ = true;
    reduceList(proto.get(), a);
    // A single layer serves the tile only where its image covers all of the
    // tile that lies in this list's image; elsewhere its tile would be cut
    // short at its own edge.
    IgcSmartPointer<ImfImageState> const single = proto->reduceSingleton();
    if (single) {
        IgcRect const t = a.spatial().rectFullScale();
        IgcXY const dim = props().dim();
        IgcRect const need = IgcRect::FromCorners(t.mn(), IgcXY(std::min(t.mx().x, dim.x), std::min(t.mx().y, dim.y)));
        IgcXY const has = single->props().dim();
        if (need.isEmpty() || (need.mx().x <= has.x && need.mx().y <= has.y)) {
            a.state(single.get());
            (void)single->reduce(a);
            return true;
        }
    }
    ImfLayerStateList::Ptr list;
    proto->coalesce(list);
    if (list.get() != this) {
        // Several threads may reduce through one list at once.
        ImfLayerStateListPtr_LH* const h = new ImfLayerStateListPtr_LH(list);
        IgcMutexLocker const hold(reducedLock_);
        const_cast<Reduced&>(reducedLists_).addTail(h);
    }
    a.state(list.get());
    return true;
}

void ImfLayerStateList__::destroy()
{
    if (inTable_)
        HashTable.remove_(this);
    ImfImageState::destroy();
}

// ---- prototypes and interning

void ImfLayerStateListProto::coalesce(IgcSmartPointer<ImfLayerStateList>& out)
{
    if (!isFrozen())
        freeze();
    HashTable.findCreateGrab(this, out);
}

IgcSmartPointer<ImfImageState> ImfLayerStateListProto::reduceSingleton() const
{
    if (!isOne())
        return nullptr;
    ImfLayerState const& ls = **begin();
    if (ls.attr().effectiveOpacity() != 255 || ls.attr().xy() != IgcXY(0, 0) || ls.isMatte())
        return nullptr;
    // Null when the state is already being destroyed.
    return ls.state();
}

int ImfLayerStateHashFinder::ok(IgcSmallHashable const* e) const
{
    auto const* const list = static_cast<ImfLayerStateList const*>(e);
    // A list whose last holder has gone waits only for its destroy to take it
    // out; it is never handed out again.
    return !list->isDead() && *list == proto_;
}

void ImfLayerStateListHashTable::findCreateGrab(ImfLayerStateListProto* proto, IgcSmartPointer<ImfLayerStateList>& out)
{
    unsigned int const h = proto->hash();
    ImfLayerStateHashFinder finder(*proto);
    ImfLayerStateList::Ptr got;
    {
        IgcRWLockerTemplate<IgcRWLock_Static__> locker(&lock_);
        locker.read();
        // Taking the reference fails when the list's last holder went since
        // the finder looked; then it counts as not found.
        if (IgcSmallHashable* const e = find(h, &finder))
            got = static_cast<ImfLayerStateList*>(e);
        if (!got) {
            locker.write();
            if (IgcSmallHashable* const e = find(h, &finder))
                got = static_cast<ImfLayerStateList*>(e);
        }
        if (!got) {
            ImfLayerStateList* const list = new ImfLayerStateList;
            got = list;
            list->init_(*proto);
            list->inTable_ = true;
            hashInProtected(list);
        }
    }
    // What out held may be a list's last reference, whose destroy takes the
    // table's lock: it is let go outside.
    out = std::move(got);
}

void ImfLayerStateListHashTable::remove_(ImfLayerStateList__* list)
{
    IgcRWLockerTemplate<IgcRWLock_Static__> locker(&lock_);
    locker.write();
    hashOutProtected(list);
}
