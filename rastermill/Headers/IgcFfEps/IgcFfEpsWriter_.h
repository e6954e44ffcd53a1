#pragma once
// IgcFfEpsWriter_: the writer of one EPS file (an ordinary EPS, a DCS master
// or one DCS plate), and IgcFfEpsJpegDestFile, the JPEG destination that
// turns compressed bytes into ASCII85 lines in the file.
//
// Every write names its file offset; `offset` is the offset of the next byte
// and only grows. Text goes out without its NUL. Numbers in the text are
// formatted in the C locale whatever the process locale.
//
// The record's own operations (header, text, byte counts, trailer), the
// image data (strips, hex, JPEG) and the optional prolog blocks (clip path,
// Photoshop resources, ICC profile) are in IgcFfEpsWriterRecord.cpp,
// IgcFfEpsWriterData.cpp and IgcFfEpsWriterBlocks.cpp; construction, the
// prolog, strip routing, the preview and destruction in IgcFfEpsWriter_.cpp
// and IgcFfEpsWriterPreview.cpp.

#include "Igc/IgcBag.h"
#include "Igc/IgcBufBase.h"
#include "Igc/IgcRefCount.h"
#include "IgcFf/IgcFfEpsLayout.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcMath/IgcPath.h"
#include "IgcMath/IgcXY.h"
#include "Irs/IrsPixelType.h"
#include "Irs/IrsRas.h"
#include "Jpeg/IgcJpegSrc.h"

#include <memory>
#include <string>

// ASCII85 text of a JPEG stream, from a file offset on: lines that end after
// the group taking them past 63 characters, each buffer's text ended by LF;
// termination writes the last partial group and "~>" with no line end.
// Between buffers the 0 to 3 bytes that do not fill a group wait at the
// start of the buffer.
class IgcFfEpsJpegDestFile : public IgcJpegDst {
public:
    static constexpr int BufferSize = 1024;

    static IgcSmartPointer<IgcFfEpsJpegDestFile> Create(IgcSmartPointer<IgcFileRaw> const& file, int offset);
    IgcFfEpsJpegDestFile(IgcSmartPointer<IgcFileRaw> const& file, int offset);
    ~IgcFfEpsJpegDestFile() override;

    void initDestination(j_compress_ptr cinfo) override;
    boolean emptyOutputBuffer(j_compress_ptr cinfo) override;
    void termDestination(j_compress_ptr cinfo) override;

    // Encodes the whole groups of the first count bytes of the buffer, writes
    // them and keeps the rest; returns 1.
    int writeBuffer(int count);
    // One group of count (1 to 4) bytes into out (room for 5); the characters
    // produced: "z" for four zero bytes, else count + 1.
    static int encodeAscii85(unsigned char const* data, unsigned char* out, int count) noexcept;

    // The offset after the text written so far.
    int offset() const noexcept { return offset_; }

private:
    IgcSmartPointer<IgcFileRaw> file_;
    IgcSmartPointer<IgcBufBase> buffer_;
    IgcSmartPointer<IgcBufBase> text_;
    int offset_;
};

// Destroys the libjpeg object through the engine (which releases an attached
// destination) before freeing it.
struct IgcFfEpsJpegCompressDelete {
    void operator()(jpeg_compress_struct* cinfo) const noexcept;
};

class IgcFfEpsWriter_ {
public:
    static constexpr int DefaultStripRows = 64;
    static constexpr int EmbeddedPathCount = 5;

    // Writes the header (with a preview) and the prolog; see IgcFfEpsWriter_.cpp.
    IgcFfEpsWriter_(IgcSmartPointer<IgcFileRaw> const& file, IgcSmartPointer<IgcBag> const& props, bool dcsMaster,
                    bool dcsPlate);
    // Only the initial state (64 rows per strip, scales 2.0, flags clear,
    // offset 0, empty paths, no profile) over the file and bag: nothing read
    // from the bag, nothing written. The full constructor starts from it.
    struct InitialState {};
    IgcFfEpsWriter_(IgcSmartPointer<IgcFileRaw> const& file, IgcSmartPointer<IgcBag> const& props, InitialState);
    IgcFfEpsWriter_(IgcFfEpsWriter_ const&) = delete;
    IgcFfEpsWriter_& operator=(IgcFfEpsWriter_ const&) = delete;
    // Writes the trailer when missing and the file takes writes.
    ~IgcFfEpsWriter_();

    // ---- Construction and routing (IgcFfEpsWriter_.cpp).
    void create_(IgcSmartPointer<IgcFileRaw> const& file, IrsPixelType pixelType, char const* creator,
                 char const* title, int llx, int lly);
    int writeProlog(int offset);
    void writeStrip(IrsRas const& strip);
    // The two halves of writeStrip: image data, then the preview.
    void writeStripData(IrsRas const& strip);
    void writeStripPreview(IrsRas const& strip);
    void writeTiffPreview(IrsRas const& strip);

    // ---- The record (IgcFfEpsWriterRecord.cpp).
    // The 30 bytes, little-endian, at offset 0; returns 30.
    int writeHeader(IgcFfEpsHeader& header);
    // The text's characters at offset; returns offset + their number.
    int writeString(char const* text, int offset);
    int writeString(std::string const& text, int offset);
    // The count of the "%%BeginBinary:" line for encodings 1 and 2.
    int binaryByteCount() const;
    // Bytes that n hex characters take in LF-ended lines of 64.
    static int hexBytes(int chars) noexcept;
    // "%10d" and LF at offset; returns 11.
    int writeBinaryCount(int count, int offset);
    // The end of the PostScript section, once.
    void writeTrailer();

    // ---- Image data (IgcFfEpsWriterData.cpp).
    // Sets up the compressor for encodings 3 to 6 (size and colour space from
    // the record, the encoding's quality, baseline), installs the ASCII85
    // destination at `offset` and starts compression with all tables.
    void startJpegCompressor();
    // Destroys the compressor (and with it the destination) and the error
    // manager; nothing without them.
    void destroyJpegCompressor() noexcept;
    void writePostScriptStrip(IrsRas const& strip);
    // count bytes as upper-case hex at offset; returns the text's length.
    int writeHex(unsigned char const* data, int count, int offset);
    void writeJpeg(unsigned char const* data, int rows, ptrdiff_t rowIncrement);

    // ---- Prolog blocks (IgcFfEpsWriterBlocks.cpp); each returns its length.
    int writeClipPath(int offset);
    int writePhotoshopResources(int offset);
    int writeColorProfile(int offset);
    // The binary profile replaced by its "\n% " hex lines.
    void FormatProfileData();

    // ---- State.
    std::unique_ptr<jpeg_error_mgr> jpegError;
    std::unique_ptr<jpeg_compress_struct, IgcFfEpsJpegCompressDelete> jpegCompress;
    IgcSmartPointer<IgcFfEpsJpegDestFile> jpegDest;
    int stripRows = DefaultStripRows;
    IgcXY dim;
    int channels = 0;
    int padChannels = 0;
    int blockSize = 1;
    int encoding = IgcFfEpsImageData::Hex;
    IgcFXY lowerLeft;
    IgcFXY dpi;
    IrsPixelType pixelType;
    IgcSmartPointer<IgcFileRaw> file;
    IgcSmartPointer<IgcBag> props;
    int offset = 0;
    int rowBytes = 0;
    int pixelBytes = 0;
    std::string creator;
    std::string title;
    bool trailerWritten = false;
    bool dcsMaster = false;
    bool dcsPlate = false;
    bool hasComposite = false;
    bool hasPreview = false;
    bool likePhotoshop = false;
    double compositeScale = 2.0;
    double previewScale = 2.0;
    int countOffset = 0;
    IgcPath clipPath;
    IgcPath embeddedPaths[EmbeddedPathCount];
    IgcSmartPointer<IgcBufBase> iccProfile;
};
