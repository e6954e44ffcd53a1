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

    IgcSmartPointer<IgcRefCount> const& decompressor() const noexcept { return decompressor_; }
    // Replaces the held state (releasing an older one).
    void decompressor(IgcSmartPointer<IgcRefCount> const& d) { decompressor_ = d; }
    void cleanup_() override;

private:
    IgcSmartPointer<IgcRefCount> decompressor_;
};
