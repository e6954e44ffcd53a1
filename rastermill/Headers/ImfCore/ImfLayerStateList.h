#pragma once
// Layer-state lists: the image states of group nodes, whose tiles composite
// the tiles of several layers. Lists are interned in one engine-wide table,
// made when the library is loaded. Declared here as far as the records
// shared with the image graph need them; compositing, hashing and interning
// are the layer code's.

#include "Igc/IgcMutex.h"
#include "Igc/IgcRefCount.h"
#include "Igc/IgcSmallHashTable.h"
#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfLayer.h"

// The table of interned layer-state lists, with a lock of its own.
class ImfLayerStateListHashTable : public IgcSmallHashTable {
public:
    ImfLayerStateListHashTable() noexcept;
    // The lock goes first, then the table.
    ~ImfLayerStateListHashTable();

    IgcRWLock_Static__& lock() const noexcept { return lock_; }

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

private:
    IgcSmartPointer<ImfImageState> state_;
    ImfLayerAttr attr_;
};

class ImfLayerStateList__ : public ImfImageState {
public:
    ~ImfLayerStateList__() override;

    static ImfLayerStateListHashTable HashTable;
    ImfLayerStateListHashTable* hashTable() const noexcept { return &HashTable; }

protected:
    ImfLayerStateList__() = default;
};

// A list made only to look an interned one up.
class ImfLayerStateListProto : public ImfLayerStateList__ {
public:
    ~ImfLayerStateListProto() override;

protected:
    ImfLayerStateListProto() = default;
};
