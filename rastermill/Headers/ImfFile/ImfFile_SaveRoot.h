#pragma once
// The work node that performs one save: it requests the image's tiles, hands
// each to the target file and hears the end of every asynchronous tile write
// as a receiver of the tile's file request. Declared here as far as the tile
// savers need it; the save pipeline completes it.

#include "IgcIo/IgcIoRequest.h"
#include "IgcWork/IgcWorkNode.h"

#include <atomic>

class ImfFile_TileSaver;

class ImfFile_SaveRoot : public IgcWorkNode, public IgcIoReceiver {
public:
    ~ImfFile_SaveRoot() override;

    // ---- work node
    bool hasPurgeableMem() const override { return false; }
    void cleanup_() override {}
    // Failures of the save's tiles go to the process-wide queue.
    void catchException(IgcSmartPointer<IgcException> e) override;

    // ---- receiver of the tile savers' requests
    // A finished tile write: a saver's request reports here.
    void notifyDone_(IgcIoRequest* request) override;
    // A request in flight keeps the node alive: one hard reference each,
    // none taken on a node already being destroyed.
    void ioReceiverGrab_() override;
    void ioReceiverDrop_() override;

    // An asynchronous tile write has finished successfully.
    virtual void notifyCompletion(ImfFile_TileSaver* saver);

protected:
    ImfFile_SaveRoot() = default;

private:
    // Grabs that took a reference: a node already destroyed gives none, and
    // its request's drop must then release nothing.
    std::atomic<int> ioGrabs_{0};
};
