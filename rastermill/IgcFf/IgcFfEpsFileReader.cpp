#include "IgcFf/IgcFfEpsFileReader.h"

#include "IgcIo/IgcIoException.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {

IgcSmartPointer<IgcBufBase> NewWindow(int bytes)
{
    // An empty window could never serve a byte.
    if (bytes < 1)
        IgcThrow(new IgcEx_LogicError("EPS line reader window of no bytes", IGC_WHERE));
    IgcBufSpec spec(bytes, 8);
    return IgcSmartPointer<IgcBufBase>(new (spec) IgcBufBase(spec));
}

// The file's length less start, in 64 bits, then cut to what int positions
// reach (a longer file reads up to there). A start outside the file (a plate
// offset is the file's word) leaves nothing to read: limit 0 or below.
int Limit(IgcFileRaw const& file, int start)
{
    if (start < 0)
        return 0;
    int64_t const left = int64_t(file.length()) - start;
    return int(std::min<int64_t>(left, INT_MAX));
}

}  // namespace

IgcFfEpsFileReader__::IgcFfEpsFileReader__(IgcSmartPointer<IgcFileRaw> file, int start, int windowSize)
    : file_(file), window_(NewWindow(windowSize)), limit_(Limit(*file, start)), start_(start),
      windowStart_(-windowSize)
{
}

IgcFfEpsFileReader__::IgcFfEpsFileReader__(IgcFfEpsFileReader__ const& other)
    : IgcRefCount(), file_(other.file_), window_(NewWindow(other.window_->count())), limit_(other.limit_),
      start_(other.start_), windowStart_(other.windowStart_), windowLength_(other.windowLength_)
{
    if (windowLength_ > 0)
        std::memcpy(window_->buf(), other.window_->bufConst(), size_t(windowLength_));
}

IgcFfEpsFileReader__::~IgcFfEpsFileReader__()
{
    window_ = nullptr;
    file_ = nullptr;
}

unsigned char IgcFfEpsFileReader__::refillAt_(int64_t p)
{
    // At or past the end the file would be asked for a byte it lacks; the
    // same exception comes without the read, and for any file.
    if (p < 0 || p >= limit_)
        IgcThrow(new IgcIoEx_Unexpected_EndOfFile(file_->identifier(), IGC_WHERE));
    int64_t const n = std::min<int64_t>(window_->count(), int64_t(limit_) - p);
    // Empty first: should the read fail, no stale bytes pass for valid.
    windowLength_ = 0;
    file_->read(window_->buf(), int(n), unsigned(int64_t(start_) + p));
    windowStart_ = int(p);
    windowLength_ = int(n);
    return window_->bufConst()[0];
}

int IgcFfEpsFileReader__::readLine(unsigned* pos, char* line, int max)
{
    int64_t p = *pos;
    int n = 0;
    while (n < max) {
        // The end of the file ends a last line that has no line end of its
        // own; only a read that starts there finds nothing.
        if (n > 0 && p >= limit_)
            break;
        unsigned char const c = byteAt(p);
        ++p;
        if (c == '\r' || c == '\n') {
            if (c == '\r' && p < limit_ && byteAt(p) == '\n')
                ++p;
            break;
        }
        line[n++] = char(c);
    }
    line[n] = '\0';
    *pos = unsigned(p);
    return n;
}
