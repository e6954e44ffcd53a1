#pragma once
// A JPEG stream read from an engine file, from an offset to the file's end,
// and one appended to the end of a file. A truncated file ends the read with
// the file layer's end-of-file exception (no fake EOI).

#include "IgcIo/IgcFileRaw.h"
#include "Jpeg/IgcJpegSrc.h"

class IgcFfJpegSourceFile : public IgcJpegSrc {
public:
    IgcFfJpegSourceFile(IgcSmartPointer<IgcFileRaw> const& file, int offset, int bufferSize);
    // Continues with exactly the bytes the other source had still to
    // deliver, with a buffer of its own made at its first refill.
    IgcFfJpegSourceFile(IgcFfJpegSourceFile const& other) noexcept;
    ~IgcFfJpegSourceFile() override;

    jpeg_source_mgr* cloneSource(j_decompress_ptr clone) override;
    void initSource(j_decompress_ptr) override {}
    boolean fillInputBuffer(j_decompress_ptr cinfo) override;
    void skipInputData(j_decompress_ptr cinfo, long count) override;
    void termSource(j_decompress_ptr) override {}

    // The file offset of the next refill.
    int position() const noexcept { return position_; }
    IgcSmartPointer<IgcFileRaw> const& file() const noexcept { return file_; }

private:
    IgcSmartPointer<IgcFileRaw> file_;
    int position_;
    IgcSmartPointer<IgcBufBase> buffer_;
    int bufferSize_;
};

class IgcFfJpegDestFile : public IgcJpegDst {
public:
    static constexpr int BufferSize = 4096;

    explicit IgcFfJpegDestFile(IgcSmartPointer<IgcFileRaw> const& file);
    ~IgcFfJpegDestFile() override;

    void initDestination(j_compress_ptr cinfo) override;
    boolean emptyOutputBuffer(j_compress_ptr cinfo) override;
    void termDestination(j_compress_ptr cinfo) override;

    IgcSmartPointer<IgcFileRaw> const& file() const noexcept { return file_; }

private:
    IgcSmartPointer<IgcFileRaw> file_;
    IgcSmartPointer<IgcBufBase> buffer_;
};
