#pragma once
// IgcFfEpsFileReader__: the line and byte reader of one EPS within its file.
// Positions count from the start offset (a DCS plate may lie inside its main
// file): position p is file byte start + p. One window of the file is kept;
// a byte outside it refills the window from that byte on.

#include "Igc/IgcBufBase.h"
#include "Igc/IgcRefCount.h"
#include "IgcIo/IgcFileRaw.h"

class IgcFfEpsFileReader__ : public IgcRefCount {
public:
    // limit is the file's length less start, at most INT_MAX (positions are
    // ints), and 0 for a negative start; a window of at least one byte (else
    // IgcEx_LogicError) that starts out covering nothing.
    IgcFfEpsFileReader__(IgcSmartPointer<IgcFileRaw> file, int start, int windowSize);
    // Shares the file; a new window holding a copy of the valid bytes.
    IgcFfEpsFileReader__(IgcFfEpsFileReader__ const& other);
    IgcFfEpsFileReader__& operator=(IgcFfEpsFileReader__ const&) = delete;
    ~IgcFfEpsFileReader__() override;

    // Reads one line from *pos into line, advancing *pos past what it took,
    // and returns the number of characters kept; line[result] is set to the
    // terminator. CR, LF and CR LF each end a line and are not kept. After
    // max characters it returns max without taking a line end: the next call
    // goes on in the same line. The end of the file ends a last line that
    // lacks a line end; a read at limit raises IgcIoEx_Unexpected_EndOfFile.
    // line must hold max + 1 characters.
    int readLine(unsigned* pos, char* line, int max);

    // The byte at position p by the window rule. At or past limit (and
    // before 0) IgcIoEx_Unexpected_EndOfFile; other read failures of the
    // file pass through and leave the window empty.
    unsigned char byteAt(int64_t p)
    {
        if (p >= windowStart_ && p < int64_t(windowStart_) + windowLength_)
            return window_->bufConst()[p - windowStart_];
        return refillAt_(p);
    }

    int limit() const noexcept { return limit_; }
    int start() const noexcept { return start_; }
    int windowStart() const noexcept { return windowStart_; }
    int windowLength() const noexcept { return windowLength_; }
    int windowSize() const noexcept { return window_->count(); }
    IgcFileRaw* file() const noexcept { return file_.get(); }

private:
    unsigned char refillAt_(int64_t p);

    IgcSmartPointer<IgcFileRaw> file_;
    IgcSmartPointer<IgcBufBase> window_;
    int limit_;
    int start_;
    int windowStart_;
    int windowLength_ = 0;
};
