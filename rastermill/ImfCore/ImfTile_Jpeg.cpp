/*
 * Holds a tile's decompressor for use by several threads: callers get their own counted reference,
 * so one still decoding keeps the object alive when cleanup or a replacement drops the tile's.
 */
#include "ImfCore/ImfTile_Jpeg.h"

#include "Igc/IgcMutex.h"

namespace {
// One for all JPEG tiles: held only to copy or swap a pointer.
constinit IgcMutex_Static__ StateLock_;
}  // namespace

ImfTile_Jpeg::ImfTile_Jpeg(ImfTileAddr const& a, IgcSmartPointer<IgcRefCount> const& decompressor)
    : ImfTile(a), decompressor_(decompressor)
{
}

ImfTile_Jpeg::~ImfTile_Jpeg() = default;

IgcSmartPointer<IgcRefCount> ImfTile_Jpeg::decompressor() const
{
    IgcLocker<IgcMutex_Static__> hold(StateLock_);
    return decompressor_;
}

void ImfTile_Jpeg::decompressor(IgcSmartPointer<IgcRefCount> const& d)
{
    // Outlives the hold, so a last release destroys the old decompressor without blocking other
    // JPEG tiles.
    IgcSmartPointer<IgcRefCount> old;
    {
        IgcLocker<IgcMutex_Static__> hold(StateLock_);
        old = decompressor_;
        decompressor_ = d;
    }
}

void ImfTile_Jpeg::cleanup_()
{
    decompressor(IgcSmartPointer<IgcRefCount>());
    ImfTile::cleanup_();
}
