#pragma once
// A file anchor's disk tile cache: a counted save cache that every file
// request writing into it keeps alive until it has reported its end.

#include "Igc/IgcRefCount.h"
#include "IgcMath/IgcXY.h"
#include "ImfFile/ImfFileSaveCache.h"

class ImfFile_TileToDisk : public IgcRefCount, public ImfFileSaveCache {
public:
    using Ptr = IgcSmartPointer<ImfFile_TileToDisk>;

    // Tiles of a save at minScale or above go through the cache; alpha says
    // whether tiles are stored with their alpha planes.
    ImfFile_TileToDisk(double minScale, bool alpha);
    ~ImfFile_TileToDisk() override;

    // One reference per request in flight; a floating cache is taken as by
    // its first counted pointer, so the last drop deletes it.
    void ioReceiverGrab_() override { takeRaw_(); }
    void ioReceiverDrop_() override { release_(); }

    IgcXY tileDim() const noexcept { return tileDim_; }
    double tileScale() const noexcept { return tileScale_; }
    double cacheMinScale() const noexcept { return cacheMinScale_; }

private:
    IgcXY tileDim_;
    double tileScale_ = 1.0;
    double cacheMinScale_;
};
