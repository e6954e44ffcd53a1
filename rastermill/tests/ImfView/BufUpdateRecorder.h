#pragma once
// A receiver that logs every buffer-update message it hears: who sent it,
// the area, the update code and the second code. Safe to attach to senders
// that deliver on worker threads.

#include "Igc/IgcSender.h"
#include "IgcMath/IgcRectArea.h"
#include "ImfView/ImfView_Layer.h"

#include <cstdint>
#include <mutex>
#include <vector>

class BufUpdateRecorder : public IgcReceiver {
public:
    struct Entry {
        IgcSender const* sender;
        IgcRectArea area;
        int32_t updateCode;
        int32_t secondCode;
    };

    void receive(IgcMessage const& m) override
    {
        auto const* u = dynamic_cast<ImfBufUpdateMessage const*>(&m);
        if (u == nullptr)
            return;
        std::lock_guard<std::mutex> hold(mutex_);
        log_.push_back(Entry{m.sender(), u->area, u->updateCode, u->secondCode});
    }

    std::vector<Entry> log() const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return log_;
    }
    void clear()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        log_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Entry> log_;
};
