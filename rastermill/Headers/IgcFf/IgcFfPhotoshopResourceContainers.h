#pragma once
// Where Photoshop resources lie: a byte range of an open file (PSD, JPEG), a
// memory buffer (a TIFF tag) or hexadecimal comment text in an EPS file, a
// reader and a writer for each. Each supplies only its base's input or
// output operations.
//
// EPS framing, for a stream of N bytes:
//     %BeginPhotoshop: N
//     %<up to 64 upper-case hex digits>      (32 bytes a line, the last shorter)
//     ...
//     %EndPhotoshop
//     <empty line>
// The reader takes any hex digits in either case and passes over everything
// else (blanks, line ends, the '%' of each line), so a digit pair may be
// split across lines.

#include "Igc/IgcBufBase.h"
#include "Igc/IgcRefCount.h"
#include "IgcFf/IgcFfEpsFileReader.h"
#include "IgcFf/IgcFfPhotoshopResourceReader.h"
#include "IgcFf/IgcFfPhotoshopResourceWriter.h"
#include "IgcIo/IgcFileRaw.h"

#include <cstdint>
#include <utility>

// The length bytes at offset of the file, read through a window of at most
// 1024 bytes; a skip moves the position without reading. Asking past the
// range raises IgcIoEx_Unexpected_EndOfFile with the file's name.
class IgcFfBinaryFilePhotoshopResourceReader : public IgcFfPhotoshopResourceReader {
public:
    IgcFfBinaryFilePhotoshopResourceReader(IgcSmartPointer<IgcFileRaw> file, int length, int offset);
    ~IgcFfBinaryFilePhotoshopResourceReader() override;

protected:
    void beginParse_() override;
    void endParse_() override {}
    int byteLength_() override { return length_; }
    void fillInputBuffer_(int* count, unsigned char const** window) override;
    void skipChars_(int n) override { position_ += n; }

private:
    IgcSmartPointer<IgcFileRaw> file_;
    IgcSmartPointer<IgcBufBase> window_;
    int length_;
    int offset_;
    int64_t position_;
};

// The whole buffer is the stream and the first window; any later request
// raises IgcFfEx_PhotoshopUnexpectedEndOfBuffer.
class IgcFfMemoryPhotoshopResourceReader : public IgcFfPhotoshopResourceReader {
public:
    explicit IgcFfMemoryPhotoshopResourceReader(IgcSmartPointer<IgcBufBase> buffer);
    ~IgcFfMemoryPhotoshopResourceReader() override;

protected:
    void beginParse_() override { position_ = 0; }
    void endParse_() override {}
    int byteLength_() override;
    void fillInputBuffer_(int* count, unsigned char const** window) override;
    void skipChars_(int n) override { position_ += n; }

private:
    IgcSmartPointer<IgcBufBase> buffer_;
    int64_t position_ = 0;
};

// byteCount stream bytes written as hex text from textOffset on (in the
// line reader's positions). Decodes through a window of at most 1024 bytes;
// a skip decodes and drops. Out of declared bytes it hands an empty window
// and raises nothing; text that ends early raises the line reader's
// end-of-file exception.
class IgcFfEpsPhotoshopResourceReader : public IgcFfPhotoshopResourceReader {
public:
    // A null line reader is made over the file from its first byte.
    IgcFfEpsPhotoshopResourceReader(IgcSmartPointer<IgcFileRaw> file, IgcSmartPointer<IgcFfEpsFileReader__> lineReader,
                                    int byteCount, int textOffset);
    ~IgcFfEpsPhotoshopResourceReader() override;

    // One stream byte from the next two hex digits.
    int getBinaryFromHex();

protected:
    void beginParse_() override;
    void endParse_() override {}
    int byteLength_() override { return byteCount_ > 0 ? byteCount_ : 0; }
    void fillInputBuffer_(int* count, unsigned char const** window) override;
    void skipChars_(int n) override;

private:
    char nextDigit_();

    IgcSmartPointer<IgcFileRaw> file_;
    IgcSmartPointer<IgcFfEpsFileReader__> lineReader_;
    IgcSmartPointer<IgcBufBase> window_;
    int byteCount_;
    int textOffset_;
    int64_t textPosition_;
    int decoded_ = 0;
};

// The stream written byte for byte from offset on.
class IgcFfBinaryFilePhotoshopResourceWriter : public IgcFfPhotoshopResourceWriter {
public:
    IgcFfBinaryFilePhotoshopResourceWriter(IgcSmartPointer<IgcFileRaw> file, int offset);
    ~IgcFfBinaryFilePhotoshopResourceWriter() override;

protected:
    int beginWrite_() override { return 0; }
    int endWrite_() override { return 0; }
    int writeBuffer_(int count, void const* data) override;

private:
    IgcSmartPointer<IgcFileRaw> file_;
    int offset_;
    int64_t position_;
};

// The stream copied into the buffer from its start. A write that would pass
// the buffer's end raises IgcFfEx_PhotoshopBufferOverflow and copies nothing.
class IgcFfMemoryPhotoshopResourceWriter : public IgcFfPhotoshopResourceWriter {
public:
    explicit IgcFfMemoryPhotoshopResourceWriter(IgcSmartPointer<IgcBufBase> buffer);
    ~IgcFfMemoryPhotoshopResourceWriter() override;

    // A new destination; the write position stays where it was.
    void buffer(IgcSmartPointer<IgcBufBase> buffer) { buffer_ = std::move(buffer); }

protected:
    int beginWrite_() override { return 0; }
    int endWrite_() override { return 0; }
    int writeBuffer_(int count, void const* data) override;

private:
    IgcSmartPointer<IgcBufBase> buffer_;
    int64_t position_ = 0;
};

// The stream as framed hex text from offset on; writeResources() returns the
// characters written. Each output call is converted in one text buffer and
// written with one file write.
class IgcFfEpsPhotoshopResourceWriter : public IgcFfPhotoshopResourceWriter {
public:
    IgcFfEpsPhotoshopResourceWriter(IgcSmartPointer<IgcFileRaw> file, IgcPath const& clippingPath, int offset);
    IgcFfEpsPhotoshopResourceWriter(IgcSmartPointer<IgcFileRaw> file, int offset);
    ~IgcFfEpsPhotoshopResourceWriter() override;

protected:
    int beginWrite_() override;
    int endWrite_() override;
    int writeBuffer_(int count, void const* data) override;

private:
    int writeText_(char const* text, int length);

    IgcSmartPointer<IgcFileRaw> file_;
    IgcSmartPointer<IgcBufBase> text_;
    int offset_;
    int64_t position_;
    int lineLength_ = 0;
};
