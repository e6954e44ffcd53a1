#pragma once
// What the strip formats' image files share: a tile is a band of full-width
// rows, read by itself on the worker that runs it and written in one go.

#include "Igc/IgcBag.h"
#include "Igc/IgcException.h"
#include "ImfCore/ImfTile.h"
#include "Irs/IrsSpec.h"

#include <string>
#include <utility>

namespace ImfFileStrip_ {

// A save onto a file of a format that cannot be written again.
[[noreturn]] inline void Refuse(char const* text, IgcWhere const* where)
{
    IgcThrow(new IgcEx_Unsupported(text, where));
}

// A read from an object being written, or a write into one only read.
[[noreturn]] inline void WrongMode(char const* what, char const* file, IgcWhere const* where)
{
    std::string const text = std::string(what) + ": " + (file ? file : "");
    IgcThrow(new IgcEx_LogicError(text.c_str(), where));
}

template <class Ff>
IgcSmartPointer<IgcBag> BagOf(Ff const& ff)
{
    return IgcSmartPointer<IgcBag>(ff.bag());
}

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
