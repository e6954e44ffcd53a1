#pragma once
// What the strip formats' image files share: a tile is a band of full-width
// rows, read by itself on the worker that runs it and written in one go.

#include "ImfCore/ImfTile.h"
#include "Irs/IrsSpec.h"

#include <utility>

namespace ImfFileStrip_ {

// The tile's raster, allocated for its address (pixel type, clipped
// rectangle and scale) when it has none yet.
inline IrsRas& WriteRas(ImfTile& tile) { return tile.ras(IrsSpec(tile.pixelType(), tile.rasRect(), tile.scale())); }

// The tile's rows, read through its accounting allocator; a read that gives
// no raster leaves the tile without one.
template <class Read>
int ReadInto(ImfTile& tile, Read&& read)
{
    IrsRas const ras = std::forward<Read>(read)(tile.rasAllocator());
    if (ras.hasBuf())
        tile.ras(ras);
    return 0;
}

}  // namespace ImfFileStrip_
