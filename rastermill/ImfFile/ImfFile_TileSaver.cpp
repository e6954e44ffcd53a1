// The file request of one tile write of a save.

#include "ImfFile/ImfFile_TileSaver.h"

#include "ImfCore/ImfTile.h"
#include "ImfFile/ImfFile_SaveRoot.h"

ImfFile_TileSaver::ImfFile_TileSaver(ImfFile_SaveRoot* root, ImfTile* tile) : root_(root), tile_(tile)
{
    addReceiver(root);
}

ImfFile_TileSaver::~ImfFile_TileSaver()
{
    // A request nobody finished tells its receivers now, while root_ still
    // holds the root's memory: a root destroyed before the saver was made is
    // kept by that reference alone, and the request's own ending would reach
    // it after it went.
    if (!notified()) {
        state(CompletedFailure);
        notifyDone();
    }
}
