#pragma once
// Layer-state lists: the image states of group nodes, whose tiles composite
// the tiles of several layers. Lists are interned in one engine-wide table,
// made when the library is loaded. Below the records, the interned list and
// the finder that looks one up.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcDq.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcRefCount.h"
#include "Igc/IgcSmallHashTable.h"
#include "ImfCore/ImfImageProps.h"
#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfLayer.h"
#include "Irs/IrsPixelType.h"

class ImfLayerStateList__;
class ImfLayerStateList;
class ImfLayerStateListProto;
class IrsPixelValue;

// The table of interned layer-state lists, with a lock of its own. It holds
// its lists without owning them.
class ImfLayerStateListHashTable : public IgcSmallHashTable {
public:
    ImfLayerStateListHashTable() noexcept;
    // The lock goes first, then the table.
    ~ImfLayerStateListHashTable();

    IgcRWLock_Static__& lock() const noexcept { return lock_; }

    // Points out at the live interned list equal to the prototype, creating
    // and inserting one when there is none. An equal list whose last hard
    // reference has gone (its destroy has not yet taken it out) is passed
    // over: a fresh one is made beside it.
    void findCreateGrab(ImfLayerStateListProto* proto, IgcSmartPointer<ImfLayerStateList>& out);
    // Takes a list out, under the lock; nothing when it is not in.
    void remove_(ImfLayerStateList__* list);

private:
    mutable IgcRWLock_Static__ lock_;
};

// One layer of a layer-state list: the state of the layer's image and the
// layer's attributes.
class ImfLayerState : public IgcRefCount {
public:
    using Ptr = IgcSmartPointer<ImfLayerState>;

    ImfLayerState(IgcSmartPointer<ImfImageState> const& state, ImfLayerAttr const& attr)
        : state_(state), attr_(attr)
    {
    }
    ~ImfLayerState() override { destroy(); }

    // Lets go of the state.
    void destroy() noexcept { state_ = nullptr; }

    IgcSmartPointer<ImfImageState> const& state() const noexcept { return state_; }
    ImfLayerAttr const& attr() const noexcept { return attr_; }
    ImfLayerAttr& attr() noexcept { return attr_; }

    // ---- defined by the layer module
    // The state's pixel type is of the matte colour group.
    bool isMatte() const;
    // Same state object, opacities and position; for a matte state also the
    // mask colour (CMYK and alpha) and the three mask switches. Set bits are
    // not compared.
    bool operator==(ImfLayerState const& o) const;
    bool operator!=(ImfLayerState const& o) const { return !(*this == o); }
    // Mixes the state's address, so equal layer states hash alike only
    // within one process.
    unsigned int hash() const;
    // A colour layer gets the default mask fields, all marked set, so that
    // fields that mean nothing there never tell two layers apart.
    void normalize();
    // Clears and marks set the two edit-mask switches.
    void viewOnly();
    // The colour a matte layer lays over a colour tile where the mask is
    // full, at its opacity; clear otherwise. In the given pixel type.
    IrsPixelValue backgroundViewColor(IrsPixelType const& pt) const;

private:
    IgcSmartPointer<ImfImageState> state_;
    ImfLayerAttr attr_;
};

struct ImfLayerStateHanger_d {};
struct ImfLayerStateHanger_d_cmp {
    template <class N>
    int operator()(N const&, N const&) const noexcept { return 0; }
};

// A node of a list's layer sequence; holds one layer state.
class ImfLayerStateHanger : public IgcAllocPoolCDT,
                            public IgcDqNode<ImfLayerStateHanger, ImfLayerStateHanger_d_cmp, ImfLayerStateHanger_d> {
public:
    explicit ImfLayerStateHanger(IgcSmartPointer<ImfLayerState> const& ls) : ls_(ls) {}
    ~ImfLayerStateHanger() override { remove(); }

    static void* operator new(std::size_t size) { return IgcAllocPoolCDT::Alloc(size); }
    static void operator delete(void* block) noexcept { IgcAllocPoolCDT::Free(block); }

    IgcSmartPointer<ImfLayerState> const& layerState() const noexcept { return ls_; }
    ImfLayerState& operator*() const noexcept { return *ls_; }
    ImfLayerState* operator->() const noexcept { return ls_.get(); }

private:
    IgcSmartPointer<ImfLayerState> ls_;
};

struct ImfLayerStateListPtr_LH_d {};
struct ImfLayerStateListPtr_LH_d_cmp {
    template <class N>
    int operator()(N const&, N const&) const noexcept { return 0; }
};

// Keeps a list that a larger one reduced to alive as long as the larger one.
class ImfLayerStateListPtr_LH
    : public IgcAllocPoolCDT,
      public IgcDqNode<ImfLayerStateListPtr_LH, ImfLayerStateListPtr_LH_d_cmp, ImfLayerStateListPtr_LH_d> {
public:
    explicit ImfLayerStateListPtr_LH(IgcSmartPointer<ImfLayerStateList> const& list);
    ~ImfLayerStateListPtr_LH() override;

    static void* operator new(std::size_t size) { return IgcAllocPoolCDT::Alloc(size); }
    static void operator delete(void* block) noexcept { IgcAllocPoolCDT::Free(block); }

    ImfLayerStateList* list() const noexcept;

private:
    // Declared as the base so that the header needs no complete list type.
    IgcSmartPointer<ImfLayerStateList__> list_;
};

// A stack of layer states composited into one image state. Immutable once
// frozen except for the holders of the lists it reduced to, which are added
// under its own lock.
class ImfLayerStateList__ : public ImfImageState, public IgcSmallHashable {
public:
    using Layers = IgcDq<ImfLayerStateHanger, ImfLayerStateHanger_d_cmp, ImfLayerStateHanger_d>;
    using Iter = Layers::Iter;
    using Reduced = IgcDq<ImfLayerStateListPtr_LH, ImfLayerStateListPtr_LH_d_cmp, ImfLayerStateListPtr_LH_d>;

    ~ImfLayerStateList__() override;

    static ImfLayerStateListHashTable HashTable;

    // ---- building
    // The props inherit from the given props' bag.
    void init_(ImfImageProps const& props);
    // Inherits from the prototype's props, shares its layer states in order
    // and freezes.
    void init_(ImfLayerStateListProto const& proto);
    // Appends as it is: no copy, no normalising, no check.
    ImfLayerStateHanger* add_(IgcSmartPointer<ImfLayerState> const& ls);

    // ---- queries, bottom layer first
    Iter begin() const noexcept { return const_cast<Layers&>(layerStates_).begin(); }
    Iter end() const noexcept { return const_cast<Layers&>(layerStates_).end(); }
    int numLayerStates() const noexcept { return numLayerStates_; }
    bool isEmpty() const noexcept { return numLayerStates_ == 0; }
    bool isOne() const noexcept { return numLayerStates_ == 1; }
    // That very object (identity, not equality) is one of the layers.
    bool includes(IgcSmartPointer<ImfLayerState> const& ls) const;
    bool isAnyMask() const;
    bool isAllMask() const;
    bool isAnyNonMask() const { return !isAllMask(); }
    bool isAllNonMask() const { return !isAnyMask(); }
    // The pixel type the list's props give.
    IrsPixelType pixelType() const;
    // The number of reduced-list holders (one per reduction to another list).
    int numReducedLists() const;

    // Same layer count, pixel type, dimension and layer states pair by pair.
    bool operator==(ImfLayerStateList__ const& o) const;
    bool operator!=(ImfLayerStateList__ const& o) const { return !(*this == o); }

    // ---- image state
    int tileRun(ImfTile& tile, IgcWorkSupplierList__::Iter first, IgcWorkSupplierList__::Iter last) override;
    // Stores the dimension (the far corner of the layers' union, 640 x 480
    // for no layers; a reduced list's is its origin's) in the own bag, then
    // freezes props and state.
    void freeze() override;
    ImfImageProps& props_() override { return listProps_; }
    // Rewrites the address to the state that produces its tile: a smaller
    // interned list, this list, or one layer's state.
    bool reduceSpecial_(ImfTileAddr& a) const override;
    // Fills proto with this list's layers that reach the tile at a visibly,
    // normalised and view-only.
    void reduceList(ImfLayerStateListProto* proto, ImfTileAddr const& a) const;
    // Leaves the interned table, then lets go as any state does.
    void destroy() override;

    // ---- table entry
    unsigned int hash() const override;
    IgcSmallHashTable* hashTable() const override { return &HashTable; }

protected:
    ImfLayerStateList__() noexcept { reducedLock_.initNonStatic(); }

private:
    Layers layerStates_;
    Reduced reducedLists_;
    int32_t numLayerStates_ = 0;
    ImfImageProps listProps_;
    // A list reduced from another keeps that one's dimension, so that its
    // tiles cover what the other's would.
    bool keepsDim_ = false;
    // Set under the table's lock when the list is inserted; prototypes never
    // are, and their end need not take the lock.
    bool inTable_ = false;

    friend class ImfLayerStateListHashTable;
    mutable IgcMutex_Static__ reducedLock_;
};

// The mutable list a maker fills and interns.
class ImfLayerStateListProto : public ImfLayerStateList__ {
public:
    ImfLayerStateListProto() = default;
    ~ImfLayerStateListProto() override;

    // Freezes the prototype when it is not yet, then points out at the
    // interned equal list.
    void coalesce(IgcSmartPointer<ImfLayerStateList>& out);
    // The state of the only layer when that layer alone produces the
    // prototype's pixels (fully opaque, unmoved, colour), else none.
    IgcSmartPointer<ImfImageState> reduceSingleton() const;
};

// A list of the interned table: made only by the table's findCreateGrab,
// frozen at once and shared by every equal stack.
class ImfLayerStateList : public ImfLayerStateList__ {
public:
    using Ptr = IgcSmartPointer<ImfLayerStateList>;

    ~ImfLayerStateList() override;

private:
    friend class ImfLayerStateListHashTable;
    ImfLayerStateList() = default;
};

// Accepts the live table entries equal to the prototype.
class ImfLayerStateHashFinder : public IgcSmallHashableFinder {
public:
    explicit ImfLayerStateHashFinder(ImfLayerStateList__ const& proto) noexcept : proto_(proto) {}

    int ok(IgcSmallHashable const* e) const override;

private:
    ImfLayerStateList__ const& proto_;
};
