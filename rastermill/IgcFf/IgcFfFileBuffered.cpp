/*
 * Serves reads at any position of a raw file from one window of bytes held in memory. Positions
 * count from base_, and available_ is the number of bytes the file holds from there on. A read
 * that misses the window refills it from the wanted position, and bufferPos_ and valid_ say which
 * bytes it then holds.
 */
#include "IgcFf/IgcFfFileBuffered.h"

#include "IgcIo/IgcIoException.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

IgcSmartPointer<IgcBufBase> NewWindow(int bytes)
{
    // An empty window could never serve a byte: every read would spin.
    if (bytes < 1)
        IgcThrow(new IgcEx_LogicError("Buffered file window of no bytes", IGC_WHERE));
    IgcBufSpec spec(bytes, 8);
    return IgcSmartPointer<IgcBufBase>(new (spec) IgcBufBase(spec));
}

}  // namespace

// With bufferPos_ at -window even a full window would end at 0, so the first read has to fill it.
IgcFfFileBuffered__::IgcFfFileBuffered__(IgcSmartPointer<IgcFileRaw> file, int base, int window)
    : rawFile_(file), buffer_(NewWindow(window)), available_(int(int64_t(file->length()) - base)), base_(base),
      bufferPos_(-window)
{
}

// The copy shares the raw file but has a window of its own, so reading through one object does not
// disturb the other.
IgcFfFileBuffered__::IgcFfFileBuffered__(IgcFfFileBuffered__ const& other)
    : IgcRefCount(), rawFile_(other.rawFile_), buffer_(NewWindow(other.buffer_->count())),
      available_(other.available_), base_(other.base_), bufferPos_(other.bufferPos_), valid_(other.valid_)
{
    if (valid_ > 0)
        std::memcpy(buffer_->buf(), other.buffer_->bufConst(), size_t(valid_));
}

IgcFfFileBuffered__::~IgcFfFileBuffered__()
{
    buffer_ = nullptr;
    rawFile_ = nullptr;
}

void IgcFfFileBuffered__::read(void* dst, int length, int position)
{
    // Positions and lengths come from the file: compute in 64 bits.
    int64_t const end = int64_t(position) + length;
    // The whole range is checked before a byte is copied.
    if (position < 0 || length < 0 || end > available_)
        IgcThrow(new IgcIoEx_Unexpected_EndOfFile(rawFile_->identifier(), IGC_WHERE));
    unsigned char* out = static_cast<unsigned char*>(dst);
    int64_t const size = buffer_->count();
    int64_t pos = position;
    while (pos < end) {
        // With bytes 0 to 1023 in the window, 10 bytes at 1020 take 4 from it, then a refill at
        // 1024 gives the other 6.
        if (pos < bufferPos_ || pos >= int64_t(bufferPos_) + valid_) {
            int64_t const n = std::min<int64_t>(size, available_ - pos);
            // Empty first: should the read fail, no stale bytes pass for valid.
            valid_ = 0;
            rawFile_->read(buffer_->buf(), int(n), unsigned(int64_t(base_) + pos));
            bufferPos_ = int(pos);
            valid_ = int(n);
        }
        int64_t const at = pos - bufferPos_;
        int64_t const m = std::min<int64_t>(end - pos, valid_ - at);
        std::memcpy(out, buffer_->bufConst() + at, size_t(m));
        out += m;
        pos += m;
    }
}
