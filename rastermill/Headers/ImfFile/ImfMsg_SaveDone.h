#pragma once
// Sent to a file anchor's receivers when its save ends, with the failure
// when it failed.

#include "Igc/IgcException.h"
#include "Igc/IgcRefCount.h"
#include "Igc/IgcSender.h"

class ImfAnchor_File;

class ImfMsg_SaveDone : public IgcMessage {
public:
    // ex is none when the save succeeded.
    ImfMsg_SaveDone(ImfAnchor_File* anc, IgcSmartPointer<IgcException> ex);
    ~ImfMsg_SaveDone() override;
    ImfMsg_SaveDone(ImfMsg_SaveDone const&) = delete;
    ImfMsg_SaveDone& operator=(ImfMsg_SaveDone const&) = delete;

    ImfAnchor_File* anchor() const noexcept { return anc_.get(); }
    IgcSmartPointer<IgcException> const& exception() const noexcept { return ex_; }
    bool succeeded() const noexcept { return !ex_; }

private:
    IgcSmartPointer<ImfAnchor_File> anc_;
    IgcSmartPointer<IgcException> ex_;
};
