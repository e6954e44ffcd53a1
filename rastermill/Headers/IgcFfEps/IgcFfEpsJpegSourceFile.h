#pragma once
// The JPEG stream of an EPS's image data, written as ASCII85 text: each
// refill decodes the next groups from the file into a small buffer. Clones
// go on decoding from the same point with a line reader of their own.

#include "Igc/IgcException.h"
#include "IgcFf/IgcFfEpsFileReader.h"
#include "IgcIo/IgcFileRaw.h"
#include "Jpeg/IgcJpegSrc.h"

class IgcFfEpsJpegSourceFile : public IgcJpegSrc {
public:
    static constexpr int BufferSize = 128;

    // offset: of the first ASCII85 character, in the line reader's positions.
    static IgcSmartPointer<IgcFfEpsJpegSourceFile> Create(IgcSmartPointer<IgcFileRaw> const& file, int offset,
                                                         IgcSmartPointer<IgcFfEpsFileReader__> lineReader);
    IgcFfEpsJpegSourceFile(IgcSmartPointer<IgcFileRaw> const& file, int offset,
                           IgcSmartPointer<IgcFfEpsFileReader__> lineReader);
    IgcFfEpsJpegSourceFile(IgcFfEpsJpegSourceFile const& other);
    ~IgcFfEpsJpegSourceFile() override;

    jpeg_source_mgr* cloneSource(j_decompress_ptr clone) override;
    void initSource(j_decompress_ptr) override {}
    // Fails with IgcFfEpsEx_FileCorrupt "Not enough data" when no byte can
    // be decoded (the data ended, or a group was cut).
    boolean fillInputBuffer(j_decompress_ptr cinfo) override;
    void skipInputData(j_decompress_ptr cinfo, long count) override;
    void termSource(j_decompress_ptr) override {}

    int offset() const noexcept { return offset_; }

    // The next character other than white space from pos on, into *ch; the
    // number of characters taken (white space included).
    int getAscii85Char(unsigned char* ch, int pos);

private:
    [[noreturn]] void notEnoughData_(IgcException* cause);

    IgcSmartPointer<IgcFileRaw> file_;
    IgcSmartPointer<IgcBufBase> buffer_;
    int offset_;
    IgcSmartPointer<IgcFfEpsFileReader__> lineReader_;
};
