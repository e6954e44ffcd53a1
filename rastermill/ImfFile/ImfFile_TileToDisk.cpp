// The anchor's disk tile cache, as far as its records go.

#include "ImfFile/ImfFile_TileToDisk.h"

#include "ImfCore/ImfCore.h"

ImfFile_TileToDisk::ImfFile_TileToDisk(double minScale, bool alpha)
    : tileDim_(ImfCore::TileSize_.load(), ImfCore::TileSize_.load()), cacheMinScale_(minScale)
{
    doAlpha(alpha);
}

ImfFile_TileToDisk::~ImfFile_TileToDisk() = default;
