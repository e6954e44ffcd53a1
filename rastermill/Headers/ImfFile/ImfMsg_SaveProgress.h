#pragma once
// Sent to a file anchor's receivers while its save runs: the pixels of the
// whole save, of this run and those done.

#include "Igc/IgcRefCount.h"
#include "Igc/IgcSender.h"

class ImfAnchor_File;

class ImfMsg_SaveProgress : public IgcMessage {
public:
    ImfMsg_SaveProgress(ImfAnchor_File* anc, double pixelsToSave, double pixelsThisSave, double pixelsSaved);
    ~ImfMsg_SaveProgress() override;
    ImfMsg_SaveProgress(ImfMsg_SaveProgress const&) = delete;
    ImfMsg_SaveProgress& operator=(ImfMsg_SaveProgress const&) = delete;

    ImfAnchor_File* anchor() const noexcept { return anc_.get(); }
    double pixelsToSave() const noexcept { return pixelsToSave_; }
    double pixelsThisSave() const noexcept { return pixelsThisSave_; }
    double pixelsSaved() const noexcept { return pixelsSaved_; }
    // pixelsSaved / pixelsToSave within 0..1; 0 while nothing is to save.
    double fractionDone() const noexcept;

private:
    IgcSmartPointer<ImfAnchor_File> anc_;
    double pixelsToSave_;
    double pixelsThisSave_;
    double pixelsSaved_;
};
