/*
 * Supplies the Photoshop resource parser and writer with three kinds of container: a range of a
 * file, a memory buffer, and hex text within an EPS file. A reader hands out its bytes window by
 * window through fillInputBuffer_ and keeps its own position between calls; a writer appends at a
 * running position and returns how much it put out. File and memory readers throw when nothing is
 * left, whereas the EPS reader reports a count of zero that the caller has to check.
 */
#include "IgcFf/IgcFfPhotoshopResourceContainers.h"

#include "Igc/IgcException.h"
#include "Igc/IgcNumeric.h"
#include "IgcFf/IgcFfEpsLayout.h"
#include "IgcFf/IgcFfException.h"
#include "IgcIo/IgcIoException.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

constexpr int WindowBytes = 1024;

IgcSmartPointer<IgcBufBase> NewBytes(int64_t n)
{
    // The buffer spec takes an int, so a larger size is refused here instead of being cut down by
    // the cast.
    if (n > INT_MAX)
        IgcThrow(new IgcEx_Overflow(IGC_WHERE));
    IgcBufSpec spec(int(n), 8);
    return IgcSmartPointer<IgcBufBase>(new (spec) IgcBufBase(spec));
}

// Called from the constructors' initializer lists, so a negative offset throws before there is an
// object to misuse.
int NonNegativeOffset(int offset)
{
    if (offset < 0)
        IgcThrow(new IgcEx_LogicError("Photoshop resources at a negative file offset", IGC_WHERE));
    return offset;
}

// A file position of IgcFileRaw's 32-bit range.
unsigned FilePosition(int64_t p, int64_t count, IgcFileRaw const* file)
{
    // The sum is made in 64 bits and cannot wrap. The end of the range has to fit as well as its
    // start, for writes as much as for reads.
    if (p < 0 || p + count > int64_t(UINT_MAX))
        IgcThrow(new IgcIoEx_Unexpected_EndOfFile(file->identifier(), IGC_WHERE));
    return unsigned(p);
}

constexpr bool IsHexDigit(char c) noexcept
{
    // A negative char fails all three ranges, whereas isxdigit is undefined for one. That matters
    // because any byte of the file can come in here.
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

// ---- File range ---------------------------------------------------------------

IgcFfBinaryFilePhotoshopResourceReader::IgcFfBinaryFilePhotoshopResourceReader(IgcSmartPointer<IgcFileRaw> file,
                                                                               int length, int offset)
    : file_(std::move(file)), window_(NewBytes(WindowBytes)), length_(std::max(0, length)),
      offset_(NonNegativeOffset(offset)), position_(offset_)
{
}

IgcFfBinaryFilePhotoshopResourceReader::~IgcFfBinaryFilePhotoshopResourceReader() = default;

void IgcFfBinaryFilePhotoshopResourceReader::beginParse_()
{
    // Goes back to the start of the range, so that a walk that failed can be repeated.
    position_ = offset_;
}

void IgcFfBinaryFilePhotoshopResourceReader::fillInputBuffer_(int* count, unsigned char const** window)
{
    // Computed in 64 bits because length_ + offset_ may exceed an int. A range of 2500 bytes comes
    // as windows of 1024, 1024 and 452 bytes, and the call after that throws.
    int64_t const n = std::min<int64_t>(int64_t(length_) + offset_ - position_, WindowBytes);
    if (n <= 0)
        IgcThrow(new IgcIoEx_Unexpected_EndOfFile(file_->identifier(), IGC_WHERE));
    file_->read(window_->buf(), int(n), FilePosition(position_, n, file_.get()));
    // Moves on only after the read has succeeded. From here on the position lies at the end of the
    // window, not at the byte the parser has reached.
    position_ += n;
    *count = int(n);
    *window = window_->bufConst();
}

// ---- Memory buffer ------------------------------------------------------------

IgcFfMemoryPhotoshopResourceReader::IgcFfMemoryPhotoshopResourceReader(IgcSmartPointer<IgcBufBase> buffer)
    : buffer_(std::move(buffer))
{
}

IgcFfMemoryPhotoshopResourceReader::~IgcFfMemoryPhotoshopResourceReader() = default;

int IgcFfMemoryPhotoshopResourceReader::byteLength_()
{
    return buffer_.isNull() ? 0 : buffer_->bytes();
}

void IgcFfMemoryPhotoshopResourceReader::fillInputBuffer_(int* count, unsigned char const** window)
{
    // Hands out all the rest as one window, without copying. The window points into buffer_ and is
    // good only as long as that buffer lives; a second call finds nothing left and throws.
    int64_t const bytes = byteLength_();
    int64_t const r = bytes - position_;
    if (r <= 0)
        IgcThrow(new IgcFfEx_PhotoshopUnexpectedEndOfBuffer(IGC_WHERE));
    *count = int(r);
    *window = buffer_->bufConst() + position_;
    position_ = bytes;
}

// ---- EPS hex text -------------------------------------------------------------

IgcFfEpsPhotoshopResourceReader::IgcFfEpsPhotoshopResourceReader(IgcSmartPointer<IgcFileRaw> file,
                                                                 IgcSmartPointer<IgcFfEpsFileReader__> lineReader,
                                                                 int byteCount, int textOffset)
    : file_(std::move(file)), lineReader_(std::move(lineReader)), window_(NewBytes(WindowBytes)),
      byteCount_(byteCount), textOffset_(textOffset), textPosition_(textOffset)
{
    static IgcHex const tables;  // the decoding tables, filled once
    (void)tables;
    if (lineReader_.isNull())
        lineReader_ = IgcSmartPointer<IgcFfEpsFileReader__>(new IgcFfEpsFileReader__(file_, 0, WindowBytes));
}

IgcFfEpsPhotoshopResourceReader::~IgcFfEpsPhotoshopResourceReader() = default;

void IgcFfEpsPhotoshopResourceReader::beginParse_()
{
    // textPosition_ counts characters and decoded_ counts bytes. They have to be reset together,
    // or the byte limit would no longer match the place in the text.
    textPosition_ = textOffset_;
    decoded_ = 0;
}

// Text that runs out ends in the line reader's end-of-file exception, so a
// text without digits cannot keep this looking.
char IgcFfEpsPhotoshopResourceReader::nextDigit_()
{
    for (;;) {
        // Line ends, '%' and everything else that is no hex digit are passed over. The text itself
        // cannot tell where to stop, as the E of %EndPhotoshop is a digit too; the byte count
        // must.
        char const c = static_cast<char>(lineReader_->byteAt(textPosition_++));
        if (IsHexDigit(c))
            return c;
    }
}

int IgcFfEpsPhotoshopResourceReader::getBinaryFromHex()
{
    // Two statements fix the order. As arguments of one call the digits could be fetched in either
    // order and the halves of the byte swapped.
    char const hi = nextDigit_();
    char const lo = nextDigit_();
    ++decoded_;
    return IgcFfEpsHexConverter::Byte(hi, lo);
}

void IgcFfEpsPhotoshopResourceReader::fillInputBuffer_(int* count, unsigned char const** window)
{
    // Once all bytes are decoded n is zero or less, the loop does nothing and the count is given
    // as 0 instead of an exception.
    int const n = std::min(byteLength_() - decoded_, WindowBytes);
    unsigned char* const w = window_->buf();
    for (int i = 0; i < n; ++i)
        w[i] = static_cast<unsigned char>(getBinaryFromHex());
    *count = std::max(0, n);
    *window = w;
}

void IgcFfEpsPhotoshopResourceReader::skipChars_(int n)
{
    // Skipping cannot jump ahead, because line breaks make the text length of n bytes unknown, so
    // each byte is decoded and dropped. A skip past the end stops at the byte count without an
    // error.
    n = std::min(n, byteLength_() - decoded_);
    for (int i = 0; i < n; ++i)
        getBinaryFromHex();
}

// ---- File writer ----------------------------------------------------------------

IgcFfBinaryFilePhotoshopResourceWriter::IgcFfBinaryFilePhotoshopResourceWriter(IgcSmartPointer<IgcFileRaw> file,
                                                                               int offset)
    : file_(std::move(file)), offset_(NonNegativeOffset(offset)), position_(offset_)
{
}

IgcFfBinaryFilePhotoshopResourceWriter::~IgcFfBinaryFilePhotoshopResourceWriter() = default;

int IgcFfBinaryFilePhotoshopResourceWriter::writeBuffer_(int count, void const* data)
{
    if (count <= 0)
        return 0;
    file_->write(data, count, FilePosition(position_, count, file_.get()));
    // A write that throws leaves the position where it was.
    position_ += count;
    return count;
}

// ---- Memory writer --------------------------------------------------------------

IgcFfMemoryPhotoshopResourceWriter::IgcFfMemoryPhotoshopResourceWriter(IgcSmartPointer<IgcBufBase> buffer)
    : buffer_(std::move(buffer))
{
}

IgcFfMemoryPhotoshopResourceWriter::~IgcFfMemoryPhotoshopResourceWriter() = default;

int IgcFfMemoryPhotoshopResourceWriter::writeBuffer_(int count, void const* data)
{
    if (count <= 0)
        return 0;
    int64_t const bytes = buffer_.isNull() ? 0 : buffer_->bytes();
    // Checked before anything is copied, so a block is written whole or not at all. A null buffer
    // has no room, and any block that is not empty throws.
    if (position_ + count > bytes)
        IgcThrow(new IgcFfEx_PhotoshopBufferOverflow(IGC_WHERE));
    std::memcpy(buffer_->buf() + position_, data, size_t(count));
    position_ += count;
    return count;
}

// ---- EPS writer -----------------------------------------------------------------

IgcFfEpsPhotoshopResourceWriter::IgcFfEpsPhotoshopResourceWriter(IgcSmartPointer<IgcFileRaw> file,
                                                                 IgcPath const& clippingPath, int offset)
    : IgcFfPhotoshopResourceWriter(clippingPath), file_(std::move(file)), text_(NewBytes(WindowBytes)),
      offset_(NonNegativeOffset(offset)), position_(offset_)
{
}

IgcFfEpsPhotoshopResourceWriter::IgcFfEpsPhotoshopResourceWriter(IgcSmartPointer<IgcFileRaw> file, int offset)
    : file_(std::move(file)), text_(NewBytes(WindowBytes)), offset_(NonNegativeOffset(offset)), position_(offset_)
{
}

IgcFfEpsPhotoshopResourceWriter::~IgcFfEpsPhotoshopResourceWriter() = default;

int IgcFfEpsPhotoshopResourceWriter::writeText_(char const* text, int length)
{
    // The result counts characters of text, not resource bytes, and the EPS methods below pass it
    // on as theirs.
    if (length <= 0)
        return 0;
    file_->write(text, length, FilePosition(position_, length, file_.get()));
    position_ += length;
    return length;
}

int IgcFfEpsPhotoshopResourceWriter::beginWrite_()
{
    char line[64];
    // The size announced is that of the binary resources, not of the hex text. The '%' at the end
    // already opens the first line of digits.
    int const n = std::snprintf(line, sizeof line, "%s%d\n%%", IgcFfEpsLayout::BeginPhotoshopWritten,
                                sizeofResources());
    lineLength_ = 0;
    return writeText_(line, n);
}

int IgcFfEpsPhotoshopResourceWriter::endWrite_()
{
    static constexpr char Close[] = "\n%EndPhotoshop\n\n";
    // The leading line end finishes the last line of digits, which writeBuffer_ leaves open. The
    // terminating null is not written.
    return writeText_(Close, int(sizeof Close - 1));
}

int IgcFfEpsPhotoshopResourceWriter::writeBuffer_(int count, void const* data)
{
    if (count <= 0)
        return 0;
    // Two digits a byte and a line end with '%' every 32 bytes, with room to spare.
    int64_t const need = (int64_t(count - 1) / 32 + 2) * 68;
    // The buffer is kept from call to call and only grows. For 33 bytes need is (1 + 2) * 68 =
    // 204, while 66 digits and the line breaks take far less.
    if (text_->bytes() < need)
        text_ = NewBytes(need);
    char* const out = reinterpret_cast<char*>(text_->buf());
    int64_t at = 0;
    auto const* const bytes = static_cast<unsigned char const*>(data);
    for (int i = 0; i < count; ++i) {
        // Tested before a byte rather than after it, so a full line is ended only when more data
        // follows. lineLength_ lives on between calls, so blocks of any size join into even lines.
        if (lineLength_ >= IgcFfEpsLayout::ResourceDigitsPerLine) {
            out[at++] = '\n';
            out[at++] = '%';
            lineLength_ = 0;
        }
        out[at++] = IgcFfEpsHexConverter::charTable1[bytes[i]];
        out[at++] = IgcFfEpsHexConverter::charTable2[bytes[i]];
        lineLength_ += 2;
    }
    return writeText_(out, int(at));
}
