#pragma once
// Tiles of a JPEG file: each holds the decompressor the file's tiles share,
// released when its raster goes and when the tile goes.

#include "Igc/IgcRefCount.h"
#include "ImfCore/ImfTile.h"

class ImfTile_Jpeg : public ImfTile {
public:
    // The decompressor is the JPEG codec's; the core only holds it.
    ImfTile_Jpeg(ImfTileAddr const& a, IgcSmartPointer<IgcRefCount> const& decompressor);
    ~ImfTile_Jpeg() override;

    IgcSmartPointer<IgcRefCount> const& decompressor() const noexcept { return decompressor_; }
    void cleanup_() override;

private:
    IgcSmartPointer<IgcRefCount> decompressor_;
};
