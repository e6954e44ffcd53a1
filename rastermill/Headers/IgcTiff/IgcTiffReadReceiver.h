#pragma once
// The receiver that puts the 16- or 32-bit samples of a completed read from
// a byte-swapped file into the host's order, and the bits of uncompressed
// data stored in the other fill order into the library's order (as the
// synchronous reads do). The request owns it from its
// attachment until it drops it after completion; it runs on the I/O thread
// that completes the request and touches only the request's own bytes.

#include "IgcIo/IgcIoRequest.h"

class IgcTiffReadReceiver : public IgcIoReceiver {
public:
    explicit IgcTiffReadReceiver(int depth, bool reverseBits = false) noexcept
        : depth_(depth), reverse_(reverseBits) {}
    ~IgcTiffReadReceiver() override = default;

    // A completed read is bit-reversed and swapped over the request's length; a failed,
    // cancelled or unissued one is left alone; any other state posts
    // IgcIoEx_BadEnum (nothing is thrown on the I/O thread).
    void notifyDone_(IgcIoRequest* request) override;
    void ioReceiverGrab_() override {}
    void ioReceiverDrop_() override { delete this; }

    int depth() const noexcept { return depth_; }
    bool reversesBits() const noexcept { return reverse_; }

private:
    int depth_;  // 16 or 32; 0: no swap
    bool reverse_;
};
