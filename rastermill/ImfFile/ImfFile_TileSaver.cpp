// The file request of one tile write of a save.

#include "ImfFile/ImfFile_TileSaver.h"

#include "ImfCore/ImfTile.h"
#include "ImfFile/ImfFile_SaveRoot.h"

ImfFile_TileSaver::ImfFile_TileSaver(ImfFile_SaveRoot* root, ImfTile* tile) : root_(root), tile_(tile)
{
    addReceiver(root);
}

ImfFile_TileSaver::~ImfFile_TileSaver() = default;
