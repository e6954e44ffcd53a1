#pragma once
// The interned layer-state list and the finder that looks one up. The list
// records themselves are the image graph's (ImfCore/ImfLayerStateList.h).

#include "ImfCore/ImfLayerStateList.h"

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
