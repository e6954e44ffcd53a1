#pragma once
// Load reference lists: the table from stored object ids to the live objects
// that the loader of a stored node graph keeps while it reads.

#include "Igc/IgcList.h"

#include <cstdint>
#include <iosfwd>

// One entry: a stored id, the object made for it, and what lets go of the
// object when the list goes (or null).
struct IgcLoadRef {
    using Dropper = void (*)(void* object);

    IgcLoadRef() noexcept = default;
    IgcLoadRef(std::uint32_t id_, void* ptr_, Dropper dropper_ = nullptr) noexcept
        : id(id_), ptr(ptr_), dropper(dropper_) {}

    std::uint32_t id = 0;
    void* ptr = nullptr;
    Dropper dropper = nullptr;
};

// Ascending ids.
struct IgcLoadRefBase__cmp {
    using Node = IgcDqNode<IgcList_node<IgcLoadRef, IgcLoadRefBase__cmp>, IgcLoadRefBase__cmp, IgcList_d<IgcLoadRef>>;
    int operator()(Node const& a, Node const& b) const { return a.element().value.id < b.element().value.id; }
};

class IgcLoadRefList : public IgcListT<IgcLoadRef, IgcLoadRefBase__cmp> {
public:
    IgcLoadRefList() = default;
    // Drops every object that has a dropper, in list order, then frees the
    // entries. A dropper must not throw.
    ~IgcLoadRefList() override;

    // Null for id 0 (the stored null reference), else the object of the
    // first entry with the id, or null.
    void* ptrFromId(unsigned id) const;
    bool isInList(unsigned id) const;
};

std::ostream& operator<<(std::ostream& os, IgcLoadRef const& ref);
