#pragma once
// Tiles whose data is read asynchronously from a file: the tile's run
// issues a request and returns pending; the request's completion ends the
// run. The pending request follows the tile's priority and is cancelled
// when the tile is cleaned up or destroyed. A priority change reaches the
// tile on any worker, so every access of the request pointer goes through
// requestBusy_.

#include "IgcIo/IgcIoDeviceFile.h"
#include "IgcIo/IgcIoRequest.h"
#include "ImfCore/ImfTile.h"

#include <atomic>

class ImfTile_AsyncIo : public ImfTile, public IgcIoReceiver {
public:
    explicit ImfTile_AsyncIo(ImfTileAddr const& a);
    ~ImfTile_AsyncIo() override;

    // The request now pending for this tile (the tile kind issues it).
    void request(IgcSmartPointer<IgcFileRequest> r);
    IgcSmartPointer<IgcFileRequest> request() const;

    void destroy() override;
    void cleanup_() override;
    void workPriChanged(IgcPri p) override;
    int64_t objectBytes() const noexcept override { return sizeof(ImfTile_AsyncIo); }

    // ---- receiver
    void notifyDone_(IgcIoRequest* r) override;
    void ioReceiverGrab_() override;
    void ioReceiverDrop_() override;

private:
    void cancelRequest_();
    // The pending request, taken out (null left in its place).
    IgcSmartPointer<IgcFileRequest> takeRequest_();

    IgcSmartPointer<IgcFileRequest> request_;  // requestBusy_
    mutable std::atomic<bool> requestBusy_{false};
};
