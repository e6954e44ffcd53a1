#pragma once
// The file request that writes one tile of a save. It names the save that
// issued it and the tile it writes, and has the save as a receiver, so the
// save hears the end of the write.

#include "Igc/IgcSoftPointer.h"
#include "IgcIo/IgcIoDeviceFile.h"

class ImfFile_SaveRoot;
class ImfTile;

class ImfFile_TileSaver : public IgcFileRequest {
public:
    // Attaches root as a receiver of the request (and grabs it); a request
    // already full of receivers raises IgcEx_LogicError and nothing stays
    // attached.
    ImfFile_TileSaver(ImfFile_SaveRoot* root, ImfTile* tile);
    ~ImfFile_TileSaver() override;

    ImfFile_SaveRoot* root() const noexcept { return root_.get(); }
    ImfTile* tile() const noexcept { return tile_.get(); }

private:
    IgcSoftPointer<ImfFile_SaveRoot> root_;
    IgcSoftPointer<ImfTile> tile_;
};
