#pragma once
// Sent to a file anchor's receivers when its save ends, with the failure
// when it failed, or, for a save that succeeded, the step after it that
// failed (its files are in their places all the same).

#include "Igc/IgcException.h"
#include "Igc/IgcRefCount.h"
#include "Igc/IgcSender.h"

class ImfAnchor_File;

class ImfMsg_SaveDone : public IgcMessage {
public:
    // ex is none when the save succeeded.
    ImfMsg_SaveDone(ImfAnchor_File* anc, IgcSmartPointer<IgcException> ex,
                    IgcSmartPointer<IgcException> afterwards = nullptr);
    ~ImfMsg_SaveDone() override;
    ImfMsg_SaveDone(ImfMsg_SaveDone const&) = delete;
    ImfMsg_SaveDone& operator=(ImfMsg_SaveDone const&) = delete;

    ImfAnchor_File* anchor() const noexcept { return anc_.get(); }
    IgcSmartPointer<IgcException> const& exception() const noexcept { return ex_; }
    bool succeeded() const noexcept { return !ex_; }
    // A succeeded save's failed step after its files were in place
    // (ImfFileEx_SavedThenFailed); none when there was none.
    IgcSmartPointer<IgcException> const& afterwards() const noexcept { return afterwards_; }

private:
    IgcSmartPointer<ImfAnchor_File> anc_;
    IgcSmartPointer<IgcException> ex_;
    IgcSmartPointer<IgcException> afterwards_;
};
