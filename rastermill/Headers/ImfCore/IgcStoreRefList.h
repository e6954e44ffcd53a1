#pragma once
// The ids of the nodes already written during one store of a node chain: an
// ascending list of unsigned ids, searched before each addition so that each
// node is written once per store.

#include "Igc/IgcList.h"

class IgcStoreRefList : public IgcListT<unsigned long, IgcList_unsigned_long__cmp, IgcList_d<unsigned long>> {
public:
    IgcStoreRefList() = default;
    ~IgcStoreRefList() override {}

    bool contains(unsigned long id) const { return find(id) != nullptr; }
    // Adds the id in order unless present; whether it was added.
    bool add(unsigned long id)
    {
        if (contains(id))
            return false;
        insertSorted(id);
        return true;
    }
};
