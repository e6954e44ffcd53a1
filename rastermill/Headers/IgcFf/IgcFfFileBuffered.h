#pragma once
// IgcFfFileBuffered__: a window of an open file held in memory, for formats
// that parse their files in small pieces at computed positions. Reader
// position 0 stands for file offset base_; the range runs to the end of the
// file as it was at construction. A read inside the window is a copy; one
// outside moves the window there, and one longer than the window is served
// window by window.

#include "Igc/IgcBufBase.h"
#include "Igc/IgcRefCount.h"
#include "IgcIo/IgcFileRaw.h"

class IgcFfFileBuffered__ : public IgcRefCount {
public:
    // The window holds `window` bytes (at least 1, else IgcEx_LogicError)
    // and starts out covering nothing.
    IgcFfFileBuffered__(IgcSmartPointer<IgcFileRaw> file, int base, int window);
    // Shares the file; copies the window into a new buffer of the same size.
    IgcFfFileBuffered__(IgcFfFileBuffered__ const& other);
    IgcFfFileBuffered__& operator=(IgcFfFileBuffered__ const&) = delete;
    ~IgcFfFileBuffered__() override;

    // Copies length bytes from reader position `position` into dst. A range
    // that starts before 0 or ends past the end raises
    // IgcIoEx_Unexpected_EndOfFile before anything is copied or read; a failed
    // file read passes through and leaves the window empty, never stale.
    void read(void* dst, int length, int position);

    int available() const noexcept { return available_; }
    int base() const noexcept { return base_; }
    int bufferPos() const noexcept { return bufferPos_; }
    int valid() const noexcept { return valid_; }
    int windowSize() const noexcept { return buffer_->count(); }

private:
    IgcSmartPointer<IgcFileRaw> rawFile_;
    IgcSmartPointer<IgcBufBase> buffer_;
    int available_;
    int base_;
    int bufferPos_;
    int valid_ = 0;
};
