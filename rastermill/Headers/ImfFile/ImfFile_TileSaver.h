#pragma once
// The file request that writes one tile of a save. It names the save that
// issued it and the tile it writes, and has the save as a receiver, so the
// save hears the end of the write.

#include "Igc/IgcSoftPointer.h"
#include "IgcIo/IgcIoDeviceFile.h"

#include <atomic>
#include <memory>
#include <utility>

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

    // The writes one run has issued and not seen end, plus one for the run
    // itself while it is still issuing them. The count reaching 0 ends the
    // run, unless the run failed (it ended then, through its exception).
    struct RunWrites {
        std::atomic<int> count{1};
        std::atomic<bool> failed{false};
    };
    void run(std::shared_ptr<RunWrites> r) noexcept { run_ = std::move(r); }
    // Taken once, by the request's one end (a request ends once).
    std::shared_ptr<RunWrites> takeRun() noexcept { return std::exchange(run_, nullptr); }

private:
    IgcSoftPointer<ImfFile_SaveRoot> root_;
    IgcSoftPointer<ImfTile> tile_;
    std::shared_ptr<RunWrites> run_;
};
