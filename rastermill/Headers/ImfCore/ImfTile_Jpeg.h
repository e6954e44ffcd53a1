#pragma once
// Tiles of a JPEG file: each holds a decoder state (the one its strip left
// behind, or one its file's tiles share), released when its raster goes and
// when the tile goes.

#include "Igc/IgcRefCount.h"
#include "ImfCore/ImfTile.h"

class ImfTile_Jpeg : public ImfTile {
public:
    // The decompressor is the JPEG codec's; the core only holds it.
    ImfTile_Jpeg(ImfTileAddr const& a, IgcSmartPointer<IgcRefCount> const& decompressor);
    // No state until the tile has run.
    explicit ImfTile_Jpeg(ImfTileAddr const& a) : ImfTile(a) {}
    ~ImfTile_Jpeg() override;

    // A new reference on the held state: the tile's worker sets it while a
    // state node or the purger may read or drop it, so every access goes
    // through one lock.
    IgcSmartPointer<IgcRefCount> decompressor() const;
    // Replaces the held state (an older one is released outside the lock).
    void decompressor(IgcSmartPointer<IgcRefCount> const& d);
    void cleanup_() override;
    int64_t objectBytes() const noexcept override { return sizeof(ImfTile_Jpeg); }

private:
    IgcSmartPointer<IgcRefCount> decompressor_;
};
